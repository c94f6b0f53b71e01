#include "engine/cursor/TKuraCursor.h"

#include "engine/cursor/TKuraCursorFilter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/cursor/EKuraAbort.h"
#include "engine/cursor/TKuraIndexMaintainer.h"
#include "engine/cursor/TKuraLocateFilter.h"
#include "engine/cursor/TKuraMissWatch.h"
#include "engine/cursor/TKuraSlotRun.h"
#include "engine/cursor/TKuraTableGenerations.h"
#include "engine/editing/TKuraBlobBuffers.h"
#include "engine/editing/TKuraRecordRules.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/file/EKuraForeignChange.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/search/TKuraIndexChooser.h"
#include "engine/search/TKuraRange.h"
#include "engine/search/TKuraSearchKey.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

namespace {

// Sets the active flag of the expression filter `only` (every expression
// filter when null); record-test filters have no flag.
void SetExpressionFiltersActive(const std::vector<std::shared_ptr<IKuraCursorFilter>>& filters,
                                const IKuraCursorFilter* only, bool active) {
  for (const auto& filter : filters) {
    auto* expression = dynamic_cast<TKuraCursorFilter*>(filter.get());
    if (expression != nullptr && (only == nullptr || filter.get() == only)) {
      expression->SetActive(active);
    }
  }
}

bool SameNameNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

int32_t NumberOf(std::span<const uint8_t> record) {
  return static_cast<int32_t>(KuraGetInt(record.data() + TKuraRecord::NumberOffset, dtInteger));
}

int32_t IDOf(std::span<const uint8_t> record) {
  return static_cast<int32_t>(KuraGetInt(record.data() + TKuraRecord::IDOffset, dtInteger));
}

TMD5Digest HashOf(std::span<const uint8_t> record) {
  TMD5Digest digest{};
  std::copy_n(record.begin() + TKuraRecord::HashOffset, digest.size(), digest.begin());
  return digest;
}

// Copies `image` (slot n as read when the data file's Changes() was
// `changes`) into `slot` when a read of slot n now would be a cache hit on
// the same bytes: the block is cached and the count still stands. False:
// the slot must be read.
bool CopyUnmovedSlot(const TKuraDataFile& data, uint32_t n, uint64_t changes,
                     std::span<const uint8_t> image, std::vector<uint8_t>& slot) {
  if (data.Changes() != changes || !data.IsCached(n) || image.size() != data.RecordSize() ||
      slot.size() != image.size()) {
    return false;
  }
  std::copy(image.begin(), image.end(), slot.begin());
  return true;
}

// The entry a step from `entry` reaches on the same leaf, as the tree's
// NextEntry / PriorEntry take it without leaving the page; 0 when the
// step leaves the page (or starts outside it).
int NeighbourOnLeaf(const TKuraPage& leaf, int entry, bool forward) {
  const int keys = leaf.NumberOfKeys();
  if (forward) return entry >= 0 && entry < keys ? entry + 1 : 0;
  return entry > 1 && entry <= keys + 1 ? entry - 1 : 0;
}

// The record numbers of leaf entries `from`, `from` + 1, ... (forward) or
// `from`, `from` - 1, ... (backward) onto `numbers`, read from the one
// page until `numbers` holds `count`, the page ends or `past` says a key
// lies past the range (false: the walk is over). `at` ends on the last
// entry taken, or on the page's edge entry when none is taken, so that
// the tree's step from it crosses to the neighbour leaf. An entry number
// inside the page that is not on it (a stale position) is an index fault,
// as ReadEntry finds it.
template <typename Past>
bool TakeLeafRun(const TKuraPage& leaf, const TKuraIndexFile& index, TKuraIndexPosition& at,
                 int from, bool forward, size_t count, std::vector<uint32_t>& numbers, Past past) {
  const int keys = leaf.NumberOfKeys();
  if (!forward && from > keys) index.RaiseIndexCorrupt();
  for (int k = from; numbers.size() < count && (forward ? k <= keys : k >= 1);
       k += forward ? 1 : -1) {
    if (past(leaf.GetKey(k))) return false;
    numbers.push_back(static_cast<uint32_t>(leaf.GetRecordNumber(k)));
    at.Entry = k;
  }
  if (numbers.size() < count) at.Entry = forward ? std::max(keys, at.Entry) : 1;
  return true;
}

}  // namespace

// --- Operation scopes --------------------------------------------------------

// The change check of one operation and the read unlock at its end.
class TKuraCursor::TReadScope {
 public:
  explicit TReadScope(TKuraCursor& cursor, bool check = true) : FCursor(cursor) {
    if (check) FCursor.BeginOperation(FReadLocked);
  }
  ~TReadScope() { FCursor.EndOperation(FReadLocked); }
  TReadScope(const TReadScope&) = delete;
  TReadScope& operator=(const TReadScope&) = delete;

 private:
  TKuraCursor& FCursor;
  bool FReadLocked = false;
};

// The table write lock of one write (a stamp check inside a transaction,
// whose locks are already held).
class TKuraCursor::TWriteScope {
 public:
  explicit TWriteScope(TKuraCursor& cursor) : FCursor(cursor) {
    if (FCursor.TableManager().InTransaction()) {
      if (FCursor.StampsDiffer()) FCursor.AbsorbChanges();
      return;
    }
    FCursor.WriteLockTable();
    FLocked = true;
  }
  ~TWriteScope() {
    if (!FLocked) return;
    try {
      FCursor.WriteUnlockTable();
    } catch (...) {  // a lock byte that will not go is reported by the next lock
    }
  }
  TWriteScope(const TWriteScope&) = delete;
  TWriteScope& operator=(const TWriteScope&) = delete;

 private:
  TKuraCursor& FCursor;
  bool FLocked = false;
};

// --- Open and close ----------------------------------------------------------

TKuraCursor::TKuraCursor(TKuraDatabaseManager& database, std::string tableName,
                         TKuraCursorOptions options)
    : FDatabase(database),
      FTableName(std::move(tableName)),
      FErrorTableName(FTableName),
      FOptions(options) {}

TKuraCursor::~TKuraCursor() {
  try {
    CloseCursor();
  } catch (...) {  // closing never throws out of a destructor
  }
}

void TKuraCursor::OpenCursor(bool initializeOnly) {
  if (FIsOpen) return;
  FIndexPos = OpeningIndexPos;
  if (initializeOnly) {
    FTableManager = FDatabase.FindTable(FTableName);
    if (FTableManager == nullptr) KuraRaise(KURA_OSENOENT, {.TableName = FErrorTableName});
  } else {
    const bool checks = !FOptions.Repairing && !FOptions.AlteringStructure;
    FTableManager = &FDatabase.OpenTable(FTableName, FErrorTableName, checks, FOptions.SystemOpen,
                                         FOptions.ResultSet, FOptions.SourceTable,
                                         FOptions.Temporary, FOptions.Exclusive);
  }
  FOwnsTable = !initializeOnly;
  try {
    SetUpAfterOpen();
  } catch (...) {
    CloseCursor();
    throw;
  }
}

void TKuraCursor::SetUpAfterOpen() {
  TKuraTableManager& table = *FTableManager;
  FReadOnly = FOptions.MarkedReadOnly || table.ReadOnly() || FDatabase.ReadOnly();
  const uint16_t size = table.DataFile().RecordSize();
  for (auto* image : {&FCurrentRecord, &FLastRecord, &FScratchRecord, &FHashRecord, &FPriorRecord,
                      &FKeptRecord}) {
    image->assign(size, 0);
  }
  SynchLastUpdateStamps();
  FPos = {};
  FBOF = FEOF = true;
  FRules = std::make_unique<TKuraRecordRules>(table);
  if (!table.DataFile().Fields().BlobFields().empty() && table.BlobFile() != nullptr) {
    FBlobBuffers = std::make_unique<TKuraBlobBuffers>(table);
  }
  FIsOpen = true;
  if (table.MissingIndex()) RebuildPrimaryIndex();
  if (FOptions.Repairing) return;
  SelectIndex(FOptions.SourceTable ? PhysicalOrder : 0);
  RefreshRangeAndFilters();
  PositionOnFirst();
  if (!FEOF) FBOF = true;
  ReadCurrent();
}

// A table whose index file was missing comes back with an empty primary
// index: every live record gets its key again. Another cursor may have
// done it already (the root is then set).
void TKuraCursor::RebuildPrimaryIndex() {
  TKuraTableManager& table = *FTableManager;
  if (FReadOnly || table.IndexFile().GetRootPageNumber(0) != 0) return;
  TWriteScope write(*this);
  TKuraDataFile& data = table.DataFile();
  TKuraIndexTree tree(table.IndexFile(), 0);
  TKuraKeyBuilder builder(table.IndexFile().Layout(0));
  std::vector<uint8_t> record = data.CreateRecord();
  data.SetRecordCount(0);
  for (uint32_t n = 1; n <= data.PhysicalRecordsUsed(); ++n) {
    data.ReadRecord(n, record);
    if (record[TKuraRecord::StatusOffset] == KuraRecordFree) continue;
    tree.InsertKey(builder.GetKeyValues(record).data(), int32_t(n));
    data.IncRecordCount();
  }
  table.FlushBuffers(true);
  TKuraTableGenerations::Bump(table);
  SynchLastUpdateStamps();
}

void TKuraCursor::CloseCursor(bool freeIfTemporary) {
  if (!FIsOpen && FTableManager == nullptr) return;
  EndEdit();
  FFilters.clear();
  FFilterHandles.fill(nullptr);
  FFilterBitmap.reset();
  FFilterKeys.Clear();
  FFilterKeysInUse = false;
  ClearRange();
  for (auto* image : {&FCurrentRecord, &FLastRecord, &FScratchRecord, &FHashRecord, &FPriorRecord,
                      &FKeptRecord}) {
    image->clear();
  }
  FKeptSlot = 0;
  FPos = {};
  FBOF = FEOF = true;
  FLayout = nullptr;
  FIsOpen = false;
  FBlobBuffers.reset();
  FRules.reset();
  FSlotRun.reset();
  FSlotOrder = false;
  TKuraTableManager* table = std::exchange(FTableManager, nullptr);
  if (table != nullptr && FOwnsTable) FDatabase.CloseTable(*table, freeIfTemporary);
}

bool TKuraCursor::ReadOnly() const {
  return FReadOnly;
}

TKuraTableManager& TKuraCursor::TableManager() const {
  if (FTableManager == nullptr) KuraRaise(KURA_OSENOENT, {.TableName = FErrorTableName});
  return *FTableManager;
}

const TKuraRecordFields& TKuraCursor::Fields() const {
  return TableManager().DataFile().Fields();
}
size_t TKuraCursor::FieldCount() const {
  return Fields().FieldCount();
}
uint16_t TKuraCursor::RecordSize() const {
  return TableManager().DataFile().RecordSize();
}
std::vector<uint8_t> TKuraCursor::NewRecordBuffer() const {
  return std::vector<uint8_t>(RecordSize(), 0);
}

void TKuraCursor::Raise(uint16_t code, const std::string& indexName) const {
  KuraRaise(code, {.DatabaseName = FDatabase.ProperDatabaseName(),
                   .TableName = FErrorTableName,
                   .IndexName = indexName});
}

// --- Index selection ---------------------------------------------------------

uint16_t TKuraCursor::KeySize() const {
  return FLayout ? FLayout->KeySize() : 0;
}

std::vector<uint8_t> TKuraCursor::GetKeyValues(std::span<const uint8_t> record) const {
  if (FLayout == nullptr) return {};
  return TKuraKeyBuilder(*FLayout).GetKeyValues(record);
}

void TKuraCursor::SelectIndex(uint8_t pos) {
  TKuraIndexFile& file = TableManager().IndexFile();
  if (pos == PhysicalOrder) {
    FLayout = nullptr;
    FIndexName.clear();
  } else {
    if (pos > file.IndexCount()) Raise(KURA_INVALIDINDEXNAME, std::to_string(pos));
    FLayout = &file.Layout(pos);
    FIndexName = file.GetIndexDefinition(pos).IndexName;
  }
  FIndexPos = pos;
}

void TKuraCursor::SetIndexName(const std::string& name) {
  if (!IsPhysicalNavigation() && SameNameNoCase(name, FIndexName)) return;
  TKuraIndexFile& file = TableManager().IndexFile();
  for (size_t pos = 0; pos <= file.IndexCount(); ++pos) {
    if (SameNameNoCase(file.GetIndexDefinition(pos).IndexName, name)) {
      ApplyIndex(uint8_t(pos));
      return;
    }
  }
  Raise(KURA_INVALIDINDEXNAME, name);
}

void TKuraCursor::SetIndexPos(uint8_t pos) {
  if (pos == FIndexPos) return;
  if (pos != PhysicalOrder && pos > TableManager().IndexFile().IndexCount()) {
    Raise(KURA_INVALIDINDEXNAME, std::to_string(pos));
  }
  ApplyIndex(pos);
}

