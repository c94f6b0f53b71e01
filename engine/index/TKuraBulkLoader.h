// TKuraBulkLoader: builds the tree of one index slot from keys that arrive
// in ascending key order, without a descent per key.
//
// Leaves are filled left to right: each key is appended to the current
// leaf; when the leaf passes the fill limit (FillPercent of its capacity:
// of its entry area for a compressed leaf, of its entry count otherwise)
// the last key moves to a new leaf on its right. A leaf stays pinned until
// its right neighbour exists (to link the two), then is released and never
// touched again, so each page reaches the cache's write queue once.
//
// Finish builds the upper levels bottom-up from the first key, page number
// and key count of each page of the level below:
//
//   | level      | page type            | entries                          |
//   |------------|----------------------|----------------------------------|
//   | leaves     | 2 (3 when only one)  | the keys, each with its record   |
//   | internal   | 1 (0 for the root)   | child's first key, child page,   |
//   |            |                      | child's key count                |
//
// An internal level is cut into pages of at most FillPercent of the
// internal capacity; when the last page would hold fewer than half the
// capacity, the last two share their entries evenly, so no internal page
// below the root starts under half full (the delete path merges such
// pages). The tree is the shape inserts would give, bar the fill: the tree
// checker accepts it, and inserts and deletes go on working on it.
//
// Keys must be strictly ascending in the index's order: an equal key is a
// duplicate (9729, as an insert would raise), a smaller one would make the
// tree unsound (8965). A loader dropped before Finish (an error, an abort)
// frees every page it created and leaves the slot empty.
//
// The slot's previous tree is dropped when the loader starts.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/index/TKuraIndexFile.h"

namespace kura {

class TKuraBulkLoader {
 public:
  // `fillPercent` (10..100) of each page's capacity is filled.
  TKuraBulkLoader(TKuraIndexFile& file, size_t slot, uint32_t fillPercent = 100);
  ~TKuraBulkLoader();
  TKuraBulkLoader(const TKuraBulkLoader&) = delete;
  TKuraBulkLoader& operator=(const TKuraBulkLoader&) = delete;

  // Appends the next key (KeySize bytes) for `recordNumber`.
  void Add(const uint8_t* key, int32_t recordNumber);
  // Builds the upper levels and sets the slot's root.
  void Finish();
  int64_t KeyCount() const { return FKeyCount; }

 private:
  // The first key, page and key count of each page of one level.
  struct TLevel {
    std::vector<uint8_t> Keys;
    std::vector<int32_t> Pages;
    std::vector<int64_t> Counts;
    size_t Size() const { return Pages.size(); }
  };

  void StartLeaf(const uint8_t* key, int32_t recordNumber);
  bool LeafFull() const;
  void CloseLeaf();
  void BuildLevel(const TLevel& below, TLevel& above);
  std::vector<int> PageSizes(size_t entries, uint32_t capacity) const;
  TKuraPageRef NewPage(uint8_t type);
  void Link(TKuraPageRef& left, TKuraPageRef& right) const;
  void NoteFirst(TLevel& level, const TKuraPage& page, int32_t number) const;
  void Abandon() noexcept;
  [[noreturn]] void RaiseOrder(int comparison) const;

  TKuraIndexFile& FFile;
  size_t FSlot;
  const TKuraKeyLayout& FLayout;
  uint32_t FFillPercent;
  uint32_t FLeafLimit;  // entries, or entry bytes of a compressed leaf
  TKuraPageRef FLeaf;
  TLevel FLeaves;
  std::vector<uint8_t> FLastKey;
  std::vector<int32_t> FCreated;
  int64_t FKeyCount = 0;
  bool FFinished = false;
};

}  // namespace kura
