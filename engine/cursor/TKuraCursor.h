// TKuraCursor: one open view of one table: a current index (or physical
// order), a position in it, an optional key range, a list of filters, and
// the current record. It is the only path by which records are created,
// changed and removed.
//
// Sharing: every cursor on a table inside one process works on the one
// TKuraTableManager its database manager hands out (files, caches, locks).
// The cursor keeps only its position and six record images:
//
//   | image          | holds                                              |
//   |----------------|----------------------------------------------------|
//   | FCurrentRecord | the current record as last read                    |
//   | FLastRecord    | the record as it was when an edit began (old image)|
//   | FScratchRecord | the record being checked and written               |
//   | FHashRecord    | spare image for hashing                            |
//   | FPriorRecord   | the slot as it was before the modify in progress   |
//   | FKeptRecord    | the slot as the edit's locked read gave it         |
//
// FKeptRecord comes with the slot's number and the data file's Changes()
// right after that read (FKeptSlot, FKeptChanges): the modify that posts
// the edit takes it as the slot's image when a read of the slot then would
// be a cache hit on the same bytes (the block cached, the count unchanged)
// instead of reading the slot again. Any write of this file object and
// any drop of its cache (another process's change found under the write
// lock, a rollback) moves the count.
//
// Position: in index order the current entry (page, slot), its key and its
// 1-based sequence number in the whole index; in physical order the
// physical record number. Two crack flags: BOF (before the first visible
// record; the position rests on the first), EOF (after the last; the
// position rests on the last), both set = nothing visible. A record is
// visible when it is live, lies in the range and every active filter
// accepts it.
//
// Change check (start of every operation): with strict change detection
// the table read lock is taken (its change detection re-reads the headers
// when another process wrote); then, when the table manager's update
// stamps or the in-process write generation (TKuraTableGenerations) differ
// from what this cursor last saw, the cursor synchronises, refreshes its
// range and filters and re-finds its record by key (a record that went
// away is replaced by its successor). The read lock is released at the end
// of the operation, also on failure.
//
// Writes (AppendRecord, ModifyRecord, DeleteRecord) run inside the table
// write lock (outside a transaction) and hold the record lock of the slot
// they write. Every check (validity, unique keys, lost updates) runs before
// the first byte of a slot or an index page changes, so a refused write
// leaves the table as it was. The buffers are flushed with the headers
// forced before the write lock goes, so other processes see a new stamp.
//
// Hooks: the engine manager's record triggers (kinds 0..5 around each
// write, unless triggers are suppressed) and its error hook, which may ask
// for a retry of the whole write or a silent abort (EKuraAbort); record
// locks go through the table manager, which fires the record-lock hook.
//
// Record locks: under the pessimistic protocol (LockProtocol 0) an edit
// holds the record lock from GetCurrentRecord(lock = true) to the post or
// CancelRecord; under the optimistic protocol (1) only the post locks, and
// lost updates are found by comparing record hashes (8708).
//
// Not thread-safe: a cursor belongs to one session and one thread at a
// time; it takes no lock of its own.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/cursor/IKuraCursorFilter.h"
#include "engine/file/IKuraMissWatch.h"
#include "engine/filter/TKuraFilter.h"
#include "engine/filter/TKuraFilterKeys.h"
#include "engine/filter/TKuraSparseBitmap.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyLayout.h"
#include "engine/manager/IKuraEngineHooks.h"
#include "engine/records/TKuraRecordFields.h"

