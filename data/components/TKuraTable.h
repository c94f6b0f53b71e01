// TKuraTable: the dataset over one table of a database, with index
// selection by name or by field list.
//
// Opening: an empty TableName is refused ("Missing table name"); a cursor
// is made on the held database with Exclusive and ReadOnly and opened (a
// table that could only be opened read-only makes the component
// read-only); the index definitions are read from the table; then the
// index is chosen: IndexFieldNames through the index whose fields are those
// (or start with them), else IndexName. IndexName and IndexFieldNames
// exclude each other: setting one clears the other.
//
// Index definitions: slot 0 is the primary index (ixPrimary); every index
// carries ixUnique, ixDescending and ixCaseInsensitive from its definition
// and its fields as names joined by ";" ("RecordID" and "RecordHash" for
// the system fields). They are read at open, and by UpdateIndexDefs (which
// opens the table briefly when it is closed).
//
// Keys and ranges work on key buffers (TKuraKeyBuffer): SetKey / EditKey
// and SetRangeStart / SetRangeEnd / EditRangeStart / EditRangeEnd put the
// dataset in set-key state, where only fields of the current index may be
// assigned ("Field '%s' is not in the current index") and go to the key
// buffer; Post returns to browse. FindKey / FindNearest / SetRange fill the
// buffers from value lists (each value to the next index field). A key
// covers as many leading index fields as were given. GotoKey searches
// exactly (a miss leaves the position), GotoNearest the first row not
// below the key. ApplyRange hands the bounds to the cursor (an unassigned
// bound is open) unless they equal the range in force, and moves to the
// first row; CancelRange and every index change drop the range.
//
// Definitions: FieldDefs (TKuraFieldDef items) and IndexDefs (TKuraIndexDef
// items) are read from the table at open and by UpdateFieldDefs /
// UpdateIndexDefs, and are what CreateTable and AlterTable build from
// (TKuraTableDefinitions). FieldDefs here is the table's own collection; the
// dataset's (TDataSet::FieldDefs, what fields are made from) is filled at
// open as well. StoreDefs tells that the definitions were set by hand:
// reading them from the table never switches it on, any other change of
// either collection or of one of their items does. While StoreDefs is on,
// a new TableName keeps the definitions.
//
// Maintenance. Each works on the table opened exclusively for it through a
// private cursor, and needs the component closed, except: EmptyTable,
// VerifyTable and CopyTable also work on the open table when it was opened
// exclusively (EmptyTable then shows the empty table). DeleteTable and
// RenameTable need the table closed.
//   CreateTable      from FieldDefs, IndexDefs and the settings given
//   AddIndex         secondary: built in place (a unique index over
//                    duplicate keys raises the engine's key violation and
//                    leaves the table as it was); a unique secondary index
//                    while OnDataLost is assigned, and every primary index,
//                    restructure the table so that a record whose key
//                    collides can be given up when OnDataLost agrees; a
//                    primary index where the table has its own already
//                    raises "Only one primary index allowed per table"
//   DeleteIndex      by name; the empty name is the primary index, whose
//                    place the automatic primary index takes
//   DeleteAllIndexes every secondary index and the primary index; the
//                    full-text index stays (it is a table setting)
//   AlterTable       the table rebuilt from FieldDefs and IndexDefs: each
//                    field definition takes the values of the table's field
//                    whose number its FieldNo is (as read from the table);
//                    a FieldNo no field of the table has makes a new, empty
//                    field. Without settings the table's own are kept;
//                    settings given replace all of them (TableSettings()
//                    is the table's, to change and pass back).
//   Optimize/Verify/Repair/Upgrade, CopyTable: the engine's operations.
// Progress reaches On...Progress in percent (Verify and Repair report 100
// when done), log lines On...Log, and a value or record that cannot be
// carried over asks OnDataLost (no handler: the operation stops and the
// table stays as it was). After a change of the table the definitions are
// read again from it.
//
// Table properties (IndexPageSize ... TableSize) are read from the open
// cursor's table, or from the table opened read-only for the call.
//
// Changing the index of an open table keeps the current row: the dataset
// goes to browse mode, the cursor is put on the active row and switched,
// and the row window is rebuilt around it; if that fails the dataset is
// closed and the error raised.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <functional>
#include <memory>

