// TDataSet: the data-aware framework's dataset: states, a window of
// buffered rows, fields, events, navigation, editing, bookmarks, search,
// filters and the notification of data sources.
//
// Record sources. A subclass supplies the rows by overriding the protected
// record-source operations (InternalOpen ... LocateRecord below): it owns a
// cursor that sits on a row or on a crack before the first or after the
// last row, reads rows into buffers it allocates, and posts, inserts and
// deletes. The framework never looks into the record part of a buffer.
//
// Row window. The dataset keeps up to BufferCount rows (the most any
// attached link asks for, at least 1) in FBuffers[0, FFilled), consecutive
// in the current order, with FActive the active row. Moving inside the
// window needs no read; moving past either end reads one row and slides the
// window by one. FCursorAt is the window row the source's cursor sits on, -1
// when unknown; before reading next/prior the cursor is put back on the last
// or first window row through its bookmark (InternalSetToRecord). So opening
// reads BufferCount rows and Last reads BufferCount rows from the end,
// whatever the size of the source.
//
// States. dsInactive -> (Open) dsBrowse; dsBrowse -> (Edit) dsEdit /
// (Insert, Append) dsInsert -> (Post, Cancel) dsBrowse. dsCalcFields,
// dsFilter, dsOldValue and dsNewValue are temporary states set around
// calculations, filter calls and old-value reads; the field buffer follows
// the state (StateBuffer). A failed Post (an exception from BeforePost,
// from a required-field check or from the source) leaves the dataset in its
// edit or insert state with the row as it was, so the user can correct it.
//
// Events, in order:
//   Open   BeforeOpen, AfterOpen, AfterScroll
//   Close  BeforeClose, AfterClose
//   Insert BeforeInsert, BeforeScroll, OnNewRecord, AfterInsert, AfterScroll
//   Edit   BeforeEdit, AfterEdit
//   Post   BeforePost, AfterPost        Cancel BeforeCancel, AfterCancel
//   Delete BeforeDelete, BeforeScroll, AfterDelete, AfterScroll
//   moves  BeforeScroll, AfterScroll    Refresh BeforeRefresh, AfterRefresh
//
// Notifications. DataEvent tells every data source; while controls are
// disabled (DisableControls), display notifications are held back and
// EnableControls sends one state update and one data-set change instead.
// Requests that carry data (update record, check browse mode) are always
// delivered, so a control's pending edit is never lost.
//
// Detached reads. ReadRows copies a range of rows into TRowSnapshots
// through the record-source operations alone: the window, the active row,
// the state and a pending edit are untouched, no dataset event fires and no
// link is told anything. The source's cursor is saved first (the row under
// it by bookmark, or the crack it is on) and put back afterwards, since an
// edit or insert in progress posts relative to it. The read is bracketed by
// BeginBulkRead / EndBulkRead, so a source can fetch the range in one
// request.
//
// Ownership and lifetime: the dataset owns its fields and buffers; data
// sources are not owned and unregister themselves. A subclass must call
// Close() in its destructor, since the base destructor can no longer reach
// the subclass's record-source operations.
#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "data/framework/DataSetTypes.h"
#include "data/framework/TDirectValue.h"
#include "data/framework/TField.h"
#include "data/framework/TFieldDefs.h"
#include "data/framework/TFields.h"
#include "data/framework/TRecordBuffer.h"
#include "data/framework/TRowSnapshot.h"
#include "engine/error/EDatabaseError.h"

namespace kura {

class TBlobStream;
class TDataSource;

class TDataSet {
 public:
  using TDataSetNotifyEvent = std::function<void(TDataSet&)>;
  using TFilterRecordEvent = std::function<void(TDataSet&, bool& accept)>;
  using TDataSetErrorEvent =
      std::function<void(TDataSet&, const EDatabaseError&, TDataAction& action)>;

