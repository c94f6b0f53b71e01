/*
 * Implements the dataset core over a record source reached through virtual Internal*, GetRecord
 * and field-data calls. A window of FBufferCount record buffers holds FFilled rows, with FActive
 * the current row and FCursorAt the window row the source cursor is on, or -1 when that is not
 * known. A spare buffer receives each fetch and is then swapped in. Navigation, editing, search
 * and filter methods move the cursor, slide or rebuild the window, change FState and then call
 * DataEvent, which notifies the data sources or holds notifications while controls are disabled.
 * Field reads and writes go to the buffer that the current state selects.
 */
#include "data/framework/TDataSet.h"

#include <algorithm>

#include "data/framework/DataExceptionHandler.h"
#include "data/framework/DatabaseError.h"
#include "data/framework/EAbort.h"
#include "data/framework/TBlobStream.h"
#include "data/framework/TDataSource.h"
#include "data/framework/TIndexDef.h"

namespace kura {

// Sets a temporary state (and the buffer it works on) without notifying
// anyone, and restores the previous one on scope exit.
class TDataSet::TTempState {
 public:
  TTempState(TDataSet& dataSet, TDataSetState state, TRecordBuffer* buffer)
      : FDataSet(dataSet),
        FState(dataSet.FState),
        FCalc(dataSet.FCalcBuffer),
        FFilter(dataSet.FFilterBuffer) {
    // FState is set directly rather than through SetState, so no deUpdateState goes out and
    // FModified is left alone. Only the buffer of the entered state is replaced, and the
    // destructor restores all three values, so nested temporary states unwind in order.
    dataSet.FState = state;
    if (state == TDataSetState::dsCalcFields) dataSet.FCalcBuffer = buffer;
    if (state == TDataSetState::dsFilter) dataSet.FFilterBuffer = buffer;
  }
  ~TTempState() {
    FDataSet.FState = FState;
    FDataSet.FCalcBuffer = FCalc;
    FDataSet.FFilterBuffer = FFilter;
  }
  TTempState(const TTempState&) = delete;
  TTempState& operator=(const TTempState&) = delete;

 private:
  TDataSet& FDataSet;
  TDataSetState FState;
  TRecordBuffer* FCalc;
  TRecordBuffer* FFilter;
};

// Brackets a window fill with BeginBulkRead / EndBulkRead.
class TDataSet::TBulkRead {
 public:
  explicit TBulkRead(TDataSet& dataSet) : TBulkRead(dataSet, dataSet.FBufferCount) {}
  TBulkRead(TDataSet& dataSet, int rows) : FDataSet(dataSet) { FDataSet.BeginBulkRead(rows); }
  ~TBulkRead() { FDataSet.EndBulkRead(); }
  TBulkRead(const TBulkRead&) = delete;
  TBulkRead& operator=(const TBulkRead&) = delete;

 private:
  TDataSet& FDataSet;
};

// Saves where the record source's cursor is and puts it back on scope exit,
// through the record-source operations only: a row by its bookmark, a crack
// by InternalFirst / InternalLast. When the position cannot be told or put
// back, the window forgets where the cursor is (FCursorAt = -1) so that its
// next read repositions it.
class TDataSet::TCursorKeeper {
 public:
  TCursorKeeper(TDataSet& dataSet, TRecordBuffer& probe)
      : FDataSet(dataSet), FCursorAt(dataSet.FCursorAt) {
    // The position is probed with gmCurrent: grOK keeps the row's bookmark, while grBOF or grEOF
    // records that the cursor is at a crack at one end.
    FWhere = dataSet.GetRecord(probe, TGetMode::gmCurrent, false);
    if (FWhere == TGetResult::grOK) FBookmark = probe.Bookmark;
  }
  ~TCursorKeeper() {
    try {
      Restore();
    } catch (...) {
      // A destructor must not throw, so a failed restore only marks the cursor position as
      // unknown.
      FDataSet.FCursorAt = -1;  // repositioned by bookmark on the next window read
    }
  }
  TCursorKeeper(const TCursorKeeper&) = delete;
  TCursorKeeper& operator=(const TCursorKeeper&) = delete;

 private:
  void Restore() {
    // The cursor index is cleared before the cursor is moved, so an exception leaves it unknown.
    // The saved index is written back only after the cursor is back where it was, and it stays -1
    // when the position could not be told.
    FDataSet.FCursorAt = -1;
    if (FWhere == TGetResult::grOK && !FBookmark.isEmpty()) {
      FDataSet.InternalGotoBookmark(FBookmark);
    } else if (FWhere == TGetResult::grBOF) {
      FDataSet.InternalFirst();
    } else if (FWhere == TGetResult::grEOF) {
      FDataSet.InternalLast();
    } else {
      return;
    }
    FDataSet.FCursorAt = FCursorAt;
  }

