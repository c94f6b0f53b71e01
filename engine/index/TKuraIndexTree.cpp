#include "engine/index/TKuraIndexTree.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"

namespace kura {

namespace {

std::vector<uint8_t> CopyKey(const TKuraPage& page, int k, size_t keySize) {
  const uint8_t* key = page.GetKey(k);
  return std::vector<uint8_t>(key, key + keySize);
}

// Entry k of `page` into the caller's key buffer (reused: no allocation
// per step) and its record number.
void ReadAt(const TKuraPage& page, int k, size_t keySize, std::vector<uint8_t>& key,
            int32_t& recordNumber) {
  const uint8_t* bytes = page.GetKey(k);
  key.assign(bytes, bytes + keySize);
  recordNumber = page.GetRecordNumber(k);
}

}  // namespace

TKuraIndexTree::TKuraIndexTree(TKuraIndexFile& file, size_t slot)
    : FFile(file), FSlot(slot), FLayout(file.Layout(slot)) {}

std::string TKuraIndexTree::IndexName() const {
  if (FSlot == 0) return "Primary";
  return FFile.GetIndexDefinition(FSlot).IndexName;
}

// --- Search ---

void TKuraIndexTree::CheckShape(const TKuraPage& page, bool root) const {
  const uint8_t type = page.PageType();
  const bool ok = root ? (type == ptRootInternal || type == ptRootLeaf)
                       : (type == ptInternal || type == ptLeaf);
  if (!ok || (!page.IsLeaf() && page.NumberOfKeys() == 0)) RaiseCorrupt();
}

int TKuraIndexTree::SearchPage(const TKuraPage& page, const uint8_t* key, size_t length,
                               bool& exact, int count) const {
  const bool partial = length < FLayout.KeySize();
  int lo = 1, hi = count < 0 ? page.NumberOfKeys() : count;  // the first key >= `key`
  exact = false;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const int c = FLayout.Compare(page.GetKey(mid), key, length);
    if (c < 0) {
      lo = mid + 1;
    } else {
      if (c == 0 && !partial) {
        exact = true;
        return page.IsLeaf() ? mid - 1 : mid;
      }
      hi = mid - 1;
    }
  }
  // lo - 1 keys are below `key`.
  return page.IsLeaf() ? lo - 1 : std::max(lo - 1, 1);
}

// Internal keys are their children's first keys, all different, so the
// search picks entry e exactly when key(e) <= key < key(e + 1), with
// entry 1 also taking keys below key(1) and the last entry keys above it.
int TKuraIndexTree::CheckHintedEntry(const TKuraPage& page, int entry, const uint8_t* key) const {
  const int n = page.NumberOfKeys();
  if (entry < 1 || entry > n) return 0;
  if (entry > 1 && FLayout.Compare(page.GetKey(entry), key) > 0) return 0;
  if (entry < n && FLayout.Compare(page.GetKey(entry + 1), key) <= 0) return 0;
  return entry;
}

int TKuraIndexTree::SearchLeaf(const TKuraPage& page, const uint8_t* key, size_t length,
                               bool& exact) const {
  const int n = page.NumberOfKeys();
  if (n > 0 && length == FLayout.KeySize() && FLayout.Compare(page.GetKey(n), key) < 0) {
    exact = false;
    return n;
  }
  return SearchPage(page, key, length, exact);
}

// Entries past ExpandedCount() are expanded a few at a time as the search
// reaches them, front to back, up to the first key not below `key`.
int TKuraIndexTree::SeekLeaf(const TKuraPage& page, const uint8_t* key, size_t length,
                             bool& exact) const {
  if (length == 0 || length > FLayout.KeySize()) length = FLayout.KeySize();
  const int expanded = page.ExpandedCount();
  if (expanded > 0 && FLayout.Compare(page.GetKey(expanded), key, length) >= 0) {
    return SearchPage(page, key, length, exact, expanded);
  }
  const int below = FLayout.PlainCompare() ? ScanBytes(page, key, length, expanded)
                                           : ScanCompared(page, key, length, expanded);
  exact = below < page.NumberOfKeys() && length == FLayout.KeySize() &&
          FLayout.Compare(page.GetKey(below + 1), key, length) == 0;
  return below;
}

