/*
 * Manages one session's database: its lock manager, the table managers it owns, table creation,
 * opening, closing, deletion and renaming, maintenance through temporary tables, and transactions
 * that span table managers. FTableManagers stays sorted by KuraCompareNames so that FindPosition
 * can binary-search it. FTransactionTableManagers holds non-owning pointers for a restricted
 * transaction, and FreeTable removes a manager from both lists. Every table name passes through
 * BareTableName before a lookup. Transactions use FLockManager, so Open must come before them.
 */
#include "engine/manager/TKuraDatabaseManager.h"

#include <unistd.h>

#include <algorithm>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/format/TKuraFieldDefinition.h"
#include "engine/manager/TKuraEngineManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/table/TKuraTableRebuilder.h"
#include "engine/table/TKuraTableUpgrader.h"
#include "engine/table/TKuraTableValidator.h"
#include "engine/table/TKuraTableVerifier.h"

namespace kura {

namespace {

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  // The tail is compared with KuraCompareNames, so matching follows that function's rules; a tail
  // longer than the text never matches.
  return text.size() >= tail.size() &&
         KuraCompareNames(text.substr(text.size() - tail.size()), tail) == 0;
}

}  // namespace

TKuraDatabaseManager::TKuraDatabaseManager(TKuraSessionManager& session, const std::string& name,
                                           std::string directory)
    : FSession(session),
      FName(name.substr(0, TKuraFieldDefinition::MaxNameLength)),
      FDirectory(std::move(directory)) {}

TKuraDatabaseManager::~TKuraDatabaseManager() {
  // The first Reset rolls back any transaction. In the second, the rollback is a no-op, exclusive
  // tables are flushed and every table manager is destroyed.
  Reset(false);
  Reset(true);
  FTableManagers.clear();
}

bool TKuraDatabaseManager::IsMemoryName(const std::string& name) {
  return KuraCompareNames(KuraTrimBlanks(name), MemoryName) == 0;
}

void TKuraDatabaseManager::Open() {
  // The lock identity pairs the session ID with the directory-derived name. The read-only state is
  // known only after the lock manager has opened.
  FLockManager = std::make_unique<TKuraDatabaseLockManager>(
      TKuraLockIdentity{FSession.SessionID(), ProperDatabaseName()}, FDirectory, InMemory(),
      FSession.LockSettings(), Registry());
  FLockManager->Open();
  FReadOnly = FLockManager->ReadOnly();
}

TKuraEngineManager& TKuraDatabaseManager::Engine() const {
  return FSession.Engine();
}

std::string TKuraDatabaseManager::ProperDatabaseName() const {
  // A single trailing slash is dropped: "/data/db/" becomes "/data/db", while "/" stays as it is.
  if (FDirectory.size() > 1 && FDirectory.back() == '/') {
    return FDirectory.substr(0, FDirectory.size() - 1);
  }
  return FDirectory;
}

TKuraFileRegistry& TKuraDatabaseManager::Registry() {
  return Engine().Registry();
}

TKuraPasswordList& TKuraDatabaseManager::Passwords() {
  return FSession.Passwords();
}

const TKuraTableExtensions& TKuraDatabaseManager::Extensions() const {
  return Engine().Settings().Extensions;
}

const TKuraBufferSettings& TKuraDatabaseManager::BufferSettings() const {
  return Engine().Settings().Buffers;
}

const TKuraEngineSignature& TKuraDatabaseManager::Signature() const {
  return Engine().Signature();
}

bool TKuraDatabaseManager::ForceBufferFlush() const {
  return FSession.ForceBufferFlush();
}

uint16_t TKuraDatabaseManager::ProgressPercent() const {
  return FSession.ProgressPercent();
}

void TKuraDatabaseManager::Raise(uint16_t code, const std::string& tableName) const {
  KuraRaise(code, {.DatabaseName = ProperDatabaseName(),
                   .TableName = tableName,
                   .SessionID = FSession.SessionID()});
}

void TKuraDatabaseManager::CheckNotReadOnly(const std::string& tableName) const {
  if (FReadOnly) Raise(KURA_OSEACCES, tableName);
}

