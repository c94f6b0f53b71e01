// TKuraSearchKey: search keys for one index: the leading part of a key
// that a search or range looks at, and the completion of the rest.
//
// Leading part, in bytes: n whole key fields count (image length + 1) each
// (null byte and image); a partial length p on the next field adds p + 1
// (its null byte and first p bytes). Everything after it is completed:
//
//   | completion | ascending field               | descending field        |
//   |------------|-------------------------------|-------------------------|
//   | Lowest     | null byte and image all 0     | as Highest ascending    |
//   | Highest    | null byte 0xFF; image 0xFF    | as Lowest ascending     |
//   |            | (locale string: U+FFFF chars) |                         |
//
// and bytes after the last field (the record ID of a non-unique key) 0 for
// Lowest, 0xFF for Highest. A partially given string field keeps its
// first p bytes and has only the rest of its image completed.
//
// Locale strings compare with the collator, which orders U+FFFF above
// every character, so a text of U+FFFF characters is the highest a key can
// hold; 0xFF bytes would be malformed UTF-8 there. Key images need no
// terminator (the comparison stops at the image's end).
//
// ForFind gives the search key of a key search:
//   - partial (0 < n < field count, a non-unique index, or n = 0 with a
//     partial length): compare length L = leading part (n = field count
//     for a non-unique index when n = 0 and p = 0); key completed Lowest
//     after L; found = the first key not below it equals it over L bytes.
//   - otherwise (a whole key of a unique index): L = 0, exact lookup.
// ForLocate: with a partial length p the last of n fields is the partial
// one (ForFind with n - 1 fields and p); without one, ForFind with n.
// ForCompareFind (the soft search of the SQL engine) completes only when
// 0 < n < field count; any other n is a whole-key, exact lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/index/TKuraKeyLayout.h"

namespace kura {

enum class TKuraKeyFill { Lowest, Highest };

struct TKuraSearchKey {
  std::vector<uint8_t> Key;  // KeySize bytes
  size_t CompareLength = 0;  // 0 = the whole key, exact

  bool Partial() const { return CompareLength != 0; }

  // Leading bytes of `fieldCount` whole fields plus `partialLength` bytes of
  // the next one (capped at the key size and at the field's image).
  static size_t LeadingLength(const TKuraKeyLayout& layout, size_t fieldCount,
                              size_t partialLength = 0);
  // Fills key[leading, KeySize) as described above.
  static void Complete(const TKuraKeyLayout& layout, std::span<uint8_t> key, size_t leading,
                       TKuraKeyFill fill);
  // The key of a record image (its key fields hold the wanted values).
  static std::vector<uint8_t> FromRecord(const TKuraKeyLayout& layout,
                                         std::span<const uint8_t> record);
  // The search key of a key search over a ready key image.
  static TKuraSearchKey ForFind(const TKuraKeyLayout& layout, std::span<const uint8_t> key,
                                size_t fieldCount, size_t partialLength = 0);
  static TKuraSearchKey ForLocate(const TKuraKeyLayout& layout, std::span<const uint8_t> key,
                                  size_t fieldCount, size_t partialLength = 0);
  static TKuraSearchKey ForCompareFind(const TKuraKeyLayout& layout, std::span<const uint8_t> key,
                                       size_t fieldCount);
};

}  // namespace kura