// Keys below `key` on a leaf whose first `known` keys are (ScanCompared:
// one comparison per entry).
int TKuraIndexTree::ScanCompared(const TKuraPage& page, const uint8_t* key, size_t length,
                                 int known) const {
  const int n = page.NumberOfKeys();
  for (int k = known + 1; k <= n; ++k) {
    if (k > page.ExpandedCount()) page.ExpandTo(k + kExpandStep - 1);
    if (FLayout.Compare(page.GetKey(k), key, length) >= 0) return k - 1;
  }
  return n;
}

// ScanCompared for keys in plain byte order, using the shared-prefix
// counts: with m the bytes the previous key (below `key`) shares with
// `key`, an entry that shares more than m bytes with its predecessor has
// the predecessor's byte at m, so it is below `key` too; one that shares
// d <= m bytes agrees with `key` on those, and is compared from byte d on.
int TKuraIndexTree::ScanBytes(const TKuraPage& page, const uint8_t* key, size_t length,
                              int known) const {
  size_t match = 0;  // bytes the last key passed shares with `key` (< length)
  if (known > 0) {
    const uint8_t* last = page.GetKey(known);
    while (match < length && last[match] == key[match]) ++match;
  }
  const int n = page.NumberOfKeys();
  for (int k = known + 1; k <= n; ++k) {
    if (k > page.ExpandedCount()) page.ExpandTo(k + kExpandStep - 1);
    const size_t shared = k > 1 ? page.SharedPrefix(k) : 0;
    if (shared > match) continue;
    const uint8_t* e = page.GetKey(k);
    size_t j = shared;
    while (j < length && e[j] == key[j]) ++j;
    if (j == length || e[j] > key[j]) return k - 1;
    match = j;
  }
  return n;
}

// SeekLeaf by a stored scan of a leaf none of whose entries is expanded.
int TKuraIndexTree::ScanLeaf(const TKuraPage& page, const uint8_t* key, size_t length, bool& exact,
                             TLeafHit& hit) const {
  if (length == 0 || length > FLayout.KeySize()) length = FLayout.KeySize();
  const int below = page.ScanStored(key, length, hit.Key, hit.Number);
  hit.Scanned = below < page.NumberOfKeys();
  exact = hit.Scanned && length == FLayout.KeySize() && FLayout.Compare(hit.Key, key, length) == 0;
  return below;
}

void TKuraIndexTree::KeepHint(const TPath& path) {
  std::vector<TLevel>& hint = FFile.DescentHint(FSlot);
  hint.assign(&path[0], &path[0] + path.size());
}

// Follows the slot's descent hint while it agrees with the pages reached
// (whole keys only), searching from the first level where it does not.
bool TKuraIndexTree::Descend(const uint8_t* key, size_t length, TPath& path, int* leafCount,
                             bool lazy, TLeafHit* hit) {
  if (hit) hit->Scanned = false;
  FLocated = false;  // the path Locate kept is being replaced
  path.clear();
  const std::vector<TLevel>& hint = FFile.DescentHint(FSlot);
  bool hinted = length == FLayout.KeySize();
  int32_t number = FFile.GetRootPageNumber(FSlot);
  for (;;) {
    if (path.size() >= MaxDepth) RaiseCorrupt();
    TKuraPageRef page = Page(number, lazy);
    CheckShape(*page, path.empty());
    const size_t level = path.size();
    hinted = hinted && level < hint.size() && hint[level].Page == number;
    bool exact = false;
    if (page->IsLeaf()) {
      int entry = 0;
      if (hit && page->ExpandedCount() == 0 && page->Compressed() && FLayout.PlainCompare()) {
        entry = ScanLeaf(*page, key, length, exact, *hit);
      } else if (page->ExpandedCount() < page->NumberOfKeys()) {
        entry = SeekLeaf(*page, key, length, exact);
      } else {
        entry = hinted ? SearchLeaf(*page, key, length, exact)
                       : SearchPage(*page, key, length, exact);
      }
      path.push_back({number, entry});
      if (leafCount) *leafCount = page->NumberOfKeys();
      KeepHint(path);
      return exact;
    }
    int entry = hinted ? CheckHintedEntry(*page, hint[level].Entry, key) : 0;
    hinted = entry != 0;
    if (!hinted) entry = SearchPage(*page, key, length, exact);
    path.push_back({number, entry});
    number = page->GetRecordNumber(entry);
  }
}

