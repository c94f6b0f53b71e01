// IKuraCollator: locale-aware text comparison and case mapping for one
// locale identifier (32-bit Windows locale id; 0 = "ANSI Standard").
//
//   locale 0   byte order; case-insensitive compares upper-case copies.
//   otherwise  ICU collation of the locale the identifier names; accents
//              and voiced marks count, case counts unless case-insensitive.
//
// Collators are shared, immutable and safe to use from several threads.
// Texts are UTF-8; `partialLength` (0 = whole text) limits a comparison to
// the first that many characters of each side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace kura {

class IKuraCollator {
 public:
  virtual ~IKuraCollator() = default;

  virtual uint32_t LocaleID() const = 0;
  // <0, 0 or >0.
  virtual int Compare(std::string_view a, std::string_view b, bool caseInsensitive,
                      size_t partialLength = 0) const = 0;
  // Byte string whose byte order is the collation order.
  virtual std::string SortKey(std::string_view text, bool caseInsensitive) const = 0;
  virtual std::string Upper(std::string_view text) const = 0;
  virtual std::string Lower(std::string_view text) const = 0;
};

// The collator of a locale; null when the locale is not available.
std::shared_ptr<const IKuraCollator> KuraCollatorForLocale(uint32_t localeID);
bool KuraIsLocaleAvailable(uint32_t localeID);

}  // namespace kura
