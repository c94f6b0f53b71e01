/*
 * The table dataset component opens an engine cursor on FTableName in its database and mirrors the
 * table's field and index definitions into FFieldDefs and FIndexDefs. Maintenance and property
 * reads run through WithTable, which borrows the open cursor's table manager while active or opens
 * a short-lived cursor while closed. WithTableHeld sets the dbfTable flag around work that needs
 * only the database manager. Key lookups and ranges are staged in lazily allocated key buffers,
 * filled in set-key state or by SetKeyFields, and then handed to the cursor by SearchKey or
 * ApplyRange. Definition edits mark FStoreDefs unless LoadDefs is refilling them from the table.
 */
#include "data/components/TKuraTable.h"

#include <QScopedValueRollback>

#include "data/components/KuraComponentMessages.h"
#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraFieldValues.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraTableDefinitions.h"
#include "data/framework/DatabaseError.h"
#include "data/framework/TDateTimeConv.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/search/TKuraSearchKey.h"
#include "engine/table/TKuraMaintenanceEvents.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/ddl/TKuraSqlTableOperations.h"

namespace kura {

// Every definition change goes through DefsChanged. User edits therefore mark FStoreDefs, while
// LoadDefs's own writes (made with FLoadingDefs set) do not.
TKuraTable::TKuraTable(QObject* owner) : TKuraDBDataSet(owner) {
  FFieldDefs.OnChange = [this] { DefsChanged(); };
  FIndexDefs.OnChange = [this] { DefsChanged(); };
}

// An empty table name fails before the flag is touched. Otherwise dbfTable is cleared on both the
// normal and the throwing path, so it is false again however the operation ends.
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

// While active, the open cursor's manager is reused, with CheckInactive applied unless UseOpen and
// browse-mode and exclusivity checks when Exclusive. While closed, a temporary cursor is opened
// per the access flags.
template <class TOperation>
void TKuraTable::WithTable(TTableAccess access, TOperation operation) {
  if (Active()) {
    if (!access.UseOpen) CheckInactive();
    // The table itself, also while the dataset works on a cache.
    TKuraCursor& table = TableCursor();
    if (access.Exclusive) {
      CheckBrowseMode();
      table.CheckExclusive();
    }
    operation(DatabaseHandle(), table.TableManager());
    return;
  }
  WithTableHeld([&](TKuraDatabaseManager& database) {
    TKuraCursorOptions options;
    options.Exclusive = access.Exclusive;
    // Non-exclusive access opens marked read-only, so inspecting a closed table asks for no write
    // rights.
    options.MarkedReadOnly = !access.Exclusive;
    options.Repairing = access.Repairing;
    TKuraCursor cursor(database, FTableName.toStdString(), options);
    cursor.OpenCursor();
    operation(database, cursor.TableManager());
    cursor.CloseCursor();
  });
}

// Close may throw; the destructor swallows it so destruction never propagates an exception.
TKuraTable::~TKuraTable() {
  try {
    Close();
  } catch (...) {
  }
}

// Renaming requires the dataset to be closed. Definitions of the old table are dropped unless the
// user supplied them (FStoreDefs). The clearing runs with FLoadingDefs set so it does not itself
// mark them stored.
void TKuraTable::SetTableName(const QString& value) {
  if (value == FTableName) return;
  CheckInactive();
  FTableName = value;
  if (FStoreDefs) return;
  const QScopedValueRollback loading(FLoadingDefs, true);
  FFieldDefs.Clear();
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

// FIndexName holds either an index name or a field list, and FFieldsIndex tells which. After
// SetIndexFieldNames("CustNo"), IndexName() returns the static empty string and IndexFieldNames()
// returns "CustNo".
const QString& TKuraTable::IndexName() const {
  static const QString none;
  return FFieldsIndex ? none : FIndexName;
}

QString TKuraTable::IndexFieldNames() const {
  return FFieldsIndex ? FIndexName : QString();
}

void TKuraTable::SetIndexName(const QString& value) {
  // Equal text is a no-op only when already in name mode. Coming from field mode, the same text
  // still switches mode and reselects.
  if (!FFieldsIndex && value == FIndexName) return;
  FIndexName = value;
  FFieldsIndex = false;
  if (Active()) SwitchIndex();
}

void TKuraTable::SetIndexFieldNames(const QString& value) {
  if (FFieldsIndex && value == FIndexName) return;
  FIndexName = value;
  // An empty field list leaves field mode, which ResolveIndexName then treats as no index chosen.
  FFieldsIndex = !value.isEmpty();
  if (Active()) SwitchIndex();
}

// --- open -------------------------------------------------------------------

TKuraCursor* TKuraTable::CreateHandle(std::unique_ptr<TKuraCursor>& owned) {
  // dbfOpened is set before the cursor opens. Definitions are loaded from the opened table before
  // the index is resolved, because field-mode resolution searches FIndexDefs. Ownership moves into
  // `owned`, and the returned pointer refers to that object.
  if (FTableName.isEmpty()) DatabaseError(SKuraMsg::MissingTableName);
  SetDBFlag(dbfOpened, true);
  TKuraCursorOptions options;
  options.Exclusive = FExclusive;
  options.MarkedReadOnly = FReadOnly;
  auto cursor = std::make_unique<TKuraCursor>(DatabaseHandle(), FTableName.toStdString(), options);
  cursor->OpenCursor();
  // FReadOnly is replaced by the cursor's own read-only state, so after opening it reflects the
  // table as opened rather than what was asked.
  FReadOnly = cursor->ReadOnly();
  LoadDefs(cursor->TableManager());
  const QString index = ResolveIndexName();
  // A null result leaves the cursor's index untouched.
  if (!index.isNull()) cursor->SetIndexName(index.toStdString());
  owned = std::move(cursor);
  return owned.get();
}

// The index to use: by field list, by name, or none chosen (null).
QString TKuraTable::ResolveIndexName() const {
  // Field mode returns the name of the index definition GetIndexForFields finds for that list.
  // With no name set, a null QString is returned, which callers tell apart from an empty one with
  // isNull.
  if (FFieldsIndex) return FIndexDefs.GetIndexForFields(FIndexName).Name();
  if (!FIndexName.isEmpty()) return FIndexName;
  return {};
}

// Browse mode, the cursor on the active row, the new index, the window
// rebuilt around the same row.
void TKuraTable::SwitchIndex() {
  // Syncing to the active row first lets the new index keep the same record, and range buffers are
  // cleared because their keys belong to the old index. Any failure closes the dataset rather than
  // leaving it half switched, and the change event fires only on success.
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

// --- definitions ------------------------------------------------------------

void TKuraTable::LoadDefs(TKuraTableManager& table) {
  // The rollback restores the previous FLoadingDefs even when loading throws.
  const QScopedValueRollback loading(FLoadingDefs, true);
  const auto& fields = table.DataFile().FileHeader().FieldDefinitions();
  TKuraTableDefinitions::LoadFieldDefs(fields, FFieldDefs);
  TKuraTableDefinitions::LoadIndexDefs(table.IndexFile(), fields, FIndexDefs);
}

void TKuraTable::DefsChanged() {
  if (!FLoadingDefs) FStoreDefs = true;
}

// Works open or closed and reloads field and index definitions together, which is why
// UpdateIndexDefs only calls this.
void TKuraTable::UpdateFieldDefs() {
  WithTable({.Exclusive = false, .UseOpen = true},
            [this](TKuraDatabaseManager&, TKuraTableManager& table) { LoadDefs(table); });
}

void TKuraTable::UpdateIndexDefs() {
  UpdateFieldDefs();
}

QStringList TKuraTable::GetIndexNames() {
  UpdateIndexDefs();
  QStringList names;
  for (const auto& def : FIndexDefs) {
    // Unnamed index definitions are left out of the list.
    if (!def->Name().isEmpty()) names << def->Name();
  }
  return names;
}

bool TKuraTable::Exists() {
  // Being open proves existence without asking the engine. An empty name gives false here, where
  // WithTableHeld would raise an error.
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
  // Gives 0 while there is no handle, i.e. while closed.
  return Handle() ? Handle()->TotalRecordCount() : 0;
}

// --- table properties ----------------------------------------------------------

TKuraTableSettings TKuraTable::TableSettings() {
  // These property reads all use non-exclusive UseOpen access, so they work whether the dataset is
  // open or closed.
  TKuraTableSettings settings;
  WithTable({.Exclusive = false, .UseOpen = true},
            [&](TKuraDatabaseManager&, TKuraTableManager& table) {
              settings = TKuraTableDefinitions::LoadSettings(table);
            });
  return settings;
}

int TKuraTable::VersionNum() {
  int version = 0;
  WithTable({.Exclusive = false, .UseOpen = true},
            [&](TKuraDatabaseManager&, TKuraTableManager& table) {
              version = table.DataFile().FileHeader().VersionNum();
            });
  return version;
}

QDateTime TKuraTable::LastUpdated() {
  QDateTime updated;
  WithTable({.Exclusive = false, .UseOpen = true},
            [&](TKuraDatabaseManager&, TKuraTableManager& table) {
              updated = TDateTimeConv::ToDateTime(table.DataFile().FileHeader().LastUpdated());
            });
  return updated;
}

QString TKuraTable::FullTableName() {
  QString name;
  WithTable({.Exclusive = false, .UseOpen = true},
            [&](TKuraDatabaseManager&, TKuraTableManager& table) {
              name = QString::fromStdString(table.Database().Directory() + table.TableName());
            });
  return name;
}

int64_t TKuraTable::TableSize() {
  int64_t size = 0;
  WithTable({.Exclusive = false, .UseOpen = true},
            [&](TKuraDatabaseManager&, TKuraTableManager& table) {
              // The data and index file sizes are always summed; the blob file is added only when
              // the table has one.
              size = table.DataFile().GetFileSize() + table.IndexFile().GetFileSize();
              if (table.BlobFile() != nullptr) size += table.BlobFile()->GetFileSize();
            });
  return size;
}

// --- maintenance -------------------------------------------------------------

TKuraMaintenanceEvents TKuraTable::Events(const TProgressEvent& progress, const TLogEvent* log,
                                          bool dataLost) {
  // Each engine callback is set only when its handler is assigned, and each forwards with *this as
  // sender and a copied handler. log is a pointer, so both null and an empty handler mean no
  // logging. OnDataLost is forwarded only when dataLost is asked; its numeric argument is dropped
  // and the handler's result is returned to the engine.
  TKuraMaintenanceEvents events;
  if (progress) events.OnProgress = [this, progress](int percent) { progress(*this, percent); };
  if (log != nullptr && *log) {
    events.OnLog = [this, handler = *log](const std::string& line) {
      handler(*this, QString::fromStdString(line));
    };
  }
  if (dataLost && OnDataLost) {
    events.OnDataLost = [this, handler = OnDataLost](const std::string& what, uint32_t) {
      return handler(*this, QString::fromStdString(what));
    };
  }
  return events;
}

void TKuraTable::CreateTable(const TKuraTableSettings& settings) {
  // Create parameters are built from the current definitions before dbfTable is set, so a bad
  // definition fails without touching the flag.
  CheckInactive();
  TKuraTableCreateParams params = TKuraTableDefinitions::Build(FFieldDefs, FIndexDefs, settings);
  WithTableHeld([&](TKuraDatabaseManager& database) {
    database.CreateTable(FTableName.toStdString(), std::move(params));
  });
}

void TKuraTable::AddIndex(const QString& name, const QString& fields, TIndexOptions options,
                          TIndexCompression compression, const QString& descFields,
                          bool noKeyStatistics) {
  // A primary index, or a unique one while OnDataLost is assigned, takes the full rebuild path.
  // Any other index is added in place with only a progress callback. Definitions are reloaded
  // afterwards either way.
  TKuraIndexDef def(name, fields, options);
  def.SetDescFields(descFields);
  def.SetCompression(compression);
  def.SetNoKeyStatistics(noKeyStatistics);
  WithTable({}, [&](TKuraDatabaseManager& database, TKuraTableManager& table) {
    const TKuraIndexDefinition index = TKuraTableDefinitions::IndexDefinition(
        def, table.DataFile().FileHeader().FieldDefinitions());
    const bool primary = options.testFlag(ixPrimary);
    if (primary || (index.KeyUnique && OnDataLost)) {
      AddPrimaryOrCollidingIndex(database, table, index, primary);
    } else {
      TKuraSqlEvents events;
      events.OnProgress = Events(OnIndexProgress, nullptr, false).OnProgress;
      TKuraSqlTableOperations::AddSecondaryIndex(database, table, index, events);
    }
    LoadDefs(table);
  });
}

// The table rebuilt with the index, so that records whose keys collide can
// be given up (OnDataLost) instead of failing the whole build.
void TKuraTable::AddPrimaryOrCollidingIndex(TKuraDatabaseManager& database,
                                            TKuraTableManager& table,
                                            const TKuraIndexDefinition& index, bool primary) {
  TKuraTableCreateParams structure = table.DescribeTable();
  if (primary) {
    // A primary slot with a nonzero key field count means one already exists, and a second is
    // refused.
    if (structure.Primary.KeyFieldCount != 0) DatabaseError(SKuraMsg::OnePrimaryIndex);
    structure.Primary = index;
    // The primary entry is stored without its index name.
    structure.Primary.IndexName.clear();
  } else {
    structure.Secondary.push_back(index);
  }
  // The table is rebuilt with suppressBackups true and with data-lost events, so colliding records
  // reach OnDataLost.
  database.AlterTable(table, std::move(structure), true, Events(OnIndexProgress, nullptr, true));
}

void TKuraTable::DeleteIndex(const QString& name) {
  WithTable({}, [&](TKuraDatabaseManager&, TKuraTableManager& table) {
    size_t slot = TKuraIndexDefinition::PrimarySlot;
    // A blank or whitespace-only name targets the primary slot. Any other name must exist, and a
    // negative IndexExists result raises KURA_INVALIDINDEXNAME naming both the table and the
    // index.
    if (!name.trimmed().isEmpty()) {
      const int found = table.IndexFile().IndexExists(name.toStdString());
      if (found < 0) {
        KuraRaise(KURA_INVALIDINDEXNAME,
                  {.TableName = table.ErrorTableName(), .IndexName = name.toStdString()});
      }
      slot = size_t(found);
    }
    TKuraSqlTableOperations::DeleteIndex(table, slot);
    LoadDefs(table);
  });
}

void TKuraTable::DeleteAllIndexes() {
  WithTable({}, [&](TKuraDatabaseManager&, TKuraTableManager& table) {
    // Walks from the highest slot down to 1. The primary slot is deleted afterwards, and only when
    // HasAutoPrimaryIndex is false.
    for (size_t slot = table.IndexFile().IndexCount(); slot > 0; --slot) {
      TKuraSqlTableOperations::DeleteIndex(table, slot);
    }
    if (!TKuraSqlTableOperations::HasAutoPrimaryIndex(table)) {
      TKuraSqlTableOperations::DeleteIndex(table, TKuraIndexDefinition::PrimarySlot);
    }
    LoadDefs(table);
  });
}

void TKuraTable::CopyTable(const QString& databaseName, const QString& tableName, bool overwrite) {
  WithTable({.UseOpen = true}, [&](TKuraDatabaseManager& database, TKuraTableManager& table) {
    const TKuraMaintenanceEvents events = Events(OnCopyProgress, nullptr, false);
    // An empty database name copies within the same database; the return leaves only the lambda.
    if (databaseName.isEmpty()) {
      database.CopyTable(table, database, tableName.toStdString(), overwrite, events);
      return;
    }
    TKuraSession& session = DBSession();
    // OpenDatabase raises the target's use count, and CloseDatabase runs on both paths so the
    // count returns to where it was.
    TKuraDatabase& target = session.OpenDatabase(databaseName);
    try {
      database.CopyTable(table, *target.Handle(), tableName.toStdString(), overwrite, events);
    } catch (...) {
      session.CloseDatabase(target);
      throw;
    }
    session.CloseDatabase(target);
  });
}

void TKuraTable::AlterTable() {
  // Uses the table's current settings, read through its own WithTable call before the alteration
  // begins.
  AlterTable(TableSettings());
}

// Each field takes the values of the table's field its FieldNo names; a
// FieldNo no field has makes a new field.
void TKuraTable::AlterTable(const TKuraTableSettings& settings, bool suppressBackups) {
  // structure.Fields is indexed in FFieldDefs order. A FieldNum of 0 marks a new field. Example:
  // FieldNo 3 with header field 3 present keeps 3; FieldNo 0 or above MaxFieldCount gives 0. The
  // bounds test precedes the int16_t cast so the narrowing cannot wrap.
  TKuraTableCreateParams structure = TKuraTableDefinitions::Build(FFieldDefs, FIndexDefs, settings);
  WithTable({}, [&](TKuraDatabaseManager& database, TKuraTableManager& table) {
    const TKuraDataFileHeader& header = table.DataFile().FileHeader();
    size_t i = 0;
    for (const auto& def : FFieldDefs) {
      const int number = def->FieldNo();
      const bool known = number > 0 && number <= int(TKuraDataFileHeader::MaxFieldCount) &&
                         header.GetFieldDefinitionByNumber(int16_t(number)) != nullptr;
      structure.Fields[i++].FieldNum = known ? int16_t(number) : 0;
    }
    database.AlterTable(table, std::move(structure), suppressBackups,
                        Events(OnAlterProgress, nullptr, true));
    LoadDefs(table);
  });
}

void TKuraTable::OptimizeTable(const QString& indexName, bool suppressBackups) {
  WithTable({}, [&](TKuraDatabaseManager& database, TKuraTableManager& table) {
    database.OptimizeTable(table, indexName.toStdString(), suppressBackups,
                           Events(OnOptimizeProgress, nullptr, false));
  });
}

// Unlike RepairTable, this passes true as the second argument and false for index rebuild, and it
// allows an open table. Progress is reported only as a final 100 after the engine returns, since
// the engine call gets only the log callback.
bool TKuraTable::VerifyTable() {
  bool sound = false;
  WithTable({.Repairing = true, .UseOpen = true},
            [&](TKuraDatabaseManager& database, TKuraTableManager& table) {
              const TKuraMaintenanceEvents events = Events(OnVerifyProgress, &OnVerifyLog, false);
              sound = database.RepairTable(table, true, false, events.OnLog);
              if (events.OnProgress) events.OnProgress(100);
            });
  return sound;
}

bool TKuraTable::RepairTable(bool forceIndexRebuild) {
  bool sound = false;
  WithTable({.Repairing = true}, [&](TKuraDatabaseManager& database, TKuraTableManager& table) {
    const TKuraMaintenanceEvents events = Events(OnRepairProgress, &OnRepairLog, false);
    sound = database.RepairTable(table, false, forceIndexRebuild, events.OnLog);
    if (events.OnProgress) events.OnProgress(100);
  });
  return sound;
}

bool TKuraTable::UpgradeTable() {
  // Requires the dataset to be closed, and works by table name without opening a cursor.
  CheckInactive();
  bool upgraded = false;
  WithTableHeld([&](TKuraDatabaseManager& database) {
    upgraded = database.UpgradeTable(FTableName.toStdString(),
                                     Events(OnUpgradeProgress, &OnUpgradeLog, false));
  });
  return upgraded;
}

void TKuraTable::EmptyTable() {
  WithTable({.UseOpen = true},
            [](TKuraDatabaseManager&, TKuraTableManager& table) { table.EmptyTable(); });
  // When open, the cursor is refreshed and moved to the first row so rows buffered before emptying
  // are not shown.
  if (!Active()) return;
  Cursor().ForceRefresh();
  CursorPosChanged();
  First();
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
  // FTableName changes only after the engine rename succeeds. It bypasses SetTableName, so the
  // definitions are kept.
  FTableName = newTableName;
}

// --- locks -----------------------------------------------------------------------

void TKuraTable::LockTable() {
  Cursor().LockTable();
}

void TKuraTable::UnlockTable() {
  Cursor().UnlockTable();
}

bool TKuraTable::TableIsLocked() const {
  return Cursor().TableIsLocked();
}

bool TKuraTable::RecordIsLocked() {
  // An empty dataset reports false without touching the cursor. Otherwise the cursor is synced so
  // the lock check applies to the row the user sees.
  if (IsEmpty()) return false;
  SyncCursorToActive();
  return Cursor().RecordIsLocked();
}

bool TKuraTable::LockSemaphore(int semaphore) {
  // Semaphore numbers of 0 or below return false without calling the engine.
  return semaphore > 0 && Cursor().TableManager().Locks().LockSemaphore(uint32_t(semaphore));
}

bool TKuraTable::UnlockSemaphore(int semaphore) {
  return semaphore > 0 && Cursor().TableManager().Locks().UnlockSemaphore(uint32_t(semaphore));
}

// --- key buffers --------------------------------------------------------------

// Closing drops a cache first, which hands the saved key buffers back.
void TKuraTable::InternalClose() {
  // Both buffer sets are reset after the base close so the next open allocates buffers at the new
  // table's record size.
  TKuraDBDataSet::InternalClose();
  for (auto& buffer : FKeyBuffers) buffer.reset();
  for (auto& buffer : FSaveKeyBuffers) buffer.reset();
}

// The cache starts with fresh key buffers and no range.
void TKuraTable::PutKeysAside() {
  FSaveKeyBuffers = std::move(FKeyBuffers);  // leaves FKeyBuffers empty
}

// A range the table's cursor lost to an index chosen while caching is
// forgotten with it.
void TKuraTable::RestoreKeys() {
  FKeyBuffers = std::move(FSaveKeyBuffers);
  // If the cursor no longer has a range in effect, the restored range buffers are cleared to
  // match.
  if (!Ranged()) ClearRangeBuffers();
}

TKuraKeyBuffer& TKuraTable::Key(TKeyIndex index) {
  // Allocated on first use with the cursor's record size, so a cursor must exist when a key is
  // first touched.
  auto& buffer = FKeyBuffers[size_t(index)];
  if (!buffer) buffer = std::make_unique<TKuraKeyBuffer>(Cursor().RecordSize());
  return *buffer;
}

TRecordBuffer* TKuraTable::StateBuffer(TDataSetState state) const {
  if (state != TDataSetState::dsSetKey) return TKuraDBDataSet::StateBuffer(state);
  // In set-key state, the dataset edits the current key's record; a key not yet allocated gives
  // null.
  const auto& buffer = FKeyBuffers[size_t(FKeyIndex)];
  return buffer ? &buffer->Buffer : nullptr;
}

int TKuraTable::IndexFieldPosition(int fieldNo) const {
  // Returns the 0-based position of fieldNo in the current key layout, or -1. Example: layout
  // field numbers {4,2} give 1 for field 2 and -1 for field 7, as do a missing handle or layout.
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
  // Only in set-key state are calculated fields and fields outside the index rejected.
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
  // FieldCount only grows. With layout {4,2}, assigning field 2 makes it at least 2; assigning
  // field 4 afterwards leaves it at 2.
  key.FieldCount = std::max(key.FieldCount, size_t(IndexFieldPosition(field.FieldNo()) + 1));
}

// Key writes keep SetFieldData, which marks the key.
bool TKuraTable::SetFieldDataDirect(const TField& field, TRecordBuffer& buffer,
                                    const TDirectValue& value) {
  // Returning false sends set-key writes down the SetFieldData path, so the key gets marked and
  // extended.
  if (State() == TDataSetState::dsSetKey) return false;
  return TKuraDBDataSet::SetFieldDataDirect(field, buffer, value);
}

void TKuraTable::EnterKeyState(TKeyIndex index, bool clear) {
  CheckBrowseMode();
  // The chosen key is copied into kiSave before any clearing, so kiSave holds its previous
  // contents.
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
  // The key is cleared first so values from an earlier key do not linger. Extra values are
  // ignored: an index on 3 fields given 2 values gives FieldCount 2. A field missing from Fields()
  // raises an error named by column, or by number when fieldNo is not positive.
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
  // An empty value list still marks the key, with FieldCount 0, which BoundKey reads as all index
  // fields.
  key.Modified = true;
  key.FieldCount = count;
}

// Exact: a miss leaves the position. Nearest: the first row not below.
bool TKuraTable::SearchKey(bool nearest) {
  // BeforeScroll fires before the search, even when it misses. An exact miss returns without
  // Resync or AfterScroll, although CursorPosChanged has already run. Only the first FieldCount
  // fields of the lookup key are compared.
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
  // The found flag is discarded; the nearest row is taken either way.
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
  // An unmodified bound yields an empty key with length 0, an open end. A full key image is
  // returned, and length limits comparison to the leading fields.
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
  // When the same bounds are already applied, nothing happens, so reapplying an unchanged range
  // does not jump to the first row.
  if (Ranged() && start.SameAs(Key(kiCurRangeStart)) && end.SameAs(Key(kiCurRangeEnd))) return;
  TKuraCursorRange range;
  range.BeginKey = BoundKey(start, range.BeginLength);
  range.EndKey = BoundKey(end, range.EndLength);
  Cursor().SetRange(std::move(range));
  // The kiCurRange buffers record what was applied, for the comparison above on later calls.
  Key(kiCurRangeStart).CopyFrom(start);
  Key(kiCurRangeEnd).CopyFrom(end);
  CursorPosChanged();
  First();
}

void TKuraTable::ClearRangeBuffers() {
  // Only allocated buffers are cleared; the lookup and save keys are left alone.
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

// Both bounds are replaced. An empty list gives a bound over all index fields, not an open end.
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
  // Same table means names equal without regard to case, the same directory and the same in-memory
  // flag.
  const bool sameTable = FTableName.compare(other.FTableName, Qt::CaseInsensitive) == 0 &&
                         DatabaseHandle().Directory() == other.DatabaseHandle().Directory() &&
                         DatabaseHandle().InMemory() == other.DatabaseHandle().InMemory();
  if (!sameTable) DatabaseError(SKuraMsg::IncompatibleTables);
  // The other dataset is synced so its cursor sits on its active row before this cursor copies
  // that position.
  other.SyncCursorToActive();
  DoEvent(BeforeScroll);
  Cursor().SetToCursor(*other.Handle());
  CursorPosChanged();
  Resync(CenterIndex());
  DataEvent(TDataEvent::deDataSetChange);
  DoEvent(AfterScroll);
}

}  // namespace kura