bool TKuraIndexTree::FindKey(const uint8_t* key, TKuraIndexPosition& position, size_t length) {
  return Find(key, position, length, nullptr);
}

bool TKuraIndexTree::Find(const uint8_t* key, TKuraIndexPosition& position, size_t length,
                          TLeafHit* hit) {
  const bool partial = length != 0 && length < FLayout.KeySize();
  if (!partial) length = FLayout.KeySize();
  position = {};
  if (FFile.GetRootPageNumber(FSlot) == 0) return false;
  int leafCount = 0;
  const bool exact = Descend(key, length, FPath, &leafCount, true, hit);
  position = {FPath.back().Page, FPath.back().Entry + 1};
  if (exact) return true;
  if (hit && hit->Scanned) return partial && FLayout.Compare(hit->Key, key, length) == 0;
  if (position.Entry > leafCount) {
    TKuraPageRef leaf = Page(position.Page);
    std::vector<uint8_t> last(FLayout.KeySize(), 0);
    if (leafCount > 0) last = CopyKey(*leaf, leafCount, last.size());
    leaf.Release();
    position.Entry = leafCount;
    if (!StepRight(position, last)) return false;
  }
  if (!partial) return false;  // a whole key that is there is found by the descent
  TKuraPageRef leaf = Page(position.Page, true);
  return FLayout.Compare(leaf->GetKey(position.Entry), key, length) == 0;
}

bool TKuraIndexTree::FindEntry(const uint8_t* key, size_t length, TKuraIndexPosition& position,
                               std::vector<uint8_t>& entryKey, int32_t& recordNumber,
                               int64_t& sequence) {
  entryKey.resize(FLayout.KeySize());
  TLeafHit hit{entryKey.data()};
  const bool found = Find(key, position, length, &hit);
  if (position.Page == 0) return found;
  const bool onPath = position.Page == FPath.back().Page && position.Entry == FPath.back().Entry + 1;
  if (!onPath) {
    ReadEntry(position, entryKey, recordNumber);
    sequence = RecordNumberOf(position);
    return found;
  }
  sequence = KeysLeftOf(FPath) + position.Entry;
  if (hit.Scanned) {
    recordNumber = hit.Number;
  } else {
    ReadEntry(position, entryKey, recordNumber);
  }
  return found;
}

// --- Insert ---

void TKuraIndexTree::InsertKey(const uint8_t* key, int32_t recordNumber) {
  if (Locate(key)) {
    KuraRaise(KURA_KEYVIOL, {.TableName = FFile.TableName(), .IndexName = IndexName()});
  }
  InsertLocated(key, recordNumber);
}

bool TKuraIndexTree::Locate(const uint8_t* key) {
  FLocated = false;
  FLocatedRoot = FFile.GetRootPageNumber(FSlot);
  FLocatedChanges = FFile.TreeVersion(FSlot);
  if (FLocatedRoot == 0) {
    FPath.clear();
  } else if (!LocateAtRightEdge(key) && Descend(key, FLayout.KeySize(), FPath)) {
    return true;
  }
  FLocated = true;
  FLocatedKey.assign(key, key + FLayout.KeySize());
  return false;
}