  TDataSet& FDataSet;
  int FCursorAt;
  TGetResult FWhere = TGetResult::grError;
  TBookmark FBookmark;
};

namespace {

constexpr int kMaxLocateFields = 128;

// Groups the field types that BindField treats as matching. Each type outside the listed groups
// gets a group of its own (100 + its value), so it matches only itself. For example, an ftInteger
// field on an ftAutoInc definition gives 2 and 2 and is accepted.
int TypeGroup(TFieldType type) {
  using F = TFieldType;
  switch (type) {
    case F::ftString:
    case F::ftFixedChar:
    case F::ftWideString:
    case F::ftGuid:
      return 1;
    case F::ftInteger:
    case F::ftAutoInc:
      return 2;
    case F::ftFloat:
    case F::ftCurrency:
      return 3;
    case F::ftBlob:
    case F::ftGraphic:
    case F::ftTypedBinary:
    case F::ftParadoxOle:
    case F::ftDBaseOle:
    case F::ftOraBlob:
      return 4;
    case F::ftMemo:
    case F::ftFmtMemo:
    case F::ftOraClob:
      return 5;
    case F::ftBytes:
    case F::ftVarBytes:
      return 6;
    default:
      return 100 + static_cast<int>(type);
  }
}

bool IsEditState(TDataSetState state) {
  return state == TDataSetState::dsEdit || state == TDataSetState::dsInsert;
}

}  // namespace

TDataSet::TDataSet() = default;

TDataSet::~TDataSet() {
  // The sources are iterated over a copy, so a source that changes FDataSources while being told
  // does not disturb the loop.
  for (TDataSource* source : std::vector<TDataSource*>(FDataSources)) source->DataSetDestroyed();
  FDataSources.clear();
  FFields.Clear();
}

// ---------------------------------------------------------------- open/close

void TDataSet::SetActive(bool value) {
  if (value == Active()) return;
  if (value) {
    // The order is cursor open, then browse state, then window fill. BOF is set on open, and EOF
    // is set only when no row was read.
    DoEvent(BeforeOpen);
    OpenCursor();
    SetState(TDataSetState::dsBrowse);
    FillWindowForward();
    FBof = true;
    FEof = FFilled == 0;
    DataEvent(TDataEvent::deDataSetChange);
    DoEvent(AfterOpen);
    // AfterScroll fires only when there is a row to be on.
    if (FFilled > 0) DoEvent(AfterScroll);
  } else {
    DoEvent(BeforeClose);
    // A pending edit or insert is discarded on close, not posted.
    if (IsEditState(FState)) InternalCancel(FState == TDataSetState::dsEdit);
    SetState(TDataSetState::dsInactive);
    CloseCursor();
    DoEvent(AfterClose);
  }
}

void TDataSet::OpenCursor() {
  InternalOpen();
  try {
    // Fields are built from the definitions only when none exist. FDefaultFields then makes
    // UnbindFields delete them again on close.
    if (FFields.Count() == 0) CreateFields();
    BindFields();
    AllocateBuffers(FBufferCount);
    InternalFieldsBound();
  } catch (...) {
    FBuffers.clear();
    FSpare.reset();
    UnbindFields();
    InternalClose();
    throw;
  }
}

void TDataSet::CloseCursor() {
  FBuffers.clear();
  FSpare.reset();
  FOldBuffer.reset();
  // The window is reset before InternalClose, and fields are unbound whether or not InternalClose
  // throws.
  FFilled = FActive = 0;
  FCursorAt = -1;
  FBof = FEof = true;
  try {
    InternalClose();
  } catch (...) {
    UnbindFields();
    throw;
  }
  UnbindFields();
}

void TDataSet::CreateFields() {
  for (auto& def : FFieldDefs) {
    // Hidden columns get no field.
    if (def->Attributes().testFlag(faHiddenCol)) continue;
    if (auto field = def->CreateField()) FFields.AddInternal(std::move(field));
  }
  FDefaultFields = true;
}

void TDataSet::BindFields() {
  FCalcFieldCount = 0;
  for (auto& field : FFields) {
    if (field->Calculated()) {
      // Calculated fields get consecutive slots in each buffer's CalcValues; every other field
      // must bind by name to a field definition.
      field->FCalcIndex = FCalcFieldCount++;
    } else {
      BindField(*field);
    }
  }
}

void TDataSet::BindField(TField& field) {
  const TFieldDef* def = FFieldDefs.Find(field.FieldName());
  if (!def) DatabaseErrorFmt(SMsg::FieldNotFound, field.FieldName());
  // Types must fall in the same group; for example, a string field on an integer definition is
  // refused.
  if (TypeGroup(field.DataType()) != TypeGroup(def->DataType())) {
    DatabaseError(QString::fromUtf8(SMsg::FieldTypeMismatch)
                      .arg(field.FieldName(), QString::fromUtf8(FieldTypeName(field.DataType())),
                           QString::fromUtf8(FieldTypeName(def->DataType()))));
  }
  field.FFieldNo = def->FieldNo();
  const bool sized = IsStringType(def->DataType()) || def->DataType() == TFieldType::ftBytes ||
                     def->DataType() == TFieldType::ftVarBytes;
  // Only string and byte types take the definition's size, and only when that size is positive.
  if (sized && def->Size() > 0) field.FSize = def->Size();
}

void TDataSet::UnbindFields() {
  if (FDefaultFields) {
    FFields.Clear();
    FDefaultFields = false;
    return;
  }
  for (auto& field : FFields) {
    field->FFieldNo = 0;
    field->FCalcIndex = -1;
  }
}

void TDataSet::AllocateBuffers(int count) {
  FBuffers.clear();
  for (int i = 0; i < count; ++i) FBuffers.push_back(AllocRecordBuffer());
  // The spare is one buffer beyond the window rows; fetches read into it and are then swapped in
  // without copying.
  FSpare = AllocRecordBuffer();
  FFilled = FActive = 0;
  FCursorAt = -1;
}

void TDataSet::CheckActive() const {
  if (!Active()) DatabaseError(SMsg::DataSetClosed);
}

void TDataSet::CheckInactive() const {
  if (Active()) DatabaseError(SMsg::DataSetOpen);
}

// ---------------------------------------------------------------- row window

void TDataSet::ClearWindow() {
  FFilled = FActive = 0;
  FCursorAt = -1;
}

TGetResult TDataSet::FetchInto(TRecordBuffer& buffer, TGetMode mode) {
  const TGetResult result = GetRecord(buffer, mode, true);
  if (result == TGetResult::grOK) CalculateFields(buffer);
  return result;
}

void TDataSet::SyncCursorTo(int index) {
  // FCursorAt must be accurate or -1; when it already names this row, the source is not moved.
  if (FCursorAt == index) return;
  InternalSetToRecord(*FBuffers[static_cast<size_t>(index)]);
  FCursorAt = index;
}

void TDataSet::SyncCursorToActive() {
  if (FFilled > 0) SyncCursorTo(FActive);
}

// Reads the row after the last window row. Appends it, or slides the window
// one row (shift +1) when it is full.
bool TDataSet::FetchNextRow(int& shift) {
  // The cursor has to be on the last window row for gmNext to give the row after it.
  if (FFilled > 0) SyncCursorTo(FFilled - 1);
  if (FetchInto(*FSpare, TGetMode::gmNext) != TGetResult::grOK) {
    FCursorAt = -1;
    return false;
  }
  if (FFilled < FBufferCount) {
    // The spare goes into the free slot and the slot's unused buffer becomes the spare.
    std::swap(FBuffers[static_cast<size_t>(FFilled)], FSpare);
    ++FFilled;
  } else {
    // In a full window, rows [A,B,C] plus a new row D become [D,B,C] after the swap and [B,C,D]
    // after the rotate; A's buffer becomes the spare.
    std::swap(FBuffers[0], FSpare);
    std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.begin() + FFilled);
    // FActive moves up one so that it stays on the same row.
    FActive = std::max(FActive - 1, 0);
    ++shift;
  }
  FCursorAt = FFilled - 1;
  return true;
}

