// TKuraIndexRange: key bounds for value ranges of an index's first field;
// see the header for the key order.
#include "engine/filter/TKuraIndexRange.h"

#include <algorithm>
#include <cstring>

#include "engine/index/TKuraKeyBuilder.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {

bool TKuraFieldRange::Empty() const {
  if (Nulls) return false;
  if (!Values) return true;
  if (!Low || !High) return false;
  const int c = std::memcmp(Low->data(), High->data(), std::min(Low->size(), High->size()));
  return c > 0 || (c == 0 && !(LowInclusive && HighInclusive));
}

TKuraIndexRange::TKuraIndexRange(TKuraIndexFile& file, size_t slot, const TKuraRecordFields& fields)
    : FFile(file), FSlot(slot), FLayout(file.Layout(slot)), FFields(fields), FTree(file, slot) {
  const TKuraKeyField& first = FLayout.Fields().front();
  FFieldPos = size_t(std::max<int16_t>(first.FieldNumber, 0));
  FImageLength = size_t(first.ImageLength) + 1;
  FDescending = first.Descending;
}

TKuraFieldImages TKuraIndexRange::Images(const TKuraValue& value) const {
  TKuraFieldImages images;
  std::vector<uint8_t> record(FFields.RecordLength(), 0);
  FFields.PutField(record, FFieldPos, value, true);
  images.Exact = true;
  if (value.DataType == dtString) {
    images.Exact = !FFields.IsNull(record, FFieldPos) &&
                   FFields.GetField(record, FFieldPos).Text() == value.Text();
  }
  const std::vector<uint8_t> key = TKuraKeyBuilder(FLayout).GetKeyValues(record);
  const size_t at = FLayout.Fields().front().KeyOffset;
  images.Low.assign(key.begin() + long(at), key.begin() + long(at + FImageLength));
  images.High = images.Low;
  return images;
}

std::pair<std::vector<uint8_t>, std::vector<uint8_t>> TKuraIndexRange::PrefixImages(
    const TKuraValue& prefix) const {
  TKuraFieldImages images = Images(prefix);
  std::vector<uint8_t> high = images.Low;
  const size_t textLength =
      strnlen(reinterpret_cast<const char*>(high.data() + 1), high.size() - 1);
  std::fill(high.begin() + long(1 + textLength), high.end(), uint8_t(0xFF));
  return {std::move(images.Low), std::move(high)};
}

TKuraIndexRange::TBound TKuraIndexRange::Bound(const std::optional<std::vector<uint8_t>>& image,
                                               bool inclusive) const {
  TBound bound;
  const size_t at = FLayout.Fields().front().KeyOffset;
  bound.Key.assign(FLayout.KeySize(), 0);
  if (!image) {  // the boundary of the non-NULL keys
    bound.Key[at] = 1;
    bound.Length = at + 1;
    return bound;
  }
  std::copy(image->begin(), image->end(), bound.Key.begin() + long(at));
  bound.Length = at + image->size();
  bound.Inclusive = inclusive;
  return bound;
}

std::vector<TKuraIndexRange::TSegment> TKuraIndexRange::Segments(
    const TKuraFieldRange& range) const {
  std::vector<TSegment> segments;
  if (range.Nulls) {
    TBound nulls;
    nulls.Key.assign(FLayout.KeySize(), 0);
    nulls.Length = size_t(FLayout.Fields().front().KeyOffset) + 1;
    segments.push_back({nulls, nulls});
  }
  TKuraFieldRange values = range;
  values.Nulls = false;
  if (!values.Empty()) {
    TBound low = Bound(range.Low, range.LowInclusive);
    TBound high = Bound(range.High, range.HighInclusive);
    if (FDescending) std::swap(low, high);
    segments.push_back({std::move(low), std::move(high)});
  }
  return segments;
}