// The edge's leaf is fetched to confirm what the version already says
// (a leaf, the last of its level, holding the keys the edge counted): a
// mismatch only means the descent is made after all.
bool TKuraIndexTree::LocateAtRightEdge(const uint8_t* key) {
  const TKuraRightEdge& edge = FFile.RightEdge(FSlot);
  if (!edge.Valid || edge.Version != FFile.TreeVersion(FSlot) || edge.Path.empty() ||
      edge.Path.size() > MaxDepth || edge.Path.front().Page != FFile.GetRootPageNumber(FSlot)) {
    return false;
  }
  const TKuraIndexLevel& last = edge.Path.back();
  {
    TKuraPageRef leaf = Page(last.Page);
    const uint8_t type = edge.Path.size() == 1 ? ptRootLeaf : ptLeaf;
    if (leaf->PageType() != type || leaf->RightNumber() != 0 || last.Entry < 1 ||
        leaf->NumberOfKeys() != last.Entry || FLayout.Compare(leaf->GetKey(last.Entry), key) >= 0) {
      return false;
    }
  }
  FLocated = false;
  FPath.clear();
  for (const TKuraIndexLevel& level : edge.Path) FPath.push_back(level);
  return true;
}

void TKuraIndexTree::KeepRightEdge(const TPath& path, bool lastOnLastLeaf) {
  TKuraRightEdge& edge = FFile.RightEdge(FSlot);
  edge.Valid = lastOnLastLeaf && !path.empty();
  if (!edge.Valid) return;
  edge.Version = FFile.TreeVersion(FSlot);
  edge.Path.assign(&path[0], &path[0] + path.size());
}

void TKuraIndexTree::InsertLocated(const uint8_t* key, int32_t recordNumber) {
  const bool current = FLocated && FLocatedRoot == FFile.GetRootPageNumber(FSlot) &&
                       FLocatedChanges == FFile.TreeVersion(FSlot) &&
                       std::memcmp(FLocatedKey.data(), key, FLocatedKey.size()) == 0;
  FLocated = false;
  if (!current) return InsertKey(key, recordNumber);
  FFile.NoteTreeChange(FSlot);
  if (FLocatedRoot == 0) {
    TKuraPageRef root = FFile.CreatePage(FSlot, ptRootLeaf);
    root->InsertKey(key, recordNumber, 1, 0);
    FFile.SetRootPageNumber(FSlot, root.Number());
    return;
  }
  TPath& path = FPath;
  AdjustCounts(path, +1);
  const size_t leafLevel = path.size() - 1;
  bool overflowed = false;
  bool lastOnLastLeaf = false;
  {
    TKuraPageRef leaf = Page(path[leafLevel].Page);
    path[leafLevel].Entry = leaf->InsertKey(key, recordNumber, 1, path[leafLevel].Entry);
    overflowed = leaf->PageDataOverflowed();
    lastOnLastLeaf =
        !overflowed && leaf->RightNumber() == 0 && path[leafLevel].Entry == leaf->NumberOfKeys();
  }
  if (path[leafLevel].Entry == 1) CarryUp(path, leafLevel, key);
  // CarryUp changes only pages above the leaf, so the leaf's overflow (the
  // first thing SplitUpward looks at) is known here without a new fetch.
  if (overflowed) SplitUpward(path, leafLevel);
  // CarryUp keeps every page and entry of the path; a split is not kept.
  KeepRightEdge(path, lastOnLastLeaf);
}

void TKuraIndexTree::AdjustCounts(const TPath& path, int delta) {
  if (FLayout.NoKeyStatistics()) return;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    TKuraPageRef page = Page(path[i].Page);
    page->SetLowerKeyCount(path[i].Entry, page->GetLowerKeyCount(path[i].Entry) + delta);
  }
}

// The first key of the page at `level` is now `key`: so is its parent
// entry's, and upward while the entry is the first of its page.
void TKuraIndexTree::CarryUp(const TPath& path, size_t level, const uint8_t* key) {
  while (level > 0) {
    --level;
    TKuraPageRef page = Page(path[level].Page);
    page->UpdateKey(key, path[level].Entry);
    if (path[level].Entry != 1) return;
  }
}

