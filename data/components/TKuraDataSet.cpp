#include "data/components/TKuraDataSet.h"

#include <QByteArray>
#include <cstring>
#include <utility>

#include "data/components/KuraComponentMessages.h"
#include "data/components/TKuraCachedUpdateSink.h"
#include "data/components/TKuraCachedUpdatesState.h"
#include "data/components/TKuraCallbackFilter.h"
#include "data/components/TKuraEngine.h"
#include "data/components/TKuraFieldTypes.h"
#include "data/components/TKuraFieldValues.h"
#include "data/components/TKuraRecordBuffer.h"
#include "data/framework/DatabaseError.h"
#include "data/framework/TFieldDef.h"
#include "engine/cursor/EKuraAbort.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/records/TKuraRecord.h"
#include "engine/textio/TKuraCachedUpdates.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

namespace {

// Record image: status byte, slot number, record ID, MD5 record hash.
constexpr size_t kRecordIDOffset = 5;
constexpr size_t kRecordHashOffset = 9;
constexpr size_t kRecordHashSize = 16;
constexpr uint8_t kBlobWriteMode = 2;

TKuraRecordBuffer& Image(TRecordBuffer& buffer) {
  return static_cast<TKuraRecordBuffer&>(buffer);
}
const TKuraRecordBuffer& Image(const TRecordBuffer& buffer) {
  return static_cast<const TKuraRecordBuffer&>(buffer);
}

std::span<const uint8_t> BytesOf(const TBookmark& bookmark) {
  return {reinterpret_cast<const uint8_t*>(bookmark.constData()), size_t(bookmark.size())};
}

}  // namespace

TKuraDataSet::TKuraDataSet() = default;

TKuraDataSet::~TKuraDataSet() = default;

TKuraCursor& TKuraDataSet::Cursor() const {
  if (!FHandle) DatabaseError(SMsg::DataSetClosed);
  return *FHandle;
}

TKuraCursor& TKuraDataSet::TableCursor() const {
  return FCachedUpdates ? FCachedUpdates->Table() : Cursor();
}

const TKuraFieldDefinition& TKuraDataSet::Column(int fieldNo) const {
  return Cursor().Fields().Field(size_t(fieldNo));
}

// --- open and close ---------------------------------------------------------

void TKuraDataSet::InternalOpen() {
  try {
    FHandle = CreateHandle(FOwnedHandle);
    if (!FHandle) DatabaseError(SKuraMsg::TableHandleError);
    FCanModify = HandleWritable(*FHandle);
    LoadFieldDefs();
    FFilterBuffer = std::make_unique<TKuraRecordBuffer>(FHandle->RecordSize());
    ApplyFilters();
    FHandle->SetToBegin();
  } catch (...) {
    FreeHandle();
    throw;
  }
}

void TKuraDataSet::InternalClose() {
  FreeHandle();
}

bool TKuraDataSet::HandleWritable(const TKuraCursor& cursor) const {
  return !cursor.ReadOnly();
}

// An owned cursor is closed and freed; a borrowed one only loses what this
// dataset put on it. A cache still held is dropped first: closing never
// applies.
void TKuraDataSet::FreeHandle() noexcept {
  if (FCachedUpdates) {
    try {
      LeaveCache(false);
    } catch (...) {
    }
  }
  ForgetFilters();
  if (FHandle) {
    try {
      FHandle->FreeAllBlobs();
      if (FOwnedHandle) FHandle->CloseCursor();
    } catch (...) {
    }
  }
  FFilterBuffer.reset();
  FHandle = nullptr;
  FOwnedHandle.reset();
  FCanModify = false;
  try {
    DestroyHandle();
  } catch (...) {
  }
}

