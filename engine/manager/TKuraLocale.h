// TKuraLocale: one locale the engine knows: its Windows locale identifier
// (0 = "ANSI Standard", byte order), its long name (the locale constant of
// SQL) and three-letter short name, and its character map.
//
// Character map (built on first use, once, thread-safe): codes 0..31 map
// to themselves; for identifier 0 every code does; otherwise entry 32 + k
// holds the k-th of the characters 32..255 (Latin-1) in the locale's sort
// order. Cursors pad partial keys with the first and the last entry.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

namespace kura {

class TKuraLocale {
 public:
  TKuraLocale(uint32_t localeID, std::string name, std::string shortName)
      : FLocaleID(localeID), FName(std::move(name)), FShortName(std::move(shortName)) {}

  uint32_t LocaleID() const { return FLocaleID; }
  const std::string& Name() const { return FName; }
  const std::string& ShortName() const { return FShortName; }
  const std::array<uint8_t, 256>& CharMap() const;

 private:
  void BuildCharMap() const;

  uint32_t FLocaleID;
  std::string FName;
  std::string FShortName;
  mutable std::once_flag FCharMapBuilt;
  mutable std::array<uint8_t, 256> FCharMap{};
};

}  // namespace kura
