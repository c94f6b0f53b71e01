#include "data/components/TKuraTable.h"

#include "data/components/KuraComponentMessages.h"
#include "data/components/TKuraDatabase.h"
#include "data/framework/DatabaseError.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/manager/TKuraDatabaseManager.h"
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

std::unique_ptr<TKuraCursor> TKuraTable::CreateHandle() {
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
  return cursor;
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

}  // namespace kura
