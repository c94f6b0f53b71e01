// TKuraDataSet: a dataset whose record source is one engine cursor
// (TKuraCursor). The framework asks for rows, field values, bookmarks and
// edits; each answer is one call or a few into the cursor.
//
// Rows: a buffer's record part is the record image (TKuraRecordBuffer);
// its bookmark is the cursor's (the current key image in index order, the
// 4-byte physical record number in physical order). Field values are read
// and written in the image through the table's field layout; blob fields
// go through the cursor's blob buffers, so a changed blob lives in the
// cursor until the row is posted or cancelled.
//
// Editing: Edit re-reads the row with its record lock; Post calls
// ModifyRecord (edit) or AppendRecord (insert), which write a copy of the
// image and give it back only when the write succeeded, so a refused post
// leaves the row buffer as it was. Cancel drops the lock and the row's
// changed blobs.
//
// Reading past either end gives the framework its BOF/EOF answers, never an
// error. Other failures raise when the framework asks for checking (the
// engine error passes unchanged) and answer grError otherwise.
//
// Filters: while the dataset's filters are on (Filtered, or forced on for
// FindFirst and co.), the Filter text becomes one of the cursor's own
// expression filters, named by its handle (built when the filters go on or
// the text or options change; a bad text raises then), so the cursor can
// answer it and count the visible rows from its record sets; OnFilterRecord
// becomes a cursor callback filter. The cursor re-evaluates both on post,
// so a posted row that no longer passes leaves the view.
//
// Locate hands the key values to the cursor's Locate, which searches
// through an index that starts with the key fields where one fits and
// tests records otherwise; only a search on calculated fields reads rows
// through the framework.
//
// Cached updates: BeginCachedUpdates copies the records the cursor shows
// into a cache table (TKuraCachedUpdatesState) and the dataset then works
// on the cache's cursor: navigation, edits, inserts, deletes, blobs,
// filters, ranges and index changes all go to the cache, and data links
// see its rows. The table's cursor is put aside with its filters dropped
// (nothing may hide a record the changes name) and the filter settings
// and key buffers are saved. ApplyCachedUpdates writes the cache's changes
// to the table inside one transaction of the table (unless the database
// is in one already), through OnUpdateRecord, UpdateObject and
// OnCachedUpdateError (KuraCachedUpdateTypes.h); only when every change
// went in is the transaction committed and the cache dropped. A failed or
// aborted apply rolls back: the table is as it was and the dataset stays
// on the cache, so nothing is applied twice. CancelCachedUpdates drops the
// cache; so does Close (nothing is applied silently). Either way the
// saved settings and key buffers come back, the filters are rebuilt on
// the table's cursor, an index chosen while caching carries over, and the
// dataset stands on the table's record of the row that was active in the
// cache (its key's nearest row when the record is new or gone).
//
// FilterExecutionTime: the seconds the cursor spent building the filters'
// record sets, reset each time the filters are built.
//
// The cursor: a subclass makes it (CreateHandle) and releases what it held
// for it (DestroyHandle). A table owns its cursor and closes and frees it
// with the dataset. A query reads a result cursor that belongs to its
// statement: the dataset only borrows it, takes its filters off again at
// close and leaves closing it to the statement. Used by one thread, like
// its cursor.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "data/components/KuraCachedUpdateTypes.h"
#include "data/framework/TDataSet.h"

namespace kura {

class TKuraCursor;
class TKuraCallbackFilter;
class TKuraRecordBuffer;
class TKuraCachedUpdatesState;
class TKuraUpdateObject;
struct TKuraFieldDefinition;

class TKuraDataSet : public TDataSet {
 public:
  TKuraDataSet();
  ~TKuraDataSet() override;

  // The cursor while open, else nullptr.
  TKuraCursor* Handle() const { return FHandle; }
  bool CanModify() const override { return FCanModify; }
  bool IsSequenced() const override;
  // The active row's record ID and its MD5 record hash as 32 hexadecimal
  // characters.
  int32_t RecordID() const;
  QString RecordHash() const;

  // For the callback filter.
  bool CallbackFilterActive() const;
  bool AcceptCandidate(std::span<const uint8_t> record);
  double FilterExecutionTime() const { return FFilterExecutionTime; }

  // --- cached updates (an open dataset in browse mode; a pending edit is
  // posted first)
  void BeginCachedUpdates();
  void ApplyCachedUpdates();
  void CancelCachedUpdates();
  bool CachingUpdates() const { return bool(FCachedUpdates); }
  // A row was posted or deleted in the cache.
  bool UpdatesPending() const;
  // Not owned; must outlive the apply.
  TKuraUpdateObject* UpdateObject() const { return FUpdateObject; }
  void SetUpdateObject(TKuraUpdateObject* value) { FUpdateObject = value; }
  TKuraUpdateRecordEvent OnUpdateRecord;
  TKuraUpdateErrorEvent OnCachedUpdateError;

