/*
 * Locks records, semaphores and the whole table as byte regions of the data file, at the offsets
 * TKuraLockLayout gives. A record number or semaphore outside its range returns false without
 * touching the file.
 */
#include "engine/locks/TKuraDataFileLocks.h"

#include "engine/locks/TKuraLockLayout.h"

namespace kura {

bool TKuraDataFileLocks::ValidRecord(uint32_t recordNumber) {
  return recordNumber >= 1 && recordNumber <= TKuraLockLayout::RecordLockRange;
}

bool TKuraDataFileLocks::ValidSemaphore(uint32_t semaphore) {
  return semaphore >= 1 && semaphore <= TKuraLockLayout::SemaphoreLockRange;
}

bool TKuraDataFileLocks::LockRecord(uint32_t recordNumber) {
  return ValidRecord(recordNumber) &&
         FDataFile.LockRegion(true, 1, TKuraLockLayout::RecordByte(recordNumber));
}

bool TKuraDataFileLocks::UnlockRecord(uint32_t recordNumber) {
  return ValidRecord(recordNumber) &&
         FDataFile.LockRegion(false, 1, TKuraLockLayout::RecordByte(recordNumber));
}

bool TKuraDataFileLocks::UnlockRecordRun(uint32_t first, uint32_t last) {
  // Both ends must be in range and first must not come after last; the last record's byte is
  // passed first.
  if (!ValidRecord(first) || !ValidRecord(last) || last < first) return false;
  const size_t released =
      FDataFile.UnlockSpan(TKuraLockLayout::RecordByte(last), TKuraLockLayout::RecordByte(first));
  // Succeeds only when every byte of the run was released: first 5 and last 7 need 3.
  return released == size_t(last - first) + 1;
}

bool TKuraDataFileLocks::LockTable() {
  // The table lock is one region of RecordLockRange bytes starting at TableLockStart.
  return FDataFile.LockRegion(true, TKuraLockLayout::RecordLockRange,
                              TKuraLockLayout::TableLockStart());
}

bool TKuraDataFileLocks::UnlockTable() {
  return FDataFile.LockRegion(false, TKuraLockLayout::RecordLockRange,
                              TKuraLockLayout::TableLockStart());
}

bool TKuraDataFileLocks::LockSemaphore(uint32_t semaphore) {
  return ValidSemaphore(semaphore) &&
         FDataFile.LockRegion(true, 1, TKuraLockLayout::SemaphoreByte(semaphore));
}

bool TKuraDataFileLocks::UnlockSemaphore(uint32_t semaphore) {
  return ValidSemaphore(semaphore) &&
         FDataFile.LockRegion(false, 1, TKuraLockLayout::SemaphoreByte(semaphore));
}

}  // namespace kura