  TDataSet();
  virtual ~TDataSet();
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  // --- state
  TDataSetState State() const { return FState; }
  bool Active() const { return FState != TDataSetState::dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Modified() const { return FModified; }
  bool Bof() const { return FBof; }
  bool Eof() const { return FEof; }
  bool IsEmpty() const { return Active() && FFilled == 0; }
  virtual bool CanModify() const { return true; }
  // Whether RecNo and RecordCount are exact for the current view.
  virtual bool IsSequenced() const { return true; }

  // --- navigation
  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  int RecordCount();
  // 1-based number of the active row, -1 when unknown.
  int RecNo();
  void SetRecNo(int value);

  // --- detached reads
  // Up to `count` rows from the row numbered `firstRecNo` (1-based, in the
  // current order and filter); fewer at the end, none when there is no such
  // row. Any open state; moves nothing and fires nothing (see above).
  std::vector<TRowSnapshot> ReadRows(int firstRecNo, int count, TRowReadOptions options = {});

  // --- editing
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();
  // Asks the links to write their pending control edits into the fields.
  void UpdateRecord();
  void Refresh();
  void SetFields(const QVariantList& values);
  void AppendRecord(const QVariantList& values);
  void InsertRecord(const QVariantList& values);

  // --- bookmarks (empty = null bookmark)
  TBookmark GetBookmark() const;
  void GotoBookmark(const TBookmark& bookmark);
  void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
  bool BookmarkValid(const TBookmark& bookmark);
  // 0 equal, <0 when `a` comes first; a null bookmark sorts after all others.
  int CompareBookmarks(const TBookmark& a, const TBookmark& b);

  // --- search
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options = {});
  QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);
  bool FindFirst();
  bool FindLast();
  bool FindNext();
  bool FindPrior();
  bool Found() const { return FFound; }

  // --- controls
  void DisableControls();
  void EnableControls();
  bool ControlsDisabled() const { return FDisableCount > 0; }

  // --- fields
  TFields& Fields() { return FFields; }
  const TFields& Fields() const { return FFields; }
  TFieldDefs& FieldDefs() { return FFieldDefs; }
  int FieldCount() const { return FFields.Count(); }
  TField* FindField(QStringView name) const { return FFields.FindField(name); }
  TField& FieldByName(QStringView name) const { return FFields.FieldByName(name); }
  bool DefaultFields() const { return FDefaultFields; }
  bool AutoCalcFields() const { return FAutoCalcFields; }
  void SetAutoCalcFields(bool value) { FAutoCalcFields = value; }