 protected:
  // Makes and opens the cursor. A cursor the dataset is to own goes into
  // `owned` (and is returned); a borrowed one is returned with `owned` left
  // empty. Raising leaves nothing to release but what DestroyHandle
  // releases.
  virtual TKuraCursor* CreateHandle(std::unique_ptr<TKuraCursor>& owned) = 0;
  // Whether rows may be changed through the open cursor.
  virtual bool HandleWritable(const TKuraCursor& cursor) const;
  virtual void DestroyHandle() {}
  // The fields to show, as {name, field position in the cursor's table};
  // empty: every visible field under its own name.
  struct TColumnMapEntry {
    QString Name;
    int FieldNo = 0;
  };
  virtual std::vector<TColumnMapEntry> ColumnMap() const { return {}; }
  // A subclass with key buffers saves them when caching begins and takes
  // them back when it ends (by then the table's cursor is the handle
  // again).
  virtual void PutKeysAside() {}
  virtual void RestoreKeys() {}
  TKuraCursor& Cursor() const;
  // The cursor on the dataset's own table: the one put aside while caching.
  TKuraCursor& TableCursor() const;
  const TKuraFieldDefinition& Column(int fieldNo) const;

  void InternalOpen() override;
  void InternalClose() override;
  std::unique_ptr<TRecordBuffer> AllocRecordBuffer() override;
  void InternalInitRecord(TRecordBuffer& buffer) override;
  // The cursor's InitRecord clears the whole image before the defaults.
  bool InitRecordResetsBuffer() const override { return true; }
  TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode, bool doCheck) override;
  void InternalFirst() override;
  void InternalLast() override;
  // The cursor's append places the record by its keys and stands on it.
  bool AppendPostIgnoresCursor() const override { return true; }
  bool GetFieldData(const TField& field, const TRecordBuffer& buffer,
                    QVariant& native) const override;
  void SetFieldData(const TField& field, TRecordBuffer& buffer, const QVariant& native) override;
  // The typed setters' values go into the record image without a QVariant
  // or an engine value. A subclass that overrides SetFieldData overrides
  // this too (or answers false where its SetFieldData does more).
  bool SetFieldDataDirect(const TField& field, TRecordBuffer& buffer,
                          const TDirectValue& value) override;
  void InternalSetToRecord(const TRecordBuffer& buffer) override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  bool InternalBookmarkValid(const TBookmark& bookmark) override;
  int InternalCompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  void InternalEdit(TRecordBuffer& buffer) override;
  void InternalPost(TRecordBuffer& buffer, bool inserting) override;
  void InternalCancel(bool wasEditing) override;
  void InternalDelete() override;
  void InternalRefresh() override;
  int GetRecordCount() override;
  int GetRecNo(const TRecordBuffer& buffer) override;
  bool InternalSetRecNo(int recNo) override;
  void FilterChanged() override;
  bool LocateRecord(const std::vector<TField*>& fields, const QVariantList& keys,
                    TLocateOptions options, TRecordBuffer& found) override;

 private:
  void FreeHandle() noexcept;
  void LoadFieldDefs();
  void ApplyFilters();
  // Each returns true when it changed the cursor's filters (the cursor then
  // rebuilt its record sets).
  bool ApplyExpressionFilter();
  bool ApplyCallbackFilter();
  uint16_t ReadInto(TKuraRecordBuffer& buffer, TGetMode mode);
  void WriteBlob(int fieldNo, std::vector<uint8_t>& record, const QVariant& native);
  void ForgetFilters() noexcept;
  bool WriteCachedUpdates(TKuraCachedUpdatesState& state);
  void LeaveCache(bool rebuild);
  void PositionOnRow(TKuraCursor& cursor, std::span<const uint8_t> row, uint32_t n);

  TKuraCursor* FHandle = nullptr;
  std::unique_ptr<TKuraCursor> FOwnedHandle;  // null for a borrowed cursor
  uint32_t FExprFilter = 0;                   // the cursor's handle, 0 = none
  QString FExprText;
  TFilterOptions FExprOptions;
  std::shared_ptr<TKuraCallbackFilter> FFuncFilter;
  std::unique_ptr<TKuraRecordBuffer> FFilterBuffer;
  bool FCanModify = false;
  double FFilterExecutionTime = 0;
  std::unique_ptr<TKuraCachedUpdatesState> FCachedUpdates;
  TKuraUpdateObject* FUpdateObject = nullptr;
};

}  // namespace kura
