// TKuraDatabaseManager: one open database of one session: a folder of
// tables (or the in-memory database "Memory", whose tables are memory
// files named Directory + table + extension), its lock manager and lock
// file, its open tables and its transaction.
//
// Open tables are owned, kept sorted by name without regard to case and
// found by binary search. A table manager is freed when its last user
// closes it and it is neither in a transaction nor kept open.
//
// Transactions (nothing on a read-only database, nothing when one is
// already active for start, or none for commit and rollback):
//   restricted   (a table list): the listed tables are opened when needed,
//                ordered by their ID in the lock file (tables without a
//                table lock manager first) and started in that order; each
//                holds its own transaction byte.
//   unrestricted (no list): the database transaction lock first, then
//                every open table in list order; a table opened later
//                joins.
//   A failed start rolls back the tables already started (and releases the
//   database transaction lock). Commit goes last to first; only with
//   ReleaseLocks does the transaction end. Rollback drops every change
//   since the start (or since the last commit without ReleaseLocks).
//
// Member order matters: the table managers are destroyed before the lock
// manager, which their locks refer to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/locks/TKuraDatabaseLockManager.h"
#include "engine/manager/IKuraEngineHooks.h"
#include "engine/table/IKuraTableDatabase.h"
#include "engine/table/TKuraMaintenanceEvents.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

class TKuraSessionManager;
class TKuraEngineManager;

class TKuraDatabaseManager : public IKuraTableDatabase {
 public:
  static constexpr const char* MemoryName = "Memory";

  TKuraDatabaseManager(TKuraSessionManager& session, const std::string& name,
                       std::string directory);
  ~TKuraDatabaseManager() override;
  TKuraDatabaseManager(const TKuraDatabaseManager&) = delete;
  TKuraDatabaseManager& operator=(const TKuraDatabaseManager&) = delete;

  static bool IsMemoryName(const std::string& name);
  // Creates and opens the lock manager; the database is read-only when its
  // lock file could not be opened for writing.
  void Open();

  // --- Tables ---
  // The new table, open when asked (then exclusively), else nullptr.
  TKuraTableManager* CreateTable(const std::string& tableName, TKuraTableCreateParams params);
  TKuraTableManager& OpenTable(const std::string& tableName, const std::string& errorTableName = {},
                               bool doHeaderChecks = true, bool systemOpen = false,
                               bool isResultSet = false, bool isSourceTable = false,
                               bool isTemporary = false, bool isExclusive = false);
  void CloseTable(TKuraTableManager& table, bool freeIfTemporary = false, bool systemClose = false);
  void RenameTable(const std::string& tableName, TKuraDatabaseManager& newDatabase,
                   bool backupExtensions, const std::string& newTableName);
  void DeleteTable(const std::string& tableName);
  bool TableExists(const std::string& tableName, bool openOnly = false, bool isTemporary = false);
  std::vector<std::string> ListTableNames();
  // Five digits of the thread identifier, a counter from 0, the temporary
  // data extension: the first name no table has.
  std::string GetTempTableName(uint64_t threadID);
  std::string GetTempTableName();
  // Where OPTIMIZE, ALTER and UPGRADE build their temporary tables: the
  // in-memory database with the path "Temp" for an in-memory database,
  // else this folder when CreateTempTablesInDatabase is set, else the
  // session's private folder. Opened through the session (its use count
  // raised): the caller closes it with the session's CloseDatabase.
  TKuraDatabaseManager& OpenTempDatabase();
  bool HasOpenTables() const { return !FTableManagers.empty(); }
  TKuraTableManager* FindTable(const std::string& tableName) const;
  void CheckNotReadOnly(const std::string& tableName) const;

