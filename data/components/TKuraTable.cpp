#include "data/components/TKuraTable.h"

#include "data/components/KuraComponentMessages.h"
#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraFieldValues.h"
#include "data/framework/DatabaseError.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/search/TKuraSearchKey.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

namespace {

constexpr int16_t kRecordIDField = -1;
constexpr int16_t kRecordHashField = -2;

}  // namespace

TKuraTable::TKuraTable(QObject* owner) : TKuraDBDataSet(owner) {}

TKuraTable::~TKuraTable() {
  try {
    Close();
  } catch (...) {
  }
}

void TKuraTable::SetTableName(const QString& value) {
  if (value == FTableName) return;
  CheckInactive();
  FTableName = value;
  FIndexDefs.Clear();
}

void TKuraTable::SetExclusive(bool value) {
  CheckInactive();
  FExclusive = value;
}

void TKuraTable::SetReadOnly(bool value) {
  CheckInactive();
  FReadOnly = value;
}

const QString& TKuraTable::IndexName() const {
  static const QString none;
  return FFieldsIndex ? none : FIndexName;
}

QString TKuraTable::IndexFieldNames() const {
  return FFieldsIndex ? FIndexName : QString();
}

void TKuraTable::SetIndexName(const QString& value) {
  if (!FFieldsIndex && value == FIndexName) return;
  FIndexName = value;
  FFieldsIndex = false;
  if (Active()) SwitchIndex();
}

void TKuraTable::SetIndexFieldNames(const QString& value) {
  if (FFieldsIndex && value == FIndexName) return;
  FIndexName = value;
  FFieldsIndex = !value.isEmpty();
  if (Active()) SwitchIndex();
}

// --- open -------------------------------------------------------------------

TKuraCursor* TKuraTable::CreateHandle(std::unique_ptr<TKuraCursor>& owned) {
  if (FTableName.isEmpty()) DatabaseError(SKuraMsg::MissingTableName);
  SetDBFlag(dbfOpened, true);
  TKuraCursorOptions options;
  options.Exclusive = FExclusive;
  options.MarkedReadOnly = FReadOnly;
  auto cursor = std::make_unique<TKuraCursor>(DatabaseHandle(), FTableName.toStdString(), options);
  cursor->OpenCursor();
  FReadOnly = cursor->ReadOnly();
  ReadIndexDefs(*cursor);
  const QString index = ResolveIndexName();
  if (!index.isNull()) cursor->SetIndexName(index.toStdString());
  owned = std::move(cursor);
  return owned.get();
}

// The index to use: by field list, by name, or none chosen (null).
QString TKuraTable::ResolveIndexName() const {
  if (FFieldsIndex) return FIndexDefs.GetIndexForFields(FIndexName).Name();
  if (!FIndexName.isEmpty()) return FIndexName;
  return {};
}

// Browse mode, the cursor on the active row, the new index, the window
// rebuilt around the same row.
void TKuraTable::SwitchIndex() {
  CheckBrowseMode();
  try {
    SyncCursorToActive();
    const QString index = ResolveIndexName();
    Cursor().SetIndexName(index.isNull() ? std::string() : index.toStdString());
    ClearRangeBuffers();
    CursorPosChanged();
    Resync(CenterIndex());
  } catch (...) {
    Close();
    throw;
  }
  DataEvent(TDataEvent::deDataSetChange);
}

// --- index definitions ------------------------------------------------------

QString TKuraTable::FieldNameOf(TKuraCursor& cursor, int16_t fieldNumber) const {
  if (fieldNumber == kRecordIDField) return QStringLiteral("RecordID");
  if (fieldNumber == kRecordHashField) return QStringLiteral("RecordHash");
  if (fieldNumber <= 0 || size_t(fieldNumber) > cursor.FieldCount()) return {};
  return QString::fromStdString(cursor.Fields().Field(size_t(fieldNumber)).FieldName);
}