namespace kura {

class TKuraDatabaseManager;
class TKuraTableManager;
class TKuraIndexMaintainer;
class TKuraRecordRules;
class TKuraBlobBuffers;
class TKuraRange;
class TKuraCursorFilter;
class TKuraMissWatch;
class TKuraSlotRun;

// How a cursor opens its table.
struct TKuraCursorOptions {
  bool Exclusive = false;
  bool MarkedReadOnly = false;  // opened read-only by request: no locks, no writes
  bool ResultSet = false;
  bool SourceTable = false;  // starts in physical order
  bool Temporary = false;
  bool SystemOpen = false;
  bool CachedUpdates = false;
  bool Repairing = false;  // stops after the open; no header checks
  bool AlteringStructure = false;
  bool SuppressRecordIDs = false;
  bool SuppressTriggers = false;
  bool NoCursorChangeDetection = false;
};

// Key range over the current index: a key is inside when BeginKey <= key
// over BeginLength bytes and key <= EndKey over EndLength bytes (a length
// shorter than the key size makes a partial-key bound; 0 leaves that end
// open). Exclusive bounds leave out the keys equal to them.
struct TKuraCursorRange {
  std::vector<uint8_t> BeginKey;
  size_t BeginLength = 0;
  bool BeginExclusive = false;
  std::vector<uint8_t> EndKey;
  size_t EndLength = 0;
  bool EndExclusive = false;
};

enum TKuraLockProtocol : uint8_t { lpPessimistic = 0, lpOptimistic = 1 };

class TKuraCursor {
 public:
  static constexpr uint8_t PhysicalOrder = 255;
  static constexpr uint8_t OpeningIndexPos = 128;
  static constexpr uint8_t TextIndexPos = 31;

  TKuraCursor(TKuraDatabaseManager& database, std::string tableName,
              TKuraCursorOptions options = {});
  ~TKuraCursor();
  TKuraCursor(const TKuraCursor&) = delete;
  TKuraCursor& operator=(const TKuraCursor&) = delete;

  // --- Open and close ---
  void OpenCursor(bool initializeOnly = false);
  void CloseCursor(bool freeIfTemporary = false);
  bool IsOpen() const { return FIsOpen; }
  const TKuraCursorOptions& Options() const { return FOptions; }
  bool ReadOnly() const;

  // --- The table ---
  TKuraTableManager& TableManager() const;
  TKuraDatabaseManager& DatabaseManager() const { return FDatabase; }
  const std::string& TableName() const { return FTableName; }
  const TKuraRecordFields& Fields() const;
  size_t FieldCount() const;
  uint16_t RecordSize() const;
  // A zeroed record image of RecordSize bytes.
  std::vector<uint8_t> NewRecordBuffer() const;

  // --- Index selection (the current record is kept; the range is cleared) ---
  const std::string& IndexName() const { return FIndexName; }
  void SetIndexName(const std::string& name);
  uint8_t IndexPos() const { return FIndexPos; }
  void SetIndexPos(uint8_t pos);
  bool IsPhysicalNavigation() const { return FIndexPos == PhysicalOrder; }
  uint16_t KeySize() const;
  // The current index's key layout (nullptr in physical order).
  const TKuraKeyLayout* KeyLayout() const { return FLayout; }
  // The current index's key of a record image (KeySize bytes).
  std::vector<uint8_t> GetKeyValues(std::span<const uint8_t> record) const;

  // --- Navigation ---
  void SetToBegin();
  void SetToEnd();
  // 0, or KURA_EOF / KURA_BOF at the end (buffer zeroed then). The buffer
  // may be empty.
  uint16_t GetNextRecord(std::span<uint8_t> buffer = {});
  uint16_t GetPriorRecord(std::span<uint8_t> buffer = {});
  // 0; KURA_NOCURRREC when nothing is visible; KURA_BOF / KURA_EOF on a
  // crack. With `lock` an edit begins (record lock, lost-update check).
  uint16_t GetCurrentRecord(std::span<uint8_t> buffer, bool lock = false);
  // For statements that change the rows they collected by physical record
  // number: positions on record n and begins its edit into `buffer`, as
  // SetToBookmark(n) followed by GetCurrentRecord(buffer, true) does (the
  // same lock, re-read under it and lost-update check), under one change
  // check and with one look at the slot before the lock. False when n is
  // no visible record (nothing locked). A cursor with a range or filters
  // takes those two calls, and so does a slot that is not live.
  bool EditPhysicalRecord(uint32_t n, std::span<uint8_t> buffer);
  // Moves n visible records (n != 0); false when it ran onto a crack.
  bool MoveBy(int32_t n);
  // GetCurrentRecord, with the record's blobs loaded into buffers of their
  // own, so that posting the image as a new record writes copies.
  uint16_t CloneCurrentRecord(std::span<uint8_t> buffer);
  bool Bof() const { return FBOF; }
  bool Eof() const { return FEOF; }
  const std::vector<uint8_t>& CurrentRecord() const { return FCurrentRecord; }

