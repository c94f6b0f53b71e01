// TKuraKeySearch: searches on one index tree: positioning on a key (first
// not below / last not above), the key search of a cursor, and the
// positions and ordinals of a range.
//
//   SeekForward(key, L)   first entry whose key over L bytes (the whole key
//                         when 0) is not below `key`.
//   SeekBackward(key, L)  last entry whose key over L bytes is not above
//                         `key` (the key completed Highest after L, then one
//                         step back from the first entry above it).
//   Find(search)          a partial search key: position on the first entry
//                         not below it; found = that entry equals the key
//                         over CompareLength. A whole key: exact lookup;
//                         not found leaves the position on the next greater
//                         key. With no entry at or after the key the
//                         position is the last entry and PastEnd is set
//                         (a failed search never leaves the cursor beyond
//                         the end); an empty index has no position. Exact
//                         and nearest searches differ only in what the
//                         caller makes of Found: both end on the first
//                         entry not below the key.
//   First/LastInRange     the first entry >= start and the last <= end;
//                         false when the range holds none.
//   RangeOrdinals         1-based ordinals of the first and last entry in the
//                         range; {0, 0} when empty; without a range {1,
//                         key count}. They come from the trees' key counts,
//                         so an index without key statistics has none.
//
// Positions are those of TKuraIndexTree; the cursor reads entries and
// checks visibility itself. Stateless apart from the tree.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/index/TKuraIndexTree.h"
#include "engine/search/TKuraRange.h"
#include "engine/search/TKuraSearchKey.h"

namespace kura {

struct TKuraFindResult {
  bool Found = false;
  bool PastEnd = false;  // nothing at or after the key: on the last entry
  TKuraIndexPosition Position;
};

struct TKuraRangeOrdinals {
  int64_t Begin = 0;
  int64_t End = 0;
  int64_t Count() const { return Begin == 0 || End < Begin ? 0 : End - Begin + 1; }
};

class TKuraKeySearch {
 public:
  explicit TKuraKeySearch(TKuraIndexTree& tree) : FTree(tree) {}

  bool SeekForward(const uint8_t* key, TKuraIndexPosition& position, size_t length = 0);
  bool SeekBackward(const uint8_t* key, TKuraIndexPosition& position, size_t length = 0);
  TKuraFindResult Find(const TKuraSearchKey& search);

  bool FirstInRange(const TKuraRange& range, TKuraIndexPosition& position);
  bool LastInRange(const TKuraRange& range, TKuraIndexPosition& position);
  TKuraRangeOrdinals RangeOrdinals(const TKuraRange& range);

  // The key at `position` (KeySize bytes).
  std::vector<uint8_t> KeyAt(const TKuraIndexPosition& position);

 private:
  const TKuraKeyLayout& Layout() const { return FTree.Layout(); }

  TKuraIndexTree& FTree;
};

}  // namespace kura
