// TKuraDatabaseLockManager: one session's view of a database's lock file
// "kura.lck" (TKuraLockLayout has the byte ranges). One per database manager;
// it owns a table lock manager for every table name registered so far.
//
// Lock file contents (little-endian):
//
//   | offset | size | field        | meaning                                      |
//   |--------|------|--------------|----------------------------------------------|
//   | 0      | 4    | update count | +1 per list write; after 2147483647 comes 1  |
//   | 4      | 4    | list size    | 4 + the bytes of the table list              |
//   | 8      | ...  | table list   | per table: length byte, name (<= 255 bytes)  |
//
// A table's ID is its 1-based position in the list. The list only grows
// (at most 4095 names), so IDs are the same in every process for good.
//
// Opening: while the file is missing, it is created with an exclusive,
// non-truncating open; whoever finds it empty writes the folder's tables
// (the data files, in listing order) with update count 1. Then it is
// opened shared through the file registry, within OpenWindowMs (a creator
// holds it exclusively for a moment), and the list is read under the
// lock-file read lock. When the file cannot be created or opened, or can
// only be opened read-only, locking is disabled: the database is
// read-only and every lock succeeds at once.
//
// Writing the list: under the lock-file write lock, the new name first,
// then the list size, then the update count, then a flush; a reader never
// sees a count without its names, and a crash leaves the old list intact.
//
// Destruction releases every lock this manager still holds (the file
// object and its lock list are shared by all sessions of the process, so
// a forgotten lock would block the other sessions for good).
//
// Not thread-safe: used by its session's thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/file/TKuraEngineFile.h"
#include "engine/locks/TKuraLockIdentity.h"
#include "engine/locks/TKuraLockSettings.h"
#include "engine/locks/TKuraLockWaiter.h"
#include "engine/locks/TKuraTableLockManager.h"

namespace kura {

class TKuraDatabaseLockManager {
 public:
  // directory: the folder with its trailing separator (for the in-memory
  // database the prefix of its memory file names).
  TKuraDatabaseLockManager(TKuraLockIdentity identity, std::string directory, bool inMemory,
                           TKuraLockSettings settings,
                           TKuraFileRegistry& registry = KuraFileRegistry());
  ~TKuraDatabaseLockManager();
  TKuraDatabaseLockManager(const TKuraDatabaseLockManager&) = delete;
  TKuraDatabaseLockManager& operator=(const TKuraDatabaseLockManager&) = delete;

  void Open();
  // The table's lock manager, registering the name in the lock file when
  // it is new (9480 for the 4096th name).
  TKuraTableLockManager& AddTable(const std::string& tableName);
  // Among the names known to this manager; nullptr when unknown.
  TKuraTableLockManager* FindTable(const std::string& tableName);
  void CheckTableLimit() const;

  // Unrestricted transactions: every table's transaction byte for the whole
  // transaction (10229), and every table's read/write range while the
  // commit writes (10229; unlock failures 10230).
  void TransLockDatabase();
  void TransUnlockDatabase();
  void TransWriteLockDatabase();
  void TransWriteUnlockDatabase();
  bool TransLocked() const { return FTransLocked; }
  bool TransWriteLocked() const { return FTransWriteLocked; }

  bool ReadOnly() const { return FReadOnly; }
  int32_t UpdateCount() const { return FUpdateCount; }
  size_t TableCount() const { return FTableLockManagers.size(); }
  std::string LockFilePath() const { return FDirectory + FSettings.LockFileName; }

  const TKuraLockSettings& Settings() const { return FSettings; }
  // Session settings may change while the database is open.
  void SetSessionSettings(uint8_t lockRetries, uint16_t lockWaitMs, bool strictChangeDetection);
  const TKuraLockIdentity& Identity() const { return FIdentity; }
  TKuraLockWaiter& Waiter() { return FWaiter; }
  TKuraEngineFile& LockFile() { return FLockFile; }
  TKuraFileRegistry& Registry() const { return FRegistry; }
  [[noreturn]] void RaiseDatabaseError(uint16_t code) const;
  [[noreturn]] void RaiseTableError(uint16_t code, const std::string& tableName) const;

 private:
  bool EnsureLockFile();
  bool EnsurePhysicalLockFile(const std::string& path);
  bool EnsureMemoryLockFile(const std::string& path);
  std::vector<uint8_t> InitialList();
  bool OpenShared(uint64_t start);
  void ReadTableList();
  void ParseTableList(const std::vector<uint8_t>& list);
  void WriteTableList(size_t firstNew);
  void ReadLockFile();
  void ReadUnlockFile();
  void WriteLockFile();
  void WriteUnlockFile();
  void ReleaseAll() noexcept;

  TKuraLockIdentity FIdentity;
  std::string FDirectory;
  bool FInMemory;
  TKuraLockSettings FSettings;
  TKuraFileRegistry& FRegistry;
  TKuraEngineFile FLockFile;
  TKuraLockWaiter FWaiter;
  int32_t FUpdateCount = 0;
  uint32_t FLockSlot = 0;  // slot of the lock-file read lock, 0 when not held
  bool FFileWriteLocked = false;
  bool FTransLocked = false;
  bool FTransWriteLocked = false;
  bool FReadOnly = false;
  std::vector<std::unique_ptr<TKuraTableLockManager>> FTableLockManagers;
};

}  // namespace kura