// --- The table list ----------------------------------------------------------

// The name without its folder and (temporary) data extension, at most 60
// bytes.
std::string TKuraDatabaseManager::BareTableName(const std::string& tableName,
                                                bool isTemporary) const {
  // Blanks are trimmed, everything up to the last '/' is cut, one matching data or temporary-data
  // extension is removed, and the result is cut to MaxNameLength.
  std::string name = KuraTrimBlanks(tableName);
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const std::string& extension = isTemporary ? Extensions().DataTemp : Extensions().Data;
  if (EndsWithNoCase(name, extension)) name.erase(name.size() - extension.size());
  return name.substr(0, TKuraFieldDefinition::MaxNameLength);
}

size_t TKuraDatabaseManager::FindPosition(const std::string& name, bool& found) const {
  // The insertion index keeps the vector sorted, and found is set only on an exact match under
  // KuraCompareNames.
  auto it = std::lower_bound(FTableManagers.begin(), FTableManagers.end(), name,
                             [](const auto& table, const std::string& key) {
                               return KuraCompareNames(table->TableName(), key) < 0;
                             });
  found = it != FTableManagers.end() && KuraCompareNames((*it)->TableName(), name) == 0;
  return size_t(it - FTableManagers.begin());
}

TKuraTableManager* TKuraDatabaseManager::FindTable(const std::string& tableName) const {
  bool found = false;
  const size_t pos = FindPosition(tableName, found);
  return found ? FTableManagers[pos].get() : nullptr;
}

TKuraTableManager& TKuraDatabaseManager::AddTable(std::unique_ptr<TKuraTableManager> table) {
  bool found = false;
  const size_t pos = FindPosition(table->TableName(), found);
  // The found flag is not checked here; in this file a table is added only after FindTable
  // returned null, so names stay unique.
  return **FTableManagers.insert(FTableManagers.begin() + ptrdiff_t(pos), std::move(table));
}

void TKuraDatabaseManager::FreeTable(TKuraTableManager& table) {
  // The owning erase destroys the manager, so `table` must not be used after this call.
  std::erase(FTransactionTableManagers, &table);
  std::erase_if(FTableManagers, [&](const auto& t) { return t.get() == &table; });
}

bool TKuraDatabaseManager::TableExists(const std::string& tableName, bool openOnly,
                                       bool isTemporary) {
  const std::string name = BareTableName(tableName, isTemporary);
  // An open table counts even if it has no file yet; openOnly stops before the file registry is
  // asked.
  if (FindTable(name) != nullptr) return true;
  if (openOnly) return false;
  const std::string& extension = isTemporary ? Extensions().DataTemp : Extensions().Data;
  return Registry().FileExists(FDirectory + name + extension, InMemory());
}

std::vector<std::string> TKuraDatabaseManager::ListTableNames() {
  std::vector<std::string> names;
  Registry().GetFileNames(InMemory(), FDirectory + "*" + Extensions().Data, names, false, false);
  return names;
}

std::string TKuraDatabaseManager::GetTempTableName(uint64_t threadID) {
  // The name is up to five leading digits of the thread ID followed by a counter. For example,
  // thread 1234567 tries "123450", "123451" and so on until no table of that name exists.
  const std::string digits = std::to_string(threadID).substr(0, 5);
  for (uint64_t counter = 0;; ++counter) {
    const std::string name = digits + std::to_string(counter);
    if (!TableExists(name, false, true)) return name + Extensions().DataTemp;
  }
}

std::string TKuraDatabaseManager::GetTempTableName() {
  return GetTempTableName(uint64_t(gettid()));
}

TKuraDatabaseManager& TKuraDatabaseManager::OpenTempDatabase() {
  // An in-memory database keeps its temporary tables in memory. Otherwise they go either to this
  // database or to the session's private directory, used as both the name and the folder.
  if (InMemory()) return FSession.OpenDatabase(MemoryName, "Temp", false);
  if (Engine().Settings().CreateTempTablesInDatabase) {
    return FSession.OpenDatabase(FName, FDirectory, false);
  }
  const std::string folder = FSession.PrivateDirectory();
  return FSession.OpenDatabase(folder, folder, false);
}

