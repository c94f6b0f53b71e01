// TKuraIndexTree: the B+-tree of one index slot in an index file: search,
// insert, delete, key counts and record numbers, and leaf-order walks.
//
// Shape:
//   - The root page (RootPages[slot], 0 = empty index) is type 0 (internal)
//     or 3 (leaf); below it internal pages (1) and leaves (2). Pages of a
//     level are linked left and right. Every leaf is at the same depth.
//   - An internal entry is the first key of its child, the child's page
//     number and (unless NoKeyStatistics) the number of leaf keys below it.
//     So a record number (1-based position in key order) is the sum of the
//     counts before the path plus the leaf position: one descent.
//
// Insert: descend (9729 on an equal key: every key of a non-unique index
// carries its record ID, so equal means the same entry twice); raise the
// counts on the path; insert into the leaf; a new first key is carried up
// while it is the first of its page; an overflowing page splits: it keeps
// the first ceil(n/2) entries (a compressed leaf then shifts entries one at
// a time until both halves fit), the new page goes to its right, and the
// parent gets an entry for it; a root split makes a new root of two
// entries.
//
// Delete: descend to the equal key (8965 when missing); lower the counts;
// remove it, carrying a new first key up. An empty page leaves its level
// and its parent; an internal page below half its capacity is merged with
// or evened out with its sibling under the same parent (left sibling,
// right for a first child; the left page of the pair is the one kept); a
// root with one entry hands the root to its child.
//
// Corruption (8965): a root that is not type 0 or 3, a page below the root
// that is not type 1 or 2, an empty internal page, more than 64 levels, a
// page number outside the file, a missing key on delete, and in walks a
// neighbour whose keys do not follow (which is also how a link loop shows).
//
// Read-only searches (FindKey, RecordNumberOf, FindWithRecordNumber,
// ReadEntry) fetch pages lazily: a compressed leaf that was not expanded
// before expands only up to the first key not below the one searched for
// (a sequential search, since its entries decode front to back); anything
// that walks or changes pages fetches them whole, which expands the rest
// (TKuraPage, Lazy expansion).
//
// Right-edge appends: Locate first tries the slot's remembered right edge
// (TKuraIndexFile, Right edges): when the tree has not changed since the
// insert that left it, a key above the last leaf's last key takes that
// path at the cost of one leaf fetch and one comparison; any other key, or
// an edge that no longer stands, descends as usual. An insert that ends
// last on the last leaf without a split remembers its path for the next.
//
// Pages stay pinned only while used; at most four at a time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/index/TKuraIndexFile.h"

namespace kura {

struct TKuraIndexPosition {
  int32_t Page = 0;  // 0 = no entry (empty index, or walked off an end)
  int Entry = 0;     // 1-based
};

class TKuraIndexTree {
 public:
  static constexpr size_t MaxDepth = 64;

  TKuraIndexTree(TKuraIndexFile& file, size_t slot);

  void InsertKey(const uint8_t* key, int32_t recordNumber);
  // InsertKey in two steps, for a caller that checks every unique index
  // before it changes anything: Locate descends once, keeps the path and
  // answers whether `key` is there already (the same comparison InsertKey
  // refuses a key by); InsertLocated then inserts `key` where Locate
  // looked, without a second descent. Between the two this tree must not
  // change (other trees and files may); should it have, or is `key` not
  // the key located, InsertLocated makes the whole InsertKey instead.
  bool Locate(const uint8_t* key);
  void InsertLocated(const uint8_t* key, int32_t recordNumber);
  void DeleteKey(const uint8_t* key);
  // Delete then insert; 9729 (with nothing changed) when the new key is
  // another entry's.
  void ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey, int32_t recordNumber);
  // First entry whose key (over `length` bytes, KeySize when 0) is not
  // below `key`; true when that entry's key equals it.
  bool FindKey(const uint8_t* key, TKuraIndexPosition& position, size_t length = 0);
  // FindKey, and the entry it stops at: its key (KeySize bytes), record
  // number and 1-based position in key order. An entry on the leaf the
  // descent reached is answered from that descent (the one RecordNumberOf
  // would make again with the entry's key: equal keys take the same
  // branches), its key and number from the leaf's stored entries when the
  // leaf was not expanded (TKuraPage, Stored scan). Nothing found:
  // position Page 0, the rest untouched.
  bool FindEntry(const uint8_t* key, size_t length, TKuraIndexPosition& position,
                 std::vector<uint8_t>& entryKey, int32_t& recordNumber, int64_t& sequence);
  int64_t KeyCount();
  // 1-based position of the entry at `position` in key order.
  int64_t RecordNumberOf(const TKuraIndexPosition& position);
  // FindKey of a whole key and RecordNumberOf the entry, in one descent;
  // false (position and number 0) when the key is not in the tree.
  bool FindWithRecordNumber(const uint8_t* key, TKuraIndexPosition& position,
                            int64_t& recordNumber);
  // The entry with 1-based position `n` (false when out of range).
  bool PositionAtRecordNumber(int64_t n, TKuraIndexPosition& position);
  bool First(TKuraIndexPosition& position);
  bool Last(TKuraIndexPosition& position);
  bool Next(TKuraIndexPosition& position);
  bool Prior(TKuraIndexPosition& position);
  void ReadEntry(const TKuraIndexPosition& position, std::vector<uint8_t>& key,
                 int32_t& recordNumber);
  // Next (Prior) and then ReadEntry of the entry reached, fetching the page
  // once when the step stays in it (a scan in key order).
  bool NextEntry(TKuraIndexPosition& position, std::vector<uint8_t>& key, int32_t& recordNumber);
  bool PriorEntry(TKuraIndexPosition& position, std::vector<uint8_t>& key, int32_t& recordNumber);
  // Frees every page of the tree (an abandoned build, a dropped index).
  void DropTree();
  // Name for messages: the index name, "Primary" for slot 0.
  std::string IndexName() const;
  const TKuraKeyLayout& Layout() const { return FLayout; }