  // --- Record numbers and counts ---
  bool SetToRecordNumber(int32_t n);
  // 1-based position of the current record among the visible ones, 0 when
  // there is none.
  int32_t GetRecordNumber();
  uint32_t PhysicalRecordNumber() const;
  int32_t GetRecordCount();
  int32_t TotalRecordCount() const;
  void SetTotalRecordCount(int32_t value);

  // --- Bookmarks and keys ---
  uint16_t BookmarkSize() const;
  std::vector<uint8_t> GetBookmark() const;
  void GetBookmark(std::span<uint8_t> bookmark) const;
  void ClearBookmark(std::span<uint8_t> bookmark) const;
  bool SetToBookmark(std::span<const uint8_t> bookmark, bool nearSet = false,
                     bool suppressChangeDetection = false);
  int CompareBookmarks(std::span<const uint8_t> first, std::span<const uint8_t> second) const;
  // Positions on the source cursor's current record (8710 when absent).
  void SetToCursor(TKuraCursor& source);
  // Positions on the first visible entry whose key is not below `key`
  // (over `length` bytes, the key size when 0). True for an exact match.
  // Without soft seek a miss leaves the position unchanged.
  bool SetToKey(std::span<const uint8_t> key, size_t length = 0, bool softSeek = true);
  // Key search on the current index: `source` is a key image (keysProvided)
  // or a record whose key fields hold the values; fieldCount leading fields
  // (and partialLength bytes of the next) take part. The cursor ends on the
  // first visible record not below the key, or on the last record when none
  // follows; true when that record's key equals the search key (over the
  // searched part). With a new record buffer the record is copied into it.
  bool Find(std::span<const uint8_t> source, bool keysProvided, size_t fieldCount,
            size_t partialLength = 0, std::span<uint8_t> newRecord = {});
  // The first visible record (in the order of the index used) whose fields
  // equal those of `values` (a record image; a null field asks for NULL;
  // with partialLength the last field, a string, matches by its first
  // partialLength bytes). Through an index that starts with the fields
  // when one fits and no range on another index is in effect, otherwise
  // by testing records. A miss leaves the position as it was.
  bool Locate(std::span<const int16_t> fields, std::span<const uint8_t> values,
              bool caseInsensitive = false, size_t partialLength = 0,
              std::span<uint8_t> newRecord = {});

  // --- Change detection ---
  bool PerformChangeDetection();
  void SynchLastUpdateStamps();
  void ForceRefresh();
  void Refresh();
  void ReadLockTable();
  void ReadUnlockTable();
  void RepositionCurrentRecord();
  void RefreshRangeAndFilters();
  // Re-reads the current record image.
  void RefreshCurrentRecord();
  // Loads physical record n as the current record image without moving;
  // a number outside the slots in use gives an empty image.
  void SetCurrentRecord(uint32_t recordNumber);
  // Forward reads take runs of uncached slots straight from the data file
  // (TKuraSlotRun) instead of taking every slot through the cache: for the
  // owner of a private table read front to back in slot order (a canned
  // result). Exclusive cursors only (ignored otherwise); until closed.
  void UseSlotRuns();
  // The owner of a private table says that index `pos` lists the table's
  // slots in slot order: entry n of the index is slot n, and every slot in
  // use is live (a canned result written in its final order). Forward
  // steps through that index then go from slot to slot without reading
  // the index (see StepInSlotOrder), for as long as nothing writes the
  // table. Exclusive cursors only, outside a transaction, and only when
  // the index counts as many entries as the table has slots (ignored
  // otherwise). PhysicalOrder: no index is (any more): steps walk the
  // index.
  void ReadInSlotOrder(uint8_t pos);
  // Whether that order is still trusted (nothing has written the table
  // since); a step uses it only on that index with no range or filter.
  bool InSlotOrder() const;

