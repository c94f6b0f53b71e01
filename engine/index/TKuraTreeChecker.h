// TKuraTreeChecker: verifies the index pages of a table without changing
// them: for tests and for the table's verify and repair.
//
// Per tree (one index slot), level by level from the root:
//   - page numbers inside the file, no page reached twice, at most 64
//     levels; the root is type 0 or 3, other pages 1 or 2, and a level is
//     all internal or all leaves; internal pages are not empty;
//   - every page decodes (counts, compressed sizes, prefix counts);
//   - keys strictly ascending within each level, across its pages;
//   - an internal entry's key is its child's first key and (with key
//     statistics) its count the child's total;
//   - each level's pages are linked left and right in order, with no link
//     out of the level at either end.
// The free chain: pages inside the file, no loop, no entries, none also in
// a tree.
//
// Findings are texts naming the slot and page; none means sound.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/index/TKuraIndexFile.h"

namespace kura {

class TKuraTreeChecker {
 public:
  explicit TKuraTreeChecker(TKuraIndexFile& file) : FFile(file) {}

  // Checks the tree of `slot`; returns its key count (-1 when unsound).
  int64_t CheckTree(size_t slot);
  void CheckFreeChain();
  // Every index in use and the free chain.
  void CheckAll();

  const std::vector<std::string>& Findings() const { return FFindings; }
  bool Sound() const { return FFindings.empty(); }

 private:
  struct TLink {
    int32_t Page;
    int64_t Count;
  };
  int64_t WalkTree(size_t slot);
  bool CheckLevel(size_t slot, size_t depth, std::vector<TLink>& level, std::vector<TLink>& below,
                  std::vector<uint8_t>& lastKey, bool& haveLast);
  bool CheckPage(size_t slot, size_t depth, const TLink& link, TKuraPage& page, bool& leafLevel,
                 std::vector<TLink>& below, std::vector<uint8_t>& lastKey, bool& haveLast);
  bool CheckEntry(size_t slot, TKuraPage& page, int k, std::vector<TLink>& below);
  void Report(size_t slot, int32_t page, const std::string& what);

  TKuraIndexFile& FFile;
  std::set<int32_t> FTreePages;                     // the tree being checked
  std::map<size_t, std::set<int32_t>> FOtherTrees;  // pages of each tree checked
  std::vector<std::string> FFindings;
  int FLevelKind = -1;  // per level: 1 leaves, 0 internal, -1 not yet seen
};

}  // namespace kura
