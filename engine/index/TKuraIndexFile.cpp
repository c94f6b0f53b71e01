/*
 * Manages an index file: its header with the index definitions, and its pages held in the
 * buffered-file cache. Key layouts are built lazily per slot from the definitions and table
 * fields; any definition change bumps an epoch and retires the layouts, so they are rebuilt. Pages
 * are reached through TKuraPageRef, which holds a page pinned until Release or destruction returns
 * it with PutPage. New pages come from the head of a free chain linked through their right
 * numbers, else from one past the last used page; FreePage pushes onto that chain. FlushIndex
 * writes pages before the definitions and header.
 */
#include "engine/index/TKuraIndexFile.h"

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/file/EKuraForeignChange.h"
#include "engine/format/KuraNameRules.h"
#include "engine/index/TKuraCollationStamp.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {

// --- TKuraPageRef ---

TKuraPageRef& TKuraPageRef::operator=(TKuraPageRef&& other) noexcept {
  // Self-move is skipped, so the page held is not released.
  if (this != &other) {
    // The page this ref held is put back before it takes the other's.
    Release();
    FFile = other.FFile;
    FPage = other.FPage;
    // The source gives up the page, so a single ref puts it back.
    other.FPage = nullptr;
  }
  return *this;
}

void TKuraPageRef::Release() {
  if (FPage) FFile->PutPage(FPage);
  FPage = nullptr;
}

// --- Lifecycle ---

TKuraIndexFile::TKuraIndexFile(std::string tableName, TKuraFileRegistry& registry,
                               TKuraTableManager* tableManager)
    : TKuraBufferedFile(tableManager, registry),
      FTableName(std::move(tableName)),
      FHeaderIO(*this),
      FFileHeader(FHeaderIO, FTableName) {}

TKuraIndexFile::~TKuraIndexFile() {
  FreeBuffers();
}

void TKuraIndexFile::SetTableContext(std::vector<TKuraFieldDefinition> fields, uint32_t pageSize,
                                     uint32_t localeID, const TKuraTableCipher* cipher) {
  std::shared_ptr<const IKuraCollator> collator;
  // The collator is resolved before any state changes, so a failure leaves the old context in
  // place.
  if (localeID != 0) {
    collator = KuraCollatorForLocale(localeID);
    if (!collator) KuraRaise(KURA_CANNOTLOADLDDRV, {.TableName = FTableName});
  }
  // Cached pages were made for the old page size and cipher, so they are dropped.
  FreeBuffers();
  FFields = std::move(fields);
  FPageSize = pageSize;
  FLocaleID = localeID;
  FCollator = std::move(collator);
  FCipher = cipher;
  FFileHeader.SetCipher(cipher);
  DefinitionsChanged();
}

void TKuraIndexFile::CreateIndexFile(const TKuraEngineSignature& signature) {
  CreateFile();
  FFileHeader.CreateHeader(signature);
  // Slot 0 starts with the automatic primary definition.
  FFileHeader.SetIndexDefinition(0, AutoPrimaryIndex());
  DefinitionsChanged();
  FreeBuffers();
  InitializeBuffers();
  FlushIndex(true);
}

void TKuraIndexFile::OpenIndexFile(const TKuraEngineSignature& signature) {
  OpenFile();
  FFileHeader.Open(signature, FCipher);
  // NextEndingPage is one past the last page. With 10 pages in the file after the header, 11 is
  // valid, while 12 or anything below 1 raises KURA_HEADERCORRUPT.
  const int64_t pagesInFile = (FFileHeader.SizeAtOpen() - HeaderSize()) / FPageSize;
  const int32_t ending = FFileHeader.Header().NextEndingPage;
  if (ending < 1 || ending - 1 > pagesInFile) {
    KuraRaise(KURA_HEADERCORRUPT, {.TableName = FTableName});
  }
  DefinitionsChanged();
  FreeBuffers();
  InitializeBuffers();
}

void TKuraIndexFile::FlushIndex(bool forceHeader, bool sync) {
  if (FlushBuffers() && sync) Flush();  // pages durable before a header points at them
  // Definitions are written before the header that goes with them.
  const bool wroteDefinitions = FFileHeader.WriteDefinitions(false);
  const bool wroteHeader = FFileHeader.WriteHeader(forceHeader);
  if ((wroteDefinitions || wroteHeader) && sync) Flush();
}

