/*
 * Orders texts by raw bytes, optionally through upper-case copies from the root-locale case
 * mapper, and derives sort keys whose byte order matches Compare.
 */
#include "engine/types/TKuraByteCollator.h"

#include "engine/types/KuraUtf8.h"

namespace kura {

int TKuraByteCollator::Compare(std::string_view a, std::string_view b, bool caseInsensitive,
                               size_t partialLength) const {
  // Zero compares whole texts; otherwise both are cut at the byte offset KuraUtf8Offset returns
  // for partialLength.
  if (partialLength > 0) {
    a = a.substr(0, KuraUtf8Offset(a, partialLength));
    b = b.substr(0, KuraUtf8Offset(b, partialLength));
  }
  if (caseInsensitive) {
    const std::string ua = Upper(a);
    const std::string ub = Upper(b);
    const int c = std::string_view(ua).compare(ub);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::string TKuraByteCollator::SortKey(std::string_view text, bool caseInsensitive) const {
  return caseInsensitive ? Upper(text) : std::string(text);
}

}  // namespace kura
