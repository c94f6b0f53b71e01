// TKuraTableLockManager: one registered table's locks in the database lock
// file, for one session (its owner, TKuraDatabaseLockManager, belongs to
// one database manager of one session).
//
// States (bit set, as stored by the table manager):
//
//   | state         | bit | held bytes                                      |
//   |---------------|-----|-------------------------------------------------|
//   | lsReadLocked  | 1   | one random slot byte of the table's range       |
//   | lsWriteLocked | 2   | the table's whole 65535-byte range              |
//   | lsTransLocked | 4   | the table's transaction byte, or the database's |
//   |               |     | transaction lock held by the owner              |
//
// ReadLock does nothing while any state is set; WriteLock(transLock) first
// takes the transaction byte (so a writer waits while another process has
// the table in a transaction) and releases it again if the range cannot
// be had. When the owner's database is read-only every call succeeds at
// once and only the states change.
//
// Table list entry (Read/Write): one length byte and the name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kura {

class TKuraDatabaseLockManager;

enum TKuraLockState : uint8_t { lsReadLocked = 1, lsWriteLocked = 2, lsTransLocked = 4 };

class TKuraTableLockManager {
 public:
  TKuraTableLockManager(TKuraDatabaseLockManager& lockManager, uint32_t tableID,
                        std::string tableName);
  TKuraTableLockManager(const TKuraTableLockManager&) = delete;
  TKuraTableLockManager& operator=(const TKuraTableLockManager&) = delete;

  // True when the read lock was newly taken (10225 on timeout).
  bool ReadLock();
  void ReadUnlock();
  // True when the transaction byte was newly taken (10227 on timeout).
  bool WriteLock(bool transLock);
  void WriteUnlock(bool transUnlock);
  // The table's own transaction byte (restricted transactions; 10229).
  void TransLock();
  void TransUnlock();
  // Marks the table transaction-locked while the owner holds the database
  // transaction lock (unrestricted transactions); takes no byte.
  void SetDatabaseTransLocked(bool locked);

  // Appends the table list entry to `list`.
  void Write(std::vector<uint8_t>& list) const;
  // Reads one entry at `pos` of `list`, advancing pos; false when the entry
  // runs past the end.
  static bool Read(const std::vector<uint8_t>& list, size_t& pos, std::string& name);

  // Releases whatever is held; never throws.
  void ReleaseAll() noexcept;

  uint32_t TableID() const { return FTableID; }
  const std::string& TableName() const { return FTableName; }
  uint8_t LockStates() const { return FLockStates; }
  bool IsReadLocked() const { return FLockStates & lsReadLocked; }
  bool IsWriteLocked() const { return FLockStates & lsWriteLocked; }
  bool IsTransLocked() const { return FLockStates & lsTransLocked; }

 private:
  bool Unlock(uint64_t offset, uint64_t length);
  bool Disabled() const;

  TKuraDatabaseLockManager& FLockManager;
  uint32_t FTableID;
  std::string FTableName;
  uint8_t FLockStates = 0;
  uint32_t FReadLockSlot = 0;
  bool FTransByteHeld = false;
};

}  // namespace kura