void TKuraIndexFile::CloseFile() {
  TKuraBufferedFile::CloseFile();
  // Retired layouts are freed only once the base close has dropped the pages bound to them.
  FRetiredLayouts.clear();
}

// --- Definitions ---

void TKuraIndexFile::DefinitionsChanged() {
  // The epoch counts changes for code that caches against it.
  ++FEpoch;
  for (auto& layout : FLayouts) {
    // Layouts are kept alive rather than destroyed, since pages bound earlier by GetPage hold a
    // pointer to them.
    if (layout) FRetiredLayouts.push_back(std::move(layout));
  }
}

const TKuraIndexDefinition& TKuraIndexFile::GetIndexDefinition(size_t pos) const {
  return FFileHeader.GetIndexDefinition(pos);
}

const TKuraKeyLayout& TKuraIndexFile::Layout(size_t pos) {
  // A slot at or past SlotCount raises KURA_INDEXCORRUPT.
  if (pos >= SlotCount) RaiseIndexCorrupt();
  if (!FLayouts[pos]) {
    const TKuraIndexDefinition& def = GetIndexDefinition(pos);
    // The text slot gets the full-text layout; every other slot's layout is built from its
    // definition and the table's fields.
    FLayouts[pos] = std::make_unique<TKuraKeyLayout>(
        pos == TextSlot ? TKuraKeyLayout::BuildText(FPageSize, FCollator)
                        : TKuraKeyLayout::Build(def, FFields, FPageSize, FCollator, FTableName));
  }
  return *FLayouts[pos];
}

TKuraIndexDefinition TKuraIndexFile::AutoPrimaryIndex() {
  TKuraIndexDefinition def;
  def.KeyUnique = true;
  def.KeyFieldCount = 1;
  def.KeyFields[0] = -1;
  def.KeySize = 5;
  return def;
}

void TKuraIndexFile::AddPrimaryIndex(TKuraIndexDefinition definition) {
  // The primary index has no name and is unique, whatever the caller passed.
  definition.IndexName.clear();
  definition.KeyUnique = true;
  const TKuraKeyLayout layout =
      TKuraKeyLayout::Build(definition, FFields, FPageSize, FCollator, FTableName);
  definition.KeySize = layout.KeySize();
  TKuraCollationStamp::Stamp(definition, layout, FLocaleID);
  FFileHeader.SetIndexDefinition(0, definition);
  // The slot is left without a root, to be built afresh.
  SetRootPageNumber(0, 0);
  DefinitionsChanged();
}

void TKuraIndexFile::CheckSecondary(const TKuraIndexDefinition& definition) const {
  if (IndexCount() >= TKuraIndexFileHeader::MaxIndexCount ||
      definition.KeyFieldCount > TKuraIndexDefinition::MaxKeyFields) {
    KuraRaise(KURA_INDEXLIMIT, {.TableName = FTableName});
  }
  const std::string_view name = KuraTrimName(definition.IndexName);
  if (name.empty()) KuraRaise(KURA_INDEXNAMEREQUIRED, {.TableName = FTableName});
  // The first byte must be a letter, an underscore or a byte from 128 to 254.
  const auto first = uint8_t(name[0]);
  const bool goodStart = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z') ||
                         first == '_' || (first >= 128 && first <= 254);
  // The length check uses the untrimmed name.
  if (!goodStart || definition.IndexName.size() > TKuraIndexDefinition::MaxNameLength) {
    KuraRaise(KURA_INVALIDINDEXNAME, {.TableName = FTableName, .IndexName = definition.IndexName});
  }
  if (IndexExists(std::string(name)) >= 0) {
    KuraRaise(KURA_INDEXEXISTS, {.TableName = FTableName, .IndexName = std::string(name)});
  }
}

size_t TKuraIndexFile::AddSecondaryIndex(TKuraIndexDefinition definition) {
  // The layout is built before the checks, so a definition it rejects fails first.
  const TKuraKeyLayout layout =
      TKuraKeyLayout::Build(definition, FFields, FPageSize, FCollator, FTableName);
  CheckSecondary(definition);
  definition.IndexName = std::string(KuraTrimName(definition.IndexName));
  definition.KeySize = layout.KeySize();
  TKuraCollationStamp::Stamp(definition, layout, FLocaleID);
  // Slot 0 holds the primary index, so with 3 secondaries the new one goes to slot 4.
  const size_t slot = size_t(IndexCount()) + 1;
  FFileHeader.SetIndexDefinition(slot, definition);
  FFileHeader.SetIndexCount(uint8_t(slot));
  SetRootPageNumber(slot, 0);
  DefinitionsChanged();
  return slot;
}