// Reads the row before the first window row and puts it in front (every
// window row moves down one: shift -1), dropping the last row when full.
bool TDataSet::FetchPriorRow(int& shift) {
  if (FFilled > 0) SyncCursorTo(0);
  if (FetchInto(*FSpare, TGetMode::gmPrior) != TGetResult::grOK) {
    FCursorAt = -1;
    return false;
  }
  // The first row in an empty window is not a shift, because no existing row moved.
  const bool wasEmpty = FFilled == 0;
  if (FFilled < FBufferCount) ++FFilled;
  // Example: [A,B] in 3 slots plus Z becomes [A,B,Z], then [Z,A,B]. A full [A,B,C] swaps C out to
  // the spare and also ends as [Z,A,B].
  std::swap(FBuffers[static_cast<size_t>(FFilled - 1)], FSpare);
  std::rotate(FBuffers.begin(), FBuffers.begin() + FFilled - 1, FBuffers.begin() + FFilled);
  if (!wasEmpty) {
    FActive = std::min(FActive + 1, FFilled - 1);
    --shift;
  }
  FCursorAt = 0;
  return true;
}

void TDataSet::FillWindowForward() {
  TBulkRead bulk(*this);
  ClearWindow();
  int shift = 0;
  while (FFilled < FBufferCount && FetchNextRow(shift)) {
  }
  FActive = 0;
}

// Rebuilds the window around the row under the cursor (or the nearest one
// when that row is gone), trying to keep it at window row `keepIndex`.
void TDataSet::Resync(int keepIndex) {
  TBulkRead bulk(*this);
  ClearWindow();
  TRecordBuffer& first = *FBuffers[0];
  // If the cursor's row is gone, the next row is taken, and at the end the prior one, so that
  // after a delete the window lands on a neighbour.
  TGetResult result = FetchInto(first, TGetMode::gmCurrent);
  if (result != TGetResult::grOK) result = FetchInto(first, TGetMode::gmNext);
  if (result != TGetResult::grOK) result = FetchInto(first, TGetMode::gmPrior);
  // With no row in reach, the window stays empty and both BOF and EOF are set.
  if (result != TGetResult::grOK) {
    FCursorAt = -1;
    FBof = FEof = true;
    return;
  }
  FFilled = 1;
  FCursorAt = 0;
  FBof = FEof = false;
  // Rows above are fetched until the row sits at keepIndex, then rows below, then more rows above
  // if the end came first. For example, with 5 slots, keepIndex 2 and one row below, the steps
  // give 2 rows above, 1 below and 1 more above, ending with FActive 3.
  keepIndex = std::clamp(keepIndex, 0, FBufferCount - 1);
  int shift = 0;
  while (FActive < keepIndex && FetchPriorRow(shift)) {
  }
  while (FFilled < FBufferCount && FetchNextRow(shift)) {
  }
  while (FFilled < FBufferCount && FetchPriorRow(shift)) {
  }
}

TRecordBuffer* TDataSet::ActiveBuffer() const {
  return FFilled > 0 ? FBuffers[static_cast<size_t>(FActive)].get() : nullptr;
}

void TDataSet::SetActiveRecordIndex(int index) {
  // Indexes outside the filled rows are ignored.
  if (index >= 0 && index < FFilled) FActive = index;
}

void TDataSet::UpdateBufferCount() {
  // The window size is the largest MaxBufferCount of the sources, and at least 1.
  int wanted = 1;
  for (TDataSource* source : FDataSources) wanted = std::max(wanted, source->MaxBufferCount());
  if (wanted == FBufferCount) return;
  if (!Active()) {
    FBufferCount = wanted;
    return;
  }
  int shift = 0;
  // Rows below the active row are dropped first, and rows at the top only while the active row is
  // last. Example: filled 5, active 4, wanted 3 drops two top rows, leaving FActive 2 and shift 2.
  while (FFilled > wanted) {
    if (FActive < FFilled - 1) {
      --FFilled;
    } else {
      std::rotate(FBuffers.begin(), FBuffers.begin() + 1, FBuffers.begin() + FFilled);
      --FFilled;
      --FActive;
      ++shift;
    }
    FCursorAt = -1;
  }
  // After the loop FFilled is at most wanted, so this resizes to wanted; new slots get buffers.
  FBuffers.resize(static_cast<size_t>(std::max(wanted, FFilled)));
  for (auto& buffer : FBuffers) {
    if (!buffer) buffer = AllocRecordBuffer();
  }
  FBufferCount = wanted;
  // The window is refilled only in browse state; during edit or insert the window is left as it
  // is.
  if (FState == TDataSetState::dsBrowse && FFilled > 0) {
    while (FFilled < FBufferCount && FetchNextRow(shift)) {
    }
    while (FFilled < FBufferCount && FetchPriorRow(shift)) {
    }
  }
  // Links use the shift to move their own windows by the rows the dataset window slid.
  DataEvent(TDataEvent::deDataSetChange, nullptr, shift);
}

// ---------------------------------------------------------------- navigation

void TDataSet::First() {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  ClearWindow();
  InternalFirst();
  FillWindowForward();
  FBof = true;
  FEof = FFilled == 0;
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterScroll);
}

void TDataSet::Last() {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  ClearWindow();
  // InternalLast leaves the cursor past the last row, so the window is filled backward and the
  // last row becomes active.
  InternalLast();
  {
    TBulkRead bulk(*this);
    int shift = 0;
    while (FFilled < FBufferCount && FetchPriorRow(shift)) {
    }
  }
  FActive = std::max(FFilled - 1, 0);
  FEof = true;
  FBof = FFilled == 0;
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterScroll);
}

// Returns the rows actually moved. This is short of distance at an end, where BOF or EOF is set
// instead.
int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  if (distance == 0) return 0;
  DoEvent(BeforeScroll);
  FBof = FEof = false;
  const int step = distance > 0 ? 1 : -1;
  int moved = 0, shift = 0;
  while (moved != distance) {
    // Steps inside the window cost no fetch; only a step off an edge reads the next or prior row.
    if (step > 0 ? FActive < FFilled - 1 : FActive > 0) {
      FActive += step;
    } else if (step > 0 ? FetchNextRow(shift) : FetchPriorRow(shift)) {
      FActive = step > 0 ? FFilled - 1 : 0;
    } else {
      (step > 0 ? FEof : FBof) = true;
      break;
    }
    moved += step;
  }
  // An empty window is at both ends.
  if (FFilled == 0) FBof = FEof = true;
  // The shift adds up over every fetch of the move, so links can scroll their windows by the same
  // amount.
  DataEvent(TDataEvent::deDataSetScroll, nullptr, shift);
  DoEvent(AfterScroll);
  return moved;
}

int TDataSet::RecordCount() {
  CheckActive();
  return GetRecordCount();
}

int TDataSet::RecNo() {
  CheckActive();
  const TRecordBuffer* buffer = ActiveBuffer();
  // With no row, RecNo is -1.
  return buffer ? GetRecNo(*buffer) : -1;
}

void TDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  // CursorPosChanged runs on both paths, but on failure the window is kept and no scroll events
  // fire after BeforeScroll.
  if (!InternalSetRecNo(value)) {
    CursorPosChanged();
    return;
  }
  CursorPosChanged();
  // The window is rebuilt with the new row near its middle.
  Resync(CenterIndex());
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterScroll);
}

// ---------------------------------------------------------------- detached reads

std::vector<TRowSnapshot> TDataSet::ReadRows(int firstRecNo, int count, TRowReadOptions options) {
  CheckActive();
  std::vector<TRowSnapshot> rows;
  // A RecNo below 1 or a count of zero or less returns no rows.
  if (firstRecNo < 1 || count <= 0) return rows;
  const int total = GetRecordCount();
  // When the record count is known and the source is sequenced, a start past the end returns at
  // once.
  if (total >= 0 && IsSequenced() && firstRecNo > total) return rows;
  auto scratch = AllocRecordBuffer();
  // The keeper puts the cursor back on every way out, including an exception; the window and
  // FActive are never changed here.
  const TCursorKeeper keeper(*this, *scratch);
  if (!PositionForRead(firstRecNo, *scratch)) return rows;
  const TBulkRead bulk(*this, count);
  rows.reserve(static_cast<size_t>(count));
  TGetMode mode = TGetMode::gmCurrent;
  // The first read takes the row the cursor was placed on, and each later read takes the next row.
  while (static_cast<int>(rows.size()) < count &&
         GetRecord(*scratch, mode, true) == TGetResult::grOK) {
    rows.push_back(SnapshotOf(*scratch, options));
    // Rows are numbered from firstRecNo, so firstRecNo 5 with three rows gives 5, 6 and 7.
    rows.back().RecNo = firstRecNo + static_cast<int>(rows.size()) - 1;
    mode = TGetMode::gmNext;
  }
  return rows;
}

// Puts the cursor on row `firstRecNo`: by number where the source can, else
// by counting rows from the start.
bool TDataSet::PositionForRead(int firstRecNo, TRecordBuffer& scratch) {
  // After InternalFirst the cursor is before the first row, so firstRecNo reads of gmNext land on
  // that row; row 3, for example, takes three reads.
  if (InternalSetRecNo(firstRecNo)) return true;
  InternalFirst();
  for (int recNo = 1; recNo <= firstRecNo; ++recNo) {
    if (GetRecord(scratch, TGetMode::gmNext, true) != TGetResult::grOK) return false;
  }
  return true;
}

// Copies the fields of `scratch`. The temporary calc state points the
// fields at the scratch buffer without telling anyone.
TRowSnapshot TDataSet::SnapshotOf(TRecordBuffer& scratch, TRowReadOptions options) {
  // Without calculation, the calc slots are reset to nulls so that values of a previous row do not
  // show.
  if (options.CalcFields) {
    CalculateFields(scratch);
  } else {
    scratch.CalcValues.assign(static_cast<size_t>(FCalcFieldCount), QVariant());
  }
  TRowSnapshot row;
  row.Bookmark = scratch.Bookmark;
  const auto fields = static_cast<size_t>(FFields.Count());
  row.Values.reserve(fields);
  if (options.Texts) row.Texts.reserve(fields);
  // Under this state each field reads the scratch buffer, and the values follow the order of
  // FFields.
  const TTempState calc(*this, TDataSetState::dsCalcFields, &scratch);
  for (const auto& field : FFields) {
    row.Values.push_back(field->Value());
    if (options.Texts) row.Texts.push_back(field->DisplayText());
  }
  return row;
}

// ---------------------------------------------------------------- editing

void TDataSet::SetState(TDataSetState state) {
  if (FState == state) return;
  FState = state;
  // Leaving edit or insert clears FModified.
  if (!IsEditState(state)) FModified = false;
  DataEvent(TDataEvent::deUpdateState);
}

// Retries until the operation succeeds. A handler can rethrow (daFail, the default), abort
// silently (daAbort), or choose any other action to run the operation again.
void TDataSet::CheckOperation(const std::function<void()>& operation,
                              const TDataSetErrorEvent& onError) {
  for (;;) {
    try {
      operation();
      return;
    } catch (const EDatabaseError& error) {
      if (!onError) throw;
      TDataAction action = TDataAction::daFail;
      onError(*this, error, action);
      if (action == TDataAction::daFail) throw;
      if (action == TDataAction::daAbort) throw EAbort();
    }
  }
}

void TDataSet::Edit() {
  CheckActive();
  if (IsEditState(FState)) return;
  // Editing an empty dataset starts an insert instead.
  if (FFilled == 0) {
    Insert();
    return;
  }
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(SMsg::DataSetReadOnly);
  DoEvent(BeforeEdit);
  CheckOperation(
      [this] {
        SyncCursorToActive();
        InternalEdit(*ActiveBuffer());
      },
      OnEditError);
  CalculateFields(*ActiveBuffer());
  // The copy holds the row as it was on entering edit; ReadOldFieldValue reads it while editing.
  FOldBuffer = ActiveBuffer()->Clone();
  SetState(TDataSetState::dsEdit);
  DataEvent(TDataEvent::deRecordChange);
  DoEvent(AfterEdit);
}

void TDataSet::Insert() {
  BeginInsertAppend(false);
}

void TDataSet::Append() {
  BeginInsertAppend(true);
}

void TDataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(SMsg::DataSetReadOnly);
  DoEvent(BeforeInsert);
  DoEvent(BeforeScroll);
  // The result tells the rollback below whether the cursor was moved to the end.
  const bool cursorAtEnd = InsertNewBuffer(append);
  SetState(TDataSetState::dsInsert);
  try {
    DoEvent(OnNewRecord);
  } catch (...) {
    // If OnNewRecord throws, the new row is removed and browse state comes back. The cursor is put
    // on the active row, or on the last row when an append had left it in place, and the window is
    // rebuilt before rethrowing.
    RemoveInsertedBuffer();
    SetState(TDataSetState::dsBrowse);
    if (FFilled > 0) {
      SyncCursorToActive();
    } else if (!cursorAtEnd) {
      InternalLast();  // the window comes back on the last row, as after a move to the end
    }
    Resync(FActive);
    DataEvent(TDataEvent::deDataSetChange);
    throw;
  }
  // Values set by OnNewRecord do not count as changes, so leaving the row without edits cancels it
  // rather than posting it.
  FModified = false;
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterInsert);
  DoEvent(AfterScroll);
}