  // --- filters
  const QString& Filter() const { return FFilterText; }
  void SetFilter(const QString& text);
  bool Filtered() const { return FFiltered; }
  void SetFiltered(bool value);
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  void SetFilterOptions(TFilterOptions options);
  const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }
  void SetOnFilterRecord(TFilterRecordEvent handler);

  // --- blobs
  // A stream over a blob field of the row of the current state. Writing
  // needs edit or insert state and a writable field.
  virtual std::unique_ptr<TBlobStream> CreateBlobStream(TField& field, TBlobStreamMode mode);

  // --- data sources (for TDataSource and TDataLink)
  const std::vector<TDataSource*>& DataSources() const { return FDataSources; }
  int BufferCount() const { return FBufferCount; }
  int ActiveRecord() const { return FActive; }
  int BufferedRecordCount() const { return FFilled; }
  // Makes window row `index` active without events (grids painting rows).
  void SetActiveRecordIndex(int index);
  void UpdateBufferCount();

  // --- field value access (for TField)
  bool ReadFieldValue(const TField& field, QVariant& native) const;
  bool ReadOldFieldValue(const TField& field, QVariant& native) const;
  void WriteFieldValue(TField& field, const QVariant& native);
  // WriteFieldValue for a value given unboxed by a typed setter: the same
  // checks in the same order, OnValidate (with the value's QVariant form),
  // the same store and the same events.
  void WriteFieldDirect(TField& field, const TDirectValue& value);

  // --- events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
  TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit;
  TDataSetNotifyEvent BeforePost, AfterPost, BeforeCancel, AfterCancel;
  TDataSetNotifyEvent BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
  TDataSetNotifyEvent BeforeRefresh, AfterRefresh, OnNewRecord, OnCalcFields;
  TDataSetErrorEvent OnPostError, OnEditError, OnDeleteError;

 protected:
  // ======== record-source operations ========
  // Open the cursor and describe the columns in FieldDefs(); the cursor
  // ends before the first row.
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  // Called after the fields are bound and before any row is read.
  virtual void InternalFieldsBound() {}
  virtual std::unique_ptr<TRecordBuffer> AllocRecordBuffer() = 0;
  // A new row: every field NULL or its default.
  virtual void InternalInitRecord(TRecordBuffer& buffer) = 0;
  // True when InternalInitRecord sets the whole record part of any buffer
  // of this source, not only of a fresh one: a new row then takes the spare
  // buffer instead of an allocation, and the buffer it displaces from the
  // window becomes the spare.
  virtual bool InitRecordResetsBuffer() const { return false; }
  // Reads the current, next or prior row into `buffer` (record part,
  // RecNo, Flag bfCurrent, Bookmark) and moves the cursor onto it. At
  // either end: grBOF / grEOF with the cursor on the crack. With doCheck an
  // error raises; without, it gives grError.
  virtual TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode, bool doCheck) = 0;
  virtual void InternalFirst() = 0;  // cursor to the crack before the first row
  virtual void InternalLast() = 0;   // cursor to the crack after the last row
  virtual bool GetFieldData(const TField& field, const TRecordBuffer& buffer,
                            QVariant& native) const = 0;
  virtual void SetFieldData(const TField& field, TRecordBuffer& buffer, const QVariant& native) = 0;
  // SetFieldData for a value given unboxed (a data field, never NULL): a
  // source that can store it straight does so and answers true; false makes
  // the framework call SetFieldData with value.ToNative(). The stored bytes
  // must be those SetFieldData would store.
  virtual bool SetFieldDataDirect(const TField& /*field*/, TRecordBuffer& /*buffer*/,
                                  const TDirectValue& /*value*/) {
    return false;
  }
  // Cursor onto the row of `buffer` (by its bookmark).
  virtual void InternalSetToRecord(const TRecordBuffer& buffer) = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual bool InternalBookmarkValid(const TBookmark& bookmark) = 0;
  // Both bookmarks non-null: <0, 0, >0.
  virtual int InternalCompareBookmarks(const TBookmark& a, const TBookmark& b) = 0;
  // The cursor is on the active row: re-read it into `buffer` (a source
  // with record locks takes the lock here).
  virtual void InternalEdit(TRecordBuffer& buffer) = 0;
  // A new row was set up in `buffer` (after InternalInitRecord).
  virtual void InternalInsert(TRecordBuffer& /*buffer*/) {}
  // Edit state: write `buffer` over the row under the cursor. Insert state:
  // add it before the cursor's row (Flag bfInserted) or after the last row
  // (bfEOF). Either way the cursor ends on the written row.
  virtual void InternalPost(TRecordBuffer& buffer, bool inserting) = 0;
  // True when InternalPost puts an appended row (bfEOF) in its place
  // wherever the cursor stands: Append then leaves the cursor alone when
  // the window shows no row above the new one.
  virtual bool AppendPostIgnoresCursor() const { return false; }
  virtual void InternalCancel(bool /*wasEditing*/) {}
  // Delete the row under the cursor; the cursor ends on the next row.
  virtual void InternalDelete() = 0;
  virtual void InternalRefresh() {}
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo(const TRecordBuffer& buffer) { return buffer.RecNo; }
  // Cursor onto the row with this 1-based number; false when none.
  virtual bool InternalSetRecNo(int /*recNo*/) { return false; }
  // Finds the first row whose key fields match and reads it into `found`,
  // leaving the cursor on it. The default reads every row from the start.
  virtual bool LocateRecord(const std::vector<TField*>& fields, const QVariantList& keys,
                            TLocateOptions options, TRecordBuffer& found);
  // Filter settings changed (the dataset may be open).
  virtual void FilterChanged() {}
  // The framework is about to read up to `rows` rows in a row (filling the
  // window, or a detached ReadRows range whose first row is the one under
  // the cursor) / has done so: a source may fetch them with one request.
  virtual void BeginBulkRead(int /*rows*/) {}
  virtual void EndBulkRead() {}
  // Set-key and other subclass states: the buffer fields work on.
  virtual TRecordBuffer* StateBuffer(TDataSetState state) const;
  // Extra checks on a field write (set-key state: the field must be a key).
  virtual void CheckFieldWrite(const TField& /*field*/) {}

  // ======== helpers for record sources ========
  // The filters in force: Filtered, or forced on for FindFirst and co.
  bool FilterActive() const { return FFiltered || FInternalFiltered; }
  // Puts back filter settings a source had put aside, telling no one (the
  // source rebuilds its filters itself).
  void AssignFilterSettings(const QString& text, TFilterOptions options, bool filtered) {
    FFilterText = text;
    FFilterOptions = options;
    FFiltered = filtered;
  }
  // Calls OnFilterRecord for `candidate` in filter state; an exception from
  // the handler goes to the application's handler and the row is accepted
  // as the handler left `accept`.
  bool FilterRecord(TRecordBuffer& candidate);
  void CalculateFields(TRecordBuffer& buffer);
  // The cursor was moved by other means than the window's reads.
  void CursorPosChanged() { FCursorAt = -1; }
  TRecordBuffer* ActiveBuffer() const;
  void CheckActive() const;
  void CheckInactive() const;
  void DataEvent(TDataEvent event, TField* field = nullptr, int shift = 0);
  // State changes that notify the links (set-key state, for instance).
  void SetState(TDataSetState state);
  void SetModified(bool value) { FModified = value; }
  // The cursor onto the active row / the window rebuilt from the cursor's
  // row (after a key search or a range change moved the cursor), keeping the
  // row at window position `keepIndex` where possible.
  void SyncCursorToActive();
  void Resync(int keepIndex);
  int CenterIndex() const { return (FBufferCount - 1) / 2; }
  // The row as it was before Edit (null outside edit state).
  TRecordBuffer* OldBuffer() const { return FOldBuffer.get(); }
  void DoEvent(const TDataSetNotifyEvent& event) {
    if (event) event(*this);
  }

 private:
  friend class TDataSource;
  class TTempState;
  class TBulkRead;
  class TCursorKeeper;

  // open / close
  void OpenCursor();
  void CloseCursor();
  void CreateFields();
  void BindFields();
  void BindField(TField& field);
  void UnbindFields();
  void AllocateBuffers(int count);
  // window
  void ClearWindow();
  TGetResult FetchInto(TRecordBuffer& buffer, TGetMode mode);
  bool FetchNextRow(int& shift);
  bool FetchPriorRow(int& shift);
  void SyncCursorTo(int index);
  void FillWindowForward();
  // editing
  void BeginInsertAppend(bool append);
  // False when an append left the cursor where it stood (see
  // AppendPostIgnoresCursor) instead of moving it to the end.
  bool InsertNewBuffer(bool append);
  void RemoveInsertedBuffer();
  void CheckRequiredFields();
  void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& onError);
  // detached reads
  bool PositionForRead(int firstRecNo, TRecordBuffer& scratch);
  TRowSnapshot SnapshotOf(TRecordBuffer& scratch, TRowReadOptions options);
  // search
  std::vector<TField*> LocateFields(const QString& keyFields) const;
  QVariantList LocateKeys(const std::vector<TField*>& fields, const QVariant& keyValues) const;
  bool RecordMatches(const TRecordBuffer& buffer, const std::vector<TField*>& fields,
                     const QVariantList& keys, TLocateOptions options);
  bool FindRecord(bool restart, bool forward);
  void FilterSettingsChanged();
  // notifications
  void SendToSources(TDataEvent event, TField* field, int shift);
  // field writes: the checks before any write, the data-field checks, and
  // the notification after it
  TRecordBuffer& FieldWriteBuffer(TField& field);
  void CheckDataFieldWrite(const TField& field) const;
  void FieldWritten(TField& field);
  void FieldChanged(TField& field);

  TFields FFields{this};
  TFieldDefs FFieldDefs;
  bool FDefaultFields = false;
  bool FAutoCalcFields = true;
  int FCalcFieldCount = 0;

  TDataSetState FState = TDataSetState::dsInactive;
  bool FModified = false;
  bool FBof = true;
  bool FEof = true;
  bool FFound = false;

  std::vector<std::unique_ptr<TRecordBuffer>> FBuffers;
  std::unique_ptr<TRecordBuffer> FSpare;
  std::unique_ptr<TRecordBuffer> FOldBuffer;
  TRecordBuffer* FCalcBuffer = nullptr;
  TRecordBuffer* FFilterBuffer = nullptr;
  int FBufferCount = 1;
  int FFilled = 0;
  int FActive = 0;
  int FCursorAt = -1;

  QString FFilterText;
  bool FFiltered = false;
  bool FInternalFiltered = false;
  TFilterOptions FFilterOptions;
  TFilterRecordEvent FOnFilterRecord;

  std::vector<TDataSource*> FDataSources;
  int FDisableCount = 0;
  bool FPendingStateChange = false;
  bool FPendingDataChange = false;
  int FPendingShift = 0;
};

}  // namespace kura