// Every visible column (or each column of the map, under its name there)
// becomes a field definition numbered by its position in the table; an
// auto-increment column is never required here, since the engine fills it.
void TKuraDataSet::LoadFieldDefs() {
  FieldDefs().Clear();
  const TKuraRecordFields& fields = FHandle->Fields();
  std::vector<TColumnMapEntry> columns = ColumnMap();
  if (columns.empty()) {
    for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
      const TKuraFieldDefinition& column = fields.Field(pos);
      if (!column.Hidden) columns.push_back({QString::fromStdString(column.FieldName), int(pos)});
    }
  }
  for (const TColumnMapEntry& entry : columns) {
    const TKuraFieldDefinition& column = fields.Field(size_t(entry.FieldNo));
    const TFieldType type = TKuraFieldTypes::FrameworkType(column.DataType, column.SubType);
    const bool required = column.Required && type != TFieldType::ftAutoInc;
    auto def = std::make_unique<TFieldDef>(entry.Name, type, TKuraFieldTypes::FrameworkSize(column),
                                           required);
    def->SetFieldNo(entry.FieldNo);
    FieldDefs().AddDef(std::move(def));
  }
}

// --- rows -------------------------------------------------------------------

std::unique_ptr<TRecordBuffer> TKuraDataSet::AllocRecordBuffer() {
  return std::make_unique<TKuraRecordBuffer>(Cursor().RecordSize());
}

void TKuraDataSet::InternalInitRecord(TRecordBuffer& buffer) {
  Cursor().InitRecord(Image(buffer).Record);
  buffer.RecNo = 0;
  buffer.Flag = TBookmarkFlag::bfInserted;
  buffer.Bookmark.clear();
}

uint16_t TKuraDataSet::ReadInto(TKuraRecordBuffer& buffer, TGetMode mode) {
  switch (mode) {
    case TGetMode::gmCurrent:
      return FHandle->GetCurrentRecord(buffer.Record, false);
    case TGetMode::gmNext:
      return FHandle->GetNextRecord(buffer.Record);
    case TGetMode::gmPrior:
      return FHandle->GetPriorRecord(buffer.Record);
  }
  return KURA_NOCURRREC;
}

// Nothing visible counts as the end of the data, so an empty view is never
// an error.
TGetResult TKuraDataSet::GetRecord(TRecordBuffer& buffer, TGetMode mode, bool doCheck) {
  uint16_t code = 0;
  try {
    code = ReadInto(Image(buffer), mode);
  } catch (...) {
    if (doCheck) throw;
    return TGetResult::grError;
  }
  if (code == KURA_BOF) return TGetResult::grBOF;
  if (code == KURA_EOF || code == KURA_NOCURRREC) return TGetResult::grEOF;
  if (code != 0) {
    if (doCheck) KuraRaise(code, {.TableName = FHandle->TableName()});
    return TGetResult::grError;
  }
  buffer.Flag = TBookmarkFlag::bfCurrent;
  buffer.RecNo = 0;  // asked for by GetRecNo only
  buffer.Bookmark.resize(FHandle->BookmarkSize());
  FHandle->GetBookmark(
      {reinterpret_cast<uint8_t*>(buffer.Bookmark.data()), size_t(buffer.Bookmark.size())});
  return TGetResult::grOK;
}

// A row's number costs the cursor a walk of its order in some views, so it
// is found when asked for, by putting the cursor back on the row.
int TKuraDataSet::GetRecNo(const TRecordBuffer& buffer) {
  if (buffer.Flag != TBookmarkFlag::bfCurrent || !FHandle) return buffer.RecNo;
  CursorPosChanged();
  if (!FHandle->SetToBookmark(BytesOf(buffer.Bookmark))) return -1;
  return FHandle->GetRecordNumber();
}

void TKuraDataSet::InternalFirst() {
  Cursor().SetToBegin();
}

void TKuraDataSet::InternalLast() {
  Cursor().SetToEnd();
}

// --- field values -----------------------------------------------------------