// Puts a fresh row into the window: at the active position (the rows from
// there move down; the last one drops out of a full window), or after the
// last row of the dataset for an append. An append moves the cursor to the
// end for the rows the window shows above the new one; a one-row window
// shows none, so a source whose post of an appended row does not depend on
// the cursor keeps it where it is (a bulk append then pays no move per
// row). Nothing in insert state reads the cursor's row: Post places the row
// itself and Cancel of a one-row window starts again from the first row.
bool TDataSet::InsertNewBuffer(bool append) {
  int shift = 0;
  bool cursorAtEnd = true;
  TBookmarkFlag flag = TBookmarkFlag::bfInserted;
  if (append) {
    ClearWindow();
    cursorAtEnd = FBufferCount > 1 || !AppendPostIgnoresCursor();
    if (cursorAtEnd) InternalLast();
    // Room is left for the new row at the bottom. With 4 slots, up to 3 prior rows are fetched and
    // the new row takes the slot after them.
    while (FFilled < FBufferCount - 1 && FetchPriorRow(shift)) {
    }
    FActive = FFilled++;
    flag = TBookmarkFlag::bfEOF;
  } else {
    SyncCursorToActive();
    const int at = FFilled == 0 ? 0 : FActive;
    if (FFilled < FBufferCount) ++FFilled;
    // Example: [A,B,C] in 4 slots with active 1 becomes [A,_,B,C]. A full 3-slot [A,B,C] becomes
    // [A,C,B], and C's buffer is then swapped out for the new row.
    std::rotate(FBuffers.begin() + at, FBuffers.begin() + FFilled - 1, FBuffers.begin() + FFilled);
    FActive = at;
    // The row the cursor was on moved down one slot; if it dropped out of the window, the position
    // is unknown.
    FCursorAt = FCursorAt == at && at + 1 < FFilled ? at + 1 : -1;
  }
  // The spare is set up first and swapped in only when that succeeded, so
  // a failed set-up leaves the window and the spare as they were.
  std::unique_ptr<TRecordBuffer> fresh = InitRecordResetsBuffer() ? nullptr : AllocRecordBuffer();
  TRecordBuffer& row = fresh ? *fresh : *FSpare;
  InternalInitRecord(row);
  // bfEOF marks an appended row and bfInserted marks an inserted one. A cleared bookmark means
  // GetBookmark gives none for the new row.
  row.Flag = flag;
  row.RecNo = 0;
  row.Bookmark.clear();
  row.CalcValues.assign(static_cast<size_t>(FCalcFieldCount), QVariant());
  if (fresh) {
    FBuffers[static_cast<size_t>(FActive)] = std::move(fresh);
  } else {
    std::swap(FBuffers[static_cast<size_t>(FActive)], FSpare);
  }
  InternalInsert(*ActiveBuffer());
  FOldBuffer.reset();
  FBof = FEof = false;
  return cursorAtEnd;
}

void TDataSet::RemoveInsertedBuffer() {
  if (FFilled == 0) return;
  // The active slot is rotated to the end of the filled rows and dropped. For example, [A,N,B]
  // with active 1 becomes [A,B].
  std::rotate(FBuffers.begin() + FActive, FBuffers.begin() + FActive + 1,
              FBuffers.begin() + FFilled);
  --FFilled;
  FActive = std::clamp(FActive, 0, std::max(FFilled - 1, 0));
  FCursorAt = -1;
}

void TDataSet::CheckRequiredFields() {
  for (auto& field : FFields) {
    // Only writable data fields that are not auto-increment must be non-null.
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == TFieldKind::fkData &&
        field->DataType() != TFieldType::ftAutoInc && field->IsNull()) {
      DatabaseErrorFmt(SMsg::FieldRequired, field->DisplayLabel());
    }
  }
}

void TDataSet::UpdateRecord() {
  if (!IsEditState(FState) && FState != TDataSetState::dsSetKey)
    DatabaseError(SMsg::DataSetNotEditing);
  // DataEvent delivers this request even while controls are disabled, so controls write pending
  // edits before a post.
  DataEvent(TDataEvent::deUpdateRecord);
}

void TDataSet::Post() {
  UpdateRecord();
  // A key entered in set-key state is kept by returning to browse; nothing is written to the
  // source.
  if (FState == TDataSetState::dsSetKey) {
    SetState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    return;
  }
  // Links flush first, then BeforePost runs and may change fields, and the required check comes
  // last.
  DataEvent(TDataEvent::deCheckBrowseMode);
  DoEvent(BeforePost);
  CheckRequiredFields();
  const bool inserting = FState == TDataSetState::dsInsert;
  CheckOperation(
      [this, inserting] {
        // An inserted row is not yet in the source, so the cursor is not synced for it.
        if (!inserting) SyncCursorToActive();
        InternalPost(*ActiveBuffer(), inserting);
      },
      OnPostError);
  // After the post the cursor row is unknown to the window, and the window is rebuilt at the same
  // slot.
  FCursorAt = -1;
  FOldBuffer.reset();
  SetState(TDataSetState::dsBrowse);
  Resync(FActive);
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterPost);
}

void TDataSet::Cancel() {
  if (FState == TDataSetState::dsSetKey) {
    SetState(TDataSetState::dsBrowse);
    DataEvent(TDataEvent::deDataSetChange);
    return;
  }
  if (!IsEditState(FState)) return;
  DataEvent(TDataEvent::deCheckBrowseMode);
  DoEvent(BeforeCancel);
  const bool wasEditing = FState == TDataSetState::dsEdit;
  InternalCancel(wasEditing);
  FOldBuffer.reset();
  // A cancelled insert loses its buffer; a cancelled edit keeps the row and rereads it.
  if (!wasEditing) RemoveInsertedBuffer();
  SetState(TDataSetState::dsBrowse);
  if (FFilled > 0) {
    SyncCursorToActive();
    Resync(FActive);
  } else {
    // If the window emptied, it is read again from the first row.
    InternalFirst();
    FillWindowForward();
    FBof = FEof = FFilled == 0;
  }
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterCancel);
}

void TDataSet::Delete() {
  CheckActive();
  // Deleting an unposted row is the same as cancelling it.
  if (FState == TDataSetState::dsInsert) {
    Cancel();
    return;
  }
  if (FFilled == 0) DatabaseError(SMsg::DataSetEmpty);
  if (!CanModify()) DatabaseError(SMsg::DataSetReadOnly);
  DataEvent(TDataEvent::deCheckBrowseMode);
  DoEvent(BeforeDelete);
  DoEvent(BeforeScroll);
  // Pending edits are dropped before the row is deleted.
  if (FState == TDataSetState::dsEdit) InternalCancel(true);
  CheckOperation(
      [this] {
        SyncCursorToActive();
        InternalDelete();
      },
      OnDeleteError);
  FCursorAt = -1;
  FOldBuffer.reset();
  SetState(TDataSetState::dsBrowse);
  Resync(FActive);
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterDelete);
  DoEvent(AfterScroll);
}