#include "data/components/TKuraDBDataSet.h"
#include "data/components/TKuraFieldDefs.h"
#include "data/components/TKuraIndexDefs.h"
#include "data/components/TKuraKeyBuffer.h"
#include "data/components/TKuraTableSettings.h"

namespace kura {

class TKuraDatabaseManager;
class TKuraTableManager;
struct TKuraIndexDefinition;
struct TKuraMaintenanceEvents;

class TKuraTable : public TKuraDBDataSet {
 public:
  using TProgressEvent = std::function<void(TKuraTable&, int percentDone)>;
  using TLogEvent = std::function<void(TKuraTable&, const QString& message)>;
  // Asked before a value or record that cannot be carried over is given
  // up; true goes on without it, false stops the operation.
  using TDataLostEvent = std::function<bool(TKuraTable&, const QString& cause)>;

  explicit TKuraTable(QObject* owner = nullptr);
  ~TKuraTable() override;

  const QString& TableName() const { return FTableName; }
  void SetTableName(const QString& value);
  const QString& IndexName() const;
  void SetIndexName(const QString& value);
  QString IndexFieldNames() const;
  void SetIndexFieldNames(const QString& value);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);

  TKuraFieldDefs& FieldDefs() { return FFieldDefs; }
  TKuraIndexDefs& IndexDefs() { return FIndexDefs; }
  void UpdateFieldDefs();
  void UpdateIndexDefs();
  bool StoreDefs() const { return FStoreDefs; }
  void SetStoreDefs(bool value) { FStoreDefs = value; }
  QStringList GetIndexNames();
  // An open table exists; a closed one is looked for in its database.
  bool Exists();
  int PhysicalRecordCount() const;

  // --- table properties
  TKuraTableSettings TableSettings();
  int32_t IndexPageSize() { return TableSettings().IndexPageSize; }
  int32_t BlobBlockSize() { return TableSettings().BlobBlockSize; }
  int32_t LastAutoIncValue() { return TableSettings().LastAutoIncValue; }
  QString TextIndexFields() { return TableSettings().TextIndexFields; }
  QStringList TextIndexStopWords() { return TableSettings().TextIndexStopWords; }
  QString TextIndexSpaceChars() { return TableSettings().TextIndexSpaceChars; }
  QString TextIndexIncludeChars() { return TableSettings().TextIndexIncludeChars; }
  uint16_t UserMajorVersion() { return TableSettings().UserMajorVersion; }
  uint16_t UserMinorVersion() { return TableSettings().UserMinorVersion; }
  uint32_t LocaleID() { return TableSettings().LocaleID; }
  bool Encrypted() { return TableSettings().Encrypted; }
  QString Password() { return TableSettings().Password; }
  QString Description() { return TableSettings().Description; }
  // The table format version (6 for every table the engine opens).
  int VersionNum();
  // Local time of the last header write.
  QDateTime LastUpdated();
  // The table's folder and name, without extension.
  QString FullTableName();
  // Bytes in the data, index and blob files.
  int64_t TableSize();

  // --- maintenance
  void CreateTable(const TKuraTableSettings& settings = {});
  void AddIndex(const QString& name, const QString& fields, TIndexOptions options = {},
                TIndexCompression compression = TIndexCompression::icNone,
                const QString& descFields = {}, bool noKeyStatistics = false);
  void DeleteIndex(const QString& name);
  void DeleteAllIndexes();
  // A copy named `tableName` in the database named `databaseName` (this
  // table's database when empty; a folder path opens that folder).
  void CopyTable(const QString& databaseName, const QString& tableName, bool overwrite = false);
  void AlterTable();
  void AlterTable(const TKuraTableSettings& settings, bool suppressBackups = false);
  // In the order of the index named `indexName` (the primary when empty).
  void OptimizeTable(const QString& indexName = {}, bool suppressBackups = false);
  // Whether the table was found sound.
  bool VerifyTable();
  bool RepairTable(bool forceIndexRebuild = false);
  // False when the table already is of the current version.
  bool UpgradeTable();
  void EmptyTable();
  void DeleteTable();
  // The table's files take the new name, and so does TableName.
  void RenameTable(const QString& newTableName);