bool TKuraDataSet::GetFieldData(const TField& field, const TRecordBuffer& buffer,
                                QVariant& native) const {
  if (field.FieldNo() <= 0 || !FHandle) return false;
  const auto pos = size_t(field.FieldNo());
  const std::vector<uint8_t>& record = Image(buffer).Record;
  const TKuraRecordFields& fields = FHandle->Fields();
  const TKuraFieldDefinition& column = fields.Field(pos);
  if (column.DataType == dtBlob) {
    // Read straight into the value's own bytes: a big blob is copied once.
    QByteArray bytes;
    const size_t size = FHandle->ReadBlob(pos, record, [&bytes](size_t n) {
      bytes = QByteArray(qsizetype(n), Qt::Uninitialized);
      return reinterpret_cast<uint8_t*>(bytes.data());
    });
    if (size == 0) return false;
    native = std::move(bytes);
    return true;
  }
  if (record.size() >= size_t(column.Offset) + column.DataSize + 1u) {
    // Straight from the record's bytes: a scan reads fields row after row,
    // and an engine value in between cost a decode and a copy each.
    native = TKuraFieldValues::StoredToNative(record.data() + column.Offset, column);
    return native.isValid();
  }
  if (fields.IsNull(record, pos)) return false;
  native = TKuraFieldValues::ToNative(fields.GetField(record, pos));
  return native.isValid();
}

void TKuraDataSet::SetFieldData(const TField& field, TRecordBuffer& buffer,
                                const QVariant& native) {
  if (field.FieldNo() <= 0) return;
  const auto pos = size_t(field.FieldNo());
  std::vector<uint8_t>& record = Image(buffer).Record;
  const TKuraFieldDefinition& column = Column(field.FieldNo());
  if (column.DataType == dtBlob) {
    WriteBlob(field.FieldNo(), record, native);
    return;
  }
  if (record.size() >= Cursor().Fields().RecordLength() &&
      TKuraFieldValues::NativeToStored(native, column, record.data() + column.Offset)) {
    return;
  }
  Cursor().Fields().PutField(record, pos, TKuraFieldValues::FromNative(native, column));
}

// The same bytes as SetFieldData of value.ToNative(): NativeToStored for
// the whole numbers and timestamps, PutField's string rule (case mapping,
// cut at a character, trailing blanks) for text.
bool TKuraDataSet::SetFieldDataDirect(const TField& field, TRecordBuffer& buffer,
                                      const TDirectValue& value) {
  if (field.FieldNo() <= 0 || !FHandle) return false;
  std::vector<uint8_t>& record = Image(buffer).Record;
  const TKuraRecordFields& fields = FHandle->Fields();
  if (record.size() < fields.RecordLength()) return false;
  const auto pos = size_t(field.FieldNo());
  const TKuraFieldDefinition& column = fields.Field(pos);
  uint8_t* stored = record.data() + column.Offset;
  switch (value.Kind()) {
    case TDirectValue::TKind::Integer:
      return TKuraFieldValues::IntegerToStored(value.Integer(), column, stored);
    case TDirectValue::TKind::DateTime:
      return TKuraFieldValues::DateTimeToStored(value.DateTime(), column, stored);
    case TDirectValue::TKind::Text: {
      const QByteArrayView utf8 = value.Utf8();
      return fields.PutText(record, pos, std::string_view(utf8.data(), size_t(utf8.size())));
    }
  }
  return false;
}

// The blob is rewritten whole in a blob buffer of the cursor; the buffer
// stays open (dirty) in the record until the row is posted or cancelled.
void TKuraDataSet::WriteBlob(int fieldNo, std::vector<uint8_t>& record, const QVariant& native) {
  const auto pos = size_t(fieldNo);
  const QByteArray bytes = native.toByteArray();
  TKuraCursor& cursor = Cursor();
  cursor.OpenBlob(pos, record, kBlobWriteMode);
  try {
    cursor.TruncateBlob(pos, record, 0);
    if (!bytes.isEmpty()) {
      cursor.PutBlob(pos, record, 0,
                     {reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())});
    }
  } catch (...) {
    cursor.FreeBlob(pos, record);
    throw;
  }
  cursor.FreeBlob(pos, record);
}

