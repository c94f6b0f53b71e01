/*
 * Builds the inclusive start and end key images of a range and tests keys against them with the
 * layout's comparison. Each bound is made by Bound, which copies the given key into a zeroed
 * KeySize image and may complete it after its leading fields.
 */
#include "engine/search/TKuraRange.h"

#include <algorithm>

#include "engine/search/TKuraSearchKey.h"

namespace kura {

namespace {

std::vector<uint8_t> Bound(const TKuraKeyLayout& layout, std::span<const uint8_t> key,
                           size_t fieldCount, TKuraKeyFill fill) {
  std::vector<uint8_t> bound(layout.KeySize(), 0);
  std::copy_n(key.begin(), std::min<size_t>(key.size(), bound.size()), bound.begin());
  const size_t count = layout.Fields().size();
  // Example: a non-unique index with n = 0 is completed after all its fields, so only the bytes
  // past the fields are filled.
  const bool complete = (fieldCount >= 1 && fieldCount < count) || !layout.Unique();
  if (!complete) return bound;
  // Only a non-unique index gets here with n = 0 or n above the field count; both take every key
  // field as given.
  if (fieldCount == 0 || fieldCount > count) fieldCount = count;
  TKuraSearchKey::Complete(layout, bound, TKuraSearchKey::LeadingLength(layout, fieldCount), fill);
  return bound;
}

}  // namespace

TKuraRange TKuraRange::Make(const TKuraKeyLayout& layout, std::span<const uint8_t> startKey,
                            size_t startFieldCount, std::span<const uint8_t> endKey,
                            size_t endFieldCount) {
  TKuraRange range;
  range.FInEffect = true;
  range.FStart = Bound(layout, startKey, startFieldCount, TKuraKeyFill::Lowest);
  range.FEnd = Bound(layout, endKey, endFieldCount, TKuraKeyFill::Highest);
  return range;
}

bool TKuraRange::IsEmpty(const TKuraKeyLayout& layout) const {
  // Without a range no bounds exist, so the range is never empty and BelowStart and AboveEnd are
  // both false.
  return FInEffect && layout.Compare(FStart.data(), FEnd.data()) > 0;
}

bool TKuraRange::BelowStart(const TKuraKeyLayout& layout, const uint8_t* key) const {
  return FInEffect && layout.Compare(key, FStart.data()) < 0;
}

bool TKuraRange::AboveEnd(const TKuraKeyLayout& layout, const uint8_t* key) const {
  return FInEffect && layout.Compare(key, FEnd.data()) > 0;
}

bool TKuraRange::Contains(const TKuraKeyLayout& layout, const uint8_t* key) const {
  // A key equal to either bound is inside, as both tests are strict.
  return !BelowStart(layout, key) && !AboveEnd(layout, key);
}

}  // namespace kura
