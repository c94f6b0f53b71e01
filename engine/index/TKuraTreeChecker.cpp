/*
 * Walks the index trees of a TKuraIndexFile level by level and collects findings as text, without
 * changing any page. CheckTree clears the page set of the current tree, and WalkTree goes down
 * from the root one level at a time. CheckLevel takes each page of a level, CheckPage checks its
 * type and keys, and CheckEntry gathers the child links that form the next level. The pages of
 * each checked tree are kept so that later trees and the free chain can be compared against them,
 * which is why CheckAll checks the free chain last.
 */
#include "engine/index/TKuraTreeChecker.h"

#include <algorithm>

#include "engine/error/EKuraEngineError.h"

namespace kura {

void TKuraTreeChecker::Report(size_t slot, int32_t page, const std::string& what) {
  FFindings.push_back("index " + std::to_string(slot) + " page " + std::to_string(page) + ": " +
                      what);
}

// The tree's pages are stored even when the walk fails, then compared with every other tree
// checked so far; the first shared page is reported and gives -1.
int64_t TKuraTreeChecker::CheckTree(size_t slot) {
  FTreePages.clear();
  const int64_t keys = WalkTree(slot);
  FOtherTrees[slot] = FTreePages;
  for (const auto& [other, pages] : FOtherTrees) {
    if (other == slot) continue;
    for (int32_t page : FTreePages) {
      if (pages.count(page) != 0) {
        Report(slot, page, "page also in index " + std::to_string(other));
        return -1;
      }
    }
  }
  return keys;
}

int64_t TKuraTreeChecker::WalkTree(size_t slot) {
  const size_t before = FFindings.size();
  const int32_t root = FFile.GetRootPageNumber(slot);
  if (root == 0) return 0;
  // The root's count of -1 means there is no parent count to compare against.
  std::vector<TLink> level{{root, -1}};
  int64_t keys = 0;
  for (size_t depth = 0; !level.empty(); ++depth) {
    if (depth >= 64) {
      Report(slot, level.front().Page, "more than 64 levels");
      return -1;
    }
    std::vector<TLink> below;
    // Reset per level: keys must ascend across all pages of one level, not across levels.
    std::vector<uint8_t> lastKey;
    bool haveLast = false;
    FLevelKind = -1;
    try {
      if (!CheckLevel(slot, depth, level, below, lastKey, haveLast)) return -1;
    } catch (const EKuraEngineError& e) {
      // A page that cannot be read raises an engine error; the finding names the level's first
      // page and the error code.
      Report(slot, level.front().Page, "unreadable (" + std::to_string(e.ErrorCode()) + ")");
      return -1;
    }
    // A level with no children is the leaf level, whose Count values CheckLevel set to each page's
    // key count.
    if (below.empty()) {
      for (const TLink& link : level) keys += link.Count;  // leaf entry counts
    }
    level = std::move(below);
  }
  // Any finding added during this walk, even one that did not stop it, makes the result -1.
  return FFindings.size() == before ? keys : -1;
}

bool TKuraTreeChecker::CheckLevel(size_t slot, size_t depth, std::vector<TLink>& level,
                                  std::vector<TLink>& below, std::vector<uint8_t>& lastKey,
                                  bool& haveLast) {
  for (size_t i = 0; i < level.size(); ++i) {
    const TLink link = level[i];
    if (link.Page < 1 || uint32_t(link.Page) > FFile.PhysicalPagesUsed()) {
      Report(slot, link.Page, "page number outside the file");
      return false;
    }
    if (!FTreePages.insert(link.Page).second) {
      Report(slot, link.Page, "page reached twice");
      return false;
    }
    TKuraPageRef page = FFile.GetPage(slot, link.Page);
    bool leafLevel = false;
    if (!CheckPage(slot, depth, link, *page, leafLevel, below, lastKey, haveLast)) return false;
    // Each page must link left to the previous page of its level and right to the next, with 0 at
    // both ends; a mismatch is reported and the walk goes on.
    const int32_t expectLeft = i == 0 ? 0 : level[i - 1].Page;
    const int32_t expectRight = i + 1 == level.size() ? 0 : level[i + 1].Page;
    if (page->LeftNumber() != expectLeft || page->RightNumber() != expectRight) {
      Report(slot, link.Page, "left or right link out of order");
    }
    if (leafLevel) level[i].Count = page->NumberOfKeys();
  }
  return true;
}

bool TKuraTreeChecker::CheckPage(size_t slot, size_t depth, const TLink& link, TKuraPage& page,
                                 bool& leafLevel, std::vector<TLink>& below,
                                 std::vector<uint8_t>& lastKey, bool& haveLast) {
  const uint8_t type = page.PageType();
  const bool typeOk = depth == 0 ? (type == ptRootInternal || type == ptRootLeaf)
                                 : (type == ptInternal || type == ptLeaf);
  leafLevel = page.IsLeaf();
  // FLevelKind holds the kind of the level's first page, so a level that mixes leaves and internal
  // pages fails.
  if (!typeOk || (FLevelKind >= 0 && FLevelKind != int(leafLevel))) {
    Report(slot, link.Page, "page type " + std::to_string(type) + " out of place");
    return false;
  }
  FLevelKind = int(leafLevel);
  if (page.NumberOfKeys() == 0) {
    Report(slot, link.Page, "no entries");
    return false;
  }
  // Count is -1 for the root, and the check is skipped for layouts without key statistics.
  if (link.Count >= 0 && !page.Layout()->NoKeyStatistics() &&
      page.TotalLowerKeyCount() != link.Count) {
    Report(slot, link.Page, "key count differs from the parent's");
  }
  const TKuraKeyLayout& layout = *page.Layout();
  for (int k = 1; k <= page.NumberOfKeys(); ++k) {
    const uint8_t* key = page.GetKey(k);
    // A result of 0 fails too, so equal keys count as out of order.
    if (haveLast && layout.Compare(lastKey.data(), key) >= 0) {
      Report(slot, link.Page, "keys out of order at entry " + std::to_string(k));
      return false;
    }
    lastKey.assign(key, key + layout.KeySize());
    haveLast = true;
    if (!leafLevel && !CheckEntry(slot, page, k, below)) return false;
  }
  return true;
}

bool TKuraTreeChecker::CheckEntry(size_t slot, TKuraPage& page, int k, std::vector<TLink>& below) {
  const int32_t child = page.GetRecordNumber(k);
  if (child < 1 || uint32_t(child) > FFile.PhysicalPagesUsed()) {
    Report(slot, int32_t(page.Number()), "child page outside the file");
    return false;
  }
  TKuraPageRef childPage = FFile.GetPage(slot, child);
  if (childPage->NumberOfKeys() == 0 ||
      page.Layout()->Compare(childPage->GetKey(1), page.GetKey(k)) != 0) {
    Report(slot, int32_t(page.Number()),
           "entry " + std::to_string(k) + " is not its child's first key");
  }
  // Children are gathered in entry order, and the next level's links are checked against that
  // left-to-right order.
  below.push_back({child, page.GetLowerKeyCount(k)});
  return true;
}

void TKuraTreeChecker::CheckFreeChain() {
  std::set<int32_t> seen;
  int32_t number = FFile.GetNextFreePageNumber();
  while (number != 0) {
    if (number < 0 || uint32_t(number) > FFile.PhysicalPagesUsed()) {
      // Findings of the free chain carry SlotCount as their slot.
      Report(TKuraIndexFile::SlotCount, number, "free page outside the file");
      return;
    }
    if (!seen.insert(number).second) {
      Report(TKuraIndexFile::SlotCount, number, "free chain loops");
      return;
    }
    // Only trees already checked are compared, so this finding depends on earlier CheckTree calls.
    const bool inTree = std::any_of(FOtherTrees.begin(), FOtherTrees.end(),
                                    [&](const auto& tree) { return tree.second.count(number); });
    if (inTree) {
      Report(TKuraIndexFile::SlotCount, number, "free page also in a tree");
    }
    TKuraPageRef page = FFile.GetRawPage(number);
    if (page->NumberOfKeys() != 0)
      Report(TKuraIndexFile::SlotCount, number, "free page holds keys");
    number = page->RightNumber();
  }
}

void TKuraTreeChecker::CheckAll() {
  // Slots 0 through IndexCount inclusive; the text slot is checked only when its definition has
  // key fields.
  for (size_t slot = 0; slot <= FFile.IndexCount(); ++slot) CheckTree(slot);
  if (FFile.GetIndexDefinition(TKuraIndexFile::TextSlot).KeyFieldCount > 0) {
    CheckTree(TKuraIndexFile::TextSlot);
  }
  CheckFreeChain();
}

}  // namespace kura