// --- bookmarks --------------------------------------------------------------

void TKuraDataSet::InternalSetToRecord(const TRecordBuffer& buffer) {
  InternalGotoBookmark(buffer.Bookmark);
}

void TKuraDataSet::InternalGotoBookmark(const TBookmark& bookmark) {
  if (!Cursor().SetToBookmark(BytesOf(bookmark))) {
    KuraRaise(KURA_NOCURRREC, {.TableName = FHandle->TableName()});
  }
}

bool TKuraDataSet::InternalBookmarkValid(const TBookmark& bookmark) {
  return Cursor().SetToBookmark(BytesOf(bookmark));
}

// The cursor's "not comparable" (2) counts as equal.
int TKuraDataSet::InternalCompareBookmarks(const TBookmark& a, const TBookmark& b) {
  const int result = Cursor().CompareBookmarks(BytesOf(a), BytesOf(b));
  return result == 2 ? 0 : result;
}

// --- editing ----------------------------------------------------------------

void TKuraDataSet::InternalEdit(TRecordBuffer& buffer) {
  const uint16_t code = Cursor().GetCurrentRecord(Image(buffer).Record, true);
  if (code != 0) KuraRaise(code, {.TableName = FHandle->TableName()});
}

// The cursor writes a copy; the row buffer takes the written image (record
// ID, auto-increment values, hash, blob references) only on success.
void TKuraDataSet::InternalPost(TRecordBuffer& buffer, bool inserting) {
  std::vector<uint8_t> image = Image(buffer).Record;
  if (inserting) {
    Cursor().AppendRecord(image, true, true);
  } else {
    Cursor().ModifyRecord(image, true, true);
  }
  Image(buffer).Record = std::move(image);
  if (FCachedUpdates) FCachedUpdates->Modified = true;
}

void TKuraDataSet::InternalCancel(bool wasEditing) {
  if (!FHandle) return;
  if (wasEditing) FHandle->CancelRecord();
  if (TRecordBuffer* active = ActiveBuffer()) FHandle->CancelAllBlobs(Image(*active).Record);
}

void TKuraDataSet::InternalDelete() {
  TRecordBuffer* active = ActiveBuffer();
  if (!active) DatabaseError(SMsg::DataSetEmpty);
  std::vector<uint8_t>& record = Image(*active).Record;
  Cursor().CancelAllBlobs(record);
  std::vector<uint8_t> image = record;
  Cursor().DeleteRecord(image, true);
  if (FCachedUpdates) FCachedUpdates->Modified = true;
}

void TKuraDataSet::InternalRefresh() {
  Cursor().Refresh();
}

// --- counts -----------------------------------------------------------------

// With FilterRecordCounts off, a filtered view reports the table's count
// instead of counting the visible records.
int TKuraDataSet::GetRecordCount() {
  if (!FHandle) return -1;
  if (!KuraEngine().FilterRecordCounts() && FHandle->FiltersInEffect()) {
    return FHandle->TotalRecordCount();
  }
  return FHandle->GetRecordCount();
}

bool TKuraDataSet::IsSequenced() const {
  if (!FHandle) return false;
  return KuraEngine().FilterRecordCounts() || !FHandle->FiltersInEffect();
}

bool TKuraDataSet::InternalSetRecNo(int recNo) {
  return Cursor().SetToRecordNumber(recNo);
}

int32_t TKuraDataSet::RecordID() const {
  const TRecordBuffer* active = ActiveBuffer();
  if (!active) return 0;
  const std::vector<uint8_t>& record = Image(*active).Record;
  if (record.size() < kRecordIDOffset + 4) return 0;
  uint32_t id = 0;
  for (size_t i = 0; i < 4; ++i) id |= uint32_t(record[kRecordIDOffset + i]) << (8 * i);
  return int32_t(id);
}