// The first key after `bound` in key order over its length: the image
// incremented (decremented for a descending field) as one big number.
bool TKuraIndexRange::Successor(TBound& bound) const {
  for (size_t i = bound.Length; i-- > 0;) {
    uint8_t& b = bound.Key[i];
    if (FDescending ? b != 0x00 : b != 0xFF) {
      b = uint8_t(FDescending ? b - 1 : b + 1);
      std::fill(bound.Key.begin() + long(i + 1), bound.Key.begin() + long(bound.Length),
                uint8_t(FDescending ? 0xFF : 0x00));
      return true;
    }
  }
  return false;
}

bool TKuraIndexRange::FirstAtOrAfter(const TBound& bound, bool after,
                                     TKuraIndexPosition& position) {
  position = {};
  TBound from = bound;
  if (after && !Successor(from)) return false;
  FTree.FindKey(from.Key.data(), position, from.Length);
  return position.Page != 0;
}

int64_t TKuraIndexRange::Ordinal(const TKuraIndexPosition& position) {
  return position.Page != 0 ? FTree.RecordNumberOf(position) : FTree.KeyCount() + 1;
}

void TKuraIndexRange::SetBits(const TKuraFieldRange& range, TKuraSparseBitmap& bits) {
  for (const TSegment& segment : Segments(range)) {
    TKuraIndexPosition position;
    if (FirstAtOrAfter(segment.Start, !segment.Start.Inclusive, position)) {
      WalkLeaves(position, segment.End, bits);
    }
  }
}

// Sets the record numbers of the keys from `position` up to `end`, a leaf
// page at a time. A right neighbour whose first key does not follow the
// last one read is a broken link (8965), as in the tree's own walks.
void TKuraIndexRange::WalkLeaves(TKuraIndexPosition position, const TBound& end,
                                 TKuraSparseBitmap& bits) {
  std::vector<uint8_t> last(FLayout.KeySize(), 0);
  int entry = position.Entry;
  for (int32_t number = position.Page; number != 0; entry = 1) {
    TKuraPageRef page = FFile.GetPage(FSlot, number);
    const int count = page->NumberOfKeys();
    if (!page->IsLeaf() || count == 0 ||
        (entry == 1 && number != position.Page &&
         FLayout.Compare(page->GetKey(1), last.data()) <= 0)) {
      FFile.RaiseIndexCorrupt();
    }
    for (int k = entry; k <= count; ++k) {
      const int c = FLayout.Compare(page->GetKey(k), end.Key.data(), end.Length);
      if (c > 0 || (c == 0 && !end.Inclusive)) return;
      bits.SetBit(uint32_t(page->GetRecordNumber(k)));
    }
    std::copy_n(page->GetKey(count), last.size(), last.begin());
    number = page->RightNumber();
  }
}

// A segment that ends on the leaf where it begins (an equality, a short
// range) is counted there; a longer one by the ordinals of its two ends.
int64_t TKuraIndexRange::Count(const TKuraFieldRange& range) {
  if (FLayout.NoKeyStatistics()) return 0;
  int64_t total = 0;
  for (const TSegment& segment : Segments(range)) {
    TKuraIndexPosition position;
    if (!FirstAtOrAfter(segment.Start, !segment.Start.Inclusive, position)) continue;
    int64_t onLeaf = 0;
    if (CountOnLeaf(position, segment.End, onLeaf)) {
      total += onLeaf;
      continue;
    }
    const int64_t first = Ordinal(position);
    FirstAtOrAfter(segment.End, segment.End.Inclusive, position);
    total += std::max<int64_t>(0, Ordinal(position) - first);
  }
  return total;
}

// The keys from `position` up to `end` when the first key past `end` lies
// on the same leaf (false: the range goes on beyond it).
bool TKuraIndexRange::CountOnLeaf(const TKuraIndexPosition& position, const TBound& end,
                                  int64_t& count) {
  TKuraPageRef page = FFile.GetPage(FSlot, position.Page);
  if (!page->IsLeaf()) return false;
  count = 0;
  for (int k = position.Entry; k <= page->NumberOfKeys(); ++k) {
    const int c = FLayout.Compare(page->GetKey(k), end.Key.data(), end.Length);
    if (c > 0 || (c == 0 && !end.Inclusive)) return true;
    ++count;
  }
  return false;
}

}  // namespace kura