void TDataSet::CheckBrowseMode() {
  CheckActive();
  DataEvent(TDataEvent::deCheckBrowseMode);
  if (IsEditState(FState)) {
    UpdateRecord();
    // An edit with no changes is cancelled rather than posted.
    if (FModified) {
      Post();
    } else {
      Cancel();
    }
  } else if (FState == TDataSetState::dsSetKey) {
    Post();
  }
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  DoEvent(BeforeRefresh);
  SyncCursorToActive();
  InternalRefresh();
  CursorPosChanged();
  Resync(FActive);
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterRefresh);
}

void TDataSet::SetFields(const QVariantList& values) {
  const int count = std::min(static_cast<int>(values.size()), FFields.Count());
  for (int i = 0; i < count; ++i) FFields[i]->SetAsVariant(values.at(i));
}

void TDataSet::AppendRecord(const QVariantList& values) {
  Append();
  SetFields(values);
  Post();
}

void TDataSet::InsertRecord(const QVariantList& values) {
  Insert();
  SetFields(values);
  Post();
}

// ---------------------------------------------------------------- bookmarks

TBookmark TDataSet::GetBookmark() const {
  const TRecordBuffer* buffer = Active() ? ActiveBuffer() : nullptr;
  // Only a row in the source has a bookmark; inserted or appended rows give an empty one.
  if (!buffer || buffer->Flag != TBookmarkFlag::bfCurrent) return {};
  return buffer->Bookmark;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  CheckBrowseMode();
  // An empty bookmark counts as not found.
  if (bookmark.isEmpty()) DatabaseError(SMsg::RecordNotFound);
  DoEvent(BeforeScroll);
  CursorPosChanged();
  InternalGotoBookmark(bookmark);
  Resync(CenterIndex());
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterScroll);
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) {
  if (!Active() || bookmark.isEmpty()) return false;
  CursorPosChanged();
  return InternalBookmarkValid(bookmark);
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Empty bookmarks sort after all others, and two empty ones are equal.
  if (a.isEmpty() || b.isEmpty()) return a.isEmpty() == b.isEmpty() ? 0 : (a.isEmpty() ? 1 : -1);
  return InternalCompareBookmarks(a, b);
}

// ---------------------------------------------------------------- search

std::vector<TField*> TDataSet::LocateFields(const QString& keyFields) const {
  const QStringList names = TIndexDef::SplitFieldNames(keyFields);
  if (names.isEmpty()) DatabaseError(SMsg::NoLocateFields);
  // At most 128 key fields are allowed.
  if (names.size() > kMaxLocateFields) DatabaseError(SMsg::TooManyLocateFields);
  std::vector<TField*> fields;
  for (const QString& name : names) {
    TField& field = FieldByName(name);
    if (field.IsBlob()) DatabaseErrorFmt(SMsg::LocateBlobField, field.FieldName());
    fields.push_back(&field);
  }
  return fields;
}

QVariantList TDataSet::LocateKeys(const std::vector<TField*>& fields,
                                  const QVariant& keyValues) const {
  QVariantList values;
  const bool isList = keyValues.typeId() == QMetaType::QVariantList;
  // A single field takes the value as it is, unless the value is a one-element list. Two fields
  // "A;B" need a two-element list; anything else raises an error that gives both counts.
  if (fields.size() == 1 && !(isList && keyValues.toList().size() == 1)) {
    values << keyValues;
  } else {
    values = keyValues.toList();
    if (!isList || values.size() != static_cast<qsizetype>(fields.size())) {
      DatabaseError(QString::fromUtf8(SMsg::LocateValueCount)
                        .arg(fields.size())
                        .arg(isList ? values.size() : 1));
    }
  }
  for (size_t i = 0; i < fields.size(); ++i) {
    // Keys are converted to the fields' native types so that they compare with the stored values.
    values[static_cast<qsizetype>(i)] =
        fields[i]->ConvertToNative(values.at(static_cast<qsizetype>(i)));
  }
  return values;
}

bool TDataSet::RecordMatches(const TRecordBuffer& buffer, const std::vector<TField*>& fields,
                             const QVariantList& keys, TLocateOptions options) {
  const Qt::CaseSensitivity cs =
      options.testFlag(loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  for (size_t i = 0; i < fields.size(); ++i) {
    const TField& field = *fields[i];
    const QVariant& key = keys.at(static_cast<qsizetype>(i));
    QVariant value;
    bool has = false;
    // A calculated field with no slot or an unset slot counts as having no value.
    if (field.Calculated()) {
      const auto index = static_cast<size_t>(field.FCalcIndex);
      has = index < buffer.CalcValues.size() && buffer.CalcValues[index].isValid();
      if (has) value = buffer.CalcValues[index];
    } else {
      has = GetFieldData(field, buffer, value);
    }
    // A null key matches only a null value.
    if (!key.isValid() || !has) {
      if (key.isValid() != has) return false;
      continue;
    }
    if (IsStringType(field.DataType())) {
      // A partial key applies only to the last field and matches a text prefix.
      const bool partial = options.testFlag(loPartialKey) && i + 1 == fields.size();
      const QString text = value.toString(), wanted = key.toString();
      if (partial ? !text.startsWith(wanted, cs) : text.compare(wanted, cs) != 0) return false;
    } else if (value != key) {
      return false;
    }
  }
  return true;
}

bool TDataSet::LocateRecord(const std::vector<TField*>& fields, const QVariantList& keys,
                            TLocateOptions options, TRecordBuffer& found) {
  // A linear scan from the first row; the cursor is left on the match or at the end.
  InternalFirst();
  while (GetRecord(found, TGetMode::gmNext, true) == TGetResult::grOK) {
    CalculateFields(found);
    if (RecordMatches(found, fields, keys, options)) return true;
  }
  return false;
}

bool TDataSet::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  const std::vector<TField*> fields = LocateFields(keyFields);
  const QVariantList keys = LocateKeys(fields, keyValues);
  DoEvent(BeforeScroll);
  auto found = AllocRecordBuffer();
  CursorPosChanged();
  // FFound is set whether or not a row was found.
  FFound = LocateRecord(fields, keys, options, *found);
  CursorPosChanged();
  // On a miss, the window is left unchanged even though BeforeScroll has fired.
  if (!FFound) return false;
  Resync(CenterIndex());
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterScroll);
  return true;
}