// The current record stays current in the new order; the range goes.
void TKuraCursor::ApplyIndex(uint8_t pos) {
  TReadScope scope(*this);
  ClearRange();
  SelectIndex(pos);
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

// --- Change detection --------------------------------------------------------

void TKuraCursor::BeginOperation(bool& readLocked) {
  readLocked = false;
  if (!FIsOpen) KuraRaise(KURA_OSENOENT, {.TableName = FErrorTableName});
  const bool strict = FDatabase.Session().StrictChangeDetection();
  if (strict && !FOptions.Exclusive && !FOptions.MarkedReadOnly) {
    readLocked = true;
    if (TableManager().Locks().ReadLockTable()) {
      AbsorbChanges();
      return;
    }
  }
  if (FOptions.NoCursorChangeDetection && !strict) return;
  const bool callback = std::any_of(FFilters.begin(), FFilters.end(), [](const auto& filter) {
    return filter->Active() && filter->IsCallback();
  });
  if (callback || StampsDiffer()) AbsorbChanges();
}

void TKuraCursor::EndOperation(bool readLocked) noexcept {
  if (!readLocked || FTableManager == nullptr) return;
  try {
    FTableManager->Locks().ReadUnlockTable();
  } catch (...) {  // releasing a lock not held is harmless
  }
}

void TKuraCursor::AbsorbChanges() {
  SynchLastUpdateStamps();
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

bool TKuraCursor::StampsDiffer() const {
  const TKuraTableManager& table = TableManager();
  if (TKuraTableGenerations::Current(table) != FLastGeneration) return true;
  // A transaction that ended (a rollback above all) changed the trees back
  // without a write of any cursor.
  if (table.InTransaction() != FLastInTransaction) return true;
  if (FOptions.Exclusive || FOptions.MarkedReadOnly) return false;
  const int32_t blob = table.BlobFile() ? table.BlobFile()->LastUpdateStamp() : 0;
  return table.DataFile().LastUpdateStamp() != FLastDataUpdateStamp ||
         table.IndexFile().LastUpdateStamp() != FLastIndexUpdateStamp ||
         blob != FLastBlobUpdateStamp;
}

bool TKuraCursor::PerformChangeDetection() {
  if (!FIsOpen) return false;
  return StampsDiffer();
}

void TKuraCursor::SynchLastUpdateStamps() {
  const TKuraTableManager& table = TableManager();
  FLastDataUpdateStamp = table.DataFile().LastUpdateStamp();
  FLastIndexUpdateStamp = table.IndexFile().LastUpdateStamp();
  FLastBlobUpdateStamp = table.BlobFile() ? table.BlobFile()->LastUpdateStamp() : 0;
  FLastGeneration = TKuraTableGenerations::Current(table);
  FLastInTransaction = table.InTransaction();
  if (FSlotRun) FSlotRun->Clear();  // a change taken in may have written its slots
}

void TKuraCursor::ForceRefresh() {
  TReadScope scope(*this, false);
  AbsorbChanges();
}

void TKuraCursor::Refresh() {
  ReadLockTable();
  ReadUnlockTable();
}

void TKuraCursor::ReadLockTable() {
  if (!FIsOpen) return;
  bool changed = false;
  if (!FOptions.Exclusive && !FOptions.MarkedReadOnly) {
    changed = TableManager().Locks().ReadLockTable();
  }
  if (changed || StampsDiffer()) AbsorbChanges();
}

void TKuraCursor::ReadUnlockTable() {
  if (!FIsOpen || FOptions.Exclusive || FOptions.MarkedReadOnly) return;
  TableManager().Locks().ReadUnlockTable();
}

// --- Restart after a foreign change -------------------------------------------

// A position of the cursor's own for the length of one scope (a nested
// scope, say from a filter's callback, takes the next level).
class TKuraCursor::TSavedPosition {
 public:
  explicit TSavedPosition(TKuraCursor& cursor) : FCursor(cursor), FLevel(cursor.FSavedDepth++) {
    if (FCursor.FSavedPositions.size() <= FLevel) FCursor.FSavedPositions.resize(FLevel + 1);
  }
  ~TSavedPosition() { --FCursor.FSavedDepth; }
  TSavedPosition(const TSavedPosition&) = delete;
  TSavedPosition& operator=(const TSavedPosition&) = delete;
  TPosition& Get() const { return FCursor.FSavedPositions[FLevel]; }

 private:
  TKuraCursor& FCursor;
  size_t FLevel;
};

// The watch of the table's data and index files (installed by the first
// cursor that asks for it; shared by every cursor of the table manager).
// The watch found last is remembered with the interface pointer it was
// found under, so a step pays a pointer compare instead of a cast.
TKuraMissWatch* TKuraCursor::MissWatch() {
  TKuraTableManager& table = TableManager();
  IKuraMissWatch* installed = table.DataFile().MissWatch();
  if (installed != nullptr && installed == FWatchSeen) return FWatch;
  if (auto* watch = dynamic_cast<TKuraMissWatch*>(installed)) {
    FWatchSeen = installed;
    FWatch = watch;
    return watch;
  }
  auto watch = std::make_shared<TKuraMissWatch>(table);
  table.DataFile().SetMissWatch(watch);
  table.IndexFile().SetMissWatch(watch);
  FWatchSeen = watch.get();
  FWatch = watch.get();
  return watch.get();
}

// A step that a cache miss found overtaken by another process's write is
// undone (the position goes back to where the step began) and run once
// more under the table read lock on the refreshed table: the lock keeps
// writers out, so the second run cannot be overtaken.
template <class TStep>
auto TKuraCursor::Restartable(TStep step) {
  const TSavedPosition start(*this);
  start.Get() = FPos;
  const bool startBOF = FBOF;
  const bool startEOF = FEOF;
  try {
    TKuraMissWatch::TArmed armed(FIsOpen ? MissWatch() : nullptr);
    return step();
  } catch (const EKuraForeignChange&) {
  }
  FPos = start.Get();
  FBOF = startBOF;
  FEOF = startEOF;
  struct TReadLock {
    TKuraCursor& Cursor;
    ~TReadLock() {
      try {
        Cursor.ReadUnlockTable();
      } catch (...) {  // a read byte that will not go is found by the next lock
      }
    }
  };
  ReadLockTable();  // refreshes: the stamps differ from the ones last seen
  TReadLock unlock{*this};
  return step();
}

// --- Position primitives -----------------------------------------------------

TKuraIndexTree TKuraCursor::Tree() const {
  return TKuraIndexTree(TableManager().IndexFile(), FIndexPos);
}

void TKuraCursor::ClearPosition() {
  FPos = {};
  FBOF = FEOF = true;
}

void TKuraCursor::Adopt(const TPosition& position) {
  FPos = position;
  FBOF = FEOF = false;
}

bool TKuraCursor::LoadEntry(TPosition& position) {
  if (position.Entry.Page == 0) return false;
  int32_t recordNumber = 0;
  Tree().ReadEntry(position.Entry, position.Key, recordNumber);
  position.RecordNumber = uint32_t(recordNumber);
  return true;
}

bool TKuraCursor::KeyBelowRange(const uint8_t* key) const {
  if (!FRangeInEffect || FRange.BeginLength == 0) return false;
  const int c = FLayout->Compare(key, FRange.BeginKey.data(), FRange.BeginLength);
  return FRange.BeginExclusive ? c <= 0 : c < 0;
}

bool TKuraCursor::KeyAboveRange(const uint8_t* key) const {
  if (!FRangeInEffect || FRange.EndLength == 0) return false;
  const int c = FLayout->Compare(key, FRange.EndKey.data(), FRange.EndLength);
  return FRange.EndExclusive ? c >= 0 : c > 0;
}

bool TKuraCursor::KeyInRange(const uint8_t* key) const {
  return !KeyBelowRange(key) && !KeyAboveRange(key);
}

bool TKuraCursor::FiltersInEffect() const {
  return std::any_of(FFilters.begin(), FFilters.end(),
                     [](const auto& filter) { return filter->Active(); });
}

bool TKuraCursor::RecordPassesRangeAndFilters(uint32_t recordNumber,
                                              std::span<const uint8_t> record) {
  if (record.empty() || record[TKuraRecord::StatusOffset] == KuraRecordFree) return false;
  if (FLayout != nullptr && FRangeInEffect && !KeyInRange(GetKeyValues(record).data())) {
    return false;
  }
  for (const auto& filter : FFilters) {
    if (filter->Active() && !filter->AcceptRecord(*this, recordNumber, record)) return false;
  }
  return true;
}

// Range is tested by the caller on the key; filters need the record.
bool TKuraCursor::EntryVisible(TPosition& position) {
  if (FFilterBitmap) return FFilterBitmap->BitSet(position.RecordNumber);
  if (!FiltersInEffect()) return true;
  ReadAlong(position.RecordNumber, FHashRecord);
  return RecordPassesRangeAndFilters(position.RecordNumber, FHashRecord);
}

// A number past the slots in use (a rolled-back append) is no record.
bool TKuraCursor::PhysicalVisible(uint32_t recordNumber) {
  if (recordNumber == 0 || recordNumber > TableManager().DataFile().PhysicalRecordsUsed()) {
    return false;
  }
  if (FFilterBitmap) return FFilterBitmap->BitSet(recordNumber);
  ReadAlong(recordNumber, FHashRecord);
  return RecordPassesRangeAndFilters(recordNumber, FHashRecord);
}

// The next (previous) visible physical record from n; with a combined set
// the set answers without reading records.
bool TKuraCursor::PhysicalStep(uint32_t& n, bool forward) {
  const uint32_t used = TableManager().DataFile().PhysicalRecordsUsed();
  if (FFilterBitmap) {
    uint32_t m = std::min(n, used + 1);
    if (!(forward ? FFilterBitmap->NextBitSet(m) : FFilterBitmap->PriorBitSet(m))) return false;
    if (m == 0 || m > used) return false;
    n = m;
    return true;
  }
  for (uint32_t m = forward ? n + 1 : n - 1; m >= 1 && m <= used; m = forward ? m + 1 : m - 1) {
    if (PhysicalVisible(m)) {
      n = m;
      return true;
    }
  }
  return false;
}

bool TKuraCursor::FirstVisible(TPosition& position) {
  position = {};
  if (IsPhysicalNavigation()) {
    uint32_t n = 0;
    if (!PhysicalStep(n, true)) return false;
    position.RecordNumber = n;
    return true;
  }
  TKuraIndexTree tree = Tree();
  if (FRangeInEffect && FRange.BeginLength > 0) {
    int32_t number = 0;
    tree.FindEntry(FRange.BeginKey.data(), FRange.BeginLength, position.Entry, position.Key, number,
                   position.SequenceNumber);
    if (position.Entry.Page == 0) return false;
    position.RecordNumber = uint32_t(number);
  } else {
    if (!tree.First(position.Entry)) return false;
    LoadEntry(position);
    position.SequenceNumber = tree.RecordNumberOf(position.Entry);
  }
  if (KeyBelowRange(position.Key.data())) return StepVisible(position, true);
  if (KeyAboveRange(position.Key.data())) return false;
  return EntryVisible(position) || StepVisible(position, true);
}

bool TKuraCursor::LastVisible(TPosition& position) {
  position = {};
  if (IsPhysicalNavigation()) {
    uint32_t n = TableManager().DataFile().PhysicalRecordsUsed() + 1;
    if (!PhysicalStep(n, false)) return false;
    position.RecordNumber = n;
    return true;
  }
  TKuraIndexTree tree = Tree();
  if (FRangeInEffect && FRange.EndLength > 0) {
    // The first entry past the end bound, then one back.
    tree.FindKey(FRange.EndKey.data(), position.Entry, FRange.EndLength);
    if (position.Entry.Page == 0) {
      if (!tree.Last(position.Entry)) return false;
    } else {
      bool atLast = false;
      LoadEntry(position);
      while (!KeyAboveRange(position.Key.data())) {
        TKuraIndexPosition next = position.Entry;
        if (!tree.Next(next)) {
          atLast = true;
          break;
        }
        position.Entry = next;
        LoadEntry(position);
      }
      if (!atLast && !tree.Prior(position.Entry)) return false;
    }
  } else if (!tree.Last(position.Entry)) {
    return false;
  }
  LoadEntry(position);
  position.SequenceNumber = tree.RecordNumberOf(position.Entry);
  if (KeyAboveRange(position.Key.data())) return StepVisible(position, false);
  if (KeyBelowRange(position.Key.data())) return false;
  return EntryVisible(position) || StepVisible(position, false);
}

// One visible record on; false (position unchanged) when none.
bool TKuraCursor::StepVisible(TPosition& position, bool forward) {
  if (IsPhysicalNavigation()) {
    uint32_t n = position.RecordNumber;
    if (!PhysicalStep(n, forward)) return false;
    position.RecordNumber = n;
    return true;
  }
  ResolveEntry(position);
  // The common step: the neighbour entry on the same leaf, with no filter
  // to ask, taken from one page fetch straight into `position` (the walk
  // below would copy the position twice and fetch the page again).
  if (!FFilterBitmap && position.Entry.Page != 0 && !FiltersInEffect()) {
    const TKuraPageRef leaf = TableManager().IndexFile().GetPage(FIndexPos, position.Entry.Page);
    const int k = NeighbourOnLeaf(*leaf, position.Entry.Entry, forward);
    const uint8_t* key = k != 0 ? leaf->GetKey(k) : nullptr;
    if (key != nullptr && (forward ? KeyAboveRange(key) : KeyBelowRange(key))) return false;
    if (key != nullptr && !(forward ? KeyBelowRange(key) : KeyAboveRange(key))) {
      position.Entry.Entry = k;
      position.Key.assign(key, key + leaf->Layout()->KeySize());
      position.RecordNumber = uint32_t(leaf->GetRecordNumber(k));
      position.SequenceNumber += forward ? 1 : -1;
      return true;
    }
  }
  const TSavedPosition scratch(*this);
  TPosition& next = scratch.Get();
  next = position;
  TKuraIndexTree tree = Tree();
  for (;;) {
    int32_t number = 0;
    if (!(forward ? tree.NextEntry(next.Entry, next.Key, number)
                  : tree.PriorEntry(next.Entry, next.Key, number))) {
      return false;
    }
    next.SequenceNumber += forward ? 1 : -1;
    next.RecordNumber = uint32_t(number);
    if (forward ? KeyAboveRange(next.Key.data()) : KeyBelowRange(next.Key.data())) return false;
    if (forward ? KeyBelowRange(next.Key.data()) : KeyAboveRange(next.Key.data())) continue;
    if (EntryVisible(next)) {
      position = next;
      return true;
    }
  }
}

// --- Slot order ----------------------------------------------------------------
//
// A table whose index lists its slots in slot order (ReadInSlotOrder: entry
// n is slot n, every slot live) is read forward without the index: the row
// after slot n is slot n + 1, its sequence number n + 1. Such a step keeps
// the position's record and sequence numbers exact and leaves its Entry
// and Key pending (ResolveEntry looks the entry up, one descent, before
// any index walk starts from it or the current image is replaced; until
// then the key is that of the record read, which is what the index holds
// for it, so bookmarks and re-finding by key agree). The order stops being
// trusted, for good, at the first sign of a write or a transaction (the
// generation and the update stamps seen when it was armed), and a step
// takes the index whenever the cursor is on another index or a range or
// filter could hide a row.

void TKuraCursor::ReadInSlotOrder(uint8_t pos) {
  FSlotOrder = false;
  if (!FIsOpen || !FOptions.Exclusive || pos == PhysicalOrder) return;
  TKuraTableManager& table = TableManager();
  TKuraIndexFile& index = table.IndexFile();
  if (table.InTransaction() || pos > index.IndexCount()) return;
  TKuraDataFile& data = table.DataFile();
  const uint32_t used = data.PhysicalRecordsUsed();
  if (data.GetRecordCount() != int32_t(used)) return;  // a free slot among them
  if (TKuraIndexTree(index, pos).KeyCount() != int64_t(used)) return;
  FSlotOrder = true;
  FSlotOrderIndex = pos;
  FSlotOrderGeneration = TKuraTableGenerations::Current(table);
  FSlotOrderDataStamp = data.LastUpdateStamp();
  FSlotOrderIndexStamp = index.LastUpdateStamp();
}

// Armed, and nothing written and no transaction since.
bool TKuraCursor::SlotOrderTrusted() const {
  if (!FSlotOrder || !FIsOpen) return false;
  const TKuraTableManager& table = TableManager();
  return !table.InTransaction() && TKuraTableGenerations::Current(table) == FSlotOrderGeneration &&
         table.DataFile().LastUpdateStamp() == FSlotOrderDataStamp &&
         table.IndexFile().LastUpdateStamp() == FSlotOrderIndexStamp;
}

bool TKuraCursor::InSlotOrder() const {
  return SlotOrderTrusted();
}

// Whether the next forward step of FPos may go from slot to slot.
bool TKuraCursor::SlotOrderInEffect() {
  if (!FSlotOrder) return false;
  if (!SlotOrderTrusted()) {
    FSlotOrder = false;
    return false;
  }
  return FIndexPos == FSlotOrderIndex && !FRangeInEffect && !FFilterBitmap && !FiltersInEffect() &&
         FPos.RecordNumber > 0 && FPos.SequenceNumber == int64_t(FPos.RecordNumber);
}

// GetNextRecord on a cursor reading in slot order, when the slot run read
// last holds the next slot: the row is copied out of the run, with no
// index and no cache involved, so no miss another process could overtake
// (the cursor is exclusive) and nothing to restart. The change check is
// the one every operation makes (an exclusive cursor takes no read lock;
// without filters a change is all it looks for). False, with nothing
// done: the general step decides (a crack, a change to take in, the end,
// a slot past the run).
bool TKuraCursor::NextInSlotOrder(std::span<uint8_t> buffer) {
  if (!FSlotRun || !FIsOpen || FBOF || FEOF || StampsDiffer() || !SlotOrderInEffect()) return false;
  const uint32_t n = FPos.RecordNumber + 1;
  if (!FSlotRun->Holds(n) || !FSlotRun->Read(TableManager(), n, true, FCurrentRecord)) return false;
  FPos.RecordNumber = n;
  FPos.SequenceNumber = n;
  FPos.EntryPending = true;
  NoteRead(n);
  std::copy_n(FCurrentRecord.begin(), std::min(buffer.size(), FCurrentRecord.size()),
              buffer.begin());
  return true;
}

// FPos one row on in slot order; false (FPos unchanged) past the last slot.
bool TKuraCursor::StepInSlotOrder() {
  const uint32_t n = FPos.RecordNumber + 1;
  if (n > TableManager().DataFile().PhysicalRecordsUsed()) return false;
  FPos.RecordNumber = n;
  FPos.SequenceNumber = n;
  FPos.EntryPending = true;
  return true;
}

// The index entry of a position a slot-order step left pending: the entry
// at its sequence number, which lists its record (when it does not, the
// order was not what the owner said: the record's key finds its entry, as
// any re-find does).
void TKuraCursor::ResolveEntry(TPosition& position) {
  if (!position.EntryPending) return;
  position.EntryPending = false;
  if (IsPhysicalNavigation()) return;  // a new index re-finds the record by key
  TKuraIndexTree tree = Tree();
  int32_t number = 0;
  if (tree.PositionAtRecordNumber(position.SequenceNumber, position.Entry)) {
    tree.ReadEntry(position.Entry, position.Key, number);
  }
  if (number != 0 && uint32_t(number) == position.RecordNumber) return;
  FSlotOrder = false;
  ReadAlong(position.RecordNumber, FHashRecord);
  const std::vector<uint8_t> key = GetKeyValues(FHashRecord);
  if (!tree.FindWithRecordNumber(key.data(), position.Entry, position.SequenceNumber)) {
    TableManager().IndexFile().RaiseIndexCorrupt();
  }
  LoadEntry(position);
}

// The first visible entry at or after `key` (over `length` bytes).
bool TKuraCursor::SeekVisible(const uint8_t* key, size_t length, TPosition& position, bool& exact) {
  exact = false;
  position = {};
  if (KeyBelowRange(key)) return FirstVisible(position);
  int32_t number = 0;
  const bool hit =
      Tree().FindEntry(key, length, position.Entry, position.Key, number, position.SequenceNumber);
  if (position.Entry.Page == 0) return false;
  position.RecordNumber = uint32_t(number);
  if (KeyAboveRange(position.Key.data())) return false;
  if (EntryVisible(position)) {
    exact = hit;
    return true;
  }
  return StepVisible(position, true);
}

bool TKuraCursor::PositionOnFirst() {
  TPosition position;
  if (!FirstVisible(position)) {
    ClearPosition();
    return false;
  }
  Adopt(position);
  return true;
}

bool TKuraCursor::PositionOnLast() {
  TPosition position;
  if (!LastVisible(position)) {
    ClearPosition();
    return false;
  }
  Adopt(position);
  return true;
}

// From a crack the first step lands on the first (last) visible record.
bool TKuraCursor::MoveOne(bool forward) {
  if (FBOF && FEOF) return forward ? PositionOnFirst() : PositionOnLast();
  if (forward && FBOF) return PositionOnFirst();
  if (!forward && FEOF) return PositionOnLast();
  if (forward && FEOF) return false;
  if (!forward && FBOF) return false;
  // A step that finds nothing (or fails) leaves FPos as it was.
  if ((forward && SlotOrderInEffect()) ? StepInSlotOrder() : StepVisible(FPos, forward)) {
    FBOF = FEOF = false;
    return true;
  }
  (forward ? FEOF : FBOF) = true;
  return false;
}

bool TKuraCursor::PositionOnKey(const uint8_t* key, size_t length, bool softSeek,
                                bool restoreCrack) {
  const bool wasBOF = FBOF;
  const bool wasEOF = FEOF;
  TPosition position;
  bool exact = false;
  if (!SeekVisible(key, length, position, exact)) {
    if (!softSeek) return false;
    if (PositionOnLast()) FEOF = true;
    return false;
  }
  if (!softSeek && !exact) return false;
  Adopt(position);
  if (!restoreCrack) return exact;
  TPosition probe = FPos;
  if (wasBOF && !StepVisible(probe, false)) FBOF = true;
  probe = FPos;
  if (wasEOF && !wasBOF && !StepVisible(probe, true)) FEOF = true;
  return exact;
}

// A read that lands a few slots on from the slot read last, up or down,
// continues a run through the data file: a scan in physical order, or in
// the order of an index whose keys follow the slots (either way round).
// Only such a read makes a miss read the next slots of the run along, so
// a scan costs one read (and one change check) per run of slots, while
// reads in scattered order do not drag useless neighbours into the cache.
int TKuraCursor::RunDirection(uint32_t recordNumber) const {
  constexpr uint32_t kNear = 8;  // gaps of records filtered out or deleted
  const uint32_t last = FLastReadNumber;
  if (recordNumber > last && recordNumber - last <= kNear) return KuraForward;
  if (recordNumber < last && last - recordNumber <= kNear) return KuraBackward;
  return KuraDirectionNone;
}

// Reads that step forward by the same number of slots each time (an
// update of every tenth record, bookmarks of a filtered scan) are a run
// too, with gaps: the second step of the same stride makes a miss read
// the next slots of that stride in one call, and only those. The stride is
// bounded so that the gaps read and dropped stay small beside a call.
uint32_t TKuraCursor::StrideOf(uint32_t recordNumber) const {
  constexpr uint32_t kMaxGapBytes = 16384;
  const uint32_t last = FLastReadNumber;
  if (recordNumber <= last || recordNumber - last != FLastStride) return 0;
  const uint64_t span = uint64_t(FLastStride) * RecordSize();
  return span <= kMaxGapBytes ? FLastStride : 0;
}

// Slot n into `record`, reading ahead when n continues the run.
void TKuraCursor::ReadAlong(uint32_t recordNumber, std::span<uint8_t> record) {
  TKuraDataFile& data = TableManager().DataFile();
  const int direction = RunDirection(recordNumber);
  const uint32_t stride = direction == KuraDirectionNone ? StrideOf(recordNumber) : 0;
  const bool fromRun =
      FSlotRun && FSlotRun->Read(TableManager(), recordNumber, direction == KuraForward, record);
  if (!fromRun && stride > 0) {
    const uint32_t count =
        std::min(data.GetReadAheadCount(this), std::max<uint32_t>(data.GetMaxBufferCount() / 2, 1));
    data.ReadRecordStrided(recordNumber, record, stride, count);
  } else if (!fromRun) {
    data.ReadRecord(recordNumber, record, direction != KuraDirectionNone, direction);
  }
  NoteRead(recordNumber);
}

void TKuraCursor::NoteRead(uint32_t recordNumber) {
  if (recordNumber == FLastReadNumber) return;  // a second look keeps the stride
  FLastStride = recordNumber > FLastReadNumber ? recordNumber - FLastReadNumber : 0;
  FLastReadNumber = recordNumber;
}

// An index whose keys do not follow the slots (a range over a date) reads
// a record that is a miss of its own, with its own change check, at every
// step. At such a miss the records of the next entries in the direction of
// travel (at most the read-ahead count, not past the range, and never more
// than the cache holds beside its read-ahead reserve, so none of them
// pushes out another before it is used) are read as well, under the check
// the first one makes, so the next steps find them cached. Filters decide
// by record, so they read along as before.
void TKuraCursor::PrefetchAhead(bool forward) {
  if (FEOF || FBOF || IsPhysicalNavigation() || FPos.Entry.Page == 0 || FPos.EntryPending ||
      FFilterBitmap || FiltersInEffect()) {
    return;
  }
  TKuraDataFile& data = TableManager().DataFile();
  const uint32_t n = FPos.RecordNumber;
  if (n == 0 || RunDirection(n) != KuraDirectionNone || data.IsReadAhead(n)) return;
  if (FSlotRun && FSlotRun->Holds(n)) return;  // read from the run, not the cache
  const uint32_t cache = data.GetMaxBufferCount();
  const uint32_t reserve = data.GetReadAheadBufferCount();
  const uint32_t count =
      std::min(data.GetReadAheadCount(this), cache > reserve ? cache - reserve : 1u);
  // Each leaf is fetched once for all the entries taken from it; the step
  // to its neighbour goes through the tree, with the checks a walk makes.
  FPrefetch.assign(1, n);
  TKuraIndexFile& index = TableManager().IndexFile();
  TKuraIndexTree tree = Tree();
  TKuraIndexPosition entry = FPos.Entry;
  int from = entry.Entry + (forward ? 1 : -1);
  const auto past = [&](const uint8_t* key) {
    return forward ? KeyAboveRange(key) : KeyBelowRange(key);
  };
  for (bool more = true; more && FPrefetch.size() < count;) {
    {
      const TKuraPageRef leaf = index.GetPage(FIndexPos, entry.Page);
      more = TakeLeafRun(*leaf, index, entry, from, forward, count, FPrefetch, past);
    }
    more = more && FPrefetch.size() < count && (forward ? tree.Next(entry) : tree.Prior(entry));
    from = entry.Entry;
  }
  data.Prefetch(FPrefetch);
}

void TKuraCursor::UseSlotRuns() {
  if (FIsOpen && FOptions.Exclusive && !FSlotRun) FSlotRun = std::make_unique<TKuraSlotRun>();
}

void TKuraCursor::ReadCurrent() {
  if (FPos.RecordNumber == 0 ||
      FPos.RecordNumber > TableManager().DataFile().PhysicalRecordsUsed()) {
    std::fill(FCurrentRecord.begin(), FCurrentRecord.end(), 0);
    return;
  }
  ReadAlong(FPos.RecordNumber, FCurrentRecord);
}

void TKuraCursor::RefreshCurrentRecord() {
  return Restartable([&]() -> void {
    TReadScope scope(*this);
    ReadCurrent();
  });
}

void TKuraCursor::SetCurrentRecord(uint32_t recordNumber) {
  return Restartable([&]() -> void {
    TReadScope scope(*this);
    ResolveEntry(FPos);  // its key comes from the image replaced here
    if (recordNumber == 0 || recordNumber > TableManager().DataFile().PhysicalRecordsUsed()) {
      std::fill(FCurrentRecord.begin(), FCurrentRecord.end(), 0);
      return;
    }
    TableManager().DataFile().ReadRecord(recordNumber, FCurrentRecord);
  });
}

uint16_t TKuraCursor::CopyCurrent(std::span<uint8_t> buffer, uint16_t crackCode) {
  if (crackCode != 0) {
    std::fill(buffer.begin(), buffer.end(), 0);
    return crackCode;
  }
  ReadCurrent();
  std::copy_n(FCurrentRecord.begin(), std::min(buffer.size(), FCurrentRecord.size()),
              buffer.begin());
  return 0;
}

// After a change by anyone: the record the cursor was on, else its
// successor, else the last visible record with EOF; cracks stay cracks.
void TKuraCursor::RepositionCurrentRecord() {
  if (!FIsOpen || FOptions.Repairing) return;
  const bool wasBOF = FBOF;
  const bool wasEOF = FEOF;
  if ((wasBOF && wasEOF) || FPos.RecordNumber == 0) {
    if (PositionOnFirst()) FBOF = true;
  } else if (IsPhysicalNavigation()) {
    TPosition position = FPos;
    if (PhysicalVisible(position.RecordNumber) || StepVisible(position, true)) {
      Adopt(position);
      TPosition probe = FPos;
      if (wasBOF && !StepVisible(probe, false)) FBOF = true;
      probe = FPos;
      if (wasEOF && !StepVisible(probe, true)) FEOF = true;
    } else if (PositionOnLast()) {
      FEOF = true;
    }
  } else {
    const std::vector<uint8_t> key = GetKeyValues(FCurrentRecord);
    PositionOnKey(key.data(), 0, true, true);
  }
  ReadCurrent();
}

void TKuraCursor::RefreshRangeAndFilters() {
  FFilterBitmap.reset();
  FFilterKeys.Clear();
  FFilterKeysInUse = false;
  BuildFilterSets();
  ComputeRangeOrdinals();
  CombineSets();
}

// Filters in list order; one that uses the existing sets is built only
// over the records the set filters ahead of it let through.
void TKuraCursor::BuildFilterSets() {
  std::optional<TKuraSparseBitmap> ahead;
  for (const auto& filter : FFilters) {
    if (!filter->Active()) continue;
    auto* expression = dynamic_cast<TKuraCursorFilter*>(filter.get());
    if (expression != nullptr && expression->UseExistingBitmaps() &&
        expression->OptimizeLevel() != olFull) {
      expression->Build(ahead ? &*ahead : nullptr);
    } else {
      filter->Refresh(*this);
    }
    if (const TKuraSparseBitmap* bits = filter->Bitmap()) {
      if (!ahead) {
        ahead = *bits;
      } else {
        TKuraSparseBitmap copy = *bits;
        copy.SetBitCount(ahead->BitCount());
        ahead->AndBits(copy);
      }
    }
  }
}

// One set of the visible physical records when every active filter keeps
// a set: their intersection, with the range's records in index order. When
// few records pass, their keys are kept sorted for record numbers.
void TKuraCursor::CombineSets() {
  if (!FiltersInEffect()) return;
  for (const auto& filter : FFilters) {
    if (filter->Active() && filter->Bitmap() == nullptr) return;
  }
  const uint32_t used = TableManager().DataFile().PhysicalRecordsUsed();
  TKuraSparseBitmap set(used);
  set.SetBits();
  for (const auto& filter : FFilters) {
    if (!filter->Active()) continue;
    TKuraSparseBitmap bits = *filter->Bitmap();
    bits.SetBitCount(used);
    set.AndBits(bits);
  }
  if (FRangeInEffect && FLayout != nullptr) set.AndBits(RangeSet(used));
  FFilterRecordCount = set.TotalBitsSet();
  FFilterBitmap = std::move(set);
  const uint8_t threshold = FDatabase.Engine().Settings().TableFilterIndexThreshhold;
  if (!IsPhysicalNavigation() && !FRangeInEffect && threshold <= 100 &&
      TKuraFilterKeys::Worthwhile(uint32_t(FFilterRecordCount), used, threshold)) {
    FFilterKeys.Build(*FFilterBitmap, TableManager(), FIndexPos);
    FFilterKeysInUse = true;
  }
}

// The records whose keys lie in the range: a walk over the keys alone.
TKuraSparseBitmap TKuraCursor::RangeSet(uint32_t bitCount) {
  TKuraSparseBitmap set(bitCount);
  const auto filters = std::exchange(FFilters, {});
  auto combined = std::exchange(FFilterBitmap, std::nullopt);
  try {
    TPosition position;
    if (FirstVisible(position)) {
      do {
        set.SetBit(position.RecordNumber);
      } while (StepVisible(position, true));
    }
  } catch (...) {
    FFilters = filters;
    throw;
  }
  FFilters = filters;
  FFilterBitmap = std::move(combined);
  return set;
}

// A write of this cursor: the filters' sets follow the one record (set
// filters) or are rebuilt (others), and the combined set, its count and
// the key list follow. An empty new image is a deletion.
void TKuraCursor::KeepSetsCurrent(uint32_t n, std::span<const uint8_t> oldImage,
                                  std::span<const uint8_t> newImage) {
  for (const auto& filter : FFilters) {
    if (!filter->Active()) continue;
    if (filter->Bitmap() == nullptr) {
      filter->Refresh(*this);
    } else if (newImage.empty()) {
      filter->RecordDeleted(*this, n);
    } else {
      filter->RecordChanged(*this, n, newImage);
    }
  }
  ComputeRangeOrdinals();
  if (!FFilterBitmap) {
    CombineSets();
    return;
  }
  bool passes = !newImage.empty();
  for (const auto& filter : FFilters) {
    if (passes && filter->Active()) passes = filter->Bitmap()->BitSet(n);
  }
  if (passes && FRangeInEffect && FLayout != nullptr) {
    passes = KeyInRange(GetKeyValues(newImage).data());
  }
  if (n > FFilterBitmap->BitCount()) FFilterBitmap->SetBitCount(n);
  const bool was = FFilterBitmap->BitSet(n);
  if (passes) {
    FFilterBitmap->SetBit(n);
  } else {
    FFilterBitmap->ClearBit(n);
  }
  FFilterRecordCount += int64_t(passes) - int64_t(was);
  if (!FFilterKeysInUse) return;
  if (was && !oldImage.empty()) FFilterKeys.Remove(GetKeyValues(oldImage));
  if (passes) FFilterKeys.Insert(GetKeyValues(newImage), n);
}

// Begin and end ordinals of the range in the whole index (1 and the
// record count without one; end < begin when the range is empty).
void TKuraCursor::ComputeRangeOrdinals() {
  FBeginSequenceNumber = 1;
  FEndSequenceNumber = TableManager().DataFile().GetRecordCount();
  if (!FRangeInEffect || FLayout == nullptr) return;
  const auto filters = std::exchange(FFilters, {});
  auto combined = std::exchange(FFilterBitmap, std::nullopt);
  TPosition first;
  TPosition last;
  bool any = false;
  try {
    any = FirstVisible(first) && LastVisible(last);
  } catch (...) {
    FFilters = filters;
    FFilterBitmap = std::move(combined);
    throw;
  }
  FFilters = filters;
  FFilterBitmap = std::move(combined);
  if (!any) {
    FBeginSequenceNumber = 1;
    FEndSequenceNumber = 0;
    return;
  }
  FBeginSequenceNumber = first.SequenceNumber;
  FEndSequenceNumber = last.SequenceNumber;
}

// --- Navigation --------------------------------------------------------------

void TKuraCursor::SetToBegin() {
  return Restartable([&]() -> void {
    TReadScope scope(*this);
    if (PositionOnFirst()) FBOF = true;
    ReadCurrent();
  });
}

void TKuraCursor::SetToEnd() {
  return Restartable([&]() -> void {
    TReadScope scope(*this);
    if (PositionOnLast()) FEOF = true;
    ReadCurrent();
  });
}

uint16_t TKuraCursor::GetNextRecord(std::span<uint8_t> buffer) {
  if (NextInSlotOrder(buffer)) return 0;
  return Restartable([&]() -> uint16_t {
    TReadScope scope(*this);
    MoveOne(true);
    PrefetchAhead(true);
    return CopyCurrent(buffer, FEOF ? KURA_EOF : 0);
  });
}

uint16_t TKuraCursor::GetPriorRecord(std::span<uint8_t> buffer) {
  return Restartable([&]() -> uint16_t {
    TReadScope scope(*this);
    MoveOne(false);
    PrefetchAhead(false);
    return CopyCurrent(buffer, FBOF ? KURA_BOF : 0);
  });
}

bool TKuraCursor::MoveBy(int32_t n) {
  return Restartable([&]() -> bool {
    TReadScope scope(*this);
    bool moved = true;
    for (int32_t i = 0; i < std::abs(n) && moved; ++i) moved = MoveOne(n > 0);
    ReadCurrent();
    return moved;
  });
}

uint16_t TKuraCursor::GetCurrentRecord(std::span<uint8_t> buffer, bool lock) {
  return Restartable([&]() -> uint16_t {
    TReadScope scope(*this);
    uint16_t code = 0;
    if (FBOF && FEOF) {
      code = KURA_NOCURRREC;
    } else if (FBOF) {
      code = KURA_BOF;
    } else if (FEOF) {
      code = KURA_EOF;
    }
    if (code != 0 || !lock) return CopyCurrent(buffer, code);
    const uint32_t n = FPos.RecordNumber;
    MissWatch()->ReleaseHeld();  // the record lock waits without the read lock
    BeginEdit();                 // FLastRecord: slot n as read under its lock
    CheckLostUpdate(buffer, FLastRecord, true);
    if (FPos.RecordNumber == n) FCurrentRecord = FLastRecord;
    std::copy_n(FLastRecord.begin(), std::min(buffer.size(), FLastRecord.size()), buffer.begin());
    return 0;
  });
}

bool TKuraCursor::EditPhysicalRecord(uint32_t n, std::span<uint8_t> buffer) {
  if (PlainPhysicalOrder() && buffer.size() >= RecordSize()) {
    const std::optional<bool> edited =
        Restartable([&]() -> std::optional<bool> { return EditPlainPhysical(n, buffer); });
    if (edited) return *edited;
  }
  return EditByBookmark(n, buffer);
}

// Physical order with nothing that hides a live slot: a live slot n is
// visible, and positioning on it is setting the record number.
bool TKuraCursor::PlainPhysicalOrder() const {
  return IsPhysicalNavigation() && !FRangeInEffect && !FFilterBitmap && FFilters.empty();
}

// The bodies of SetToBookmark (physical) and GetCurrentRecord(lock) for a
// live slot; a slot that is free, or a cursor that the change check left
// in another state, goes back to the two calls (nullopt).
//
// The read under the lock (BeginEdit's) is the slot's cached block when
// that block is cached: a hit, which copies the block and checks nothing.
// When the block is cached after the lock and the data file's Changes()
// still stands where it stood after the read before the lock, that block
// holds what that read gave (no write of this file object released a
// dirty block, nothing was dropped; a block cached since was read from
// the file, whose bytes are those of the first read while the count
// stands), so the first read's image is the locked read's result and the
// slot is not copied again. Otherwise the slot is read as before.
std::optional<bool> TKuraCursor::EditPlainPhysical(uint32_t n, std::span<uint8_t> buffer) {
  TReadScope scope(*this);
  TKuraDataFile& data = TableManager().DataFile();
  if (!PlainPhysicalOrder() || n == 0 || n > data.PhysicalRecordsUsed()) return std::nullopt;
  ReadAlong(n, FHashRecord);
  if (FHashRecord[TKuraRecord::StatusOffset] == KuraRecordFree) return std::nullopt;
  const uint64_t changes = data.Changes();
  TPosition position;
  position.RecordNumber = n;
  Adopt(position);
  FCurrentRecord = FHashRecord;
  std::copy_n(FCurrentRecord.begin(), std::min(buffer.size(), FCurrentRecord.size()),
              buffer.begin());
  MissWatch()->ReleaseHeld();  // the record lock waits without the read lock
  EndEdit();
  if (LockProtocol() == lpPessimistic && !FOptions.Exclusive && !FOptions.MarkedReadOnly) {
    LockRecord(n);
    FEditLockedRecord = n;
  }
  FEditing = true;
  // FLastRecord: slot n as read under its lock (BeginEdit's read).
  if (!CopyUnmovedSlot(data, n, changes, FHashRecord, FLastRecord)) ReadSlotInto(n, FLastRecord);
  KeepEditImage(n);
  CheckLostUpdate(buffer, FLastRecord, true);
  if (FPos.RecordNumber == n) FCurrentRecord = FLastRecord;
  std::copy_n(FLastRecord.begin(), std::min(buffer.size(), FLastRecord.size()), buffer.begin());
  return true;
}

bool TKuraCursor::EditByBookmark(uint32_t n, std::span<uint8_t> buffer) {
  uint8_t bookmark[4];
  KuraPutInt(bookmark, dtInteger, int32_t(n));
  if (!SetToBookmark(bookmark)) return false;
  // The lock checks the caller's image against the slot: start from the
  // image the positioning just read.
  std::copy_n(FCurrentRecord.begin(), std::min(FCurrentRecord.size(), buffer.size()),
              buffer.begin());
  return GetCurrentRecord(buffer, true) == 0;
}

uint16_t TKuraCursor::CloneCurrentRecord(std::span<uint8_t> buffer) {
  const uint16_t code = GetCurrentRecord(buffer);
  if (code == 0 && FBlobBuffers) FBlobBuffers->CreateBlobCopies(buffer);
  return code;
}

// --- Key search and locate --------------------------------------------------

// Soft positioning on a completed search key; true when the record there
// equals the key over compareLength bytes (the whole key when 0). Nothing
// after the key: the last visible record, crack flags clear.
bool TKuraCursor::SeekSearchKey(const std::vector<uint8_t>& key, size_t compareLength) {
  TPosition position;
  bool exact = false;
  if (SeekVisible(key.data(), 0, position, exact)) {
    Adopt(position);
  } else {
    if (!PositionOnLast()) return false;
    FBOF = FEOF = false;
    exact = false;
  }
  ReadCurrent();
  if (compareLength == 0) return exact;
  return FLayout->Compare(FPos.Key.data(), key.data(), compareLength) == 0;
}

bool TKuraCursor::Find(std::span<const uint8_t> source, bool keysProvided, size_t fieldCount,
                       size_t partialLength, std::span<uint8_t> newRecord) {
  return Restartable([&]() -> bool {
    TReadScope scope(*this);
    if (source.empty() || FLayout == nullptr) return false;
    std::vector<uint8_t> key;
    if (keysProvided) {
      key.assign(source.begin(), source.end());
      key.resize(KeySize(), 0);
    } else {
      key = TKuraSearchKey::FromRecord(*FLayout, source);
    }
    const TKuraSearchKey search = TKuraSearchKey::ForFind(*FLayout, key, fieldCount, partialLength);
    const bool found = SeekSearchKey(search.Key, search.CompareLength);
    if (!newRecord.empty()) CopyCurrent(newRecord, 0);
    return found;
  });
}

bool TKuraCursor::Locate(std::span<const int16_t> fields, std::span<const uint8_t> values,
                         bool caseInsensitive, size_t partialLength, std::span<uint8_t> newRecord) {
  return Restartable([&]() -> bool {
    TReadScope scope(*this);
    if (values.size() < RecordSize() || fields.empty()) return false;
    TKuraIndexFile& file = TableManager().IndexFile();
    std::vector<TKuraIndexDefinition> indexes(size_t(file.IndexCount()) + 1);
    for (size_t pos = 0; pos < indexes.size(); ++pos) indexes[pos] = file.GetIndexDefinition(pos);
    std::vector<TKuraFieldDefinition> definitions;
    for (size_t pos = 1; pos <= FieldCount(); ++pos) definitions.push_back(Fields().Field(pos));
    const TKuraIndexChooser chooser(indexes, definitions);
    const auto chosen = chooser.IndexAvailableForFields(fields, caseInsensitive);
    const TPosition saved = FPos;
    const bool savedBOF = FBOF;
    const bool savedEOF = FEOF;
    bool found = false;
    if (chosen && TKuraIndexChooser::UsableForLocate(*chosen, FRangeInEffect, FIndexPos)) {
      found = LocateThroughIndex(uint8_t(*chosen), fields, values, partialLength);
    } else {
      found = LocateThroughFilter(fields, values, caseInsensitive, partialLength);
    }
    if (!found) {
      FPos = saved;
      FBOF = savedBOF;
      FEOF = savedEOF;
      ReadCurrent();
      return false;
    }
    if (!newRecord.empty()) CopyCurrent(newRecord, 0);
    return true;
  });
}

// Searches index `pos` (switched to without touching the range), then
// comes back and, for another index, finds the record in its own order.
bool TKuraCursor::LocateThroughIndex(uint8_t pos, std::span<const int16_t> fields,
                                     std::span<const uint8_t> values, size_t partialLength) {
  const uint8_t own = FIndexPos;
  const TKuraKeyLayout* ownLayout = FLayout;
  const std::string ownName = FIndexName;
  const auto restore = [&] {
    FIndexPos = own;
    FLayout = ownLayout;
    FIndexName = ownName;
  };
  bool found = false;
  try {
    SelectIndex(pos);
    const std::vector<uint8_t> key = TKuraSearchKey::FromRecord(*FLayout, values);
    const TKuraSearchKey search =
        TKuraSearchKey::ForLocate(*FLayout, key, fields.size(), partialLength);
    found = SeekSearchKey(search.Key, search.CompareLength);
  } catch (...) {
    restore();
    throw;
  }
  restore();
  if (!found || pos == own) return found;
  const std::vector<uint8_t> record = FCurrentRecord;
  if (IsPhysicalNavigation()) {
    TPosition position;
    position.RecordNumber = FPos.RecordNumber;
    Adopt(position);
    ReadCurrent();
    return PhysicalVisible(position.RecordNumber);
  }
  const std::vector<uint8_t> ownKey = GetKeyValues(record);
  return PositionOnKey(ownKey.data(), 0, false, false);
}
// A temporary record test laid over the others for the one search; the
// combined set (if any) stands aside meanwhile, so records are read.
bool TKuraCursor::LocateThroughFilter(std::span<const int16_t> fields,
                                      std::span<const uint8_t> values, bool caseInsensitive,
                                      size_t partialLength) {
  auto filter = std::make_shared<TKuraLocateFilter>(TableManager(), fields, values, caseInsensitive,
                                                    partialLength);
  auto combined = std::exchange(FFilterBitmap, std::nullopt);
  FFilters.push_back(filter);
  bool found = false;
  try {
    found = PositionOnFirst() && !FEOF;
  } catch (...) {
    FFilters.pop_back();
    FFilterBitmap = std::move(combined);
    throw;
  }
  FFilters.pop_back();
  FFilterBitmap = std::move(combined);
  if (found) ReadCurrent();
  return found;
}

// --- Record numbers and counts -----------------------------------------------

int64_t TKuraCursor::CountVisible() {
  if (FFilterBitmap) return FFilterRecordCount;
  int64_t count = 0;
  TPosition position;
  if (!FirstVisible(position)) return 0;
  do {
    ++count;
  } while (StepVisible(position, true));
  return count;
}

// Position among the visible records, counted from the first.
int64_t TKuraCursor::OrdinalOfCurrent() {
  if (FPos.RecordNumber == 0) return 0;
  if (!IsPhysicalNavigation() && !FiltersInEffect()) {
    return FPos.SequenceNumber - FBeginSequenceNumber + 1;
  }
  if (FFilterBitmap && IsPhysicalNavigation()) {
    uint32_t n = FPos.RecordNumber + 1;
    uint32_t below = 0;
    FFilterBitmap->PriorBitsSet(n, below, UINT32_MAX);
    return below;
  }
  if (FFilterKeysInUse && !FPos.Key.empty()) {
    return int64_t(FFilterKeys.Find(FPos.Key.data())) + 1;
  }
  int64_t ordinal = 1;
  TPosition position = FPos;
  while (StepVisible(position, false)) ++ordinal;
  return ordinal;
}

int32_t TKuraCursor::GetRecordCount() {
  return Restartable([&]() -> int32_t {
    TReadScope scope(*this);
    if (FiltersInEffect() || (IsPhysicalNavigation() && FRangeInEffect)) {
      return int32_t(CountVisible());
    }
    if (!FRangeInEffect) return TableManager().DataFile().GetRecordCount();
    if (FBeginSequenceNumber <= 0 || FEndSequenceNumber < FBeginSequenceNumber) return 0;
    return int32_t(FEndSequenceNumber - FBeginSequenceNumber + 1);
  });
}

int32_t TKuraCursor::GetRecordNumber() {
  return Restartable([&]() -> int32_t {
    TReadScope scope(*this);
    if (FBOF && FEOF) return 0;
    return int32_t(OrdinalOfCurrent());
  });
}

uint32_t TKuraCursor::PhysicalRecordNumber() const {
  return FPos.RecordNumber;
}

int32_t TKuraCursor::TotalRecordCount() const {
  return TableManager().DataFile().GetRecordCount();
}

void TKuraCursor::SetTotalRecordCount(int32_t value) {
  CheckNotReadOnly();
  TableManager().DataFile().SetRecordCount(value);
}

bool TKuraCursor::SetToRecordNumber(int32_t n) {
  return Restartable([&]() -> bool {
    TReadScope scope(*this);
    if (n <= 0) {
      if (PositionOnFirst()) FBOF = true;
      ReadCurrent();
      return false;
    }
    if (!IsPhysicalNavigation() && !FiltersInEffect()) {
      const int64_t sequence = FBeginSequenceNumber + n - 1;
      TPosition position;
      if (sequence <= FEndSequenceNumber &&
          Tree().PositionAtRecordNumber(sequence, position.Entry)) {
        LoadEntry(position);
        position.SequenceNumber = sequence;
        Adopt(position);
        ReadCurrent();
        return true;
      }
      if (PositionOnLast()) FEOF = true;
      ReadCurrent();
      return false;
    }
    if (FFilterBitmap && IsPhysicalNavigation()) {
      uint32_t m = 0;
      uint32_t found = 0;
      FFilterBitmap->NextBitsSet(m, found, uint32_t(n));
      if (found == uint32_t(n) && m <= TableManager().DataFile().PhysicalRecordsUsed()) {
        TPosition position;
        position.RecordNumber = m;
        Adopt(position);
        ReadCurrent();
        return true;
      }
      if (PositionOnLast()) FEOF = true;
      ReadCurrent();
      return false;
    }
    if (FFilterKeysInUse && size_t(n) <= FFilterKeys.Count()) {
      const bool found = PositionOnKey(FFilterKeys.Key(size_t(n) - 1).data(), 0, false, false);
      ReadCurrent();
      return found;
    }
    bool reached = PositionOnFirst();
    for (int32_t i = 1; i < n && reached; ++i) reached = MoveOne(true);
    ReadCurrent();
    return reached && !FEOF;
  });
}

// --- Bookmarks ---------------------------------------------------------------

uint16_t TKuraCursor::BookmarkSize() const {
  return IsPhysicalNavigation() ? 4 : KeySize();
}

std::vector<uint8_t> TKuraCursor::GetBookmark() const {
  std::vector<uint8_t> bookmark(BookmarkSize(), 0);
  GetBookmark(bookmark);
  return bookmark;
}

void TKuraCursor::GetBookmark(std::span<uint8_t> bookmark) const {
  ClearBookmark(bookmark);
  if (FPos.RecordNumber == 0) return;
  if (IsPhysicalNavigation()) {
    KuraPutInt(bookmark.data(), dtInteger, int32_t(FPos.RecordNumber));
    return;
  }
  if (FPos.EntryPending) {  // a slot-order step read the record, not the entry
    const std::vector<uint8_t> key = GetKeyValues(FCurrentRecord);
    std::copy_n(key.begin(), std::min(bookmark.size(), key.size()), bookmark.begin());
    return;
  }
  std::copy_n(FPos.Key.begin(), std::min(bookmark.size(), FPos.Key.size()), bookmark.begin());
}

void TKuraCursor::ClearBookmark(std::span<uint8_t> bookmark) const {
  std::fill(bookmark.begin(), bookmark.end(), 0);
}

bool TKuraCursor::SetToBookmark(std::span<const uint8_t> bookmark, bool nearSet,
                                bool suppressChangeDetection) {
  return Restartable([&]() -> bool {
    if (bookmark.size() < BookmarkSize()) return false;
    TReadScope scope(*this, !suppressChangeDetection);
    if (IsPhysicalNavigation()) {
      const auto wanted = static_cast<int32_t>(KuraGetInt(bookmark.data(), dtInteger));
      if (wanted <= 0) return nearSet;
      const uint32_t used = TableManager().DataFile().PhysicalRecordsUsed();
      TPosition position;
      position.RecordNumber = std::min<uint32_t>(uint32_t(wanted), used);
      if (position.RecordNumber > 0 &&
          (PhysicalVisible(position.RecordNumber) || StepVisible(position, true) ||
           StepVisible(position, false))) {
        Adopt(position);
      } else {
        ClearPosition();
      }
    } else {
      PositionOnKey(bookmark.data(), 0, true, nearSet);
    }
    ReadCurrent();
    if (nearSet) return true;
    const std::vector<uint8_t> now = GetBookmark();
    return !FBOF && !FEOF && std::equal(now.begin(), now.end(), bookmark.begin());
  });
}

int TKuraCursor::CompareBookmarks(std::span<const uint8_t> first,
                                  std::span<const uint8_t> second) const {
  if (IsPhysicalNavigation()) {
    const int64_t a = KuraGetInt(first.data(), dtInteger);
    const int64_t b = KuraGetInt(second.data(), dtInteger);
    return a < b ? -1 : a > b ? 1 : 0;
  }
  const int c = FLayout->Compare(first.data(), second.data());
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

void TKuraCursor::SetToCursor(TKuraCursor& source) {
  return Restartable([&]() -> void {
    TReadScope scope(*this);
    if (source.FPos.RecordNumber == 0) Raise(KURA_RECNOTFOUND);
    if (IsPhysicalNavigation()) {
      TPosition position;
      position.RecordNumber = source.FPos.RecordNumber;
      if (!PhysicalVisible(position.RecordNumber)) Raise(KURA_RECNOTFOUND);
      Adopt(position);
      ReadCurrent();
      return;
    }
    const std::vector<uint8_t> key = GetKeyValues(source.FCurrentRecord);
    const bool exact = PositionOnKey(key.data(), 0, false, false);
    ReadCurrent();
    if (!exact || GetKeyValues(FCurrentRecord) != key) Raise(KURA_RECNOTFOUND);
  });
}

bool TKuraCursor::SetToKey(std::span<const uint8_t> key, size_t length, bool softSeek) {
  return Restartable([&]() -> bool {
    TReadScope scope(*this);
    if (IsPhysicalNavigation()) return false;
    const bool exact = PositionOnKey(key.data(), length, softSeek, false);
    ReadCurrent();
    return exact;
  });
}

// --- Range and filters -------------------------------------------------------

void TKuraCursor::SetRange(TKuraCursorRange range) {
  TReadScope scope(*this);
  if (FLayout == nullptr) return;
  range.BeginLength = std::min<size_t>(range.BeginLength, range.BeginKey.size());
  range.EndLength = std::min<size_t>(range.EndLength, range.EndKey.size());
  FRange = std::move(range);
  FRangeInEffect = FRange.BeginLength > 0 || FRange.EndLength > 0;
  RefreshRangeAndFilters();
}

void TKuraCursor::SetRange(const TKuraRange& range) {
  if (!range.InEffect()) {
    TReadScope scope(*this);
    ClearRange();
    RefreshRangeAndFilters();
    return;
  }
  TKuraCursorRange bounds;
  bounds.BeginKey = range.StartKey();
  bounds.BeginLength = bounds.BeginKey.size();
  bounds.EndKey = range.EndKey();
  bounds.EndLength = bounds.EndKey.size();
  SetRange(std::move(bounds));
}

void TKuraCursor::ClearRange() {
  FRange = {};
  FRangeInEffect = false;
  FBeginSequenceNumber = 1;
  FEndSequenceNumber = FTableManager ? FTableManager->DataFile().GetRecordCount() : 0;
}

uint32_t TKuraCursor::TakeHandle(IKuraCursorFilter* filter) {
  for (size_t i = 0; i < FFilterHandles.size(); ++i) {
    if (FFilterHandles[i] == nullptr) {
      FFilterHandles[i] = filter;
      return uint32_t(i + 1);
    }
  }
  KuraRaise(KURA_INTERNALLIMIT, {.TableName = FErrorTableName});
}

IKuraCursorFilter* TKuraCursor::HandleFilter(uint32_t handle) const {
  if (handle == 0 || handle > FFilterHandles.size() || FFilterHandles[handle - 1] == nullptr) {
    KuraRaise(KURA_NOSUCHFILTER, {.TableName = FErrorTableName});
  }
  return FFilterHandles[handle - 1];
}

// Sets, ordinals and position after a filter came, went or changed state.
void TKuraCursor::AfterFilterChange() {
  if (!FIsOpen) return;
  TReadScope scope(*this);
  RefreshRangeAndFilters();
  RepositionCurrentRecord();
}

uint32_t TKuraCursor::AddFilter(std::shared_ptr<IKuraCursorFilter> filter) {
  if (!filter) return 0;
  const uint32_t handle = TakeHandle(filter.get());
  auto firstUsingSets = std::find_if(FFilters.begin(), FFilters.end(), [](const auto& f) {
    auto* expression = dynamic_cast<const TKuraCursorFilter*>(f.get());
    return expression != nullptr && expression->UseExistingBitmaps();
  });
  FFilters.insert(firstUsingSets, std::move(filter));
  if (FIsOpen) RefreshRangeAndFilters();
  return handle;
}

uint32_t TKuraCursor::AddFilter(std::string_view expression, TKuraFilterOptions options,
                                bool useExistingBitmaps) {
  if (std::none_of(FFilterHandles.begin(), FFilterHandles.end(),
                   [](const auto* f) { return f == nullptr; })) {
    KuraRaise(KURA_INTERNALLIMIT, {.TableName = FErrorTableName});
  }
  options.MaxReadLockCount = FDatabase.Engine().Settings().TableMaxReadLockCount;
  auto filter =
      std::make_shared<TKuraCursorFilter>(expression, TableManager(), options, useExistingBitmaps);
  const uint32_t handle = TakeHandle(filter.get());
  if (useExistingBitmaps) {
    FFilters.push_back(std::move(filter));
  } else {
    auto firstUsingSets = std::find_if(FFilters.begin(), FFilters.end(), [](const auto& f) {
      auto* other = dynamic_cast<const TKuraCursorFilter*>(f.get());
      return other != nullptr && other->UseExistingBitmaps();
    });
    FFilters.insert(firstUsingSets, std::move(filter));
  }
  return handle;
}

TKuraCursorFilter* TKuraCursor::ExpressionFilter(uint32_t handle) const {
  return dynamic_cast<TKuraCursorFilter*>(HandleFilter(handle));
}

// Handle 0 stands for every expression filter of the cursor.
void TKuraCursor::ActivateFilter(uint32_t handle) {
  SetExpressionFiltersActive(FFilters, handle == 0 ? nullptr : HandleFilter(handle), true);
  const auto start = std::chrono::steady_clock::now();
  AfterFilterChange();
  FFilterExecutionTime =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void TKuraCursor::DeactivateFilter(uint32_t handle) {
  SetExpressionFiltersActive(FFilters, handle == 0 ? nullptr : HandleFilter(handle), false);
  AfterFilterChange();
}

void TKuraCursor::DropFilter(uint32_t handle) {
  const IKuraCursorFilter* filter = HandleFilter(handle);
  FFilterHandles[handle - 1] = nullptr;
  std::erase_if(FFilters, [&](const auto& f) { return f.get() == filter; });
  AfterFilterChange();
}

TKuraOptimizeLevel TKuraCursor::FilterOptimizeLevel() const {
  std::optional<TKuraOptimizeLevel> level;
  for (const auto& filter : FFilters) {
    if (!filter->Active()) continue;
    auto* expression = dynamic_cast<const TKuraCursorFilter*>(filter.get());
    const TKuraOptimizeLevel own = expression ? expression->OptimizeLevel() : olNone;
    level = level ? EvaluateAndOptimizeLevels(*level, own) : own;
  }
  return level.value_or(olNone);
}

void TKuraCursor::RemoveFilter(const IKuraCursorFilter* filter) {
  for (auto& slot : FFilterHandles) {
    if (slot == filter) slot = nullptr;
  }
  std::erase_if(FFilters, [&](const auto& f) { return f.get() == filter; });
  if (FIsOpen) RefreshRangeAndFilters();
}

void TKuraCursor::ClearFilters() {
  FFilters.clear();
  FFilterHandles.fill(nullptr);
  if (FIsOpen) RefreshRangeAndFilters();
}

// --- Record preparation ------------------------------------------------------

void TKuraCursor::InitRecord(std::span<uint8_t> buffer) {
  if (!FRules) Raise(KURA_OSENOENT);
  FRules->InitRecord(buffer);
}

void TKuraCursor::ClearRecord(std::span<uint8_t> buffer) const {
  std::fill(buffer.begin(), buffer.end(), 0);
}

// --- Locks -------------------------------------------------------------------

uint8_t TKuraCursor::LockProtocol() const {
  return FDatabase.Session().LockProtocol();
}

// The table manager fires the engine's record-lock hook.
void TKuraCursor::LockRecord(uint32_t recordNumber) {
  if (FOptions.Exclusive || FOptions.MarkedReadOnly) return;
  if (recordNumber == 0) recordNumber = FPos.RecordNumber;
  if (recordNumber == 0) Raise(KURA_NOCURRREC);
  const bool changed = TableManager().LockRecord(recordNumber);
  if (changed || StampsDiffer()) AbsorbChanges();
}

void TKuraCursor::UnlockRecord(uint32_t recordNumber) {
  if (FOptions.Exclusive || FOptions.MarkedReadOnly) return;
  if (recordNumber == 0) recordNumber = FPos.RecordNumber;
  TableManager().UnlockRecord(recordNumber);
}

void TKuraCursor::ReleaseRecordLock(uint32_t recordNumber) noexcept {
  try {
    UnlockRecord(recordNumber);
  } catch (...) {  // the lock is gone with the table at the latest
  }
}

bool TKuraCursor::RecordIsLocked(uint32_t recordNumber) const {
  if (recordNumber == 0) recordNumber = FPos.RecordNumber;
  return recordNumber != 0 && TableManager().Locks().RecordIsLocked(recordNumber);
}

bool TKuraCursor::TableIsLocked() const {
  return TableManager().Locks().TableIsLocked();
}

void TKuraCursor::LockTable() {
  const bool changed = TableManager().Locks().LockTable();
  if (changed || StampsDiffer()) AbsorbChanges();
}

void TKuraCursor::UnlockTable() {
  TableManager().Locks().UnlockTable();
}

void TKuraCursor::WriteLockTable() {
  const bool changed = TableManager().Locks().WriteLockTable();
  if (changed || StampsDiffer()) AbsorbChanges();
}

void TKuraCursor::WriteUnlockTable() {
  TableManager().Locks().WriteUnlockTable();
}

void TKuraCursor::CheckNotReadOnly() const {
  if (!FIsOpen) KuraRaise(KURA_OSENOENT, {.TableName = FErrorTableName});
  if (FReadOnly) Raise(KURA_OSEACCES);
}

void TKuraCursor::CheckExclusive() const {
  if (!FOptions.Exclusive) Raise(KURA_NEEDEXCLACCESS);
}

// --- Edits -------------------------------------------------------------------

// A slot past the end reads as free (a record gone with a rollback).
std::vector<uint8_t> TKuraCursor::ReadSlot(uint32_t recordNumber) {
  std::vector<uint8_t> slot = TableManager().DataFile().CreateRecord();
  if (recordNumber == 0 || recordNumber > TableManager().DataFile().PhysicalRecordsUsed()) {
    slot[TKuraRecord::StatusOffset] = KuraRecordFree;
    return slot;
  }
  TableManager().DataFile().ReadRecord(recordNumber, slot);
  return slot;
}

// ReadSlot into an image of the record's size, without a new vector for a
// live slot.
void TKuraCursor::ReadSlotInto(uint32_t recordNumber, std::vector<uint8_t>& slot) {
  TKuraDataFile& data = TableManager().DataFile();
  if (recordNumber == 0 || recordNumber > data.PhysicalRecordsUsed() ||
      slot.size() != data.RecordSize()) {
    slot = ReadSlot(recordNumber);
    return;
  }
  data.ReadRecord(recordNumber, slot);
}

// FLastRecord was just read (slot n under the edit's lock): FKeptRecord
// keeps a copy for the modify that posts the edit (ReadPriorSlot). Only
// an image of a slot in use is kept.
void TKuraCursor::KeepEditImage(uint32_t recordNumber) {
  const TKuraDataFile& data = TableManager().DataFile();
  FKeptSlot = 0;
  if (recordNumber == 0 || recordNumber > data.PhysicalRecordsUsed() ||
      FLastRecord.size() != data.RecordSize() || FKeptRecord.size() != FLastRecord.size()) {
    return;
  }
  std::copy(FLastRecord.begin(), FLastRecord.end(), FKeptRecord.begin());
  FKeptSlot = recordNumber;
  FKeptChanges = data.Changes();
}

// Slot n into FPriorRecord under the write lock. The image the edit's
// locked read kept is what a read now gives when slot n's block is cached
// and the data file's Changes() still stands where it stood after that
// read: every write of this file object (a dirty block released, a block
// written) and every drop of its cache (another process's change found by
// the write lock, a rollback) moves the count, and a block cached since
// was read from the file, whose bytes are the kept ones while the count
// stands. Otherwise the slot is read. A kept image serves one modify.
void TKuraCursor::ReadPriorSlot(uint32_t recordNumber) {
  const TKuraDataFile& data = TableManager().DataFile();
  const bool kept = FKeptSlot == recordNumber && FKeptChanges == data.Changes() &&
                    data.IsCached(recordNumber) && FPriorRecord.size() == FKeptRecord.size();
  FKeptSlot = 0;
  if (!kept) return ReadSlotInto(recordNumber, FPriorRecord);
  std::copy(FKeptRecord.begin(), FKeptRecord.end(), FPriorRecord.begin());
}

// `seen` is the record as the caller (or the edit's start) saw it: the
// slot must still be live with the same hash.
void TKuraCursor::CheckLostUpdate(std::span<const uint8_t> seen, bool unlockOnFailure,
                                  uint32_t recordNumber) {
  if (FOptions.Exclusive) return;
  CheckLostUpdate(seen, ReadSlot(recordNumber), unlockOnFailure);
}

void TKuraCursor::CheckLostUpdate(std::span<const uint8_t> seen, std::span<const uint8_t> slot,
                                  bool unlockOnFailure) {
  if (FOptions.Exclusive) return;
  if (seen.size() >= TKuraRecord::FieldsOffset &&
      slot[TKuraRecord::StatusOffset] != KuraRecordFree && HashOf(slot) == HashOf(seen)) {
    return;
  }
  if (unlockOnFailure) EndEdit();
  Raise(KURA_KEYORRECDELETED);
}

void TKuraCursor::BeginEdit() {
  EndEdit();
  const uint32_t n = FPos.RecordNumber;
  if (LockProtocol() == lpPessimistic && !FOptions.Exclusive && !FOptions.MarkedReadOnly) {
    LockRecord(n);
    FEditLockedRecord = n;
  }
  FEditing = true;
  ReadSlotInto(n, FLastRecord);
  KeepEditImage(n);
}

void TKuraCursor::EndEdit() noexcept {
  if (FEditLockedRecord != 0) ReleaseRecordLock(std::exchange(FEditLockedRecord, 0));
  FEditing = false;
  FKeptSlot = 0;
  std::fill(FLastRecord.begin(), FLastRecord.end(), 0);
}

void TKuraCursor::CancelRecord() {
  EndEdit();
}

void TKuraCursor::TriggerWritten(TKuraTriggerKind kind, std::span<const uint8_t> oldImage,
                                 uint32_t recordNumber) {
  if (FOptions.SuppressTriggers || !FDatabase.Session().Engine().HasHooks()) return;
  std::vector<uint8_t> written = FCurrentRecord;
  Trigger(kind, oldImage, written, recordNumber);
}

void TKuraCursor::Trigger(TKuraTriggerKind kind, std::span<const uint8_t> oldImage,
                          std::span<uint8_t> record, uint32_t recordNumber) {
  if (FOptions.SuppressTriggers || !FDatabase.Session().Engine().HasHooks()) return;
  const TKuraHookRecord hookRecord{FErrorTableName, oldImage, record, recordNumber};
  FDatabase.Session().Engine().Trigger(kind, FDatabase.Session(), hookRecord, FDatabase);
}

// The engine's error hook decides what becomes of an engine error: fail
// (it propagates), abort (EKuraAbort) or retry (the whole operation again,
// with a fresh before-trigger).
template <class TOperation>
void TKuraCursor::WithRetries(TKuraErrorHookKind kind, std::span<uint8_t> buffer,
                              TOperation operation) {
  for (;;) {
    const uint32_t recordNumber = kind == ehInsert ? 0 : FPos.RecordNumber;
    try {
      operation();
      return;
    } catch (const EKuraEngineError& error) {
      if (FOptions.SuppressTriggers) throw;
      const TKuraHookRecord hookRecord{FErrorTableName, {}, buffer, recordNumber};
      const TKuraErrorResponse response = FDatabase.Session().Engine().Error(
          kind, FDatabase.Session(), error, hookRecord, FDatabase);
      if (response == erAbort) throw EKuraAbort();
      if (response != erRetry) throw;
    }
  }
}

TKuraIndexMaintainer TKuraCursor::Maintainer() {
  return TKuraIndexMaintainer(
      TableManager().IndexFile(), FErrorTableName,
      [this](size_t pos, std::span<const uint8_t> record) { return FieldText(pos, record); });
}

std::string TKuraCursor::FieldText(size_t pos, std::span<const uint8_t> record) {
  if (Fields().Field(pos).DataType == dtBlob) {
    const std::vector<uint8_t> bytes = ReadBlob(pos, record);
    return std::string(bytes.begin(), bytes.end());
  }
  if (Fields().IsNull(record, pos)) return {};
  std::string text(Fields().GetField(record, pos).Text());
  while (!text.empty() && text.back() == '\0') text.pop_back();
  return text;
}

// The slot the data file will hand out next: the free chain's head when
// it really is free, else a new slot at the end.
uint32_t TKuraCursor::PredictFreeSlot() {
  TKuraDataFile& data = TableManager().DataFile();
  const uint32_t used = data.PhysicalRecordsUsed();
  const uint32_t n = data.GetNextFreeRecordNumber();
  if (n >= 1 && n <= used && ReadSlot(n)[TKuraRecord::StatusOffset] == KuraRecordFree) return n;
  return used + 1;
}

// Bytes 1-4 of a written slot: its own number, or under cached updates the
// source record number it remembers (0 for a record new to the copy). With
// copyRecordNumber the caller's bytes 1-4 are kept either way.
void TKuraCursor::PrepareInsertImage(uint32_t slot, bool skipAutoInc, bool setRecordHash,
                                     bool copyRecordNumber) {
  std::span<uint8_t> image(FScratchRecord);
  image[TKuraRecord::StatusOffset] = FOptions.CachedUpdates ? KuraRecordCached : KuraRecordLive;
  if (!copyRecordNumber) {
    const int32_t number = FOptions.CachedUpdates ? 0 : int32_t(slot);
    KuraPutInt(image.data() + TKuraRecord::NumberOffset, dtInteger, number);
  }
  if (!skipAutoInc && FRules->HasAutoIncFields()) FRules->SetAutoIncFields(image, false);
  if (FRules->HasValidityChecks()) FRules->CheckRecordValidity(image);
  FRules->SetRecordID(image, false, FOptions.SuppressRecordIDs);
  if (IDOf(image) <= 0) {
    FRules->SetRecordID(image, false);  // a suppressed ID must still be a valid one
  }
  if (setRecordHash) FRules->StoreRecordHash(image, FOptions.ResultSet);
}

// The record keeps its ID; under cached updates also its remembered source
// number and the hash it was read with.
void TKuraCursor::PrepareModifyImage(uint32_t slot, std::span<const uint8_t> old) {
  std::span<uint8_t> image(FScratchRecord);
  if (FOptions.CachedUpdates) {
    image[TKuraRecord::StatusOffset] = KuraRecordCached;
    std::copy_n(old.begin() + TKuraRecord::NumberOffset, 4,
                image.begin() + TKuraRecord::NumberOffset);
  } else {
    image[TKuraRecord::StatusOffset] = KuraRecordLive;
    KuraPutInt(image.data() + TKuraRecord::NumberOffset, dtInteger, int32_t(slot));
  }
  if (FRules->HasValidityChecks()) FRules->CheckRecordValidity(image);
  std::copy_n(old.begin() + TKuraRecord::IDOffset, 4, image.begin() + TKuraRecord::IDOffset);
  if (!FOptions.CachedUpdates) FRules->StoreRecordHash(image, FOptions.ResultSet);
}

// Under cached updates the slot stays off the free chain (and keeps its
// blob chains: the copy is emptied as a whole).
void TKuraCursor::DeleteSlot(uint32_t slot, std::span<const uint8_t> old) {
  TKuraDataFile& data = TableManager().DataFile();
  if (FBlobBuffers && !FOptions.CachedUpdates) {
    TKuraRecordBlobs(data, *TableManager().BlobFile()).DeleteRecord(slot, old);
  } else {
    data.DeleteRecord(slot, HashOf(old), !FOptions.CachedUpdates);
  }
}

void TKuraCursor::NoteAutoIncrements(std::span<uint8_t> record) {
  if (!FRules->HasAutoIncFields()) return;
  FDatabase.Session().SetSessionLastAutoInc(FRules->SetAutoIncFields(record, true));
}

void TKuraCursor::FlushAfterWrite() {
  TableManager().FlushBuffers(true);
  TKuraTableGenerations::Bump(TableManager());
}

// After a write of this cursor: it stands on the written record (or, when
// that record is not visible, where the change check would put it).
void TKuraCursor::RepositionOn(std::span<const uint8_t> record, uint32_t recordNumber,
                               std::span<const uint8_t> oldImage) {
  SynchLastUpdateStamps();
  std::copy(record.begin(), record.end(), FCurrentRecord.begin());
  FPos.RecordNumber = recordNumber;
  FBOF = FEOF = false;
  KeepSetsCurrent(recordNumber, oldImage, record);
  if (WrittenSlotStaysCurrent(recordNumber)) return;
  if (!RepositionOnWrittenKey()) RepositionCurrentRecord();
}

// RepositionCurrentRecord in plain physical order, where the position is
// the slot: a live written slot is visible, so the cursor stays on it, and
// reading the slot back gives the image just copied to FCurrentRecord (the
// write scope holds the table; nothing has touched the slot since). Only
// the read's bookkeeping is kept. A hook may have written through another
// cursor after the write, a range or filter may hide the slot: then the
// general path reads it again.
bool TKuraCursor::WrittenSlotStaysCurrent(uint32_t recordNumber) {
  if (!FIsOpen || FOptions.Repairing || !PlainPhysicalOrder()) return false;
  if (!FOptions.SuppressTriggers && FDatabase.Session().Engine().HasHooks()) return false;
  if (recordNumber == 0 || recordNumber > TableManager().DataFile().PhysicalRecordsUsed() ||
      FCurrentRecord[TKuraRecord::StatusOffset] == KuraRecordFree) {
    return false;
  }
  NoteRead(recordNumber);
  return true;
}

// RepositionCurrentRecord in index order, with no range and no filter to
// hide the written record: its key is in the index (every key of a
// non-unique index carries the record ID, so it is that record's entry),
// and the cursor lands on that entry. The index gives the entry and its
// record number in one descent where the general path seeks the key and
// then descends again for the number. False, with nothing moved, when
// those conditions do not hold or the key is not found.
bool TKuraCursor::RepositionOnWrittenKey() {
  if (!FIsOpen || FOptions.Repairing || IsPhysicalNavigation() || FLayout == nullptr ||
      FRangeInEffect || FFilterBitmap || FiltersInEffect()) {
    return false;
  }
  const std::vector<uint8_t> key = GetKeyValues(FCurrentRecord);
  TPosition position;
  if (!Tree().FindWithRecordNumber(key.data(), position.Entry, position.SequenceNumber)) {
    return false;
  }
  LoadEntry(position);
  Adopt(position);
  ReadCurrent();
  return true;
}

// The written image goes back to the caller (its number, ID, hash and
// automatic values), except the blob fields: those may hold the handles of
// the caller's open blob buffers, which the caller still has to free.
void TKuraCursor::CopyBack(std::span<const uint8_t> image, std::span<uint8_t> buffer) const {
  // The bytes between the blob fields (which lie in offset order in every
  // table this engine creates) are copied around them.
  size_t at = 0;
  for (size_t pos : Fields().BlobFields()) {
    if (Fields().Field(pos).Offset < at) return CopyBackSaving(image, buffer);
    at = Fields().Field(pos).Offset + 9u;
  }
  at = 0;
  for (size_t pos : Fields().BlobFields()) {
    const size_t offset = Fields().Field(pos).Offset;
    std::copy(image.begin() + at, image.begin() + offset, buffer.begin() + at);
    at = offset + 9;
  }
  std::copy(image.begin() + at, image.end(), buffer.begin() + at);
}

void TKuraCursor::CopyBackSaving(std::span<const uint8_t> image, std::span<uint8_t> buffer) const {
  std::vector<uint8_t> kept(buffer.begin(), buffer.end());
  std::copy(image.begin(), image.end(), buffer.begin());
  for (size_t pos : Fields().BlobFields()) {
    const size_t offset = Fields().Field(pos).Offset;
    std::copy_n(kept.begin() + offset, 9, buffer.begin() + offset);
  }
}

bool TKuraCursor::PostBlobs(std::span<uint8_t> record, uint32_t recordNumber) {
  return FBlobBuffers ? FBlobBuffers->PostBlobs(record, recordNumber) : false;
}

void TKuraCursor::AppendRecord(std::span<uint8_t> buffer, bool refreshFilter, bool setRecordHash,
                               bool skipKeyChecks, bool skipAutoInc, bool copyRecordNumber) {
  CheckNotReadOnly();
  if (buffer.size() < RecordSize()) Raise(KURA_NOCURRREC);
  WithRetries(ehInsert, buffer, [&] {
    DoAppend(buffer, refreshFilter, setRecordHash, skipKeyChecks, skipAutoInc, copyRecordNumber);
  });
}

// Checks (validity, unique keys) before anything is written; blobs are
// written before the slot, so the slot never holds open-blob handles.
void TKuraCursor::DoAppend(std::span<uint8_t> buffer, bool refreshFilter, bool setRecordHash,
                           bool skipKeyChecks, bool skipAutoInc, bool copyRecordNumber) {
  std::fill(FLastRecord.begin(), FLastRecord.end(), 0);
  Trigger(tkBeforeInsert, {}, buffer, 0);
  TWriteScope write(*this);
  TKuraDataFile& data = TableManager().DataFile();
  const uint32_t slot = PredictFreeSlot();
  LockRecord(slot);
  try {
    std::copy_n(buffer.begin(), FScratchRecord.size(), FScratchRecord.begin());
    PrepareInsertImage(slot, skipAutoInc, setRecordHash, copyRecordNumber);
    TKuraIndexMaintainer maintainer = Maintainer();
    // The keys are final now: blobs change only blob fields, which no
    // index holds, and the slot write changes nothing of the image.
    // One key set per thread, reused by every append: nothing between
    // PrepareInsert and Insert below runs a hook or another append, and
    // PrepareInsert replaces whatever an earlier append left in it.
    thread_local TKuraIndexMaintainer::TInsertion keys;
    maintainer.PrepareInsert(FScratchRecord, !skipKeyChecks, keys);
    if (FBlobBuffers) {
      // A reused slot's chains are carried over; a new slot has none.
      if (slot <= data.PhysicalRecordsUsed()) {
        FBlobBuffers->CopyBlobBlocks(ReadSlot(slot), FScratchRecord);
      }
      PostBlobs(FScratchRecord, 0);
    }
    const uint32_t n = data.InsertPrepared(FScratchRecord);
    if (n != slot) data.RaiseBufferCorrupt();  // the locked slot is the one written
    FRules->SetRecordID(FScratchRecord, true);
    try {
      maintainer.Insert(keys, FScratchRecord, n);
    } catch (...) {
      data.DeleteRecord(n, HashOf(FScratchRecord));
      throw;
    }
    NoteAutoIncrements(FScratchRecord);
    FCurrentRecord = FScratchRecord;
    CopyBack(FScratchRecord, buffer);
    FlushAfterWrite();
    TriggerWritten(tkAfterInsert, {}, n);
    if (refreshFilter) {
      RepositionOn(FCurrentRecord, n, {});
    } else if (IsPhysicalNavigation() && !FRangeInEffect && !FFilterBitmap && !FiltersInEffect() &&
               FBOF && !FEOF && FPos.RecordNumber != 0 && FPos.RecordNumber < n &&
               (FOptions.SuppressTriggers || !FDatabase.Session().Engine().HasHooks())) {
      // The change check would find the cursor where it is: in physical
      // order, with no range or filter, resting before a first record
      // below n, it finds that record and that crack again. The write
      // scope took in every change before this append, so the append is
      // the only one since, unless a hook ran (a hook may write through
      // other cursors). Only the new stamps are noted.
      SynchLastUpdateStamps();
      ReadCurrent();
    }
  } catch (...) {
    ReleaseRecordLock(slot);
    std::fill(FLastRecord.begin(), FLastRecord.end(), 0);
    throw;
  }
  ReleaseRecordLock(slot);
  std::fill(FLastRecord.begin(), FLastRecord.end(), 0);
}

void TKuraCursor::ModifyRecord(std::span<uint8_t> buffer, bool unlock, bool refreshFilter,
                               bool skipKeyChecks) {
  CheckNotReadOnly();
  if (buffer.size() < RecordSize()) Raise(KURA_NOCURRREC);
  WithRetries(ehUpdate, buffer, [&] { DoModify(buffer, unlock, refreshFilter, skipKeyChecks); });
}

// The record is the one the cursor stood on when the call began, found by
// its slot, never by a reposition that a change of others might cause.
void TKuraCursor::DoModify(std::span<uint8_t> buffer, bool unlock, bool refreshFilter,
                           bool skipKeyChecks) {
  if ((FBOF && FEOF) || FPos.RecordNumber == 0) Raise(KURA_NOCURRREC);
  const uint32_t n = FPos.RecordNumber;
  // The image the edit began from (FLastRecord stays as it is until the
  // check below), else the caller's, copied before a hook may change it.
  std::vector<uint8_t> callersImage;
  std::span<const uint8_t> seen = FLastRecord;
  if (!FEditing) {
    callersImage.assign(buffer.begin(), buffer.end());
    seen = callersImage;
  }
  Trigger(tkBeforeUpdate, FLastRecord, buffer, n);
  TWriteScope write(*this);
  const bool tempLock = FEditLockedRecord != n;
  if (tempLock) LockRecord(n);
  try {
    ReadPriorSlot(n);
    const std::span<const uint8_t> old = FPriorRecord;
    CheckLostUpdate(seen, old, false);
    std::copy_n(buffer.begin(), FScratchRecord.size(), FScratchRecord.begin());
    PrepareModifyImage(n, old);
    TKuraIndexMaintainer maintainer = Maintainer();
    if (!skipKeyChecks) maintainer.CheckUniqueKeys(FScratchRecord, old);
    const auto oldTextKeys = maintainer.TextKeys(old);
    PostBlobs(FScratchRecord, n);
    TableManager().DataFile().WritePrepared(n, FScratchRecord, HashOf(old));
    try {
      maintainer.Replace(old, FScratchRecord, n, &oldTextKeys);
    } catch (...) {
      TableManager().DataFile().WritePrepared(n, old, HashOf(FScratchRecord));
      throw;
    }
    NoteAutoIncrements(FScratchRecord);
    FCurrentRecord = FScratchRecord;
    CopyBack(FScratchRecord, buffer);
    FlushAfterWrite();
    TriggerWritten(tkAfterUpdate, FLastRecord, n);
    if (unlock) {
      EndEdit();
    } else if (FEditing) {
      FLastRecord = FCurrentRecord;  // the edit goes on from what was written
    }
    if (refreshFilter) RepositionOn(FCurrentRecord, n, old);
  } catch (...) {
    if (tempLock) ReleaseRecordLock(n);
    throw;
  }
  if (tempLock) ReleaseRecordLock(n);
}

void TKuraCursor::DeleteRecord(std::span<uint8_t> buffer, bool refreshFilter) {
  CheckNotReadOnly();
  WithRetries(ehDelete, buffer, [&] { DoDelete(buffer, refreshFilter); });
}

void TKuraCursor::DoDelete(std::span<uint8_t> buffer, bool refreshFilter) {
  if ((FBOF && FEOF) || FPos.RecordNumber == 0) {
    std::fill(buffer.begin(), buffer.end(), 0);
    Raise(KURA_NOCURRREC);
  }
  const uint32_t n = FPos.RecordNumber;
  const std::vector<uint8_t> seen = buffer.size() >= RecordSize()
                                        ? std::vector<uint8_t>(buffer.begin(), buffer.end())
                                        : FCurrentRecord;
  FLastRecord = FCurrentRecord;
  std::vector<uint8_t> doomed = FCurrentRecord;
  Trigger(tkBeforeDelete, {}, doomed, n);
  TWriteScope write(*this);
  const bool tempLock = FEditLockedRecord != n;
  if (tempLock) LockRecord(n);
  try {
    const std::vector<uint8_t> old = ReadSlot(n);
    CheckLostUpdate(seen, old, false);
    Maintainer().Remove(old);
    if (FBlobBuffers && buffer.size() >= RecordSize()) FBlobBuffers->CancelAllBlobs(buffer);
    DeleteSlot(n, old);
    FCurrentRecord = old;
    FlushAfterWrite();
    std::vector<uint8_t> empty(RecordSize(), 0);
    KuraPutInt(empty.data() + TKuraRecord::NumberOffset, dtInteger, int32_t(n));
    Trigger(tkAfterDelete, {}, empty, n);
    if (FEditLockedRecord == n) EndEdit();
    if (refreshFilter) {
      SynchLastUpdateStamps();
      KeepSetsCurrent(n, old, {});
      RepositionCurrentRecord();
    }
  } catch (...) {
    if (tempLock) ReleaseRecordLock(n);
    std::fill(FLastRecord.begin(), FLastRecord.end(), 0);
    throw;
  }
  if (tempLock) ReleaseRecordLock(n);
  std::fill(FLastRecord.begin(), FLastRecord.end(), 0);
}

// --- Blobs -------------------------------------------------------------------

TKuraBlobBuffers& TKuraCursor::Blobs() {
  if (!FBlobBuffers) Raise(KURA_INVALIDBLOBHANDLE);
  return *FBlobBuffers;
}

uint32_t TKuraCursor::OpenBlob(size_t field, std::span<uint8_t> record, uint8_t mode,
                               bool systemBlob) {
  TReadScope scope(*this);
  return Blobs().OpenBlob(field, record, mode, systemBlob);
}

size_t TKuraCursor::GetBlob(size_t field, std::span<const uint8_t> record, uint64_t offset,
                            std::span<uint8_t> out) {
  return Blobs().GetBlob(field, record, offset, out);
}

void TKuraCursor::PutBlob(size_t field, std::span<uint8_t> record, uint64_t offset,
                          std::span<const uint8_t> bytes) {
  Blobs().PutBlob(field, record, offset, bytes);
}

void TKuraCursor::TruncateBlob(size_t field, std::span<uint8_t> record, uint64_t newSize) {
  Blobs().TruncateBlob(field, record, newSize);
}

uint32_t TKuraCursor::GetBlobSize(size_t field, std::span<const uint8_t> record) {
  return Blobs().GetBlobSize(field, record);
}

void TKuraCursor::FreeBlob(size_t field, std::span<uint8_t> record, bool systemBlob) {
  Blobs().FreeBlob(field, record, systemBlob);
}

void TKuraCursor::CancelAllBlobs(std::span<uint8_t> record) {
  if (FBlobBuffers) FBlobBuffers->CancelAllBlobs(record);
}

void TKuraCursor::FreeAllBlobs() {
  if (FBlobBuffers) FBlobBuffers->FreeAllBlobs();
}

std::vector<uint8_t> TKuraCursor::ReadBlob(size_t field, std::span<const uint8_t> record) {
  std::vector<uint8_t> contents;
  ReadBlob(field, record, [&contents](size_t size) {
    contents.resize(size);
    return contents.data();
  });
  return contents;
}

size_t TKuraCursor::ReadBlob(size_t field, std::span<const uint8_t> record,
                             const TKuraBlobSink& sink) {
  if (!FBlobBuffers) return 0;
  if (const TKuraBlobBuffer* open = FBlobBuffers->BufferOf(field, record)) {
    const std::vector<uint8_t>& contents = open->Contents();
    if (!contents.empty()) std::memcpy(sink(contents.size()), contents.data(), contents.size());
    return contents.size();
  }
  std::vector<uint8_t> copy(record.begin(), record.end());
  // Under cached updates bytes 1-4 hold the source record a slot remembers
  // (0 for a record new to the cache), not the slot: the blob reference
  // finds the blob, and a stale one is refused rather than followed to
  // another record's slot.
  const int32_t number = NumberOf(record);
  if (number <= 0 && !CachedUpdates()) return 0;
  return TKuraRecordBlobs(TableManager().DataFile(), *TableManager().BlobFile())
      .LoadBlob(copy, uint32_t(std::max(number, 0)), field, sink);
}

}  // namespace kura