void TKuraTable::ReadIndexDefs(TKuraCursor& cursor) {
  FIndexDefs.Clear();
  TKuraIndexFile& file = cursor.TableManager().IndexFile();
  for (size_t pos = 0; pos <= file.IndexCount(); ++pos) {
    const TKuraIndexDefinition& index = file.GetIndexDefinition(pos);
    QStringList fields, descending;
    for (size_t i = 0; i < index.KeyFieldCount; ++i) {
      const QString name = FieldNameOf(cursor, index.KeyFields[i]);
      fields << name;
      if (index.KeyDescendingFields[i]) descending << name;
    }
    TIndexOptions options;
    if (pos == 0) options |= ixPrimary;
    if (index.KeyUnique) options |= ixUnique;
    if (index.KeyDescending) options |= ixDescending;
    if (index.KeyCaseInsensitive) options |= ixCaseInsensitive;
    TIndexDef& def =
        FIndexDefs.Add(QString::fromStdString(index.IndexName), fields.join(';'), options);
    def.SetDescFields(descending.join(';'));
  }
}

// A closed table is opened just long enough to read its definitions.
void TKuraTable::UpdateIndexDefs() {
  if (Handle()) {
    ReadIndexDefs(*Handle());
    return;
  }
  if (FTableName.isEmpty()) DatabaseError(SKuraMsg::MissingTableName);
  SetDBFlag(dbfIndexList, true);
  try {
    TKuraCursorOptions options;
    options.MarkedReadOnly = true;
    TKuraCursor cursor(DatabaseHandle(), FTableName.toStdString(), options);
    cursor.OpenCursor();
    ReadIndexDefs(cursor);
    cursor.CloseCursor();
  } catch (...) {
    SetDBFlag(dbfIndexList, false);
    throw;
  }
  SetDBFlag(dbfIndexList, false);
}

QStringList TKuraTable::GetIndexNames() {
  UpdateIndexDefs();
  QStringList names;
  for (const auto& def : FIndexDefs) {
    if (!def->Name().isEmpty()) names << def->Name();
  }
  return names;
}

bool TKuraTable::Exists() {
  if (Active()) return true;
  if (FTableName.isEmpty()) return false;
  SetDBFlag(dbfTable, true);
  bool exists = false;
  try {
    exists = DatabaseHandle().TableExists(FTableName.toStdString());
  } catch (...) {
    SetDBFlag(dbfTable, false);
    throw;
  }
  SetDBFlag(dbfTable, false);
  return exists;
}

int TKuraTable::PhysicalRecordCount() const {
  return Handle() ? Handle()->TotalRecordCount() : 0;
}

// --- maintenance -------------------------------------------------------------

template <class TOperation>
void TKuraTable::WithTableHeld(TOperation operation) {
  if (FTableName.isEmpty()) DatabaseError(SKuraMsg::MissingTableName);
  SetDBFlag(dbfTable, true);
  try {
    operation(DatabaseHandle());
  } catch (...) {
    SetDBFlag(dbfTable, false);
    throw;
  }
  SetDBFlag(dbfTable, false);
}

void TKuraTable::EmptyTable() {
  if (Active()) {
    CheckBrowseMode();
    Cursor().CheckExclusive();
    Cursor().TableManager().EmptyTable();
    Cursor().ForceRefresh();
    CursorPosChanged();
    First();
    return;
  }
  WithTableHeld([this](TKuraDatabaseManager& database) {
    TKuraCursorOptions options;
    options.Exclusive = true;
    TKuraCursor cursor(database, FTableName.toStdString(), options);
    cursor.OpenCursor();
    cursor.TableManager().EmptyTable();
    cursor.CloseCursor();
  });
}

void TKuraTable::DeleteTable() {
  CheckInactive();
  WithTableHeld(
      [this](TKuraDatabaseManager& database) { database.DeleteTable(FTableName.toStdString()); });
}

void TKuraTable::RenameTable(const QString& newTableName) {
  CheckInactive();
  WithTableHeld([&](TKuraDatabaseManager& database) {
    database.RenameTable(FTableName.toStdString(), database, false, newTableName.toStdString());
  });
  FTableName = newTableName;
}

// --- key buffers --------------------------------------------------------------

void TKuraTable::InternalClose() {
  for (auto& buffer : FKeyBuffers) buffer.reset();
  TKuraDBDataSet::InternalClose();
}