QString TKuraDataSet::RecordHash() const {
  const TRecordBuffer* active = ActiveBuffer();
  if (!active) return {};
  const std::vector<uint8_t>& record = Image(*active).Record;
  if (record.size() < kRecordHashOffset + kRecordHashSize) return {};
  const QByteArray hash(reinterpret_cast<const char*>(record.data() + kRecordHashOffset),
                        qsizetype(kRecordHashSize));
  return QString::fromLatin1(hash.toHex());
}

// --- search -----------------------------------------------------------------

// The key values go into a scratch record cleared by the cursor (a null
// key leaves its field null); with loPartialKey a string last field
// matches by the bytes of its value.
bool TKuraDataSet::LocateRecord(const std::vector<TField*>& fields, const QVariantList& keys,
                                TLocateOptions options, TRecordBuffer& found) {
  std::vector<int16_t> numbers;
  for (const TField* field : fields) {
    if (field->FieldNo() <= 0) return TDataSet::LocateRecord(fields, keys, options, found);
    numbers.push_back(int16_t(field->FieldNo()));
  }
  TKuraCursor& cursor = Cursor();
  std::vector<uint8_t> values = cursor.NewRecordBuffer();
  cursor.ClearRecord(values);
  for (size_t i = 0; i < fields.size(); ++i) {
    const QVariant& key = keys.at(qsizetype(i));
    if (!key.isValid()) continue;
    const auto pos = size_t(numbers[i]);
    cursor.Fields().PutField(values, pos, TKuraFieldValues::FromNative(key, Column(int(pos))));
  }
  size_t partial = 0;
  if (options.testFlag(loPartialKey) && IsStringType(fields.back()->DataType()) &&
      keys.back().isValid()) {
    partial = size_t(keys.back().toString().toUtf8().size());
  }
  if (!cursor.Locate(numbers, values, options.testFlag(loCaseInsensitive), partial)) return false;
  return GetRecord(found, TGetMode::gmCurrent, true) == TGetResult::grOK;
}

// --- filters ----------------------------------------------------------------

bool TKuraDataSet::CallbackFilterActive() const {
  return FilterActive() && bool(OnFilterRecord());
}

bool TKuraDataSet::AcceptCandidate(std::span<const uint8_t> record) {
  if (!FFilterBuffer) return true;
  FFilterBuffer->Record.assign(record.begin(), record.end());
  FFilterBuffer->Record.resize(FHandle->RecordSize(), 0);
  return FilterRecord(*FFilterBuffer);
}

void TKuraDataSet::FilterChanged() {
  if (FHandle) ApplyFilters();
}

// Drops the dataset's filters from the cursor in use.
void TKuraDataSet::ForgetFilters() noexcept {
  if (FHandle) {
    try {
      if (FExprFilter) FHandle->DropFilter(FExprFilter);
      if (FFuncFilter) FHandle->RemoveFilter(FFuncFilter.get());
    } catch (...) {
    }
  }
  FExprFilter = 0;
  FFuncFilter.reset();
}

// A filter added, dropped or switched rebuilds the cursor's record sets
// by itself (a scan of the table for an unindexed condition), so they are
// rebuilt here only when neither step changed anything.
void TKuraDataSet::ApplyFilters() {
  const bool expression = ApplyExpressionFilter();
  const bool callback = ApplyCallbackFilter();
  if (!expression && !callback) FHandle->RefreshRangeAndFilters();
}