  // --- Range and filters (the caller usually follows with SetToBegin) ---
  void SetRange(TKuraCursorRange range);
  // A range of the search layer (inclusive whole-key bounds).
  void SetRange(const TKuraRange& range);
  void ClearRange();
  bool RangeInEffect() const { return FRangeInEffect; }
  const TKuraCursorRange& Range() const { return FRange; }
  // Filters are named by handles 1..MaxFilters; a cursor holds at most
  // MaxFilters of them (9482 beyond). A filter object added here is
  // active at once; an expression is prepared (10051 on errors) and added
  // inactive. Filters that use the existing sets stay behind all others.
  static constexpr size_t MaxFilters = 64;
  uint32_t AddFilter(std::shared_ptr<IKuraCursorFilter> filter);
  uint32_t AddFilter(std::string_view expression, TKuraFilterOptions options = {},
                     bool useExistingBitmaps = false);
  // handle 0: every filter. Activation builds the sets and repositions.
  void ActivateFilter(uint32_t handle);
  void DeactivateFilter(uint32_t handle);
  void DropFilter(uint32_t handle);
  // The expression filter behind a handle (null for other filters).
  TKuraCursorFilter* ExpressionFilter(uint32_t handle) const;
  // The AND of the levels of the active expression filters.
  TKuraOptimizeLevel FilterOptimizeLevel() const;
  void RemoveFilter(const IKuraCursorFilter* filter);
  void ClearFilters();
  bool FiltersInEffect() const;
  // The combined set of range and active filters (null when a filter
  // answers record by record only, or no filter is active).
  const TKuraSparseBitmap* FilterBitmap() const {
    return FFilterBitmap ? &*FFilterBitmap : nullptr;
  }
  // Whether navigation numbers records from the sorted key list of the
  // few passing records.
  bool FilterKeysInUse() const { return FFilterKeysInUse; }
  // Seconds the last ActivateFilter spent building the filters' sets.
  double FilterExecutionTime() const { return FFilterExecutionTime; }
  // Whether a record (slot image of physical record n) is visible.
  bool RecordPassesRangeAndFilters(uint32_t recordNumber, std::span<const uint8_t> record);

  // --- Record preparation ---
  void InitRecord(std::span<uint8_t> buffer);
  void ClearRecord(std::span<uint8_t> buffer) const;

  // --- Editing ---
  void AppendRecord(std::span<uint8_t> buffer, bool refreshFilter = true, bool setRecordHash = true,
                    bool skipKeyChecks = false, bool skipAutoInc = false,
                    bool copyRecordNumber = false);
  void ModifyRecord(std::span<uint8_t> buffer, bool unlock = true, bool refreshFilter = true,
                    bool skipKeyChecks = false);
  void DeleteRecord(std::span<uint8_t> buffer, bool refreshFilter = true);
  void CancelRecord();
  bool Editing() const { return FEditing; }

  // --- Cached updates ---
  // Under cached updates the table is a private copy whose changes are
  // applied elsewhere later: written slots get status 3 and keep in bytes
  // 1-4 the source record number they remember (0 for a record inserted
  // into the copy), a modified record keeps the hash it was read with, and
  // a deleted slot stays off the free chain, so every change is still
  // there to be applied.
  bool CachedUpdates() const { return FOptions.CachedUpdates; }
  void SetCachedUpdates(bool value) { FOptions.CachedUpdates = value; }

  // --- Locks ---
  // recordNumber 0 = the current record.
  void LockRecord(uint32_t recordNumber = 0);
  void UnlockRecord(uint32_t recordNumber = 0);
  bool RecordIsLocked(uint32_t recordNumber = 0) const;
  bool TableIsLocked() const;
  void LockTable();
  void UnlockTable();
  void WriteLockTable();
  void WriteUnlockTable();
  void CheckNotReadOnly() const;
  void CheckExclusive() const;
  uint8_t LockProtocol() const;

