// TKuraLocaleList: the locales the engine knows, built at activation.
//
// Building: every locale ICU offers that has a Windows locale identifier
// (the language identifier: the low 16 bits) and a three-letter language
// abbreviation, once per identifier; German (Germany) is followed by
// "German (German Phone Book)", "DEP", 66567. The list is sorted by name
// (locale-sensitive, case counts) and "ANSI Standard", "ANSI", 0 is put in
// front.
//
// Names compare without regard to case. Read-only after Build, so lookups
// need no lock.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/manager/TKuraLocale.h"

namespace kura {

class TKuraLocaleList {
 public:
  static constexpr uint32_t GermanPhoneBookID = 66567;

  void Build();
  void Clear() { FLocales.clear(); }

  // 0, or a locale the platform can collate.
  static bool IsValidLocale(uint32_t localeID);
  bool IsValidLocaleConstant(const std::string& name) const;
  uint32_t ConvertLocaleConstantToID(const std::string& name) const;
  std::string ConvertIDToLocaleConstant(uint32_t localeID) const;
  // Every long name with its identifier, in list order.
  std::vector<std::pair<std::string, uint32_t>> GetLocaleNames() const;
  // The locale's map, or the first entry's when the identifier is unknown.
  const std::array<uint8_t, 256>& GetLocaleCharMap(uint32_t localeID) const;

  const TKuraLocale* FindByID(uint32_t localeID) const;
  const TKuraLocale* FindByName(const std::string& name) const;
  size_t Count() const { return FLocales.size(); }

 private:
  std::vector<std::unique_ptr<TKuraLocale>> FLocales;
};

}  // namespace kura