void TKuraIndexTree::SplitUpward(const TPath& path, size_t level) {
  for (;;) {
    TKuraPageRef page = Page(path[level].Page);
    if (!page->PageDataOverflowed()) return;
    const bool leaf = page->IsLeaf();
    const bool wasRoot = page->IsRoot();
    TKuraPageRef right = FFile.CreatePage(FSlot, leaf ? ptLeaf : ptInternal);
    const int n = page->NumberOfKeys();
    const int keep = (n + 1) / 2;
    page->MoveEntries(keep + 1, n - keep, *right, 0);
    if (page->Compressed()) FitCompressed(*page, *right);
    right->SetLeftNumber(page.Number());
    right->SetRightNumber(page->RightNumber());
    if (page->RightNumber() != 0) Page(page->RightNumber())->SetLeftNumber(right.Number());
    page->SetRightNumber(right.Number());
    page->SetPageType(leaf ? ptLeaf : ptInternal);
    if (wasRoot) return NewRoot(*page, *right);
    TKuraPageRef parent = Page(path[level - 1].Page);
    const int entry = path[level - 1].Entry;
    parent->SetLowerKeyCount(entry, int32_t(page->TotalLowerKeyCount()));
    parent->InsertKey(right->GetKey(1), right.Number(), int32_t(right->TotalLowerKeyCount()),
                      entry);
    --level;
  }
}

// A compressed leaf split by entry count may leave either half too full.
void TKuraIndexTree::FitCompressed(TKuraPage& left, TKuraPage& right) const {
  while (left.PageDataOverflowed() && left.NumberOfKeys() > 1) {
    left.MoveEntries(left.NumberOfKeys(), 1, right, 0);
  }
  while (right.PageDataOverflowed() && right.NumberOfKeys() > 1) {
    right.MoveEntries(1, 1, left, left.NumberOfKeys());
  }
  if (left.PageDataOverflowed() || right.PageDataOverflowed()) RaiseCorrupt();
}

void TKuraIndexTree::NewRoot(TKuraPage& left, TKuraPage& right) {
  TKuraPageRef root = FFile.CreatePage(FSlot, ptRootInternal);
  root->InsertKey(left.GetKey(1), int32_t(left.Number()), int32_t(left.TotalLowerKeyCount()), 0);
  root->InsertKey(right.GetKey(1), int32_t(right.Number()), int32_t(right.TotalLowerKeyCount()), 1);
  FFile.SetRootPageNumber(FSlot, root.Number());
}

// --- Delete ---

void TKuraIndexTree::DeleteKey(const uint8_t* key) {
  if (FFile.GetRootPageNumber(FSlot) == 0) RaiseCorrupt();
  FFile.NoteTreeChange(FSlot);
  TPath& path = FPath;
  if (!Descend(key, FLayout.KeySize(), path)) RaiseCorrupt();
  AdjustCounts(path, -1);
  const size_t leafLevel = path.size() - 1;
  const int k = path[leafLevel].Entry + 1;
  TKuraPageRef leaf = Page(path[leafLevel].Page);
  leaf->DeleteKey(k);
  if (leaf->NumberOfKeys() == 0) {
    leaf.Release();
    return RemovePage(path, leafLevel);
  }
  if (k == 1) {
    const std::vector<uint8_t> first = CopyKey(*leaf, 1, FLayout.KeySize());
    leaf.Release();
    CarryUp(path, leafLevel, first.data());
  }
}

void TKuraIndexTree::ReplaceKey(const uint8_t* oldKey, const uint8_t* newKey,
                                int32_t recordNumber) {
  // A new key that is already there is refused before the old one goes, so
  // that a refused change leaves the index as it was.
  TKuraIndexPosition pos;
  if (FLayout.Compare(oldKey, newKey) != 0 && FindKey(newKey, pos)) {
    KuraRaise(KURA_KEYVIOL, {.TableName = FFile.TableName(), .IndexName = IndexName()});
  }
  DeleteKey(oldKey);
  InsertKey(newKey, recordNumber);
}

void TKuraIndexTree::Unlink(TKuraPage& page) {
  if (page.LeftNumber() != 0) Page(page.LeftNumber())->SetRightNumber(page.RightNumber());
  if (page.RightNumber() != 0) Page(page.RightNumber())->SetLeftNumber(page.LeftNumber());
}

