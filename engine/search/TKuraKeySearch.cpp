/*
 * Wraps one index tree with positioning searches. The range methods combine SeekForward and
 * SeekBackward with the bound tests of TKuraRange. Every result is a tree position, and Page 0
 * stands for no entry.
 */
#include "engine/search/TKuraKeySearch.h"

namespace kura {

std::vector<uint8_t> TKuraKeySearch::KeyAt(const TKuraIndexPosition& position) {
  std::vector<uint8_t> key;
  int32_t record = 0;
  // The record number read with the entry is not used.
  FTree.ReadEntry(position, key, record);
  return key;
}

bool TKuraKeySearch::SeekForward(const uint8_t* key, TKuraIndexPosition& position, size_t length) {
  FTree.FindKey(key, position, length);
  // The tree leaves Page 0 when no entry lies at or after the key.
  return position.Page != 0;
}

bool TKuraKeySearch::SeekBackward(const uint8_t* key, TKuraIndexPosition& position, size_t length) {
  // A copy of KeySize bytes, so the caller's key is not changed and must hold at least that many
  // bytes.
  std::vector<uint8_t> bound(key, key + Layout().KeySize());
  // Completing Highest after L bytes makes every entry equal to the key over L compare at or below
  // the bound.
  if (length != 0 && length < bound.size()) {
    TKuraSearchKey::Complete(Layout(), bound, length, TKuraKeyFill::Highest);
  }
  if (FTree.FindKey(bound.data(), position)) return true;
  // Page 0 means every entry is below the bound, so the last one is the answer; otherwise the tree
  // stopped on the first entry above it, and one step back is taken.
  if (position.Page == 0) return FTree.Last(position);
  return FTree.Prior(position);
}

TKuraFindResult TKuraKeySearch::Find(const TKuraSearchKey& search) {
  TKuraFindResult result;
  const bool exact = FTree.FindKey(search.Key.data(), result.Position);
  // No entry at or after the key: the position moves to the last entry, which an empty tree cannot
  // give.
  if (result.Position.Page == 0) {
    result.PastEnd = true;
    FTree.Last(result.Position);
    return result;
  }
  result.Found = search.Partial() ? Layout().Compare(KeyAt(result.Position).data(),
                                                     search.Key.data(), search.CompareLength) == 0
                                  : exact;
  return result;
}

bool TKuraKeySearch::FirstInRange(const TKuraRange& range, TKuraIndexPosition& position) {
  if (!range.InEffect()) return FTree.First(position);
  position = {};
  // An empty range is rejected before any seek.
  if (range.IsEmpty(Layout()) || !SeekForward(range.StartKey().data(), position)) return false;
  // The first entry not below the start can still lie past the end, in which case the range holds
  // nothing.
  if (range.AboveEnd(Layout(), KeyAt(position).data())) {
    position = {};
    return false;
  }
  return true;
}

bool TKuraKeySearch::LastInRange(const TKuraRange& range, TKuraIndexPosition& position) {
  if (!range.InEffect()) return FTree.Last(position);
  position = {};
  if (range.IsEmpty(Layout()) || !SeekBackward(range.EndKey().data(), position)) return false;
  if (range.BelowStart(Layout(), KeyAt(position).data())) {
    position = {};
    return false;
  }
  return true;
}

TKuraRangeOrdinals TKuraKeySearch::RangeOrdinals(const TKuraRange& range) {
  if (!range.InEffect()) return {1, FTree.KeyCount()};
  TKuraIndexPosition first;
  TKuraIndexPosition last;
  // An empty range gives {0, 0}, whose Count is 0.
  if (!FirstInRange(range, first) || !LastInRange(range, last)) return {};
  return {FTree.RecordNumberOf(first), FTree.RecordNumberOf(last)};
}

}  // namespace kura
