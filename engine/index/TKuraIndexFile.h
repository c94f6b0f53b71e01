// TKuraIndexFile: a table's index file: the index header and the 32 index
// definitions (TKuraIndexFileHeader) followed by index pages, cached as
// TKuraPage blocks.
//
//   | offset                            | contents                          |
//   |-----------------------------------|-----------------------------------|
//   | 0                                 | index header, 512 bytes           |
//   | 512                               | 32 x 768 index definitions        |
//   | 25088 + (n - 1) x IndexPageSize   | page n                            |
//
// Page allocation: free pages form a last-in first-out chain through their
// RightNumber, starting at the header's NextFreePage. CreatePage takes the
// chain's head (which must be a page of the file holding no entries, else
// the index is corrupt: handing out a live page would join two trees) or
// appends page NextEndingPage. FreePage empties a page and makes it the
// head.
//
// Key layouts: the index definitions with the table's fields, page size
// and collator (SetTableContext) give one TKuraKeyLayout per slot, built
// on first use and dropped whenever a definition changes. Pages are bound
// to their slot's layout when fetched (GetPage).
//
// Descent hints: each slot remembers the root-to-leaf path (page and entry
// per level) of its last descent. Consecutive keys of a write usually take
// the same path (the check for a duplicate, the insert, the cursor's
// repositioning on the new record; ascending keys all end in the last
// leaf), and TKuraIndexTree follows a hint only where the page it reached
// is the hinted one and the hinted entry is the one its search would pick.
// So a hint is never wrong, only unused; nothing has to clear it when
// pages change, are dropped or are re-read.
//
// Tree versions: a path kept from one operation for the next (a unique
// check that a following insert reuses, TKuraIndexTree::Locate) is good
// only while TreeVersion(slot) stands still. It moves with every change
// TKuraIndexTree makes to the slot's tree, every root change, every
// definition change or header re-read and every drop of the cached pages
// (a rollback, another process's change).
//
// Right edges: each slot also remembers the path of its last insert that
// left the new key last on the tree's last leaf (the leaf's right link 0),
// with the TreeVersion after that insert. While the version still stands
// nothing has touched the tree since, so that path is exactly the one a
// descent would take for any key above the leaf's last key: keys written in
// ascending order check and insert there without a descent
// (TKuraIndexTree::Locate).
//
// Collation: locale indexes carry the collator version that built them
// (TKuraCollationStamp); StaleIndexes lists those whose version is not the
// running one, which the table must rebuild before trusting them.
//
// Not thread-safe: the owning table manager serialises all access.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/file/TKuraBufferedFile.h"
#include "engine/format/TKuraEngineFileHeaderIO.h"
#include "engine/format/TKuraIndexFileHeader.h"
#include "engine/index/TKuraKeyLayout.h"
#include "engine/index/TKuraPage.h"

namespace kura {

class TKuraIndexFile;

struct TKuraIndexLevel {
  int32_t Page = 0;
  int Entry = 0;
};

// A slot's remembered right edge (see Right edges): Path is root to leaf,
// the leaf's Entry its key count; good only while the slot's TreeVersion
// is Version and Valid is set.
struct TKuraRightEdge {
  bool Valid = false;
  uint64_t Version = 0;
  std::vector<TKuraIndexLevel> Path;
};

// A page pinned for the length of a scope.
class TKuraPageRef {
 public:
  TKuraPageRef() = default;
  TKuraPageRef(TKuraIndexFile* file, TKuraPage* page) : FFile(file), FPage(page) {}
  TKuraPageRef(TKuraPageRef&& other) noexcept { *this = std::move(other); }
  TKuraPageRef& operator=(TKuraPageRef&& other) noexcept;
  ~TKuraPageRef() { Release(); }
  void Release();
  TKuraPage* operator->() const { return FPage; }
  TKuraPage& operator*() const { return *FPage; }
  TKuraPage* Get() const { return FPage; }
  int32_t Number() const { return FPage ? int32_t(FPage->Number()) : 0; }

 private:
  TKuraIndexFile* FFile = nullptr;
  TKuraPage* FPage = nullptr;
};

class TKuraIndexFile : public TKuraBufferedFile {
 public:
  static constexpr size_t SlotCount = TKuraIndexDefinition::SlotCount;
  static constexpr size_t TextSlot = TKuraIndexDefinition::TextIndexSlot;

  explicit TKuraIndexFile(std::string tableName, TKuraFileRegistry& registry = KuraFileRegistry(),
                          TKuraTableManager* tableManager = nullptr);
  ~TKuraIndexFile() override;

  // The table's fields, index page size and locale; call before using
  // definitions or pages. Raises 15878 when the locale is not available.
  void SetTableContext(std::vector<TKuraFieldDefinition> fields, uint32_t pageSize,
                       uint32_t localeID, const TKuraTableCipher* cipher = nullptr);
  // Creates the file (auto primary index, empty full-text definition).
  void CreateIndexFile(const TKuraEngineSignature& signature = {});
  void OpenIndexFile(const TKuraEngineSignature& signature = {});
  // Dirty pages, then definitions and header (when dirty or forced), each
  // step synced unless `sync` is false.
  void FlushIndex(bool forceHeader = false, bool sync = true);
  void CloseFile() override;