// The page at `level` has no entries left.
void TKuraIndexTree::RemovePage(const TPath& path, size_t level) {
  {
    TKuraPageRef page = Page(path[level].Page);
    if (level == 0) {
      FFile.FreePage(*page);
      FFile.SetRootPageNumber(FSlot, 0);
      return;
    }
    Unlink(*page);
    FFile.FreePage(*page);
  }
  TKuraPageRef parent = Page(path[level - 1].Page);
  const int entry = path[level - 1].Entry;
  parent->DeleteKey(entry);
  if (parent->NumberOfKeys() == 0) {
    parent.Release();
    return RemovePage(path, level - 1);
  }
  if (entry == 1) {
    const std::vector<uint8_t> first = CopyKey(*parent, 1, FLayout.KeySize());
    parent.Release();
    CarryUp(path, level - 1, first.data());
  } else {
    parent.Release();
  }
  Rebalance(path, level - 1);
}

// The internal page at `level` lost an entry.
void TKuraIndexTree::Rebalance(const TPath& path, size_t level) {
  if (level == 0) return CollapseRoot();
  {
    TKuraPageRef page = Page(path[level].Page);
    if (page->NumberOfKeys() >= page->MaximumKeys() / 2) return;
  }
  TKuraPageRef parent = Page(path[level - 1].Page);
  if (parent->NumberOfKeys() < 2) return;  // no sibling under the same parent
  const int entry = path[level - 1].Entry;
  const int leftEntry = entry == 1 ? 1 : entry - 1;
  const int before = parent->NumberOfKeys();
  MergeOrEven(*parent, leftEntry);
  const bool merged = parent->NumberOfKeys() < before;
  parent.Release();
  if (merged) Rebalance(path, level - 1);
}

// Evens out (or joins) the children of entries leftEntry and leftEntry + 1.
void TKuraIndexTree::MergeOrEven(TKuraPage& parent, int leftEntry) {
  TKuraPageRef left = Page(parent.GetRecordNumber(leftEntry));
  TKuraPageRef right = Page(parent.GetRecordNumber(leftEntry + 1));
  CheckShape(*left, false);
  CheckShape(*right, false);
  const int total = left->NumberOfKeys() + right->NumberOfKeys();
  if (uint32_t(total) < left->MaximumKeys()) {
    right->MoveEntries(1, right->NumberOfKeys(), *left, left->NumberOfKeys());
    Unlink(*right);
    FFile.FreePage(*right);
    parent.SetLowerKeyCount(leftEntry, int32_t(left->TotalLowerKeyCount()));
    parent.DeleteKey(leftEntry + 1);
    return;
  }
  const int target = (total + 1) / 2;
  if (left->NumberOfKeys() > target) {
    left->MoveEntries(target + 1, left->NumberOfKeys() - target, *right, 0);
  } else {
    right->MoveEntries(1, target - left->NumberOfKeys(), *left, left->NumberOfKeys());
  }
  parent.SetLowerKeyCount(leftEntry, int32_t(left->TotalLowerKeyCount()));
  parent.SetLowerKeyCount(leftEntry + 1, int32_t(right->TotalLowerKeyCount()));
  parent.UpdateKey(right->GetKey(1), leftEntry + 1);
}

void TKuraIndexTree::CollapseRoot() {
  for (size_t guard = 0; guard < MaxDepth; ++guard) {
    TKuraPageRef root = Page(FFile.GetRootPageNumber(FSlot));
    if (root->IsLeaf() || root->NumberOfKeys() != 1) return;
    TKuraPageRef child = Page(root->GetRecordNumber(1));
    CheckShape(*child, false);
    child->SetPageType(child->IsLeaf() ? ptRootLeaf : ptRootInternal);
    child->SetLeftNumber(0);
    child->SetRightNumber(0);
    FFile.SetRootPageNumber(FSlot, child.Number());
    FFile.FreePage(*root);
  }
  RaiseCorrupt();
}