QVariant TDataSet::Lookup(const QString& keyFields, const QVariant& keyValues,
                          const QString& resultFields) {
  CheckBrowseMode();
  const std::vector<TField*> fields = LocateFields(keyFields);
  const QVariantList keys = LocateKeys(fields, keyValues);
  auto found = AllocRecordBuffer();
  CursorPosChanged();
  // The window is not rebuilt and no scroll events fire.
  const bool hit = LocateRecord(fields, keys, {}, *found);
  CursorPosChanged();
  if (!hit) return QVariant();
  CalculateFields(*found);
  // FieldByName reads the found buffer under this temporary state.
  TTempState calc(*this, TDataSetState::dsCalcFields, found.get());
  QVariantList results;
  for (const QString& name : TIndexDef::SplitFieldNames(resultFields))
    results << FieldByName(name).AsVariant();
  // One result field gives its value and several give a list.
  return results.size() == 1 ? results.first() : QVariant(results);
}

bool TDataSet::FindRecord(bool restart, bool forward) {
  CheckBrowseMode();
  DoEvent(BeforeScroll);
  // When Filtered is off, the filter is switched on through FInternalFiltered only for this
  // search. It is switched back on both the normal and the exception path.
  const bool forced = !FFiltered;
  if (forced) {
    FInternalFiltered = true;
    FilterChanged();
  }
  bool hit = false;
  try {
    if (restart) {
      CursorPosChanged();
      forward ? InternalFirst() : InternalLast();
    } else {
      SyncCursorToActive();
    }
    // The spare only tests for a hit. On a hit the window is rebuilt around the cursor, at the
    // current slot.
    hit = GetRecord(*FSpare, forward ? TGetMode::gmNext : TGetMode::gmPrior, true) ==
          TGetResult::grOK;
  } catch (...) {
    FInternalFiltered = false;
    if (forced) FilterChanged();
    CursorPosChanged();
    throw;
  }
  FInternalFiltered = false;
  if (forced) FilterChanged();
  CursorPosChanged();
  FFound = hit;
  if (!hit) return false;
  Resync(FActive);
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterScroll);
  return true;
}

bool TDataSet::FindFirst() {
  return FindRecord(true, true);
}
bool TDataSet::FindLast() {
  return FindRecord(true, false);
}
bool TDataSet::FindNext() {
  return FindRecord(false, true);
}
bool TDataSet::FindPrior() {
  return FindRecord(false, false);
}

// ---------------------------------------------------------------- filters

void TDataSet::SetFilter(const QString& text) {
  if (text == FFilterText) return;
  // The previous text is kept so that it can be put back if refiltering throws.
  const QString previous = std::exchange(FFilterText, text);
  try {
    if (FFiltered) FilterSettingsChanged();
  } catch (...) {
    FFilterText = previous;
    throw;
  }
}

void TDataSet::SetFiltered(bool value) {
  if (value == FFiltered) return;
  FFiltered = value;
  try {
    FilterSettingsChanged();
  } catch (...) {
    // The old setting is applied again before rethrowing, so the data matches the flag.
    FFiltered = !value;
    if (Active()) FilterChanged();
    throw;
  }
}

void TDataSet::SetFilterOptions(TFilterOptions options) {
  if (options == FFilterOptions) return;
  const TFilterOptions previous = std::exchange(FFilterOptions, options);
  try {
    if (FFiltered) FilterSettingsChanged();
  } catch (...) {
    FFilterOptions = previous;
    throw;
  }
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  FOnFilterRecord = std::move(handler);
  if (FFiltered) FilterSettingsChanged();
}

void TDataSet::FilterSettingsChanged() {
  // A closed dataset only stores the settings. An open one posts or cancels pending edits,
  // reapplies the filter and goes to the first row.
  if (!Active()) return;
  CheckBrowseMode();
  FilterChanged();
  CursorPosChanged();
  First();
}

bool TDataSet::FilterRecord(TRecordBuffer& candidate) {
  if (!FOnFilterRecord) return true;
  bool accept = true;
  // The fields read the candidate row while the handler runs.
  TTempState filter(*this, TDataSetState::dsFilter, &candidate);
  try {
    FOnFilterRecord(*this, accept);
  } catch (...) {
    // An exception from the handler is passed to HandleDataException, and accept keeps the value
    // it had when the exception happened.
    HandleDataException(std::current_exception());
  }
  return accept;
}

// ---------------------------------------------------------------- fields

TRecordBuffer* TDataSet::StateBuffer(TDataSetState state) const {
  // dsSetKey and any other unlisted state have no buffer, so fields read null there.
  switch (state) {
    case TDataSetState::dsBrowse:
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsNewValue:
    case TDataSetState::dsCurValue:
      return ActiveBuffer();
    case TDataSetState::dsCalcFields:
      return FCalcBuffer;
    case TDataSetState::dsFilter:
      return FFilterBuffer;
    case TDataSetState::dsOldValue:
      return FOldBuffer.get();
    default:
      return nullptr;
  }
}

bool TDataSet::ReadFieldValue(const TField& field, QVariant& native) const {
  const TRecordBuffer* buffer = StateBuffer(FState);
  if (!buffer) return false;
  if (field.Calculated()) {
    const auto index = static_cast<size_t>(field.FCalcIndex);
    // A calculated field with no slot, or with a slot beyond CalcValues, reads null.
    if (field.FCalcIndex < 0 || index >= buffer->CalcValues.size()) return false;
    native = buffer->CalcValues[index];
    return native.isValid();
  }
  // An unbound data field (FieldNo 0) reads null.
  if (field.FieldNo() <= 0) return false;
  return GetFieldData(field, *buffer, native);
}

bool TDataSet::ReadOldFieldValue(const TField& field, QVariant& native) const {
  // An inserted row has no old values.
  if (FState == TDataSetState::dsInsert) return false;
  // While editing, old values come from the copy taken at Edit; in other states they come from the
  // active row.
  const TRecordBuffer* buffer = FState == TDataSetState::dsEdit ? FOldBuffer.get() : ActiveBuffer();
  if (!buffer || field.Calculated() || field.FieldNo() <= 0) return false;
  return GetFieldData(field, *buffer, native);
}

void TDataSet::WriteFieldValue(TField& field, const QVariant& native) {
  TRecordBuffer& buffer = FieldWriteBuffer(field);
  if (field.Calculated()) {
    const auto index = static_cast<size_t>(field.FCalcIndex);
    // CalcValues grows to hold the slot when it is too short.
    if (buffer.CalcValues.size() <= index) buffer.CalcValues.resize(index + 1);
    buffer.CalcValues[index] = native;
  } else {
    CheckDataFieldWrite(field);
    // Validation runs before the store, so a refused value leaves the buffer unchanged.
    field.Validate(native);
    SetFieldData(field, buffer, native);
  }
  FieldWritten(field);
}

