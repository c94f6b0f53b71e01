// TKuraTableManager: one open table of one database: its data, index and
// blob files (the blob file only when the table has blob fields), its locks
// in the database lock file, its transaction state and its password.
//
// File names: database directory + table name + extension; temporary tables
// use the temporary extensions, backups and upgrades theirs
// (TKuraTableExtensions).
//
// Lifecycle:
//   CreateTable   validated description -> files written in the order data
//                 (header, definitions), index (header, definitions), blob;
//                 any failure deletes what was created. With Overwrite the
//                 old files are first moved to the backup (or, when a
//                 backup exists, the upgrade) extensions and come back when
//                 the creation fails, so a failed overwrite leaves the old
//                 table as it was.
//   OpenTable     data file, index file (recreated with only the auto
//                 primary index when missing or unreadable: MissingIndex),
//                 blob file; read-only when any file opened read-only; the
//                 table's lock manager unless exclusive or marked read-only;
//                 headers re-read (and checked) under the table read lock.
//                 Any failure closes everything again.
//   ReplaceFiles  (maintenance) the table's files swapped for those of a
//                 new, closed table: the new files are first moved (or
//                 copied, across folders) to this table's upgrade names;
//                 the old files go to the backup names (replacing older
//                 backups) when backups are kept, and otherwise also there
//                 for the moment of the swap when no backup set is in the
//                 way (deleted afterwards), else straight away; then the
//                 upgrade names become the table's names. A failure before
//                 the last step puts the old files back. An open table is
//                 reopened on its new files, keeping its use count.
//   CloseTable    counts down; the last close releases every lock and, for
//                 an exclusive writable table, flushes first. Files stay
//                 open when the database keeps tables open (shared tables).
//
// Flushing (outside transactions): data, index, blob; when only the index
// or blob header was written, the data header is written too, because its
// update stamp is what other processes watch for changes.
//
// Transactions: while one is active nothing reaches the files. Every cache
// is put in buffer-all mode (it grows instead of writing to make room), so
// a rollback can drop all blocks and re-read the headers. A commit writes
// everything; only with ReleaseLocks does the transaction end.
//
// Not thread-safe: the owning database's session serialises its callers.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/blobs/TKuraBlobFile.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/locks/TKuraChangeDetector.h"
#include "engine/locks/TKuraTableLocks.h"
#include "engine/records/TKuraDataFile.h"
#include "engine/table/IKuraTableDatabase.h"
#include "engine/table/TKuraTableCreateParams.h"

namespace kura {

enum class TKuraTableFileSet { Normal, Backup, Upgrade };

class TKuraTableManager {
 public:
  TKuraTableManager(IKuraTableDatabase& database, std::string tableName,
                    std::string errorTableName = {}, bool temporary = false);
  ~TKuraTableManager();
  TKuraTableManager(const TKuraTableManager&) = delete;
  TKuraTableManager& operator=(const TKuraTableManager&) = delete;

  // `params` are validated here (TKuraTableValidator); the existence and
  // sharing checks are the database manager's.
  void CreateTable(TKuraTableCreateParams params);
  void OpenTable(bool systemOpen, bool doHeaderChecks);
  void CloseTable(bool freeIfTemporary, bool systemClose);
  // 11013 while in use; 11010 when the data file is missing.
  void DeleteTable();
  void RenameTable(IKuraTableDatabase& newDatabase, const std::string& newTableName,
                   bool backupExtensions);
  void EmptyTable();
  void EmptyIndex();
  // The description this table would be created from again: fields,
  // indexes, full-text fields, locale, versions, sizes, description,
  // encryption and password, last auto-increment value.
  TKuraTableCreateParams DescribeTable() const;
  void ReplaceFiles(const TKuraTableManager& newTable, bool keepBackups);
  // Closes the files without writing anything and deletes them: a table
  // being built that is not wanted any more (never throws).
  void DiscardTable() noexcept;
  // Deletes whichever of the set's three files exist (never throws).
  void DeleteFiles(TKuraTableFileSet set) noexcept;
  // Index build backup: the flushed index file copied to the backup
  // database's folder as table name + index backup extension, and copied
  // back over the index file when the build failed (the index file is then
  // reopened, so definitions and header are those of the copy).
  void InternalBackupIndex(IKuraTableDatabase& backupDatabase);
  void InternalRestoreIndex(IKuraTableDatabase& backupDatabase, bool removeOnly, bool removeBackup);
  std::string IndexBackupName(const IKuraTableDatabase& backupDatabase) const;