// --- Table operations --------------------------------------------------------

TKuraTableManager* TKuraDatabaseManager::CreateTable(const std::string& tableName,
                                                     TKuraTableCreateParams params) {
  const std::string name = BareTableName(tableName, params.Temporary);
  TKuraTableValidator::Validate(params, name);
  CheckNotReadOnly(name);
  if (!params.Overwrite && TableExists(name, false, params.Temporary)) {
    Raise(KURA_TABLEEXISTS, name);
  }
  TKuraTableManager* table = FindTable(name);
  // A table manager that a cursor uses or a transaction holds cannot be recreated.
  if (table != nullptr && (table->InUse() || table->InTransaction())) Raise(KURA_OSEACCES, name);
  if (table == nullptr) {
    table = &AddTable(std::make_unique<TKuraTableManager>(*this, name, name, params.Temporary));
  }
  // The flag is read before params is moved into CreateTable.
  const bool open = params.OpenAfterCreate;
  try {
    table->CreateTable(std::move(params));
    if (open) table->OpenTable(false, true);
  } catch (...) {
    // A manager that is open stays listed; any other is freed so that a failed create leaves no
    // entry behind.
    if (!table->IsOpen()) FreeTable(*table);
    throw;
  }
  if (open) return table;
  // Without OpenAfterCreate the manager was needed only for creation.
  FreeTable(*table);
  return nullptr;
}

TKuraTableManager& TKuraDatabaseManager::OpenTable(const std::string& tableName,
                                                   const std::string& errorTableName,
                                                   bool doHeaderChecks, bool systemOpen,
                                                   bool /*isResultSet*/, bool isSourceTable,
                                                   bool isTemporary, bool isExclusive) {
  const std::string name = BareTableName(tableName, isTemporary);
  TKuraTableManager* table = FindTable(name);
  if (table != nullptr) {
    const bool busy =
        table->InUse() || table->InTransaction() || (FKeepTablesOpen && table->IsOpen());
    if (busy && (table->Exclusive() || isExclusive)) Raise(KURA_OSEACCES, table->ErrorTableName());
    if (!table->IsOpen()) table->SetExclusive(isExclusive);
  } else {
    auto created = std::make_unique<TKuraTableManager>(
        *this, name, errorTableName.empty() ? name : errorTableName, isTemporary);
    created->SetExclusive(isExclusive);
    created->SetReadOnly(FReadOnly);
    table = &AddTable(std::move(created));
  }
  try {
    table->OpenTable(systemOpen, doHeaderChecks);
  } catch (...) {
    // Only a manager that is neither open nor in use is freed, so other users keep theirs.
    if (!table->IsOpen() && !table->InUse()) FreeTable(*table);
    throw;
  }
  // Inside an unrestricted transaction a newly opened table joins it, except source tables; a
  // restricted transaction covers only the tables named at its start.
  if (FInTransaction && !FRestrictedTransaction && !isSourceTable) table->StartTransaction(false);
  return *table;
}

void TKuraDatabaseManager::CloseTable(TKuraTableManager& table, bool freeIfTemporary,
                                      bool systemClose) {
  // This is a linear search; a manager from another database, or one already freed, raises
  // OSENOENT.
  const bool listed = std::any_of(FTableManagers.begin(), FTableManagers.end(),
                                  [&](const auto& t) { return t.get() == &table; });
  if (!listed) Raise(KURA_OSENOENT, table.ErrorTableName());
  table.CloseTable(freeIfTemporary, systemClose);
  // Freed once idle, so the next open of this name builds a new manager.
  if (!table.InUse() && !table.InTransaction() && !table.IsOpen()) FreeTable(table);
}