  // --- Blobs (field positions 1-based; `record` holds the buffer's
  // negated handle while a blob is open in it) ---
  // Returns the blob's size. mode 2 opens for writing.
  uint32_t OpenBlob(size_t field, std::span<uint8_t> record, uint8_t mode, bool systemBlob = false);
  size_t GetBlob(size_t field, std::span<const uint8_t> record, uint64_t offset,
                 std::span<uint8_t> out);
  void PutBlob(size_t field, std::span<uint8_t> record, uint64_t offset,
               std::span<const uint8_t> bytes);
  void TruncateBlob(size_t field, std::span<uint8_t> record, uint64_t newSize);
  uint32_t GetBlobSize(size_t field, std::span<const uint8_t> record);
  void FreeBlob(size_t field, std::span<uint8_t> record, bool systemBlob = false);
  // Closes the blobs open in `record`, discarding their changes.
  void CancelAllBlobs(std::span<uint8_t> record);
  void FreeAllBlobs();
  // The whole contents of a blob field of `record` (open or stored).
  std::vector<uint8_t> ReadBlob(size_t field, std::span<const uint8_t> record);
  // The same into the room `sink` gives (called once with the size, not at
  // all for an empty blob); returns the size. Saves a copy of big blobs.
  size_t ReadBlob(size_t field, std::span<const uint8_t> record, const TKuraBlobSink& sink);

 private:
  struct TPosition {
    TKuraIndexPosition Entry;    // index order
    std::vector<uint8_t> Key;    // the entry's key (index order)
    int64_t SequenceNumber = 0;  // 1-based in the whole index, 0 = none
    uint32_t RecordNumber = 0;   // physical record number, 0 = none
    // A step in slot order left Entry and Key behind (they still name an
    // earlier entry): ResolveEntry finds the entry of SequenceNumber
    // before anything walks from it. Meanwhile the key is that of the
    // record read (FCurrentRecord, for FPos).
    bool EntryPending = false;
  };
  class TReadScope;
  class TWriteScope;

  // Open helpers.
  void SetUpAfterOpen();
  void RebuildPrimaryIndex();
  void SelectIndex(uint8_t pos);
  void ApplyIndex(uint8_t pos);

  // Change check.
  TKuraMissWatch* MissWatch();
  template <class TStep>
  auto Restartable(TStep step);
  void BeginOperation(bool& readLocked);
  void EndOperation(bool readLocked) noexcept;
  void AbsorbChanges();
  bool StampsDiffer() const;

