// TKuraRange: the bounds of a cursor's range on one index, as a value.
//
// Both bounds are inclusive key images of the index's KeySize. Make builds
// them from key images and field counts:
//   start: with 0 < n < key field count, or on a non-unique index, the key
//          is completed Lowest after its leading n fields (n = key field
//          count for a non-unique index when n = 0); a unique index with
//          n = 0 (or n = field count) takes the key as given.
//   end:   the same, completed Highest.
// So on a non-unique index start and end of equal values cover every
// record ID, and a range on the first of two fields covers every value of
// the second, NULLs (null byte 0) at the start.
//
// A range whose start is above its end is empty. Keys compare with the
// index's own comparison (descending and case-insensitive indexes).
// The cursor keeps the range with its index and drops it when the index
// changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/index/TKuraKeyLayout.h"

namespace kura {

class TKuraRange {
 public:
  TKuraRange() = default;  // no range

  static TKuraRange Make(const TKuraKeyLayout& layout, std::span<const uint8_t> startKey,
                         size_t startFieldCount, std::span<const uint8_t> endKey,
                         size_t endFieldCount);

  bool InEffect() const { return FInEffect; }
  void Reset() { *this = TKuraRange(); }
  const std::vector<uint8_t>& StartKey() const { return FStart; }
  const std::vector<uint8_t>& EndKey() const { return FEnd; }

  bool IsEmpty(const TKuraKeyLayout& layout) const;
  bool BelowStart(const TKuraKeyLayout& layout, const uint8_t* key) const;
  bool AboveEnd(const TKuraKeyLayout& layout, const uint8_t* key) const;
  // Inside [start, end]; always true without a range.
  bool Contains(const TKuraKeyLayout& layout, const uint8_t* key) const;

 private:
  bool FInEffect = false;
  std::vector<uint8_t> FStart;
  std::vector<uint8_t> FEnd;
};

}  // namespace kura