void TKuraDatabaseManager::DeleteTable(const std::string& tableName) {
  const std::string name = BareTableName(tableName, false);
  CheckNotReadOnly(name);
  TKuraTableManager* table = FindTable(name);
  if (table != nullptr && (table->InUse() || table->InTransaction())) Raise(KURA_OSEACCES, name);
  if (table != nullptr) {
    table->DeleteTable();
    FreeTable(*table);
    return;
  }
  // A table not open here is deleted through a short-lived manager built on the stack.
  TKuraTableManager(*this, name).DeleteTable();
}

void TKuraDatabaseManager::RenameTable(const std::string& tableName,
                                       TKuraDatabaseManager& newDatabase, bool backupExtensions,
                                       const std::string& newTableName) {
  const std::string name = BareTableName(tableName, false);
  const std::string newName = newDatabase.BareTableName(newTableName, false);
  CheckNotReadOnly(name);
  newDatabase.CheckNotReadOnly(newName);
  // With backupExtensions an existing target is not an error here.
  if (!backupExtensions && newDatabase.TableExists(newName)) Raise(KURA_TABLEEXISTS, newName);
  TKuraTableManager* table = FindTable(name);
  if (table != nullptr && (table->InUse() || table->InTransaction())) Raise(KURA_OSEACCES, name);
  if (table == nullptr) {
    TKuraTableManager(*this, name).RenameTable(newDatabase, newName, backupExtensions);
    return;
  }
  table->RenameTable(newDatabase, newName, backupExtensions);
  FreeTable(*table);
}

// --- Maintenance -------------------------------------------------------------

template <class TWork>
void TKuraDatabaseManager::WithTempTable(TWork&& work) {
  TKuraDatabaseManager& temp = OpenTempDatabase();
  try {
    std::string name = temp.GetTempTableName();
    // The temporary extension is stripped because the rebuilder or upgrader creates the table
    // under the bare name.
    name.erase(name.size() - Extensions().DataTemp.size());
    work(temp, name);
  } catch (...) {
    // The temporary database is closed on both paths, and the work's exception is rethrown.
    FSession.CloseDatabase(temp);
    throw;
  }
  FSession.CloseDatabase(temp);
}

void TKuraDatabaseManager::OptimizeTable(TKuraTableManager& table, const std::string& indexName,
                                         bool suppressBackups, TKuraMaintenanceEvents events) {
  events.ProgressPercent = ProgressPercent();
  WithTempTable([&](TKuraDatabaseManager& temp, const std::string& name) {
    TKuraTableRebuilder(table, temp, name, events).Optimize(indexName, suppressBackups);
  });
}

void TKuraDatabaseManager::AlterTable(TKuraTableManager& table, TKuraTableCreateParams structure,
                                      bool suppressBackups, TKuraMaintenanceEvents events) {
  events.ProgressPercent = ProgressPercent();
  WithTempTable([&](TKuraDatabaseManager& temp, const std::string& name) {
    TKuraTableRebuilder(table, temp, name, events).Alter(std::move(structure), suppressBackups);
  });
}

// The copy is built under a temporary name in the target's own folder, so
// that it only needs to be renamed into place.
void TKuraDatabaseManager::CopyTable(TKuraTableManager& table, TKuraDatabaseManager& targetDatabase,
                                     const std::string& targetName, bool overwrite,
                                     TKuraMaintenanceEvents events) {
  events.ProgressPercent = ProgressPercent();
  const std::string newName = targetDatabase.BareTableName(targetName, false);
  // A target table that is open in the target database cannot be replaced.
  if (targetDatabase.FindTable(newName) != nullptr) Raise(KURA_OSEACCES, newName);
  std::string tempName = targetDatabase.GetTempTableName();
  tempName.erase(tempName.size() - Extensions().DataTemp.size());
  TKuraTableRebuilder(table, targetDatabase, tempName, events)
      .Copy(targetDatabase, newName, overwrite);
}

bool TKuraDatabaseManager::RepairTable(TKuraTableManager& table, bool verifyOnly,
                                       bool forceIndexRebuild, TKuraRepairLog::TWriter log) {
  // Repair and verification need exclusive access.
  if (!table.Exclusive()) Raise(KURA_NEEDEXCLACCESS, table.ErrorTableName());
  TKuraTableVerifier verifier(table, std::move(log), verifyOnly);
  verifier.SetForceIndexRebuild(forceIndexRebuild);
  return verifier.Run();
}

