/*
 * Applies one table manager's locking rules. Table read and write locks go to the
 * TKuraTableLockManager when there is one; without it these calls return false. Record, table and
 * semaphore locks are data-file bytes taken through TKuraDataFileLocks and the Retry loop. Inside
 * a transaction, unlocked records and the table lock move to deferred state with their bytes still
 * held, until EndTransaction or UnlockAll(true) releases them. A newly taken lock runs change
 * detection, and its result comes back as the "changed" return value.
 */
#include "engine/locks/TKuraTableLocks.h"

#include "engine/error/KuraErrorCodes.h"

namespace kura {

TKuraTableLocks::TKuraTableLocks(TKuraDatabaseLockManager& database,
                                 TKuraTableLockManager* tableLockManager, TKuraEngineFile& dataFile,
                                 IKuraChangeDetection& detection, std::string tableName,
                                 bool readOnly)
    : FDatabase(database),
      FTableLockManager(tableLockManager),
      FDataFileLocks(dataFile),
      FDetection(detection),
      FTableName(std::move(tableName)),
      FReadOnly(readOnly) {}

TKuraTableLocks::~TKuraTableLocks() {
  ReleaseEverything();
}

void TKuraTableLocks::Raise(uint16_t code) const {
  FDatabase.RaiseTableError(code, FTableName);
}

// ---- Table read and write locks -----------------------------------------

bool TKuraTableLocks::ReadLockTable() {
  // ReadLock returns false when the lock manager already holds any state, so change detection runs
  // only for a newly taken read lock.
  if (FTableLockManager == nullptr || !FTableLockManager->ReadLock()) return false;
  return FDetection.PerformChangeDetection();
}

bool TKuraTableLocks::ReadLockTableUnchecked() {
  return FTableLockManager != nullptr && FTableLockManager->ReadLock();
}

void TKuraTableLocks::ReadUnlockTable() {
  if (FTableLockManager != nullptr) FTableLockManager->ReadUnlock();
}

bool TKuraTableLocks::WriteLockTable() {
  if (FTableLockManager == nullptr || FTableLockManager->IsWriteLocked()) return false;
  // A read lock of our own would collide with the write range: it is
  // given up for the write lock and taken back after it.
  const bool wasReadLocked = FTableLockManager->IsReadLocked();
  // ReadLock refuses while the write bit is set, so the read lock is dropped here and
  // FReadLockSuspended makes WriteUnlockTable take it back.
  if (wasReadLocked) FTableLockManager->ReadUnlock();
  try {
    // The result is true only when the transaction byte was taken here; it is remembered so that
    // WriteUnlockTable leaves a restricted transaction's byte alone.
    FTransByteFromWriteLock = FTableLockManager->WriteLock(true);
  } catch (...) {
    // WriteLock has already given back any transaction byte it took, so retaking the read lock
    // restores the caller's state before rethrowing.
    if (wasReadLocked) FTableLockManager->ReadLock();
    throw;
  }
  FReadLockSuspended = wasReadLocked;
  return FDetection.PerformChangeDetection();
}

void TKuraTableLocks::WriteUnlockTable() {
  if (FTableLockManager == nullptr) return;
  FTableLockManager->WriteUnlock(FTransByteFromWriteLock);
  FTransByteFromWriteLock = false;
  if (FReadLockSuspended) {
    FReadLockSuspended = false;
    FTableLockManager->ReadLock();
  }
}

// ---- Retry rule ----------------------------------------------------------

bool TKuraTableLocks::TakeTemporaryReadLock() {
  // FTemporaryReadLock is set only for a newly taken lock, so DropTemporaryReadLock never releases
  // a read lock the caller held already.
  if (FTableLockManager == nullptr || !FTableLockManager->ReadLock()) return false;
  FTemporaryReadLock = true;
  return FDetection.PerformChangeDetection();
}

void TKuraTableLocks::DropTemporaryReadLock() {
  if (!FTemporaryReadLock) return;
  FTemporaryReadLock = false;
  FTableLockManager->ReadUnlock();
}

template <class TAttempt>
bool TKuraTableLocks::Retry(TAttempt attempt, bool readLocked, bool& changed) {
  const TKuraLockSettings& settings = FDatabase.Settings();
  for (uint32_t retry = 0;; ++retry) {
    if (attempt()) return true;
    if (retry >= settings.LockRetries) return false;
    // The read lock is dropped for the pause so that a writer waiting for the range can get in.
    if (readLocked) DropTemporaryReadLock();
    FDatabase.Waiter().OS().Sleep(settings.LockWaitMs);
    // TakeTemporaryReadLock is evaluated before the ||, so the read lock is retaken even when a
    // change was already seen.
    if (readLocked) changed = TakeTemporaryReadLock() || changed;
  }
}

// ---- Record locks --------------------------------------------------------

bool TKuraTableLocks::LockRecord(uint32_t recordNumber) {
  // The table lock covers every record, so no byte is taken and the record is not added to the
  // set.
  if (FTableLock) return false;
  if (recordNumber == 0 || FRecordLocks.Contains(recordNumber)) Raise(KURA_RECLOCKFAILED);
  // A record unlocked earlier in this transaction still has its byte, so it just moves back to
  // FRecordLocks; no file call and no change detection follow.
  if (FTransactionRecordLocks.Erase(recordNumber)) {
    FRecordLocks.Insert(recordNumber);  // its byte was never released
    return false;
  }
  if (Disabled()) {
    FRecordLocks.Insert(recordNumber);
    return false;
  }
  if (!TKuraDataFileLocks::ValidRecord(recordNumber)) Raise(KURA_RECLOCKFAILED);
  // Unless strict change detection is on, the record lock is taken under a temporary read lock,
  // which runs change detection when it is newly taken.
  const bool readLocked = !FDatabase.Settings().StrictChangeDetection;
  bool changed = false;
  bool locked = false;
  try {
    if (readLocked) changed = TakeTemporaryReadLock();
    locked = Retry([&] { return FDataFileLocks.LockRecord(recordNumber); }, readLocked, changed);
  } catch (...) {
    // The temporary read lock is dropped on failure as well, so the table read lock ends as it
    // was.
    DropTemporaryReadLock();
    throw;
  }
  DropTemporaryReadLock();
  if (!locked) Raise(KURA_RECLOCKFAILED);
  FRecordLocks.Insert(recordNumber);
  return changed;
}

bool TKuraTableLocks::ReleaseRecord(uint32_t recordNumber) {
  return Disabled() || FDataFileLocks.UnlockRecord(recordNumber);
}

bool TKuraTableLocks::ReleaseRecords(TKuraRecordLockSet& records) {
  bool released = true;
  if (!Disabled()) {
    records.ForEachRun([&](uint32_t first, uint32_t last) {
      // The run is released before the && so that every run is tried after a failure. For example,
      // {5,6,7,10} gives the calls (5,7) and (10,10). The set is cleared even when disabled or
      // after a failure.
      released = FDataFileLocks.UnlockRecordRun(first, last) && released;
    });
  }
  records.Clear();
  return released;
}

void TKuraTableLocks::UnlockRecord(uint32_t recordNumber) {
  if (!FRecordLocks.Contains(recordNumber)) {
    // An unlock of a record that is not held passes silently under the table lock and raises
    // otherwise.
    if (FTableLock) return;  // covered by the table lock, never taken alone
    Raise(KURA_UNLOCKFAILED);
  }
  FRecordLocks.Erase(recordNumber);
  // Inside a transaction the byte stays held and the record is deferred until the transaction
  // ends.
  if (FInTransaction) {
    FTransactionRecordLocks.Insert(recordNumber);
  } else if (!ReleaseRecord(recordNumber)) {
    Raise(KURA_UNLOCKFAILED);
  }
}

bool TKuraTableLocks::RecordIsLocked(uint32_t recordNumber) const {
  return FTableLock || FRecordLocks.Contains(recordNumber);
}

bool TKuraTableLocks::CheckForRecordLock(uint32_t recordNumber) {
  // Held records, deferred ones included, the table lock and invalid numbers report false without
  // a probe. Otherwise the record is locked and at once released: a refusal means that someone
  // else holds it.
  if (Disabled() || FTableLock || FRecordLocks.Contains(recordNumber) ||
      FTransactionRecordLocks.Contains(recordNumber) ||
      !TKuraDataFileLocks::ValidRecord(recordNumber)) {
    return false;
  }
  if (!FDataFileLocks.LockRecord(recordNumber)) return true;
  FDataFileLocks.UnlockRecord(recordNumber);
  return false;
}

// ---- Table lock and semaphores ------------------------------------------

bool TKuraTableLocks::LockTable() {
  // The table lock is refused while any record lock, deferred or not, is held.
  if (FTableLock || !FRecordLocks.Empty() || !FTransactionRecordLocks.Empty()) {
    Raise(KURA_LOCKED);
  }
  // A table lock deferred earlier in this transaction still holds its bytes, so it is reinstated
  // with no file call and no change detection.
  if (FTransactionTableLock) {
    FTransactionTableLock = false;
    FTableLock = true;
    return false;
  }
  bool changed = false;
  if (!Disabled() && !Retry([&] { return FDataFileLocks.LockTable(); }, false, changed)) {
    Raise(KURA_LOCKED);
  }
  FTableLock = true;
  // Change detection runs only when a table lock manager exists and holds no state; exclusive
  // tables get none here.
  if (FTableLockManager == nullptr || FTableLockManager->LockStates() != 0) return false;
  return FDetection.PerformChangeDetection();
}

bool TKuraTableLocks::ReleaseTable() {
  return Disabled() || FDataFileLocks.UnlockTable();
}

void TKuraTableLocks::UnlockTable() {
  if (!FTableLock) Raise(KURA_UNLOCKFAILED);
  FTableLock = false;
  if (FInTransaction) {
    FTransactionTableLock = true;
  } else if (!ReleaseTable()) {
    Raise(KURA_UNLOCKFAILED);
  }
}

bool TKuraTableLocks::LockSemaphore(uint32_t semaphore) {
  if (!TKuraDataFileLocks::ValidSemaphore(semaphore) || FSemaphoreLocks.contains(semaphore)) {
    return false;
  }
  bool changed = false;
  if (!Disabled() &&
      !Retry([&] { return FDataFileLocks.LockSemaphore(semaphore); }, false, changed)) {
    return false;
  }
  FSemaphoreLocks.insert(semaphore);
  return true;
}

bool TKuraTableLocks::UnlockSemaphore(uint32_t semaphore) {
  // The semaphore is forgotten before the file release, so a failed release still removes it; the
  // result of the file release is returned.
  if (FSemaphoreLocks.erase(semaphore) == 0) return false;
  return Disabled() || FDataFileLocks.UnlockSemaphore(semaphore);
}

// Each call erases one entry, so the loop ends even when file releases fail.
void TKuraTableLocks::UnlockAllSemaphores() {
  while (!FSemaphoreLocks.empty()) UnlockSemaphore(*FSemaphoreLocks.begin());
}

// ---- Releasing many ------------------------------------------------------

void TKuraTableLocks::UnlockAll(bool transactionLocks) {
  bool failed = false;
  if (FInTransaction && !transactionLocks) {
    // The sets stay disjoint because LockRecord erases a record from the deferred set before
    // reinserting it, and UnlockRecord erases it from FRecordLocks before deferring it.
    FTransactionRecordLocks.Merge(FRecordLocks);  // the two sets never share a record
  } else {
    failed = !ReleaseRecords(FRecordLocks);
  }
  if (FTableLock) {
    FTableLock = false;
    if (FInTransaction && !transactionLocks) {
      FTransactionTableLock = true;
    } else {
      failed = !ReleaseTable() || failed;
    }
  }
  // Failures are collected so that every release is tried before the single raise; FInTransaction
  // itself is left unchanged.
  if (transactionLocks) {
    failed = !ReleaseRecords(FTransactionRecordLocks) || failed;
    if (FTransactionTableLock) failed = !ReleaseTable() || failed;
    FTransactionTableLock = false;
  }
  if (failed) Raise(KURA_UNLOCKFAILED);
}

// ---- Transactions --------------------------------------------------------

bool TKuraTableLocks::StartTransaction(bool restricted) {
  // Read-only tables and a second start return false and change nothing.
  if (FReadOnly || FInTransaction) return false;
  if (FTableLockManager != nullptr) {
    if (restricted) {
      // If TransLock raises, FInTransaction stays false.
      FTableLockManager->TransLock();
    } else {
      FTableLockManager->SetDatabaseTransLocked(true);
    }
  }
  FInTransaction = true;
  FRestrictedTransaction = restricted;
  return FDetection.PerformChangeDetection();
}

void TKuraTableLocks::EndTransaction() {
  if (!FInTransaction) return;
  // The flag is cleared first, and the raise comes only after the transaction byte or mark is
  // released, so a failed record release still ends the transaction.
  FInTransaction = false;
  bool failed = !ReleaseRecords(FTransactionRecordLocks);
  if (FTransactionTableLock) failed = !ReleaseTable() || failed;
  FTransactionTableLock = false;
  if (FTableLockManager != nullptr) {
    if (FRestrictedTransaction) {
      FTableLockManager->TransUnlock();
    } else {
      FTableLockManager->SetDatabaseTransLocked(false);
    }
  }
  if (failed) Raise(KURA_UNLOCKFAILED);
}

void TKuraTableLocks::ReleaseEverything() noexcept {
  try {
    // FInTransaction is cleared first so that UnlockAll releases record and table locks instead of
    // deferring them. Each step swallows its failures, the state is then forced empty, and
    // ReleaseAll drops the table-level locks last.
    FInTransaction = false;
    UnlockAll(true);
  } catch (...) {
  }
  try {
    UnlockAllSemaphores();
  } catch (...) {
  }
  FSemaphoreLocks.clear();
  FRecordLocks.Clear();
  FTransactionRecordLocks.Clear();
  FTableLock = FTransactionTableLock = false;
  FTemporaryReadLock = FTransByteFromWriteLock = FReadLockSuspended = false;
  if (FTableLockManager != nullptr) FTableLockManager->ReleaseAll();
}

}  // namespace kura