TKuraKeyBuffer& TKuraTable::Key(TKeyIndex index) {
  auto& buffer = FKeyBuffers[size_t(index)];
  if (!buffer) buffer = std::make_unique<TKuraKeyBuffer>(Cursor().RecordSize());
  return *buffer;
}

TRecordBuffer* TKuraTable::StateBuffer(TDataSetState state) const {
  if (state != TDataSetState::dsSetKey) return TKuraDBDataSet::StateBuffer(state);
  const auto& buffer = FKeyBuffers[size_t(FKeyIndex)];
  return buffer ? &buffer->Buffer : nullptr;
}

int TKuraTable::IndexFieldPosition(int fieldNo) const {
  const TKuraKeyLayout* layout = Handle() ? Handle()->KeyLayout() : nullptr;
  if (!layout) return -1;
  const auto& fields = layout->Fields();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].FieldNumber == fieldNo) return int(i);
  }
  return -1;
}

void TKuraTable::CheckFieldWrite(const TField& field) {
  if (State() != TDataSetState::dsSetKey) return;
  if (field.Calculated() || IndexFieldPosition(field.FieldNo()) < 0) {
    DatabaseErrorFmt(SMsg::FieldNotInIndex, field.FieldName());
  }
}

// A key field assigned in set-key state marks the key and extends it to
// cover that field.
void TKuraTable::SetFieldData(const TField& field, TRecordBuffer& buffer, const QVariant& native) {
  TKuraDBDataSet::SetFieldData(field, buffer, native);
  if (State() != TDataSetState::dsSetKey) return;
  TKuraKeyBuffer& key = Key(FKeyIndex);
  key.Modified = true;
  key.FieldCount = std::max(key.FieldCount, size_t(IndexFieldPosition(field.FieldNo()) + 1));
}

void TKuraTable::EnterKeyState(TKeyIndex index, bool clear) {
  CheckBrowseMode();
  Key(kiSave).CopyFrom(Key(index));
  if (clear) Key(index).Clear();
  FKeyIndex = index;
  SetState(TDataSetState::dsSetKey);
}

void TKuraTable::SetKey() {
  EnterKeyState(kiLookup, true);
}

void TKuraTable::EditKey() {
  EnterKeyState(kiLookup, false);
}

// Each value goes to the next index field, converted by that field.
void TKuraTable::SetKeyFields(TKeyIndex index, const QVariantList& values) {
  const TKuraKeyLayout* layout = Cursor().KeyLayout();
  if (!layout || layout->Fields().empty()) DatabaseError(SKuraMsg::NoIndexFields);
  TKuraKeyBuffer& key = Key(index);
  key.Clear();
  const auto& indexFields = layout->Fields();
  const size_t count = std::min<size_t>(size_t(values.size()), indexFields.size());
  for (size_t i = 0; i < count; ++i) {
    const int fieldNo = indexFields[i].FieldNumber;
    TField* field = Fields().FieldByNumber(fieldNo);
    if (!field) {
      const QString name = fieldNo > 0 ? QString::fromStdString(Column(fieldNo).FieldName)
                                       : QString::number(fieldNo);
      DatabaseErrorFmt(SKuraMsg::CannotAccessIndexField, name);
    }
    const QVariant native = field->ConvertToNative(values[qsizetype(i)]);
    Cursor().Fields().PutField(key.Buffer.Record, size_t(fieldNo),
                               TKuraFieldValues::FromNative(native, Column(fieldNo)));
  }
  key.Modified = true;
  key.FieldCount = count;
}

// Exact: a miss leaves the position. Nearest: the first row not below.
bool TKuraTable::SearchKey(bool nearest) {
  CheckBrowseMode();
  TKuraCursor& cursor = Cursor();
  const TKuraKeyLayout* layout = cursor.KeyLayout();
  if (!layout) DatabaseError(SKuraMsg::NoIndexFields);
  TKuraKeyBuffer& key = Key(kiLookup);
  DoEvent(BeforeScroll);
  const TKuraSearchKey search =
      TKuraSearchKey::ForFind(*layout, cursor.GetKeyValues(key.Buffer.Record), key.FieldCount);
  SyncCursorToActive();
  CursorPosChanged();
  const bool found = cursor.SetToKey(search.Key, search.CompareLength, nearest);
  if (!found && !nearest) return false;
  Resync(CenterIndex());
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterScroll);
  return found;
}

