// TKuraIcuCollator: comparison by the ICU collation of one Windows locale id.
//
// Two ICU collators are opened: tertiary strength (case and accents count;
// Japanese voiced marks count) for case-sensitive comparison and secondary
// strength (case ignored) for case-insensitive comparison. ucol_strcollUTF8
// on an opened collator is safe from several threads.
#pragma once

#include <unicode/ucol.h>

#include <memory>

#include "engine/types/IKuraCollator.h"
#include "engine/types/TKuraCaseMapper.h"

namespace kura {

class TKuraIcuCollator : public IKuraCollator {
 public:
  // Null when ICU has no collation for the locale id.
  static std::unique_ptr<TKuraIcuCollator> Open(uint32_t localeID);

  uint32_t LocaleID() const override { return FLocaleID; }
  int Compare(std::string_view a, std::string_view b, bool caseInsensitive,
              size_t partialLength = 0) const override;
  std::string SortKey(std::string_view text, bool caseInsensitive) const override;
  std::string Upper(std::string_view text) const override { return FCase.Upper(text); }
  std::string Lower(std::string_view text) const override { return FCase.Lower(text); }

 private:
  using TCollatorPtr = std::unique_ptr<UCollator, decltype(&ucol_close)>;
  TKuraIcuCollator(uint32_t localeID, std::string icuLocale, TCollatorPtr sensitive,
                   TCollatorPtr insensitive);

  uint32_t FLocaleID;
  TKuraCaseMapper FCase;
  TCollatorPtr FSensitive;
  TCollatorPtr FInsensitive;
};

}  // namespace kura
