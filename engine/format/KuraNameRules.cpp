// Field and index name rules; see KuraNameRules.h.
#include "engine/format/KuraNameRules.h"

namespace kura {

namespace {

char FoldAscii(char c) {
  // Only ASCII letters are folded; the bytes of UTF-8 sequences compare exactly.
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

}  // namespace

bool KuraIsValidName(std::string_view name) {
  // A name made only of spaces trims to empty and is refused.
  if (name.empty() || name.size() > kKuraMaxNameLength || KuraTrimName(name).empty()) {
    return false;
  }
  const auto first = static_cast<unsigned char>(name.front());
  // The first byte is taken from the untrimmed name, so a leading space makes the name invalid.
  // Byte 255 is not an accepted start.
  return (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') || first == '_' ||
         (first >= 128 && first <= 254);
}

std::string_view KuraTrimName(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

bool KuraSameName(std::string_view a, std::string_view b) {
  a = KuraTrimName(a);
  b = KuraTrimName(b);
  // Sizes are compared after trimming, so " Id" and "ID " match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

}  // namespace kura