void TKuraIndexFile::DeleteIndex(size_t pos, bool adjustIndexDefinitions) {
  // Deleting the primary index reverts slot 0 to the automatic primary definition.
  if (pos == 0) {
    FFileHeader.SetIndexDefinition(0, AutoPrimaryIndex());
  } else if (pos == TextSlot) {
    FFileHeader.SetIndexDefinition(TextSlot, TKuraIndexDefinition::TextIndex({}));
    // Deleting the text index also clears its data root.
    FFileHeader.SetDataRootPageNumber(TextSlot, 0);
  } else if (pos <= IndexCount()) {
    const size_t count = IndexCount();
    size_t last = pos;
    // Later definitions and roots move down one slot. With 4 secondaries and pos 2, slots 3 and 4
    // move to 2 and 3, slot 4 is blanked and the count becomes 3.
    if (adjustIndexDefinitions) {
      for (size_t i = pos; i < count; ++i) {
        FFileHeader.SetIndexDefinition(i, GetIndexDefinition(i + 1));
        SetRootPageNumber(i, GetRootPageNumber(i + 1));
      }
      last = count;
      FFileHeader.SetIndexCount(uint8_t(count - 1));
    }
    // Without adjusting, only that slot is blanked and the count stays.
    FFileHeader.SetIndexDefinition(last, TKuraIndexDefinition{});
    pos = last;
  } else {
    // A position past the secondaries and not the text slot is ignored.
    return;
  }
  // The blanked slot is left without a root.
  SetRootPageNumber(pos, 0);
  DefinitionsChanged();
}

int TKuraIndexFile::IndexExists(const std::string& name) const {
  // Only slots 1 to the index count are searched; both names are trimmed before comparing, and -1
  // means no match.
  for (size_t i = 1; i <= IndexCount(); ++i) {
    if (KuraSameName(KuraTrimName(GetIndexDefinition(i).IndexName), KuraTrimName(name))) {
      return int(i);
    }
  }
  return -1;
}

void TKuraIndexFile::SetTextIndexFields(std::span<const int16_t> fieldNumbers) {
  for (int16_t n : fieldNumbers) {
    // Field numbers start at 1; only string fields or memo blobs can be searched.
    const bool ok = n >= 1 && size_t(n) <= FFields.size() &&
                    (FFields[n - 1].DataType == dtString ||
                     (FFields[n - 1].DataType == dtBlob && FFields[n - 1].SubType == sbMemo));
    if (!ok) {
      const std::string field =
          n >= 1 && size_t(n) <= FFields.size() ? FFields[n - 1].FieldName : "";
      KuraRaise(KURA_SEARCHCOLREQD, {.TableName = FTableName,
                                     .FieldName = field,
                                     .IndexName = TKuraIndexDefinition::TextIndexName});
    }
  }
  TKuraIndexDefinition def = TKuraIndexDefinition::TextIndex(fieldNumbers);
  TKuraCollationStamp::Stamp(def, TKuraKeyLayout::BuildText(FPageSize, FCollator), FLocaleID);
  FFileHeader.SetIndexDefinition(TextSlot, def);
  DefinitionsChanged();
}

void TKuraIndexFile::RestampIndex(size_t pos) {
  TKuraIndexDefinition def = GetIndexDefinition(pos);
  TKuraCollationStamp::Stamp(def, Layout(pos), FLocaleID);
  FFileHeader.SetIndexDefinition(pos, def);
  DefinitionsChanged();
}

std::vector<size_t> TKuraIndexFile::StaleIndexes() {
  std::vector<size_t> stale;
  for (size_t pos = 0; pos < SlotCount; ++pos) {
    // The primary index and every counted secondary are checked; the text slot is checked only
    // when it has key fields.
    const bool used = pos == 0 || pos <= IndexCount() ||
                      (pos == TextSlot && GetIndexDefinition(pos).KeyFieldCount > 0);
    if (!used) continue;
    if (TKuraCollationStamp::IsStale(GetIndexDefinition(pos), Layout(pos), FLocaleID)) {
      stale.push_back(pos);
    }
  }
  return stale;
}

