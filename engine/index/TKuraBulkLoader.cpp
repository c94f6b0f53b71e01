/*
 * Builds one index slot's B-tree bottom-up from keys that arrive already sorted. Add appends each
 * key to the rightmost leaf and, when that leaf passes its limit, moves the key into a fresh leaf
 * linked on its right, while recording each closed leaf's first key, page number and key count in
 * a TLevel. Finish turns that level into internal pages repeatedly until one page is left, and
 * sets it as the slot's root. Every created page number is kept, so a loader destroyed before
 * Finish can return them all to the free chain and leave the slot empty.
 */
#include "engine/index/TKuraBulkLoader.h"

#include <algorithm>
#include <cstring>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/index/TKuraIndexTree.h"

namespace kura {

// The fill percent is clamped, so 5 becomes 10 and 150 becomes 100.
TKuraBulkLoader::TKuraBulkLoader(TKuraIndexFile& file, size_t slot, uint32_t fillPercent)
    : FFile(file),
      FSlot(slot),
      FLayout(file.Layout(slot)),
      FFillPercent(std::clamp<uint32_t>(fillPercent, 10, 100)) {
  if (FFile.GetRootPageNumber(FSlot) != 0) TKuraIndexTree(FFile, FSlot).DropTree();
  if (FLayout.Compression() != 0) {
    // A compressed leaf is limited in bytes: the fill percent of the buffer minus the page header.
    FLeafLimit = (FFile.BufferSize() - TKuraPage::HeaderSize) * FFillPercent / 100;
  } else {
    // Clamped to one entry, so a leaf capacity of 5 at 10% (which gives 0) still allows one key
    // per leaf.
    FLeafLimit = std::max<uint32_t>(1, FLayout.LeafCapacity() * FFillPercent / 100);
  }
  // Zeroed to the key size; it is not compared until a first key has been copied in.
  FLastKey.assign(FLayout.KeySize(), 0);
}

TKuraBulkLoader::~TKuraBulkLoader() {
  // A loader that never reached Finish gives back every page it made.
  if (!FFinished) Abandon();
}

void TKuraBulkLoader::RaiseOrder(int comparison) const {
  // Slot 0 is named "Primary" in the error.
  const std::string index = FSlot == 0 ? "Primary" : FFile.GetIndexDefinition(FSlot).IndexName;
  // An equal key (comparison 0) is a duplicate and raises KURA_KEYVIOL; anything else, including
  // Add after Finish (passed 1), raises KURA_INDEXCORRUPT.
  KuraRaise(comparison == 0 ? KURA_KEYVIOL : KURA_INDEXCORRUPT,
            {.TableName = FFile.TableName(), .IndexName = index});
}

// --- Leaves ---

void TKuraBulkLoader::Add(const uint8_t* key, int32_t recordNumber) {
  if (FFinished) RaiseOrder(1);
  if (FKeyCount > 0) {
    const int order = FLayout.Compare(FLastKey.data(), key);
    // A non-negative order means the previous key is equal to or above this one, so keys must be
    // strictly ascending.
    if (order >= 0) RaiseOrder(order);
  }
  std::memcpy(FLastKey.data(), key, FLastKey.size());
  ++FKeyCount;
  // The first key of the whole load opens the first leaf.
  if (FLeaf.Get() == nullptr) return StartLeaf(key, recordNumber);
  // The key is appended after the leaf's current last entry.
  const int k = FLeaf->InsertKey(key, recordNumber, 1, FLeaf->NumberOfKeys());
  // A key that became the leaf's first entry stays even over the limit; otherwise it stays unless
  // the leaf is now full.
  if (k == 1 || !LeafFull()) return;
  // The key that overflowed the leaf is taken back out and starts the next leaf, so the closed
  // leaf ends within its limit.
  FLeaf->DeleteKey(k);
  StartLeaf(key, recordNumber);
}

bool TKuraBulkLoader::LeafFull() const {
  // Strictly greater than the limit, so a leaf holding exactly the limit is not full.
  if (FLeaf->Compressed()) return FLeaf->PageDataOverflowed() || FLeaf->UsedBytes() > FLeafLimit;
  return FLeaf->NumberOfKeys() > FLeafLimit;
}

// A new leaf holding `key`, linked to the right of the current one, which
// is done with.
void TKuraBulkLoader::StartLeaf(const uint8_t* key, int32_t recordNumber) {
  TKuraPageRef page = NewPage(ptLeaf);
  page->InsertKey(key, recordNumber, 1, 0);
  if (FLeaf.Get() != nullptr) {
    // The old leaf is recorded and linked before being replaced; the move assignment below
    // releases its pin.
    CloseLeaf();
    Link(FLeaf, page);
  }
  FLeaf = std::move(page);
}

void TKuraBulkLoader::CloseLeaf() {
  NoteFirst(FLeaves, *FLeaf, FLeaf.Number());
  FLeaves.Counts.push_back(FLeaf->NumberOfKeys());
}

void TKuraBulkLoader::NoteFirst(TLevel& level, const TKuraPage& page, int32_t number) const {
  // Key positions start at 1; Keys grows by KeySize bytes per page, so it holds Size() times
  // KeySize bytes.
  const uint8_t* key = page.GetKey(1);
  level.Keys.insert(level.Keys.end(), key, key + FLayout.KeySize());
  level.Pages.push_back(number);
}

// --- Upper levels ---

void TKuraBulkLoader::Finish() {
  // A second call does nothing.
  if (FFinished) return;
  int32_t root = 0;
  // With no keys added no leaf exists, and the root stays 0 (an empty tree).
  if (FLeaf.Get() != nullptr) {
    CloseLeaf();
    // A single leaf is the whole tree, so it takes the root-leaf type; its number then serves as
    // root.
    if (FLeaves.Size() == 1) FLeaf->SetPageType(ptRootLeaf);
    root = FLeaf.Number();
    FLeaf.Release();
  }
  TLevel level = std::move(FLeaves);
  // Each pass builds one level above the last until a single page remains.
  while (level.Size() > 1) {
    TLevel above;
    BuildLevel(level, above);
    level = std::move(above);
  }
  // For a single leaf the level has one page and the root is unchanged; for a built tree it is the
  // top internal page.
  if (level.Size() == 1) root = level.Pages[0];
  FFile.SetRootPageNumber(FSlot, root);
  FFinished = true;
}

// Cuts `entries` into the fewest pages of at most the fill limit, shared
// out evenly (sizes differ by one at most), so none starts under half.
std::vector<int> TKuraBulkLoader::PageSizes(size_t entries, uint32_t capacity) const {
  // The limit is at least 2 so each level shrinks. Example: capacity 100 at 90% gives a limit of
  // 90; 95 entries give 2 pages of 48 and 47.
  const size_t limit = std::max<size_t>(2, size_t(capacity) * FFillPercent / 100);
  // Called only with more than one entry, so pages is at least 1 and the divisions below are
  // defined.
  const size_t pages = (entries + limit - 1) / limit;
  std::vector<int> sizes(pages, int(entries / pages));
  for (size_t i = 0; i < entries % pages; ++i) ++sizes[i];
  return sizes;
}

void TKuraBulkLoader::BuildLevel(const TLevel& below, TLevel& above) {
  const std::vector<int> sizes = PageSizes(below.Size(), FLayout.InternalCapacity());
  // A level that fits in one page is the root.
  const uint8_t type = sizes.size() == 1 ? ptRootInternal : ptInternal;
  const size_t keySize = FLayout.KeySize();
  TKuraPageRef previous;
  size_t next = 0;
  for (const int size : sizes) {
    TKuraPageRef page = NewPage(type);
    int64_t count = 0;
    // next runs through the level below across all pages, so each child is placed once, in order.
    for (int k = 0; k < size; ++k, ++next) {
      page->InsertKey(below.Keys.data() + next * keySize, below.Pages[next],
                      int32_t(below.Counts[next]), k);
      // A page's count is the sum of its children's key counts, i.e. the keys beneath it.
      count += below.Counts[next];
    }
    NoteFirst(above, *page, page.Number());
    above.Counts.push_back(count);
    if (previous.Get() != nullptr) Link(previous, page);
    // Moving the page in releases the previous sibling, once it is linked.
    previous = std::move(page);
  }
}

// --- Pages ---

TKuraPageRef TKuraBulkLoader::NewPage(uint8_t type) {
  TKuraPageRef page = FFile.CreatePage(FSlot, type);
  // Listed so that Abandon can free it.
  FCreated.push_back(page.Number());
  return page;
}

void TKuraBulkLoader::Link(TKuraPageRef& left, TKuraPageRef& right) const {
  left->SetRightNumber(right.Number());
  right->SetLeftNumber(left.Number());
}

void TKuraBulkLoader::Abandon() noexcept {
  // The current leaf is unpinned first, so it can be fetched again and freed like the others.
  FLeaf.Release();
  for (const int32_t number : FCreated) {
    try {
      TKuraPageRef page = FFile.GetPage(FSlot, number);
      FFile.FreePage(*page);
    } catch (...) {  // a page that cannot be read back stays out of use
    }
  }
  FCreated.clear();
  // The slot is left with no root whatever was freed.
  FFile.SetRootPageNumber(FSlot, 0);
}

}  // namespace kura