bool TKuraDatabaseManager::UpgradeTable(const std::string& tableName,
                                        TKuraMaintenanceEvents events) {
  const std::string name = BareTableName(tableName, false);
  CheckNotReadOnly(name);
  // Only a table that is not open in this database can be upgraded.
  if (FindTable(name) != nullptr) Raise(KURA_OSEACCES, name);
  events.ProgressPercent = ProgressPercent();
  bool upgraded = false;
  WithTempTable([&](TKuraDatabaseManager& temp, const std::string& tempName) {
    upgraded = TKuraTableUpgrader(*this, name, temp, tempName, events).Upgrade();
  });
  return upgraded;
}

void TKuraDatabaseManager::RecordLockTrigger(int kind, uint32_t recordNumber,
                                             const std::string& tableName) {
  Engine().RecordLockTrigger(TKuraLockTriggerKind(kind), FSession, recordNumber, tableName, *this);
}

// --- Transactions ------------------------------------------------------------

std::vector<TKuraTableManager*> TKuraDatabaseManager::TransactionOrder(
    const std::vector<std::string>& tables) {
  std::vector<TKuraTableManager*> order;
  for (const std::string& listed : tables) {
    const std::string name = BareTableName(listed, false);
    TKuraTableManager* table = FindTable(name);
    // Listed tables that are not open are opened with header checks as system opens; a duplicate
    // keeps its first position.
    if (table == nullptr || !table->IsOpen()) table = &OpenTable(name, name, true, true);
    if (std::find(order.begin(), order.end(), table) == order.end()) order.push_back(table);
  }
  // Tables without a table lock manager first, then by lock-file ID: every
  // session takes the transaction bytes in the same order.
  auto key = [](const TKuraTableManager* t) {
    const TKuraTableLockManager* locks = t->TableLockManager();
    return locks == nullptr ? 0u : locks->TableID();
  };
  // The sort is stable, so tables with equal keys, such as all those without a lock manager (key
  // 0), keep their listed order.
  std::stable_sort(order.begin(), order.end(),
                   [&](const auto* a, const auto* b) { return key(a) < key(b); });
  return order;
}

void TKuraDatabaseManager::StartTransaction(const std::vector<std::string>& tables) {
  // A second start, or a start on a read-only database, is ignored without a trigger.
  if (FReadOnly || FInTransaction) return;
  // An empty list means an unrestricted transaction over every table, including those opened
  // later.
  if (tables.empty()) {
    StartUnrestricted();
  } else {
    StartRestricted(tables);
  }
  FInTransaction = true;
  FTransactionTables = tables;
  if (!FSuppressTriggers) Engine().TransactionTrigger(ttStart, FSession, tables, *this);
}

void TKuraDatabaseManager::StartRestricted(const std::vector<std::string>& tables) {
  std::vector<TKuraTableManager*> order = TransactionOrder(tables);
  size_t started = 0;
  try {
    // On failure only the tables already started are rolled back, in reverse order, before
    // rethrowing.
    for (; started < order.size(); ++started) order[started]->StartTransaction(true);
  } catch (...) {
    while (started > 0) order[--started]->RollbackTransaction();
    throw;
  }
  FTransactionTableManagers = std::move(order);
  FRestrictedTransaction = true;
}

void TKuraDatabaseManager::StartUnrestricted() {
  // The database transaction lock comes before the tables and is released if any table fails to
  // start.
  FLockManager->TransLockDatabase();
  try {
    for (const auto& table : FTableManagers) table->StartTransaction(false);
  } catch (...) {
    for (auto it = FTableManagers.rbegin(); it != FTableManagers.rend(); ++it) {
      (*it)->RollbackTransaction();
    }
    FLockManager->TransUnlockDatabase();
    throw;
  }
  FRestrictedTransaction = false;
}