// --- Pages ---

void TKuraIndexFile::RaiseIndexCorrupt() const {
  KuraRaise(KURA_INDEXCORRUPT, {.TableName = FTableName});
}

uint32_t TKuraIndexFile::PhysicalPagesUsed() const {
  const int32_t ending = FFileHeader.Header().NextEndingPage;
  // One less than the next ending page, and 0 when that value is not positive.
  return ending > 0 ? uint32_t(ending - 1) : 0;
}

void TKuraIndexFile::IncIOBlocksUsed() {
  ++FFileHeader.Header().NextEndingPage;
  // Marking the header dirty lets the next FlushIndex write the new size.
  FFileHeader.Header().IsDirty = true;
}

uint32_t TKuraIndexFile::GetMaxBufferCount() {
  return MaxBufferCountFor(FMaxBufferSize, FMaxBufferCount);
}

void TKuraIndexFile::SetBufferSettings(uint64_t maxBufferSize, uint32_t maxBufferCount) {
  FMaxBufferSize = maxBufferSize;
  FMaxBufferCount = maxBufferCount;
  AdjustBuffers();
}

std::unique_ptr<TKuraBuffer> TKuraIndexFile::CreateBuffer() {
  return std::make_unique<TKuraPage>(*this, FPageSize, FCipher, &FTableName);
}

TKuraPage* TKuraIndexFile::Fetch(int32_t pageNum) {
  // Page numbers run from 1 to the pages used; any other number raises KURA_INDEXCORRUPT.
  if (pageNum < 1 || uint32_t(pageNum) > PhysicalPagesUsed()) RaiseIndexCorrupt();
  TKuraBuffer* buffer = nullptr;
  // A foreign change found at the miss: the walk restarts from the root.
  if (!GetBuffer(nullptr, 0, uint32_t(pageNum), false, KuraDirectionNone, buffer)) {
    throw EKuraForeignChange();
  }
  return static_cast<TKuraPage*>(buffer);
}

TKuraPageRef TKuraIndexFile::GetPage(size_t pos, int32_t pageNum, bool lazy) {
  const TKuraKeyLayout& layout = Layout(pos);
  TKuraPageRef ref(this, Fetch(pageNum));
  ref->Bind(&layout, lazy);
  return ref;
}

TKuraPageRef TKuraIndexFile::GetRawPage(int32_t pageNum) {
  return TKuraPageRef(this, Fetch(pageNum));
}

TKuraPageRef TKuraIndexFile::CreatePage(size_t pos, uint8_t type) {
  // A position past the slots gets a page with no layout.
  const TKuraKeyLayout* layout = pos < SlotCount ? &Layout(pos) : nullptr;
  const int32_t head = GetNextFreePageNumber();
  TKuraBuffer* buffer = nullptr;
  if (head != 0) {
    TKuraPageRef free(this, Fetch(head));
    // A free page must hold no keys, and its link must stay within the file and not point to
    // itself; otherwise the chain is corrupt.
    if (free->NumberOfKeys() != 0 || free->RightNumber() < 0 ||
        uint32_t(free->RightNumber()) > PhysicalPagesUsed() || free->RightNumber() == head) {
      RaiseIndexCorrupt();
    }
    // The chain head moves on to the next free page before this one is reused.
    SetNextFreePageNumber(free->RightNumber());
    free->Reset(layout, type);
    return free;
  }
  // With no free page, the page one past the last used one is taken.
  GetBuffer(nullptr, 0, PhysicalPagesUsed() + 1, false, KuraDirectionNone, buffer);
  if (buffer == nullptr) RaiseIndexCorrupt();
  TKuraPageRef ref(this, static_cast<TKuraPage*>(buffer));
  ref->Reset(layout, type);
  return ref;
}

void TKuraIndexFile::FreePage(TKuraPage& page) {
  // The freed page links to the old head and becomes the new head.
  page.MakeFree(GetNextFreePageNumber());
  SetNextFreePageNumber(int32_t(page.Number()));
}

}  // namespace kura