// A new text or new options build a new filter, which replaces the old one
// on the cursor; with the filters off the expression filter is dropped.
bool TKuraDataSet::ApplyExpressionFilter() {
  const QString text = Filter().trimmed();
  const bool wanted = FilterActive() && !text.isEmpty();
  if (FExprFilter && wanted && FExprText == text && FExprOptions == FilterOptions()) return false;
  const bool had = FExprFilter != 0;
  uint32_t built = 0;
  if (FilterActive()) FFilterExecutionTime = 0;
  if (wanted) {
    TKuraFilterOptions options;
    options.CaseInsensitive = FilterOptions().testFlag(foCaseInsensitive);
    options.NoPartialCompare = FilterOptions().testFlag(foNoPartialCompare);
    built = FHandle->AddFilter(text.toStdString(), options);
  }
  if (FExprFilter) FHandle->DropFilter(std::exchange(FExprFilter, 0));
  FExprFilter = built;
  FExprText = text;
  FExprOptions = FilterOptions();
  if (FExprFilter) {
    FHandle->ActivateFilter(FExprFilter);
    FFilterExecutionTime += FHandle->FilterExecutionTime();
  }
  return had || FExprFilter != 0;
}

// The callback filter stays on the cursor while OnFilterRecord is
// assigned and reports itself inactive while the filters are off.
bool TKuraDataSet::ApplyCallbackFilter() {
  const bool wanted = bool(OnFilterRecord());
  if (wanted && !FFuncFilter) {
    FFuncFilter = std::make_shared<TKuraCallbackFilter>(*this);
    FHandle->AddFilter(FFuncFilter);
    return true;
  }
  if (!wanted && FFuncFilter) {
    FHandle->RemoveFilter(FFuncFilter.get());
    FFuncFilter.reset();
    return true;
  }
  return false;
}

// --- cached updates -----------------------------------------------------------

namespace {

TKuraErrorResponse ResponseOf(TDataAction action) {
  switch (action) {
    case TDataAction::daAbort:
      return erAbort;
    case TDataAction::daRetry:
      return erRetry;
    case TDataAction::daFail:
      break;
  }
  return erFail;
}

// The table's record a row of the cache remembers (bytes 1-4 of a copied
// or changed slot), 0 for a row new to the cache.
uint32_t RememberedRecord(std::span<const uint8_t> row) {
  if (row.size() < TKuraRecord::NumberOffset + 4) return 0;
  return uint32_t(KuraGetInt(row.data() + TKuraRecord::NumberOffset, dtInteger));
}

void UndoApply(TKuraCursor& table, bool ownTransaction) noexcept {
  try {
    table.FreeAllBlobs();
  } catch (...) {
  }
  try {
    if (ownTransaction) table.DatabaseManager().RollbackTransaction();
  } catch (...) {
  }
  try {
    table.ForceRefresh();
  } catch (...) {
  }
}

}  // namespace

bool TKuraDataSet::UpdatesPending() const {
  return FCachedUpdates && FCachedUpdates->Modified;
}

// The cache holds only what the table's filters let through, and applying
// must reach every record a change names, so the filters leave the
// table's cursor and are built again on the cache.
void TKuraDataSet::BeginCachedUpdates() {
  CheckActive();
  if (FCachedUpdates) return;
  CheckBrowseMode();
  std::vector<uint8_t> row;
  if (TRecordBuffer* active = ActiveBuffer()) row = Image(*active).Record;
  CursorPosChanged();  // copying the records moves the table's cursor
  auto state = std::make_unique<TKuraCachedUpdatesState>(Cursor());
  state->SaveFilter = Filter();
  state->SaveFilterOptions = FilterOptions();
  state->SaveFiltered = Filtered();
  ForgetFilters();
  FCachedUpdates = std::move(state);
  FHandle = &FCachedUpdates->Cache();
  PutKeysAside();
  try {
    ApplyFilters();
    PositionOnRow(*FHandle, row, 0);
  } catch (...) {
    LeaveCache(true);
    throw;
  }
  CursorPosChanged();
  Resync(ActiveRecord());
  DataEvent(TDataEvent::deDataSetChange);
}

void TKuraDataSet::ApplyCachedUpdates() {
  CheckActive();
  if (!FCachedUpdates) return;
  CheckBrowseMode();
  if (WriteCachedUpdates(*FCachedUpdates)) LeaveCache(true);
}

void TKuraDataSet::CancelCachedUpdates() {
  CheckActive();
  if (!FCachedUpdates) return;
  if (State() == TDataSetState::dsEdit || State() == TDataSetState::dsInsert) Cancel();
  CheckBrowseMode();
  LeaveCache(true);
}