  // Position primitives.
  TKuraIndexTree Tree() const;
  void ClearPosition();
  bool LoadEntry(TPosition& position);
  bool EntryVisible(TPosition& position);
  bool KeyInRange(const uint8_t* key) const;
  bool KeyBelowRange(const uint8_t* key) const;
  bool KeyAboveRange(const uint8_t* key) const;
  bool FirstVisible(TPosition& position);
  bool LastVisible(TPosition& position);
  bool StepVisible(TPosition& position, bool forward);
  bool SlotOrderTrusted() const;
  bool SlotOrderInEffect();
  bool StepInSlotOrder();
  bool NextInSlotOrder(std::span<uint8_t> buffer);
  void ResolveEntry(TPosition& position);
  bool SeekVisible(const uint8_t* key, size_t length, TPosition& position, bool& exact);
  bool PhysicalVisible(uint32_t recordNumber);
  void Adopt(const TPosition& position);
  bool PlainPhysicalOrder() const;
  // EditPhysicalRecord in one step; nullopt: the two calls must decide.
  std::optional<bool> EditPlainPhysical(uint32_t n, std::span<uint8_t> buffer);
  bool EditByBookmark(uint32_t n, std::span<uint8_t> buffer);
  bool PositionOnFirst();
  bool PositionOnLast();
  bool MoveOne(bool forward);
  bool PositionOnKey(const uint8_t* key, size_t length, bool softSeek, bool restoreCrack);
  void ReadCurrent();
  int RunDirection(uint32_t recordNumber) const;
  uint32_t StrideOf(uint32_t recordNumber) const;
  void ReadAlong(uint32_t recordNumber, std::span<uint8_t> record);
  void NoteRead(uint32_t recordNumber);
  void PrefetchAhead(bool forward);
  uint16_t CopyCurrent(std::span<uint8_t> buffer, uint16_t crackCode);
  int64_t CountVisible();
  int64_t OrdinalOfCurrent();
  void ComputeRangeOrdinals();
  bool PhysicalStep(uint32_t& n, bool forward);
  bool SeekSearchKey(const std::vector<uint8_t>& key, size_t compareLength);
  bool LocateThroughIndex(uint8_t pos, std::span<const int16_t> fields,
                          std::span<const uint8_t> values, size_t partialLength);
  bool LocateThroughFilter(std::span<const int16_t> fields, std::span<const uint8_t> values,
                           bool caseInsensitive, size_t partialLength);
  void BuildFilterSets();
  void CombineSets();
  TKuraSparseBitmap RangeSet(uint32_t bitCount);
  void KeepSetsCurrent(uint32_t n, std::span<const uint8_t> oldImage,
                       std::span<const uint8_t> newImage);
  uint32_t TakeHandle(IKuraCursorFilter* filter);
  IKuraCursorFilter* HandleFilter(uint32_t handle) const;
  void AfterFilterChange();

  // Editing helpers.
  TKuraIndexMaintainer Maintainer();
  std::string FieldText(size_t pos, std::span<const uint8_t> record);
  TKuraBlobBuffers& Blobs();
  bool PostBlobs(std::span<uint8_t> record, uint32_t recordNumber);
  void CopyBack(std::span<const uint8_t> image, std::span<uint8_t> buffer) const;
  void CopyBackSaving(std::span<const uint8_t> image, std::span<uint8_t> buffer) const;
  // The after-trigger of a write, on a copy of FCurrentRecord (a hook may
  // change what it is given); no copy when no hook can run.
  void TriggerWritten(TKuraTriggerKind kind, std::span<const uint8_t> oldImage,
                      uint32_t recordNumber);
  void Trigger(TKuraTriggerKind kind, std::span<const uint8_t> oldImage, std::span<uint8_t> record,
               uint32_t recordNumber);
  template <class TOperation>
  void WithRetries(TKuraErrorHookKind kind, std::span<uint8_t> buffer, TOperation operation);
  void DoAppend(std::span<uint8_t> buffer, bool refreshFilter, bool setRecordHash,
                bool skipKeyChecks, bool skipAutoInc, bool copyRecordNumber);
  void DoModify(std::span<uint8_t> buffer, bool unlock, bool refreshFilter, bool skipKeyChecks);
  void DoDelete(std::span<uint8_t> buffer, bool refreshFilter);
  uint32_t PredictFreeSlot();
  void PrepareInsertImage(uint32_t slot, bool skipAutoInc, bool setRecordHash,
                          bool copyRecordNumber);
  void PrepareModifyImage(uint32_t slot, std::span<const uint8_t> old);
  void DeleteSlot(uint32_t slot, std::span<const uint8_t> old);
  void NoteAutoIncrements(std::span<uint8_t> record);
  std::vector<uint8_t> ReadSlot(uint32_t recordNumber);
  void ReadSlotInto(uint32_t recordNumber, std::vector<uint8_t>& slot);
  void KeepEditImage(uint32_t recordNumber);
  void ReadPriorSlot(uint32_t recordNumber);
  void CheckLostUpdate(std::span<const uint8_t> seen, bool unlockOnFailure, uint32_t recordNumber);
  void CheckLostUpdate(std::span<const uint8_t> seen, std::span<const uint8_t> slot,
                       bool unlockOnFailure);
  void FlushAfterWrite();
  void RepositionOn(std::span<const uint8_t> record, uint32_t recordNumber,
                    std::span<const uint8_t> oldImage);
  bool RepositionOnWrittenKey();
  bool WrittenSlotStaysCurrent(uint32_t recordNumber);
  void BeginEdit();
  void EndEdit() noexcept;
  void ReleaseRecordLock(uint32_t recordNumber) noexcept;
  [[noreturn]] void Raise(uint16_t code, const std::string& indexName = {}) const;