// --- Counts ---

int64_t TKuraIndexTree::KeyCount() {
  const int32_t root = FFile.GetRootPageNumber(FSlot);
  if (root == 0) return 0;
  TKuraPageRef page = Page(root);
  CheckShape(*page, true);
  return page->TotalLowerKeyCount();
}

int64_t TKuraIndexTree::RecordNumberOf(const TKuraIndexPosition& position) {
  if (position.Page == 0) return 0;
  std::vector<uint8_t> key;
  int32_t record = 0;
  ReadEntry(position, key, record);
  TPath& path = FPath;
  if (!Descend(key.data(), key.size(), path, nullptr, true)) RaiseCorrupt();
  return KeysLeftOf(path) + path.back().Entry + 1;
}

// The leaf keys of the subtrees left of the path: the counts of the
// internal entries the path passes.
int64_t TKuraIndexTree::KeysLeftOf(const TPath& path) {
  int64_t before = 0;
  for (size_t i = 0; i + 1 < path.size(); ++i) {
    before += Page(path[i].Page)->GetPageKeyCount(path[i].Entry);
  }
  return before;
}

// The descent that finds a whole key is the one RecordNumberOf makes with
// the key of the entry found (equal keys take the same branches), so one
// descent answers both.
bool TKuraIndexTree::FindWithRecordNumber(const uint8_t* key, TKuraIndexPosition& position,
                                          int64_t& recordNumber) {
  position = {};
  recordNumber = 0;
  if (FFile.GetRootPageNumber(FSlot) == 0) return false;
  if (!Descend(key, FLayout.KeySize(), FPath, nullptr, true)) return false;
  position = {FPath.back().Page, FPath.back().Entry + 1};
  recordNumber = KeysLeftOf(FPath) + position.Entry;
  return true;
}

bool TKuraIndexTree::PositionAtRecordNumber(int64_t n, TKuraIndexPosition& position) {
  position = {};
  if (n < 1 || n > KeyCount()) return false;
  int32_t number = FFile.GetRootPageNumber(FSlot);
  for (size_t depth = 0; depth < MaxDepth; ++depth) {
    TKuraPageRef page = Page(number);
    CheckShape(*page, depth == 0);
    if (page->IsLeaf()) {
      if (n > page->NumberOfKeys()) RaiseCorrupt();
      position = {number, int(n)};
      return true;
    }
    int k = 1;
    while (k < page->NumberOfKeys() && n > page->GetLowerKeyCount(k)) {
      n -= page->GetLowerKeyCount(k);
      ++k;
    }
    number = page->GetRecordNumber(k);
  }
  RaiseCorrupt();
}

// --- Walks ---

bool TKuraIndexTree::First(TKuraIndexPosition& position) {
  return Edge(position, false);
}

bool TKuraIndexTree::Last(TKuraIndexPosition& position) {
  return Edge(position, true);
}

// Walks down the outermost entries to the first or last leaf entry.
bool TKuraIndexTree::Edge(TKuraIndexPosition& position, bool last) {
  position = {};
  int32_t number = FFile.GetRootPageNumber(FSlot);
  for (size_t depth = 0; number != 0 && depth < MaxDepth; ++depth) {
    TKuraPageRef page = Page(number);
    CheckShape(*page, depth == 0);
    const int entry = last ? page->NumberOfKeys() : 1;
    if (page->IsLeaf()) {
      if (page->NumberOfKeys() == 0) return false;
      position = {number, entry};
      return true;
    }
    number = page->GetRecordNumber(entry);
  }
  if (number != 0) RaiseCorrupt();
  return false;
}

bool TKuraIndexTree::Next(TKuraIndexPosition& position) {
  if (position.Page == 0) return false;
  TKuraPageRef page = Page(position.Page);
  if (position.Entry < page->NumberOfKeys()) {
    ++position.Entry;
    return true;
  }
  const std::vector<uint8_t> last = CopyKey(*page, page->NumberOfKeys(), FLayout.KeySize());
  page.Release();
  return StepRight(position, last);
}

