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

bool TKuraDataFileLocks::LockTable() {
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