  // --- Maintenance (the table open exclusively through this database) ---
  // Each builds in the temporary-table location (OpenTempDatabase) under
  // a fresh temporary name, with the session's progress percentage.
  void OptimizeTable(TKuraTableManager& table, const std::string& indexName, bool suppressBackups,
                     TKuraMaintenanceEvents events = {});
  void AlterTable(TKuraTableManager& table, TKuraTableCreateParams structure, bool suppressBackups,
                  TKuraMaintenanceEvents events = {});
  void CopyTable(TKuraTableManager& table, TKuraDatabaseManager& targetDatabase,
                 const std::string& targetName, bool overwrite, TKuraMaintenanceEvents events = {});
  // VERIFY (verifyOnly) and REPAIR; whether the table was found sound.
  bool RepairTable(TKuraTableManager& table, bool verifyOnly, bool forceIndexRebuild,
                   TKuraRepairLog::TWriter log = {});
  // The table must not be open (11013): an old table cannot be opened.
  bool UpgradeTable(const std::string& tableName, TKuraMaintenanceEvents events = {});

  // --- Transactions ---
  void StartTransaction(const std::vector<std::string>& tables = {});
  void CommitTransaction(bool forceFlush, bool releaseLocks);
  void RollbackTransaction();
  void CheckTransaction();
  bool InTransaction() const { return FInTransaction; }
  bool RestrictedTransaction() const { return FRestrictedTransaction; }
  void SetSuppressTriggers(bool value) { FSuppressTriggers = value; }

  // --- State ---
  void Reset(bool resetCursors);
  bool Resetting() const { return FResetting; }
  void IncUseCount() { ++FUseCount; }
  void DecUseCount() {
    if (FUseCount > 0) --FUseCount;
  }
  uint32_t UseCount() const { return FUseCount; }
  uint32_t Handle() const { return FHandle; }
  void SetHandle(uint32_t value) { FHandle = value; }
  const std::string& Name() const { return FName; }
  void SetKeepTablesOpen(bool value) { FKeepTablesOpen = value; }
  uint16_t ProgressPercent() const;
  TKuraSessionManager& Session() const { return FSession; }
  // The engine the database's session belongs to (settings, hooks).
  TKuraEngineManager& Engine() const;

  // --- IKuraTableDatabase ---
  const std::string& Directory() const override { return FDirectory; }
  bool InMemory() const override { return IsMemoryName(FName); }
  bool ReadOnly() const override { return FReadOnly; }
  bool KeepTablesOpen() const override { return FKeepTablesOpen; }
  std::string ProperDatabaseName() const override;
  TKuraFileRegistry& Registry() override;
  TKuraDatabaseLockManager& LockManager() override { return *FLockManager; }
  TKuraPasswordList& Passwords() override;
  const TKuraTableExtensions& Extensions() const override;
  const TKuraBufferSettings& BufferSettings() const override;
  const TKuraEngineSignature& Signature() const override;
  bool ForceBufferFlush() const override;
  void RecordLockTrigger(int kind, uint32_t recordNumber, const std::string& tableName) override;

 private:
  std::string BareTableName(const std::string& tableName, bool isTemporary) const;
  size_t FindPosition(const std::string& name, bool& found) const;
  TKuraTableManager& AddTable(std::unique_ptr<TKuraTableManager> table);
  void FreeTable(TKuraTableManager& table);
  void FreeUnusedTables();
  void FlushExclusiveTables() noexcept;
  // Runs `work(tempDatabase, tempName)` and closes the temporary database.
  template <class TWork>
  void WithTempTable(TWork&& work);
  std::vector<TKuraTableManager*> TransactionOrder(const std::vector<std::string>& tables);
  void StartRestricted(const std::vector<std::string>& tables);
  void StartUnrestricted();
  std::vector<TKuraTableManager*> TransactionTables() const;
  void EndTransaction(TKuraTransactionTriggerKind kind);
  [[noreturn]] void Raise(uint16_t code, const std::string& tableName) const;

  TKuraSessionManager& FSession;
  uint32_t FHandle = 0;
  std::string FName;
  std::string FDirectory;
  std::unique_ptr<TKuraDatabaseLockManager> FLockManager;
  bool FReadOnly = false;
  bool FKeepTablesOpen = false;
  uint32_t FUseCount = 0;
  std::vector<std::unique_ptr<TKuraTableManager>> FTableManagers;
  std::vector<TKuraTableManager*> FTransactionTableManagers;
  std::vector<std::string> FTransactionTables;
  bool FInTransaction = false;
  bool FRestrictedTransaction = false;
  bool FSuppressTriggers = false;
  bool FResetting = false;
};

}  // namespace kura