  // --- locks (open table): the table lock, record locks held by this
  // table's session, and the semaphores 1..1024 (false when out of range,
  // already held here, or held elsewhere after the retries)
  void LockTable();
  void UnlockTable();
  bool TableIsLocked() const;
  // Whether the active row's record is locked by this table's session.
  bool RecordIsLocked();
  bool LockSemaphore(int semaphore);
  bool UnlockSemaphore(int semaphore);

  TProgressEvent OnIndexProgress, OnCopyProgress, OnOptimizeProgress, OnAlterProgress,
      OnVerifyProgress, OnRepairProgress, OnUpgradeProgress;
  TLogEvent OnVerifyLog, OnRepairLog, OnUpgradeLog;
  TDataLostEvent OnDataLost;

  // --- keys
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const QVariantList& values);
  void FindNearest(const QVariantList& values);

  // --- ranges
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  void ApplyRange();
  void CancelRange();
  void SetRange(const QVariantList& startValues, const QVariantList& endValues);
  bool Ranged() const;

  // Moves to the current row of `other`, an open table on the same table
  // of the same database folder ("Source and destination tables are
  // incompatible" otherwise).
  void GotoCurrent(TKuraTable& other);

 protected:
  enum TKeyIndex { kiLookup, kiRangeStart, kiRangeEnd, kiCurRangeStart, kiCurRangeEnd, kiSave };

  TKuraCursor* CreateHandle(std::unique_ptr<TKuraCursor>& owned) override;
  void InternalClose() override;
  TRecordBuffer* StateBuffer(TDataSetState state) const override;
  void CheckFieldWrite(const TField& field) override;
  void SetFieldData(const TField& field, TRecordBuffer& buffer, const QVariant& native) override;
  bool SetFieldDataDirect(const TField& field, TRecordBuffer& buffer,
                          const TDirectValue& value) override;
  void PutKeysAside() override;
  void RestoreKeys() override;

 private:
  TKuraKeyBuffer& Key(TKeyIndex index);
  void EnterKeyState(TKeyIndex index, bool clear);
  // 0-based position of a column among the current index's key fields, -1.
  int IndexFieldPosition(int fieldNo) const;
  void SetKeyFields(TKeyIndex index, const QVariantList& values);
  bool SearchKey(bool nearest);
  void ClearRangeBuffers();
  std::vector<uint8_t> BoundKey(TKuraKeyBuffer& bound, size_t& length);
  // Both collections read from `table`; StoreDefs stays as it is.
  void LoadDefs(TKuraTableManager& table);
  void DefsChanged();
  QString ResolveIndexName() const;
  // Runs `operation` with the database held for it (reason dbfTable).
  template <class TOperation>
  void WithTableHeld(TOperation operation);
  // Runs `operation(database, table)` on the table opened for it through a
  // private cursor: exclusively, or read-only when not Exclusive; Repairing
  // skips the header checks. On an open component: with UseOpen its cursor
  // serves (in browse mode and opened exclusively when Exclusive), without
  // it the component must be closed.
  struct TTableAccess {
    bool Exclusive = true;
    bool Repairing = false;
    bool UseOpen = false;
  };
  template <class TOperation>
  void WithTable(TTableAccess access, TOperation operation);
  TKuraMaintenanceEvents Events(const TProgressEvent& progress, const TLogEvent* log,
                                bool dataLost);
  void AddPrimaryOrCollidingIndex(TKuraDatabaseManager& database, TKuraTableManager& table,
                                  const TKuraIndexDefinition& index, bool primary);
  void SwitchIndex();

  QString FTableName;
  QString FIndexName;  // an index name, or a field list when FFieldsIndex
  bool FFieldsIndex = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FStoreDefs = false;
  bool FLoadingDefs = false;
  TKuraFieldDefs FFieldDefs;
  TKuraIndexDefs FIndexDefs;
  std::array<std::unique_ptr<TKuraKeyBuffer>, 6> FKeyBuffers;
  std::array<std::unique_ptr<TKuraKeyBuffer>, 6> FSaveKeyBuffers;  // while caching updates
  TKeyIndex FKeyIndex = kiLookup;
};

}  // namespace kura