bool TKuraTable::GotoKey() {
  return SearchKey(false);
}

void TKuraTable::GotoNearest() {
  SearchKey(true);
}

bool TKuraTable::FindKey(const QVariantList& values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, values);
  return GotoKey();
}

void TKuraTable::FindNearest(const QVariantList& values) {
  CheckBrowseMode();
  SetKeyFields(kiLookup, values);
  GotoNearest();
}

// --- ranges ---------------------------------------------------------------------

void TKuraTable::SetRangeStart() {
  EnterKeyState(kiRangeStart, true);
}

void TKuraTable::SetRangeEnd() {
  EnterKeyState(kiRangeEnd, true);
}

void TKuraTable::EditRangeStart() {
  EnterKeyState(kiRangeStart, false);
}

void TKuraTable::EditRangeEnd() {
  EnterKeyState(kiRangeEnd, false);
}

bool TKuraTable::Ranged() const {
  return Handle() && Handle()->RangeInEffect();
}

// The key image of a bound over its leading fields (all index fields when
// none were counted); length 0 (an open end) when nothing was assigned.
std::vector<uint8_t> TKuraTable::BoundKey(TKuraKeyBuffer& bound, size_t& length) {
  length = 0;
  if (!bound.Modified) return {};
  const TKuraKeyLayout& layout = *Cursor().KeyLayout();
  const size_t fields = bound.FieldCount == 0 ? layout.Fields().size() : bound.FieldCount;
  length = TKuraSearchKey::LeadingLength(layout, fields);
  return Cursor().GetKeyValues(bound.Buffer.Record);
}

void TKuraTable::ApplyRange() {
  CheckBrowseMode();
  if (!Cursor().KeyLayout()) DatabaseError(SKuraMsg::NoIndexFields);
  TKuraKeyBuffer& start = Key(kiRangeStart);
  TKuraKeyBuffer& end = Key(kiRangeEnd);
  if (Ranged() && start.SameAs(Key(kiCurRangeStart)) && end.SameAs(Key(kiCurRangeEnd))) return;
  TKuraCursorRange range;
  range.BeginKey = BoundKey(start, range.BeginLength);
  range.EndKey = BoundKey(end, range.EndLength);
  Cursor().SetRange(std::move(range));
  Key(kiCurRangeStart).CopyFrom(start);
  Key(kiCurRangeEnd).CopyFrom(end);
  CursorPosChanged();
  First();
}

void TKuraTable::ClearRangeBuffers() {
  for (TKeyIndex index : {kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd}) {
    if (FKeyBuffers[size_t(index)]) FKeyBuffers[size_t(index)]->Clear();
  }
}

void TKuraTable::CancelRange() {
  CheckBrowseMode();
  Cursor().ClearRange();
  ClearRangeBuffers();
  CursorPosChanged();
  First();
}

void TKuraTable::SetRange(const QVariantList& startValues, const QVariantList& endValues) {
  CheckBrowseMode();
  SetKeyFields(kiRangeStart, startValues);
  SetKeyFields(kiRangeEnd, endValues);
  ApplyRange();
}

// --- other tables -------------------------------------------------------------

void TKuraTable::GotoCurrent(TKuraTable& other) {
  CheckBrowseMode();
  other.CheckBrowseMode();
  const bool sameTable = FTableName.compare(other.FTableName, Qt::CaseInsensitive) == 0 &&
                         DatabaseHandle().Directory() == other.DatabaseHandle().Directory() &&
                         DatabaseHandle().InMemory() == other.DatabaseHandle().InMemory();
  if (!sameTable) DatabaseError(SKuraMsg::IncompatibleTables);
  other.SyncCursorToActive();
  DoEvent(BeforeScroll);
  Cursor().SetToCursor(*other.Handle());
  CursorPosChanged();
  Resync(CenterIndex());
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterScroll);
}

}  // namespace kura