  // Record locks, with the database's record lock hook (kind 0 lock, 1
  // unlock) once the lock is taken or given back. LockRecord raises when
  // the record cannot be locked and returns whether the table was changed
  // by someone else meanwhile (TKuraTableLocks).
  bool LockRecord(uint32_t recordNumber);
  void UnlockRecord(uint32_t recordNumber);

  void StartTransaction(bool restricted);
  void CommitTransaction(bool forceFlush, bool releaseLocks);
  void RollbackTransaction();
  // Writes the caches and headers (nothing inside a transaction).
  void FlushBuffers(bool forceDataHeader = false, bool forceFlush = false);
  void FreeBuffers();
  void ReadHeaders();
  void CheckHeaders();

  // File names of the table in `database` with the chosen extensions.
  std::string DataFileName(TKuraTableFileSet set = TKuraTableFileSet::Normal) const;
  std::string IndexFileName(TKuraTableFileSet set = TKuraTableFileSet::Normal) const;
  std::string BlobFileName(TKuraTableFileSet set = TKuraTableFileSet::Normal) const;

  const std::string& TableName() const { return FTableName; }
  const std::string& ErrorTableName() const { return FErrorTableName; }
  uint16_t UseCount() const { return FUseCount; }
  // Live query results showing this table through a shared source cursor
  // (the result is the table's own cursor): raised when such a result
  // opens, lowered when it closes; never below 0.
  uint16_t ClientCount() const { return FClientCount; }
  void IncClientCount() { ++FClientCount; }
  void DecClientCount() {
    if (FClientCount > 0) --FClientCount;
  }
  bool InUse() const { return FUseCount > 0; }
  bool IsOpen() const { return FIsOpen; }
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value) { FExclusive = value; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value) { FReadOnly = value; }
  bool MarkedReadOnly() const { return FMarkedReadOnly; }
  bool Temporary() const { return FTemporary; }
  bool MissingIndex() const { return FMissingIndex; }
  bool InTransaction() const { return FInTransaction; }
  bool WrittenTo() const;
  IKuraTableDatabase& Database() const { return *FDatabase; }

  TKuraDataFile& DataFile() const { return *FDataFile; }
  TKuraIndexFile& IndexFile() const { return *FIndexFile; }
  TKuraBlobFile* BlobFile() const { return FBlobFile.get(); }
  TKuraTableLocks& Locks() const { return *FLocks; }
  TKuraTableLockManager* TableLockManager() const;
  std::shared_ptr<const TKuraPassword> Password() const;

 private:
  std::string FileName(const std::string& normal, const std::string& backup,
                       const std::string& upgrade, const std::string& temp,
                       TKuraTableFileSet set) const;
  void PrepareFile(TKuraEngineFile& file, const std::string& name) const;
  void CreateFiles(const TKuraTableCreateParams& params);
  void CreateDataFile(const TKuraTableCreateParams& params);
  void CreateIndexFile(const TKuraTableCreateParams& params);
  void CreateBlobFile();
  void OpenFiles(bool doHeaderChecks);
  void ReadHeadersUnderLock();
  void OpenIndexFile();
  void RecreateIndexFile();
  void OpenBlobFile();
  void AttachLocks();
  void CloseFiles() noexcept;
  bool FileSetExists(TKuraTableFileSet set) const;
  void StageFiles(const TKuraTableManager& newTable);
  void MoveOrCopyFile(const std::string& from, const std::string& to);
  void SwapStagedFiles(bool keepBackups);
  void MoveFiles(TKuraTableFileSet from, TKuraTableFileSet to);
  std::optional<TKuraTableFileSet> ParkOldFiles();
  void WriteBuffers(bool forceDataHeader, bool forceFlush);
  void SetBufferAll(bool value);
  void ApplyBufferSettings();
  void CheckWritable() const;
  // 11013 when another process or session holds the table's data file
  // (checked by opening it exclusively for a moment): files are never
  // deleted, renamed or replaced under someone else's open table.
  void CheckNotHeld() const;
  [[noreturn]] void Raise(uint16_t code) const;

  IKuraTableDatabase* FDatabase;
  std::string FTableName;
  std::string FErrorTableName;
  uint16_t FUseCount = 0;
  uint16_t FClientCount = 0;
  bool FIsOpen = false;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FMarkedReadOnly = false;
  bool FTemporary = false;
  bool FMissingIndex = false;
  bool FInTransaction = false;
  bool FRestrictedTransaction = false;
  std::unique_ptr<TKuraDataFile> FDataFile;
  std::unique_ptr<TKuraIndexFile> FIndexFile;
  std::unique_ptr<TKuraBlobFile> FBlobFile;
  std::unique_ptr<TKuraChangeDetector> FDetector;
  std::unique_ptr<TKuraTableLocks> FLocks;
};

}  // namespace kura
