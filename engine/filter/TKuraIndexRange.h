// TKuraIndexRange: a range of values of the first key field of one index,
// turned into key bounds: the record numbers of its keys (walking the
// tree) and their number (from the key counts, without reading entries).
//
// A range (TKuraFieldRange) holds NULL keys, non-NULL values between two
// optional bounds, or both. Bounds are field images (null byte 1 and the
// field's key image, TKuraKeyBuilder), so raw byte order is value order.
// In the tree:
//
//   | first field | key order                    | NULL keys |
//   |-------------|------------------------------|-----------|
//   | ascending   | images ascending             | first     |
//   | descending  | images descending            | last      |
//
// so a value range becomes one walk between two keys compared over the
// field's length only (the record-ID suffix and later fields ignored), and
// an open side is the boundary of the non-NULL keys (the null byte alone).
// A bound that excludes its value starts at the value's successor in key
// order (its image incremented, or decremented when descending).
//
// Float keys: -0.0 and +0.0 get the same image (the key builder sets the
// sign bit of both), as the evaluator finds them equal.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/filter/TKuraSparseBitmap.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/records/TKuraRecordFields.h"
#include "engine/types/TKuraValue.h"

namespace kura {

// The images of one value for the index's first field.
struct TKuraFieldImages {
  std::vector<uint8_t> Low;   // null byte + image
  std::vector<uint8_t> High;  // the same image (a bound's upper side)
  bool Exact = false;         // the value is stored unchanged in a record
};

struct TKuraFieldRange {
  bool Nulls = false;
  bool Values = false;
  std::optional<std::vector<uint8_t>> Low;  // field image; none = from the lowest value
  std::optional<std::vector<uint8_t>> High;
  bool LowInclusive = true;
  bool HighInclusive = true;

  // A range that holds nothing.
  bool Empty() const;
};

class TKuraIndexRange {
 public:
  TKuraIndexRange(TKuraIndexFile& file, size_t slot, const TKuraRecordFields& fields);

  // The images of `value` (of the first field's type). A string is Exact
  // when a record stores it unchanged (not cut, trimmed or case-mapped).
  TKuraFieldImages Images(const TKuraValue& value) const;
  // The image bounds of the keys whose text begins with `prefix`.
  std::pair<std::vector<uint8_t>, std::vector<uint8_t>> PrefixImages(
      const TKuraValue& prefix) const;

  void SetBits(const TKuraFieldRange& range, TKuraSparseBitmap& bits);
  // Keys in the range; 0 when the index keeps no key statistics.
  int64_t Count(const TKuraFieldRange& range);
  uint16_t KeySize() const { return FLayout.KeySize(); }

 private:
  struct TBound {
    std::vector<uint8_t> Key;  // KeySize bytes
    size_t Length = 1;
    bool Inclusive = true;
  };
  struct TSegment {
    TBound Start, End;
  };

  std::vector<TSegment> Segments(const TKuraFieldRange& range) const;
  TBound Bound(const std::optional<std::vector<uint8_t>>& image, bool inclusive) const;
  bool Successor(TBound& bound) const;
  bool FirstAtOrAfter(const TBound& bound, bool after, TKuraIndexPosition& position);
  void WalkLeaves(TKuraIndexPosition position, const TBound& end, TKuraSparseBitmap& bits);
  int64_t Ordinal(const TKuraIndexPosition& position);
  bool CountOnLeaf(const TKuraIndexPosition& position, const TBound& end, int64_t& count);

  TKuraIndexFile& FFile;
  size_t FSlot;
  const TKuraKeyLayout& FLayout;
  const TKuraRecordFields& FFields;
  TKuraIndexTree FTree;
  size_t FFieldPos = 0;     // record field of the first key field
  size_t FImageLength = 0;  // null byte + image
  bool FDescending = false;
};

}  // namespace kura