std::vector<TKuraTableManager*> TKuraDatabaseManager::TransactionTables() const {
  // An unrestricted transaction covers the tables present at this moment, not those present at its
  // start.
  if (FRestrictedTransaction) return FTransactionTableManagers;
  std::vector<TKuraTableManager*> tables;
  for (const auto& table : FTableManagers) tables.push_back(table.get());
  return tables;
}

void TKuraDatabaseManager::CommitTransaction(bool forceFlush, bool releaseLocks) {
  if (FReadOnly || !FInTransaction) return;
  const std::vector<TKuraTableManager*> tables = TransactionTables();
  // In an unrestricted transaction the database transaction write lock is held around the commits,
  // which run in reverse order. On failure it is released and the transaction stays open.
  if (!FRestrictedTransaction) FLockManager->TransWriteLockDatabase();
  try {
    for (auto it = tables.rbegin(); it != tables.rend(); ++it) {
      (*it)->CommitTransaction(forceFlush, releaseLocks);
    }
  } catch (...) {
    if (!FRestrictedTransaction) FLockManager->TransWriteUnlockDatabase();
    throw;
  }
  if (!FRestrictedTransaction) {
    FLockManager->TransWriteUnlockDatabase();
    // Without releaseLocks the changes are committed, but the transaction lock and FInTransaction
    // stay, so the transaction goes on.
    if (releaseLocks) FLockManager->TransUnlockDatabase();
  }
  if (releaseLocks) EndTransaction(ttCommit);
}

void TKuraDatabaseManager::RollbackTransaction() {
  if (FReadOnly || !FInTransaction) return;
  const std::vector<TKuraTableManager*> tables = TransactionTables();
  for (auto it = tables.rbegin(); it != tables.rend(); ++it) (*it)->RollbackTransaction();
  // The database transaction lock is released only after every table has rolled back.
  if (!FRestrictedTransaction) FLockManager->TransUnlockDatabase();
  EndTransaction(ttRollback);
}

void TKuraDatabaseManager::EndTransaction(TKuraTransactionTriggerKind kind) {
  // The transaction state is cleared before unused tables are freed and before the trigger, which
  // receives an empty table list.
  FInTransaction = false;
  FRestrictedTransaction = false;
  FTransactionTableManagers.clear();
  FreeUnusedTables();
  if (!FSuppressTriggers) Engine().TransactionTrigger(kind, FSession, {}, *this);
}

void TKuraDatabaseManager::CheckTransaction() {
  if (FInTransaction) CommitTransaction(true, true);
}

// Tables no cursor uses any more are closed and freed, unless the database
// keeps its tables open.
void TKuraDatabaseManager::FreeUnusedTables() {
  if (FKeepTablesOpen) return;
  // The managers are collected first because FreeTable erases from FTableManagers, which would
  // invalidate the loop.
  std::vector<TKuraTableManager*> unused;
  for (const auto& table : FTableManagers) {
    if (!table->InUse()) unused.push_back(table.get());
  }
  for (TKuraTableManager* table : unused) {
    table->CloseTable(false, true);
    FreeTable(*table);
  }
}

// Shared tables are written by every change under the table's write lock;
// an exclusive table may still hold changes in its caches, which must not
// be lost when the database goes away under an open table.
void TKuraDatabaseManager::FlushExclusiveTables() noexcept {
  for (const auto& table : FTableManagers) {
    if (!table->IsOpen() || !table->Exclusive()) continue;
    try {
      table->FlushBuffers();
    } catch (const std::exception&) {
      // Nothing more can be done for it here; the files are closed next.
    }
  }
}

void TKuraDatabaseManager::Reset(bool resetCursors) {
  FResetting = true;
  try {
    // Only std::exception is swallowed; the transaction flags are cleared below in any case.
    RollbackTransaction();
  } catch (const std::exception&) {
    // A failed rollback still ends the transaction below.
  }
  FInTransaction = false;
  FTransactionTableManagers.clear();
  if (resetCursors) {
    // Exclusive tables are flushed before their managers are destroyed with the list.
    FlushExclusiveTables();
    FTableManagers.clear();
  }
  FResetting = false;
}

}  // namespace kura