 private:
  using TLevel = TKuraIndexLevel;
  // Root-to-leaf path held in place (a tree object lives for one key
  // operation, so a heap-backed path cost an allocation per key). Levels
  // past size() are never read, so the storage is left uninitialised: a
  // tree object is made for every key written, and zeroing MaxDepth levels
  // each time cost more than the descent of a shallow tree.
  class TPath {
   public:
    TPath() {}
    void clear() { FSize = 0; }
    void push_back(const TLevel& level) { FStore.Levels[FSize++] = level; }
    size_t size() const { return FSize; }
    bool empty() const { return FSize == 0; }
    TLevel& back() { return FStore.Levels[FSize - 1]; }
    const TLevel& back() const { return FStore.Levels[FSize - 1]; }
    TLevel& operator[](size_t i) { return FStore.Levels[i]; }
    const TLevel& operator[](size_t i) const { return FStore.Levels[i]; }

   private:
    union TStore {
      TStore() {}
      TLevel Levels[MaxDepth];
    } FStore;
    size_t FSize = 0;
  };

  // The entry after the keys below the one looked for, as a stored scan of
  // the leaf rebuilt it (Scanned false: the leaf was searched otherwise,
  // or every key on it is below).
  struct TLeafHit {
    uint8_t* Key = nullptr;  // KeySize bytes, the caller's
    int32_t Number = 0;
    bool Scanned = false;
  };

  // Fills `path` root to leaf; the leaf's Entry is the number of keys
  // below `key`. True when the next leaf entry equals `key`. `lazy` for
  // searches that change nothing; with `hit` a leaf not yet expanded is
  // searched by a stored scan where the keys compare as plain bytes.
  bool Descend(const uint8_t* key, size_t length, TPath& path, int* leafCount = nullptr,
               bool lazy = false, TLeafHit* hit = nullptr);
  bool Find(const uint8_t* key, TKuraIndexPosition& position, size_t length, TLeafHit* hit);
  int ScanLeaf(const TKuraPage& page, const uint8_t* key, size_t length, bool& exact,
               TLeafHit& hit) const;
  // Binary search over the first `count` entries (all when -1).
  int SearchPage(const TKuraPage& page, const uint8_t* key, size_t length, bool& exact,
                 int count = -1) const;
  // SearchPage on a leaf that is not fully expanded: the expanded entries
  // when the answer lies among them, else one entry after the other.
  int SeekLeaf(const TKuraPage& page, const uint8_t* key, size_t length, bool& exact) const;
  int ScanCompared(const TKuraPage& page, const uint8_t* key, size_t length, int known) const;
  int ScanBytes(const TKuraPage& page, const uint8_t* key, size_t length, int known) const;
  // Entries a leaf search expands at a time.
  static constexpr int kExpandStep = 16;
  // The entry SearchPage would pick on an internal page when it is
  // `entry`, else 0; two key comparisons instead of a search.
  int CheckHintedEntry(const TKuraPage& page, int entry, const uint8_t* key) const;
  // SearchPage on a leaf, answering a key above the last one at once.
  int SearchLeaf(const TKuraPage& page, const uint8_t* key, size_t length, bool& exact) const;
  void KeepHint(const TPath& path);
  // Locate along the remembered right edge: true (FPath filled, `key` not
  // in the tree) when the edge stands and `key` is above its leaf's last
  // key; false, with nothing decided, otherwise.
  bool LocateAtRightEdge(const uint8_t* key);
  // After an insert into the leaf at the end of `path`: remembers the path
  // when the key went last on the tree's last leaf, else forgets the edge.
  void KeepRightEdge(const TPath& path, bool lastOnLastLeaf);
  int64_t KeysLeftOf(const TPath& path);
  TKuraPageRef Page(int32_t number, bool lazy = false) {
    return FFile.GetPage(FSlot, number, lazy);
  }
  void CheckShape(const TKuraPage& page, bool root) const;
  void AdjustCounts(const TPath& path, int delta);
  void CarryUp(const TPath& path, size_t level, const uint8_t* key);
  void SplitUpward(const TPath& path, size_t level);
  void FitCompressed(TKuraPage& left, TKuraPage& right) const;
  void NewRoot(TKuraPage& left, TKuraPage& right);
  void RemovePage(const TPath& path, size_t level);
  void Unlink(TKuraPage& page);
  void Rebalance(const TPath& path, size_t level);
  void CollapseRoot();
  void MergeOrEven(TKuraPage& parent, int leftEntry);
  bool StepRight(TKuraIndexPosition& position, const std::vector<uint8_t>& lastKey);
  bool Edge(TKuraIndexPosition& position, bool last);
  [[noreturn]] void RaiseCorrupt() const { FFile.RaiseIndexCorrupt(); }

  TKuraIndexFile& FFile;
  size_t FSlot;
  const TKuraKeyLayout& FLayout;
  TPath FPath;  // reused by searches
  // What Locate left in FPath (FLocated false: nothing, or the path was
  // reused since): the key it looked for, the root it started at and the
  // tree's version then.
  bool FLocated = false;
  std::vector<uint8_t> FLocatedKey;
  int32_t FLocatedRoot = 0;
  uint64_t FLocatedChanges = 0;
};

}  // namespace kura
