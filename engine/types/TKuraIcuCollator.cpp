/*
 * Maps a Windows locale id to an ICU locale and opens two collators for it: tertiary strength for
 * case-sensitive work and secondary for case-insensitive work. A case mapper for the same locale
 * handles Upper and Lower. Open returns null for ids ICU cannot map to a real locale or cannot
 * collate. Compare and SortKey pick the collator by the caseInsensitive flag and only read the
 * opened collators.
 */
#include "engine/types/TKuraIcuCollator.h"

#include <unicode/uloc.h>
#include <unicode/ustring.h>

#include <string_view>
#include <vector>

#include "engine/types/KuraUtf8.h"

namespace kura {
namespace {

using TCollatorPtr = std::unique_ptr<UCollator, decltype(&ucol_close)>;

TCollatorPtr OpenCollator(const char* locale, UColAttributeValue strength) {
  UErrorCode status = U_ZERO_ERROR;
  TCollatorPtr collator(ucol_open(locale, &status), &ucol_close);
  // A locale without its own tailoring (en_US) uses the root collation with
  // a warning: still a valid collator.
  if (U_FAILURE(status)) return {nullptr, &ucol_close};
  ucol_setStrength(collator.get(), strength);
  return collator;
}

std::u16string ToUtf16(std::string_view text) {
  // One UTF-16 unit per input byte, plus one, is enough: a UTF-8 sequence never yields more units
  // than bytes, and each invalid byte becomes a single U+FFFD.
  std::u16string out(text.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &length, text.data(), static_cast<int32_t>(text.size()), 0xFFFD, nullptr,
                       &status);
  // On failure the result is empty, so SortKey then keys the empty string.
  out.resize(U_SUCCESS(status) ? static_cast<size_t>(length) : 0);
  return out;
}

}  // namespace

std::unique_ptr<TKuraIcuCollator> TKuraIcuCollator::Open(uint32_t localeID) {
  char locale[ULOC_FULLNAME_CAPACITY] = {};
  UErrorCode status = U_ZERO_ERROR;
  uloc_getLocaleForLCID(localeID, locale, sizeof locale, &status);
  // An identifier without a primary language maps to "root": not a locale.
  if (U_FAILURE(status) || locale[0] == '\0' || std::string_view(locale) == "root") {
    return nullptr;
  }
  TCollatorPtr sensitive = OpenCollator(locale, UCOL_TERTIARY);
  TCollatorPtr insensitive = OpenCollator(locale, UCOL_SECONDARY);
  if (!sensitive || !insensitive) return nullptr;
  return std::unique_ptr<TKuraIcuCollator>(
      new TKuraIcuCollator(localeID, locale, std::move(sensitive), std::move(insensitive)));
}

TKuraIcuCollator::TKuraIcuCollator(uint32_t localeID, std::string icuLocale, TCollatorPtr sensitive,
                                   TCollatorPtr insensitive)
    : FLocaleID(localeID),
      FCase(std::move(icuLocale)),
      FSensitive(std::move(sensitive)),
      FInsensitive(std::move(insensitive)) {}

int TKuraIcuCollator::Compare(std::string_view a, std::string_view b, bool caseInsensitive,
                              size_t partialLength) const {
  // Zero compares the whole texts; otherwise both are cut at the offset KuraUtf8Offset returns for
  // partialLength.
  if (partialLength > 0) {
    a = a.substr(0, KuraUtf8Offset(a, partialLength));
    b = b.substr(0, KuraUtf8Offset(b, partialLength));
  }
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = ucol_strcollUTF8(
      caseInsensitive ? FInsensitive.get() : FSensitive.get(), a.data(),
      static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), &status);
  // If ICU fails, the texts are ordered by raw bytes so Compare still returns -1, 0 or 1.
  if (U_FAILURE(status)) {
    const int c = a.compare(b);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

std::string TKuraIcuCollator::SortKey(std::string_view text, bool caseInsensitive) const {
  const std::u16string u = ToUtf16(text);
  const UCollator* collator = caseInsensitive ? FInsensitive.get() : FSensitive.get();
  // Starts with four key bytes per UTF-16 unit plus 16. ucol_getSortKey returns the full key
  // length even when the buffer is too short, so the loop grows the buffer to that length and
  // tries again.
  std::vector<uint8_t> key(u.size() * 4 + 16);
  for (;;) {
    const int32_t n = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(u.data()),
                                      static_cast<int32_t>(u.size()), key.data(),
                                      static_cast<int32_t>(key.size()));
    if (n <= static_cast<int32_t>(key.size())) {
      // Drop the terminating zero byte ICU appends.
      return std::string(key.begin(), key.begin() + (n > 0 ? n - 1 : 0));
    }
    key.resize(static_cast<size_t>(n));
  }
}

}  // namespace kura