  TKuraDatabaseManager& FDatabase;
  TKuraTableManager* FTableManager = nullptr;
  std::string FTableName;
  std::string FErrorTableName;
  TKuraCursorOptions FOptions;
  bool FIsOpen = false;
  bool FOwnsTable = false;  // opened the table itself (not initialize-only)
  bool FReadOnly = false;

  int32_t FLastDataUpdateStamp = 0;
  int32_t FLastIndexUpdateStamp = 0;
  int32_t FLastBlobUpdateStamp = 0;
  uint64_t FLastGeneration = 0;
  bool FLastInTransaction = false;

  std::vector<uint8_t> FCurrentRecord;
  std::vector<uint8_t> FLastRecord;
  std::vector<uint8_t> FScratchRecord;
  std::vector<uint8_t> FHashRecord;
  std::vector<uint8_t> FPriorRecord;
  std::vector<uint8_t> FKeptRecord;
  uint32_t FLastReadNumber = 0;            // slot read last by ReadAlong, for read-ahead
  uint32_t FLastStride = 0;                // slots between the last two reads (forward), 0 = none
  std::vector<uint32_t> FPrefetch;         // slots PrefetchAhead brings in
  std::unique_ptr<TKuraSlotRun> FSlotRun;  // see UseSlotRuns
  // See ReadInSlotOrder: armed for index FSlotOrderIndex while the table's
  // generation and update stamps are the ones seen when it was armed.
  bool FSlotOrder = false;
  uint8_t FSlotOrderIndex = 0;
  uint64_t FSlotOrderGeneration = 0;
  int32_t FSlotOrderDataStamp = 0;
  int32_t FSlotOrderIndexStamp = 0;
  // Positions kept by the steps in progress (Restartable's start, the
  // entry StepVisible looks at), one per nesting level, so that a step
  // reuses their key buffers instead of allocating new ones per row. A
  // deque: a nested level added at the end leaves the others in place.
  std::deque<TPosition> FSavedPositions;
  size_t FSavedDepth = 0;
  // The data file's miss watch as last seen (non-owning; the files own it).
  const IKuraMissWatch* FWatchSeen = nullptr;
  TKuraMissWatch* FWatch = nullptr;
  class TSavedPosition;

  uint8_t FIndexPos = OpeningIndexPos;
  std::string FIndexName;
  const TKuraKeyLayout* FLayout = nullptr;
  TPosition FPos;
  bool FBOF = true;
  bool FEOF = true;

  TKuraCursorRange FRange;
  bool FRangeInEffect = false;
  int64_t FBeginSequenceNumber = 1;
  int64_t FEndSequenceNumber = 0;
  std::vector<std::shared_ptr<IKuraCursorFilter>> FFilters;
  std::array<IKuraCursorFilter*, MaxFilters> FFilterHandles{};
  std::optional<TKuraSparseBitmap> FFilterBitmap;
  int64_t FFilterRecordCount = 0;
  TKuraFilterKeys FFilterKeys;
  bool FFilterKeysInUse = false;
  double FFilterExecutionTime = 0;

  std::unique_ptr<TKuraRecordRules> FRules;
  std::unique_ptr<TKuraBlobBuffers> FBlobBuffers;  // tables with blob fields

  bool FEditing = false;           // an edit began with GetCurrentRecord(lock)
  uint32_t FEditLockedRecord = 0;  // the record lock an edit holds, 0 = none
  // The slot whose locked read FKeptRecord holds (0 = none) and the data
  // file's Changes() right after that read; see KeepEditImage.
  uint32_t FKeptSlot = 0;
  uint64_t FKeptChanges = 0;
};

}  // namespace kura