  // --- Definitions ---
  TKuraIndexFileHeader& FileHeader() { return FFileHeader; }
  uint8_t IndexCount() const { return FFileHeader.IndexCount(); }
  const TKuraIndexDefinition& GetIndexDefinition(size_t pos) const;
  // Replaces slot 0 with a unique index over the definition's key fields.
  void AddPrimaryIndex(TKuraIndexDefinition definition);
  // Appends a secondary index; returns its slot. Errors (nothing changes):
  // 10026 key size, 9487 more than 30 indexes or 128 key fields, 10010 no
  // name, 10022 a bad name, 10027 an existing name, 12292 a blob field.
  size_t AddSecondaryIndex(TKuraIndexDefinition definition);
  // Removes slot `pos`: a secondary index (later slots move down one when
  // `adjustIndexDefinitions`), the primary (the auto primary index comes
  // back) or the full-text index (empty definition). Its pages are left for
  // the next rebuild of the file.
  void DeleteIndex(size_t pos, bool adjustIndexDefinitions = true);
  // Slot of the secondary index named `name` (trimmed, any case), -1.
  int IndexExists(const std::string& name) const;
  static TKuraIndexDefinition AutoPrimaryIndex();
  // Full-text definition over `fieldNumbers` (strings or memo fields).
  void SetTextIndexFields(std::span<const int16_t> fieldNumbers);
  // Marks slot `pos` as built with the running collator (after a rebuild).
  void RestampIndex(size_t pos);
  // Slots whose locale ordering was built by another collator version.
  std::vector<size_t> StaleIndexes();
  const TKuraKeyLayout& Layout(size_t pos);
  uint32_t LocaleID() const { return FLocaleID; }
  std::shared_ptr<const IKuraCollator> Collator() const { return FCollator; }

  // --- Pages ---
  int32_t GetRootPageNumber(size_t pos) const { return FFileHeader.GetRootPageNumber(pos); }
  void SetRootPageNumber(size_t pos, int32_t page) {
    NoteTreeChange(pos);
    FFileHeader.SetRootPageNumber(pos, page);
  }
  uint64_t TreeVersion(size_t pos) const { return FTreeVersions[pos] + FEpoch + Drops(); }
  void NoteTreeChange(size_t pos) { ++FTreeVersions[pos]; }
  int32_t GetNextFreePageNumber() const { return FFileHeader.GetNextFreePageNumber(); }
  void SetNextFreePageNumber(int32_t page) { FFileHeader.SetNextFreePageNumber(page); }
  uint32_t PhysicalPagesUsed() const;
  // Page `pageNum` of slot `pos`, pinned and bound (8965 when the number is
  // not a page of the file or the page does not decode). `lazy` (read-only
  // searches only) lets a compressed leaf expand its entries as they are
  // read (TKuraPage, Lazy expansion).
  TKuraPageRef GetPage(size_t pos, int32_t pageNum, bool lazy = false);
  // A raw page (full-text parameters), pinned.
  TKuraPageRef GetRawPage(int32_t pageNum);
  // A new empty page of `type` for slot `pos` (raw when pos is SlotCount).
  TKuraPageRef CreatePage(size_t pos, uint8_t type);
  void FreePage(TKuraPage& page);
  // The path of slot `pos`'s last descent (see Descent hints above).
  std::vector<TKuraIndexLevel>& DescentHint(size_t pos) { return FDescentHints[pos]; }
  // Slot `pos`'s remembered right edge (see Right edges above).
  TKuraRightEdge& RightEdge(size_t pos) { return FRightEdges[pos]; }
  void PutPage(TKuraPage* page) { PutBuffer(page); }
  [[noreturn]] void RaiseIndexCorrupt() const;
  const std::string& TableName() const { return FTableName; }

  // --- Buffered file shape ---
  std::unique_ptr<TKuraBuffer> CreateBuffer() override;
  [[noreturn]] void RaiseBufferCorrupt() override { RaiseIndexCorrupt(); }
  uint32_t IOBlockSize() const override { return FPageSize; }
  uint32_t BufferSize() const override { return FPageSize; }
  int64_t HeaderSize() const override { return TKuraIndexFileHeader::HeaderSize; }
  uint32_t IOBlocksUsed() const override { return PhysicalPagesUsed(); }
  void IncIOBlocksUsed() override;
  void ReadHeader() override {
    ++FEpoch;
    FFileHeader.ReadHeader();
  }
  void WriteHeader() override { FFileHeader.WriteHeader(false); }
  int32_t LastUpdateStamp() const override { return FFileHeader.Header().UpdateStamp; }
  uint32_t GetMaxBufferCount() override;
  // Index-buffer settings (defaults 65536 bytes, 8192 pages).
  void SetBufferSettings(uint64_t maxBufferSize, uint32_t maxBufferCount);

 private:
  TKuraPage* Fetch(int32_t pageNum);
  void DefinitionsChanged();
  void CheckSecondary(const TKuraIndexDefinition& definition) const;

  std::string FTableName;
  TKuraEngineFileHeaderIO FHeaderIO;
  TKuraIndexFileHeader FFileHeader;
  std::vector<TKuraFieldDefinition> FFields;
  std::shared_ptr<const IKuraCollator> FCollator;
  const TKuraTableCipher* FCipher = nullptr;
  uint32_t FPageSize = 4096;
  uint32_t FLocaleID = 0;
  std::array<std::unique_ptr<TKuraKeyLayout>, SlotCount> FLayouts;
  // Layouts replaced by a definition change: cached pages may still be
  // bound to them (and re-encode with them), so they live until close.
  std::vector<std::unique_ptr<TKuraKeyLayout>> FRetiredLayouts;
  std::array<std::vector<TKuraIndexLevel>, SlotCount> FDescentHints;
  std::array<TKuraRightEdge, SlotCount> FRightEdges;
  std::array<uint64_t, SlotCount> FTreeVersions{};
  uint64_t FEpoch = 0;  // definition changes and header re-reads
  uint64_t FMaxBufferSize = 65536;
  uint32_t FMaxBufferCount = 8192;
};

}  // namespace kura