// Calculated fields keep QVariants, and OnValidate is given one: those
// writes take the general path with the boxed value. Otherwise the steps
// are WriteFieldValue's, Validate having nothing to call.
void TDataSet::WriteFieldDirect(TField& field, const TDirectValue& value) {
  if (field.Calculated() || field.OnValidate) return WriteFieldValue(field, value.ToNative());
  TRecordBuffer& buffer = FieldWriteBuffer(field);
  CheckDataFieldWrite(field);
  // When the direct store is not taken, the value is boxed and stored the general way.
  if (!SetFieldDataDirect(field, buffer, value)) SetFieldData(field, buffer, value.ToNative());
  FieldWritten(field);
}

TRecordBuffer& TDataSet::FieldWriteBuffer(TField& field) {
  CheckActive();
  // Only these states have a buffer that may be written.
  switch (FState) {
    case TDataSetState::dsEdit:
    case TDataSetState::dsInsert:
    case TDataSetState::dsSetKey:
    case TDataSetState::dsCalcFields:
    case TDataSetState::dsFilter:
    case TDataSetState::dsNewValue:
      break;
    default:
      DatabaseError(SMsg::DataSetNotEditing);
  }
  CheckFieldWrite(field);
  TRecordBuffer* buffer = StateBuffer(FState);
  if (!buffer) DatabaseError(SMsg::DataSetNotEditing);
  return *buffer;
}

void TDataSet::CheckDataFieldWrite(const TField& field) const {
  // Data fields cannot be written while calculating. Read-only fields may still take key or filter
  // values.
  if (FState == TDataSetState::dsCalcFields) DatabaseError(SMsg::DataSetNotEditing);
  const bool keyOrFilter = FState == TDataSetState::dsSetKey || FState == TDataSetState::dsFilter;
  if (field.ReadOnly() && !keyOrFilter) DatabaseErrorFmt(SMsg::FieldReadOnly, field.DisplayLabel());
}

void TDataSet::FieldWritten(TField& field) {
  // Writes in calc, filter or new-value state do not mark the row modified and do not notify.
  if (FState != TDataSetState::dsCalcFields && FState != TDataSetState::dsFilter &&
      FState != TDataSetState::dsNewValue) {
    FieldChanged(field);
  }
}

void TDataSet::FieldChanged(TField& field) {
  FModified = true;
  // With AutoCalcFields on, a data field change in edit or insert recomputes the calculated
  // fields; a calculated field's own write does not.
  if (FAutoCalcFields && FCalcFieldCount > 0 && IsEditState(FState) && !field.Calculated())
    CalculateFields(*ActiveBuffer());
  field.Change();
  DataEvent(TDataEvent::deFieldChange, &field);
}

void TDataSet::CalculateFields(TRecordBuffer& buffer) {
  if (FCalcFieldCount == 0 && !OnCalcFields) return;
  // All slots are reset to null first, so every calculated field starts empty.
  buffer.CalcValues.assign(static_cast<size_t>(FCalcFieldCount), QVariant());
  TTempState calc(*this, TDataSetState::dsCalcFields, &buffer);
  for (auto& field : FFields) {
    // A lookup takes its keys from this dataset's KeyFields and asks an open LookupDataSet for its
    // result field.
    if (field->FieldKind() != TFieldKind::fkLookup || !field->LookupDataSet) continue;
    if (!field->LookupDataSet->Active()) continue;
    QVariantList keys;
    bool complete = true;
    for (const QString& name : TIndexDef::SplitFieldNames(field->KeyFields)) {
      const QVariant key = FieldByName(name).AsVariant();
      complete = complete && key.isValid();
      keys << key;
    }
    // A null key or an empty key list leaves the lookup value null.
    if (!complete || keys.isEmpty()) continue;
    const QVariant value = field->LookupDataSet->Lookup(
        field->LookupKeyFields, keys.size() == 1 ? keys.first() : QVariant(keys),
        field->LookupResultField);
    buffer.CalcValues[static_cast<size_t>(field->FCalcIndex)] = value;
  }
  // OnCalcFields runs after the lookups, so it can read their values.
  if (OnCalcFields) OnCalcFields(*this);
}

std::unique_ptr<TBlobStream> TDataSet::CreateBlobStream(TField& field, TBlobStreamMode mode) {
  if (!field.IsBlob()) DatabaseErrorFmt(SMsg::NotBlobField, field.FieldName());
  return std::make_unique<TBlobStream>(field, mode);
}

// ---------------------------------------------------------------- notifications

void TDataSet::DisableControls() {
  // Calls nest, and only the outermost call clears what is pending.
  if (FDisableCount++ == 0) {
    FPendingStateChange = FPendingDataChange = false;
    FPendingShift = 0;
  }
}

void TDataSet::EnableControls() {
  // Only the last EnableControls sends what was held: the state change first, then one data change
  // carrying the summed shift.
  if (FDisableCount == 0 || --FDisableCount > 0) return;
  const bool state = std::exchange(FPendingStateChange, false);
  const bool data = std::exchange(FPendingDataChange, false);
  const int shift = std::exchange(FPendingShift, 0);
  if (state) SendToSources(TDataEvent::deUpdateState, nullptr, 0);
  if (data) SendToSources(TDataEvent::deDataSetChange, nullptr, shift);
}

void TDataSet::DataEvent(TDataEvent event, TField* field, int shift) {
  const bool request =
      event == TDataEvent::deUpdateRecord || event == TDataEvent::deCheckBrowseMode;
  // Requests for pending edits always go through, because callers depend on them being acted on at
  // once.
  if (FDisableCount > 0 && !request) {
    if (event == TDataEvent::deUpdateState) {
      FPendingStateChange = true;
    } else {
      FPendingDataChange = true;
      // Held data events are merged; two scrolls of one row become one change with shift 2.
      FPendingShift += shift;
    }
    return;
  }
  SendToSources(event, field, shift);
}

void TDataSet::SendToSources(TDataEvent event, TField* field, int shift) {
  // The loop runs over a copy, and each source is checked again before delivery, so a source
  // removed by an earlier one is skipped.
  const std::vector<TDataSource*> sources = FDataSources;
  for (TDataSource* source : sources) {
    if (std::find(FDataSources.begin(), FDataSources.end(), source) != FDataSources.end())
      source->DataEvent(event, field, shift);
  }
}

}  // namespace kura
