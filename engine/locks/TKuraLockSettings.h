// TKuraLockSettings: the settings that govern locking for one session's
// view of one database. The engine's table lock timeouts are kept here in
// milliseconds (the engine component states them in seconds; the owner
// converts with FromSeconds), so that tests can use short waits.
//
//   | setting               | default   | source   | governs                       |
//   |-----------------------|-----------|----------|-------------------------------|
//   | ReadLockTimeoutMs     | 90000     | engine   | table read lock, lock-file locks |
//   | WriteLockTimeoutMs    | 90000     | engine   | table write lock, commit lock |
//   | TransLockTimeoutMs    | 90000     | engine   | transaction locks             |
//   | LockFileName          | kura.lck  | engine   | name of the lock file         |
//   | DataExtension         | .dat      | engine   | tables listed at lock-file creation |
//   | OpenWindowMs          | 1000      | engine   | how long a missing or busy lock file is
//   retried | | LockRetries           | 15        | session  | record, table, semaphore retries |
//   | LockWaitMs            | 100       | session  | pause between those retries   |
//   | StrictChangeDetection | false     | session  | cursors hold the read lock    |
#pragma once

#include <cstdint>
#include <string>

namespace kura {

struct TKuraLockSettings {
  uint32_t ReadLockTimeoutMs = 90000;
  uint32_t WriteLockTimeoutMs = 90000;
  uint32_t TransLockTimeoutMs = 90000;
  std::string LockFileName = "kura.lck";
  std::string DataExtension = ".dat";
  uint32_t OpenWindowMs = 1000;
  uint8_t LockRetries = 15;
  uint16_t LockWaitMs = 100;
  bool StrictChangeDetection = false;

  static constexpr uint32_t FromSeconds(uint16_t seconds) { return uint32_t(seconds) * 1000; }
};

}  // namespace kura