// Moves to the first entry of the right neighbour, whose first key must
// follow `lastKey`: a link that loops back or jumps shows as a key that
// does not.
bool TKuraIndexTree::StepRight(TKuraIndexPosition& position, const std::vector<uint8_t>& lastKey) {
  TKuraPageRef page = Page(position.Page);
  const int32_t right = page->RightNumber();
  page.Release();
  if (right == 0) {
    position = {};
    return false;
  }
  TKuraPageRef next = Page(right);
  CheckShape(*next, false);
  if (!next->IsLeaf() || next->NumberOfKeys() == 0 ||
      FLayout.Compare(next->GetKey(1), lastKey.data()) <= 0) {
    RaiseCorrupt();
  }
  position = {right, 1};
  return true;
}

bool TKuraIndexTree::Prior(TKuraIndexPosition& position) {
  if (position.Page == 0) return false;
  if (position.Entry > 1) {
    --position.Entry;
    return true;
  }
  TKuraPageRef page = Page(position.Page);
  const int32_t left = page->LeftNumber();
  const std::vector<uint8_t> first = CopyKey(*page, 1, FLayout.KeySize());
  page.Release();
  if (left == 0) {
    position = {};
    return false;
  }
  TKuraPageRef prior = Page(left);
  CheckShape(*prior, false);
  if (!prior->IsLeaf() || prior->NumberOfKeys() == 0 ||
      FLayout.Compare(prior->GetKey(prior->NumberOfKeys()), first.data()) >= 0) {
    RaiseCorrupt();
  }
  position = {left, prior->NumberOfKeys()};
  return true;
}

void TKuraIndexTree::ReadEntry(const TKuraIndexPosition& position, std::vector<uint8_t>& key,
                               int32_t& recordNumber) {
  TKuraPageRef page = Page(position.Page, true);
  if (position.Entry < 1 || position.Entry > page->NumberOfKeys()) RaiseCorrupt();
  ReadAt(*page, position.Entry, FLayout.KeySize(), key, recordNumber);
}

bool TKuraIndexTree::NextEntry(TKuraIndexPosition& position, std::vector<uint8_t>& key,
                               int32_t& recordNumber) {
  if (position.Page == 0) return false;
  {
    TKuraPageRef page = Page(position.Page);
    if (position.Entry >= 0 && position.Entry < page->NumberOfKeys()) {
      ++position.Entry;
      ReadAt(*page, position.Entry, FLayout.KeySize(), key, recordNumber);
      return true;
    }
  }
  if (!Next(position)) return false;
  ReadEntry(position, key, recordNumber);
  return true;
}

bool TKuraIndexTree::PriorEntry(TKuraIndexPosition& position, std::vector<uint8_t>& key,
                                int32_t& recordNumber) {
  if (position.Page == 0) return false;
  {
    TKuraPageRef page = Page(position.Page);
    if (position.Entry > 1 && position.Entry <= page->NumberOfKeys() + 1) {
      --position.Entry;
      ReadAt(*page, position.Entry, FLayout.KeySize(), key, recordNumber);
      return true;
    }
  }
  if (!Prior(position)) return false;
  ReadEntry(position, key, recordNumber);
  return true;
}

void TKuraIndexTree::DropTree() {
  std::vector<int32_t> level{FFile.GetRootPageNumber(FSlot)};
  if (level[0] == 0) return;
  FFile.SetRootPageNumber(FSlot, 0);
  std::set<int32_t> seen;  // a page reached twice would enter the free chain twice
  for (size_t depth = 0; !level.empty() && depth < MaxDepth; ++depth) {
    std::vector<int32_t> below;
    for (int32_t number : level) {
      if (!seen.insert(number).second) RaiseCorrupt();
      TKuraPageRef page = Page(number);
      for (int k = 1; !page->IsLeaf() && k <= page->NumberOfKeys(); ++k) {
        below.push_back(page->GetRecordNumber(k));
      }
      FFile.FreePage(*page);
    }
    level = std::move(below);
  }
}

}  // namespace kura
