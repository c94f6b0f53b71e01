// TKuraDataFileLocks: the single-attempt byte-range locks of a table's data
// file (TKuraLockLayout): record n at M - n, the table lock over every
// record byte, semaphore n at SemaphoreLockByte - n. Each call tries once
// and reports success; waiting and bookkeeping belong to TKuraTableLocks.
// The data file is not owned and must stay open.
#pragma once

#include <cstdint>

#include "engine/file/TKuraEngineFile.h"

namespace kura {

class TKuraDataFileLocks {
 public:
  explicit TKuraDataFileLocks(TKuraEngineFile& dataFile) : FDataFile(dataFile) {}

  static bool ValidRecord(uint32_t recordNumber);
  static bool ValidSemaphore(uint32_t semaphore);

  bool LockRecord(uint32_t recordNumber);
  bool UnlockRecord(uint32_t recordNumber);
  // Records first..last, every one of them locked here: their bytes lie
  // back to back (M - last .. M - first) and go in one call.
  bool UnlockRecordRun(uint32_t first, uint32_t last);
  bool LockTable();
  bool UnlockTable();
  bool LockSemaphore(uint32_t semaphore);
  bool UnlockSemaphore(uint32_t semaphore);

 private:
  TKuraEngineFile& FDataFile;
};

}  // namespace kura