// Every change or none: the changes go in inside a transaction of the
// table, committed only when all went in. Inside a transaction the caller
// started, undoing a partial apply is left to its rollback. False when the
// apply was aborted.
bool TKuraDataSet::WriteCachedUpdates(TKuraCachedUpdatesState& state) {
  TKuraCursor& table = state.Table();
  TKuraDatabaseManager& database = table.DatabaseManager();
  const bool ownTransaction = !database.InTransaction() && !database.ReadOnly();
  if (ownTransaction) database.StartTransaction({table.TableName()});
  TKuraCachedUpdateSink sink(table, *this, OnUpdateRecord, FUpdateObject);
  const TKuraCacheErrorHandler onError = [&](const TKuraCacheError& error) {
    TDataAction action = TDataAction::daFail;
    OnCachedUpdateError(*this, error.Error, TKuraCachedUpdateSink::KindOf(error.Operation),
                        sink.RecordOf(error), action);
    return ResponseOf(action);
  };
  try {
    TKuraCachedUpdates::ApplyCachedUpdatesToCursor(state.Cache(), sink, bool(OnCachedUpdateError),
                                                   onError);
    table.FreeAllBlobs();
    if (ownTransaction) database.CommitTransaction(true, true);
  } catch (const EKuraAbort&) {
    UndoApply(table, ownTransaction);
    return false;
  } catch (...) {
    UndoApply(table, ownTransaction);
    throw;
  }
  return true;
}

// Back on the table's cursor: the cache's filters forgotten, the settings
// and key buffers put back, the cache dropped. With `rebuild` (the dataset
// stays open) an index chosen while caching carries over, the filters are
// built again and the window stands on the table's record of the active
// row.
void TKuraDataSet::LeaveCache(bool rebuild) {
  std::unique_ptr<TKuraCachedUpdatesState> state = std::move(FCachedUpdates);
  std::vector<uint8_t> row;
  if (TRecordBuffer* active = ActiveBuffer(); rebuild && active) row = Image(*active).Record;
  const uint8_t index = state->Cache().IndexPos();
  ForgetFilters();
  FHandle = &state->Table();
  AssignFilterSettings(state->SaveFilter, state->SaveFilterOptions, state->SaveFiltered);
  state.reset();
  try {
    if (rebuild && FHandle->IndexPos() != index) FHandle->SetIndexPos(index);
  } catch (...) {
    RestoreKeys();
    throw;
  }
  RestoreKeys();
  if (!rebuild) return;
  ApplyFilters();
  PositionOnRow(*FHandle, row, RememberedRecord(row));
  CursorPosChanged();
  Resync(ActiveRecord());
  DataEvent(TDataEvent::deDataSetChange);
}

// Puts `cursor` on the record `row` stands for: record n of its table when
// that is still there, else the first row whose key is not below the
// row's (in physical order: the first row).
void TKuraDataSet::PositionOnRow(TKuraCursor& cursor, std::span<const uint8_t> row, uint32_t n) {
  if (n != 0) {
    cursor.SetCurrentRecord(n);
    const std::vector<uint8_t> record = cursor.CurrentRecord();
    if (!record.empty() && record[TKuraRecord::StatusOffset] != KuraRecordFree) {
      if (cursor.IsPhysicalNavigation()) {
        std::vector<uint8_t> bookmark(4);
        KuraPutInt(bookmark.data(), dtInteger, int32_t(n));
        if (cursor.SetToBookmark(bookmark)) return;
      } else {
        cursor.SetToKey(cursor.GetKeyValues(record), 0, true);
        return;
      }
    }
  }
  if (row.empty() || cursor.IsPhysicalNavigation()) {
    cursor.SetToBegin();
    return;
  }
  cursor.SetToKey(cursor.GetKeyValues(row), 0, true);
}

}  // namespace kura
