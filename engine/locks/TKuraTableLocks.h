// TKuraTableLocks: the lock state of one table manager (one open table of
// one session's database) and the rules for taking and releasing its locks.
//
//   | state                    | meaning                                     |
//   |--------------------------|---------------------------------------------|
//   | FRecordLocks             | records whose byte this table manager holds |
//   | FTransactionRecordLocks  | unlocked inside a transaction: byte still   |
//   |                          | held until the transaction ends             |
//   | FTableLock               | the data file's whole record range is held  |
//   | FTransactionTableLock    | table lock whose unlock waits for the end   |
//   | FSemaphoreLocks          | semaphores 1..1024 held                     |
//
// Table read/write locks go to the table lock manager in the lock file
// (none for exclusive tables, which need no inter-process locks). A newly
// taken read or write lock runs change detection. Record locks, the table
// lock and semaphores are bytes of the data file, tried LockRetries + 1
// times LockWaitMs apart. Before a record lock, unless strict change
// detection is on, the table is read-locked (with change detection) and
// the read lock is dropped again afterwards; it is also dropped during
// each pause, so a writer is never held up by a waiting record locker.
//
// A read-only table (or a table of a read-only database) takes no bytes:
// every lock succeeds at once and only the state is kept.
//
// Error guarantees: a failed record lock leaves the table read lock as it
// was; a failed table write lock leaves no transaction byte taken by it.
// Destruction releases everything still held, without throwing.
//
// Lifetime: must not outlive the database lock manager (which owns the
// table lock manager) nor the data file.
//
// Not thread-safe: the table manager's callers are serialised.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "engine/file/TKuraEngineFile.h"
#include "engine/locks/IKuraChangeDetection.h"
#include "engine/locks/TKuraDataFileLocks.h"
#include "engine/locks/TKuraDatabaseLockManager.h"
#include "engine/locks/TKuraRecordLockSet.h"
#include "engine/locks/TKuraTableLockManager.h"

namespace kura {

class TKuraTableLocks {
 public:
  // tableLockManager: nullptr for exclusive or read-only tables.
  TKuraTableLocks(TKuraDatabaseLockManager& database, TKuraTableLockManager* tableLockManager,
                  TKuraEngineFile& dataFile, IKuraChangeDetection& detection, std::string tableName,
                  bool readOnly);
  ~TKuraTableLocks();
  TKuraTableLocks(const TKuraTableLocks&) = delete;
  TKuraTableLocks& operator=(const TKuraTableLocks&) = delete;

  // True when the lock was newly taken and the table had changed.
  bool ReadLockTable();
  // The read lock alone, without change detection: for a caller that reads
  // every header under it anyway (opening a table), which would otherwise
  // read the data header twice under one hold. True when newly taken.
  bool ReadLockTableUnchecked();
  void ReadUnlockTable();
  bool WriteLockTable();
  void WriteUnlockTable();

  // Returns whether a change was detected (10258 on failure).
  bool LockRecord(uint32_t recordNumber);
  void UnlockRecord(uint32_t recordNumber);
  bool RecordIsLocked(uint32_t recordNumber) const;
  // True when another session or process holds the record (or the table).
  bool CheckForRecordLock(uint32_t recordNumber);
  // Returns whether a change was detected (10241 on failure).
  bool LockTable();
  void UnlockTable();
  bool TableIsLocked() const { return FTableLock; }
  // False when the semaphore is out of 1..1024, already held here, or held
  // elsewhere after the retries; never raises.
  bool LockSemaphore(uint32_t semaphore);
  bool UnlockSemaphore(uint32_t semaphore);
  void UnlockAllSemaphores();
  // Releases every record lock and the table lock (deferred inside a
  // transaction); with transactionLocks the deferred ones too. 10242 when
  // a byte could not be released.
  void UnlockAll(bool transactionLocks);

  // Per-table transaction side: restricted transactions take the table's
  // transaction byte, unrestricted ones only mark the table (the database
  // holds the database transaction lock). Returns whether a change was
  // detected at the start.
  bool StartTransaction(bool restricted);
  // Commit or rollback: releases the deferred locks and the transaction
  // byte or mark.
  void EndTransaction();
  bool InTransaction() const { return FInTransaction; }
  bool PerformChangeDetection() { return FDetection.PerformChangeDetection(); }
  // Closing the table: every record, table and semaphore lock and the
  // table's read, write and transaction locks are released, deferred or
  // not, and the transaction state is dropped. Never throws.
  void ReleaseEverything() noexcept;

  TKuraTableLockManager* TableLockManager() const { return FTableLockManager; }

 private:
  bool Disabled() const { return FReadOnly || FDatabase.ReadOnly(); }
  // Tries `attempt` LockRetries + 1 times; with `readLocked`, drops and
  // retakes the temporary read lock around each pause.
  template <class TAttempt>
  bool Retry(TAttempt attempt, bool readLocked, bool& changed);
  bool TakeTemporaryReadLock();
  void DropTemporaryReadLock();
  bool ReleaseRecord(uint32_t recordNumber);
  // Releases the bytes of all `records` (runs of adjacent numbers in one
  // call each) and empties the set; false when any byte was not held.
  bool ReleaseRecords(TKuraRecordLockSet& records);
  bool ReleaseTable();
  [[noreturn]] void Raise(uint16_t code) const;

  TKuraDatabaseLockManager& FDatabase;
  TKuraTableLockManager* FTableLockManager;
  TKuraDataFileLocks FDataFileLocks;
  IKuraChangeDetection& FDetection;
  std::string FTableName;
  bool FReadOnly;
  TKuraRecordLockSet FRecordLocks;
  TKuraRecordLockSet FTransactionRecordLocks;
  bool FTableLock = false;
  bool FTransactionTableLock = false;
  std::set<uint32_t> FSemaphoreLocks;
  bool FInTransaction = false;
  bool FRestrictedTransaction = false;
  bool FTemporaryReadLock = false;
  bool FTransByteFromWriteLock = false;
  bool FReadLockSuspended = false;  // our read lock, given up for the write lock
};

}  // namespace kura
