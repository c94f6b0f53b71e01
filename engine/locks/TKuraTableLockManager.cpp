/*
 * Takes and releases one table's read, write and transaction locks in the database lock file
 * through the owning TKuraDatabaseLockManager, and keeps the state bits that the table manager
 * reads. A read lock holds one slot byte handed out by the waiter inside the table's range. A
 * write lock holds the whole range, optionally after the table's transaction byte. Timeouts and
 * release failures are raised as table errors, and transaction-lock failures as database errors.
 * While the owner is read-only, Disabled skips every file call, so only FLockStates, FReadLockSlot
 * and FTransByteHeld change.
 */
#include "engine/locks/TKuraTableLockManager.h"

#include "engine/error/KuraErrorCodes.h"
#include "engine/locks/TKuraDatabaseLockManager.h"
#include "engine/locks/TKuraLockLayout.h"

namespace kura {

TKuraTableLockManager::TKuraTableLockManager(TKuraDatabaseLockManager& lockManager,
                                             uint32_t tableID, std::string tableName)
    : FLockManager(lockManager), FTableID(tableID), FTableName(std::move(tableName)) {}

bool TKuraTableLockManager::Disabled() const {
  return FLockManager.ReadOnly();
}

bool TKuraTableLockManager::Unlock(uint64_t offset, uint64_t length) {
  // In read-only mode nothing was ever locked, so a release reports success. Otherwise LockRegion
  // with false releases the bytes; note that it takes the length before the offset.
  return Disabled() || FLockManager.LockFile().LockRegion(false, length, offset);
}

bool TKuraTableLockManager::ReadLock() {
  // Any state bit blocks the read lock, not only another read lock, so a write-locked or
  // transaction-locked table returns false ("not newly taken") and gets no slot.
  if (FLockStates != 0) return false;
  if (!Disabled()) {
    const uint64_t base = TKuraLockLayout::TableRangeStart(FTableID);
    // LockSlot returns a 1-based slot within the table's range, or 0 when the timeout passed.
    FReadLockSlot = FLockManager.Waiter().LockSlot(FLockManager.LockFile(), base,
                                                   FLockManager.Settings().ReadLockTimeoutMs);
    if (FReadLockSlot == 0) FLockManager.RaiseTableError(KURA_READLOCK, FTableName);
  }
  FLockStates |= lsReadLocked;
  return true;
}

void TKuraTableLockManager::ReadUnlock() {
  if (!IsReadLocked()) return;
  // Slots count from 1, so with a range starting at 1000, slot 3 is byte 1002.
  const uint64_t byte = TKuraLockLayout::TableRangeStart(FTableID) + FReadLockSlot - 1;
  if (!Disabled() && !Unlock(byte, 1)) {
    FLockManager.RaiseTableError(KURA_READUNLOCK, FTableName);
  }
  // The cast is needed because ~ promotes the uint8_t to int.
  FLockStates &= uint8_t(~lsReadLocked);
  FReadLockSlot = 0;
}

bool TKuraTableLockManager::WriteLock(bool transLock) {
  if (IsWriteLocked()) return false;
  const uint32_t timeout = FLockManager.Settings().WriteLockTimeoutMs;
  bool tookTrans = false;
  // The byte is skipped when the table is already transaction-locked, whether by its own byte or
  // by the database mark; tookTrans then stays false.
  if (transLock && !IsTransLocked()) {
    if (!Disabled() &&
        !FLockManager.Waiter().LockRange(FLockManager.LockFile(),
                                         TKuraLockLayout::TableTransByte(FTableID), 1, timeout)) {
      FLockManager.RaiseTableError(KURA_WRITELOCK, FTableName);
    }
    tookTrans = FTransByteHeld = true;
    FLockStates |= lsTransLocked;
  }
  if (!Disabled() && !FLockManager.Waiter().LockRange(FLockManager.LockFile(),
                                                      TKuraLockLayout::TableRangeStart(FTableID),
                                                      TKuraLockLayout::WriteLockRange, timeout)) {
    // Only a byte taken by this call is given back, so a failed write lock leaves the transaction
    // state as it found it.
    if (tookTrans) {
      Unlock(TKuraLockLayout::TableTransByte(FTableID), 1);
      FTransByteHeld = false;
      FLockStates &= uint8_t(~lsTransLocked);
    }
    FLockManager.RaiseTableError(KURA_WRITELOCK, FTableName);
  }
  FLockStates |= lsWriteLocked;
  // The caller passes this back as transUnlock, so WriteUnlock releases only a byte that this
  // write lock took.
  return tookTrans;
}

void TKuraTableLockManager::WriteUnlock(bool transUnlock) {
  if (IsWriteLocked()) {
    // The bit is cleared only after a successful release; a failed release raises and leaves the
    // table marked write-locked.
    if (!Unlock(TKuraLockLayout::TableRangeStart(FTableID), TKuraLockLayout::WriteLockRange)) {
      FLockManager.RaiseTableError(KURA_WRITEUNLOCK, FTableName);
    }
    FLockStates &= uint8_t(~lsWriteLocked);
  }
  // A transaction mark that came from SetDatabaseTransLocked holds no byte, so it survives a
  // transUnlock.
  if (transUnlock && FTransByteHeld) {
    if (!Unlock(TKuraLockLayout::TableTransByte(FTableID), 1)) {
      FLockManager.RaiseTableError(KURA_WRITEUNLOCK, FTableName);
    }
    FTransByteHeld = false;
    FLockStates &= uint8_t(~lsTransLocked);
  }
}

void TKuraTableLockManager::TransLock() {
  if (FTransByteHeld) return;
  if (!Disabled() && !FLockManager.Waiter().LockRange(FLockManager.LockFile(),
                                                      TKuraLockLayout::TableTransByte(FTableID), 1,
                                                      FLockManager.Settings().TransLockTimeoutMs)) {
    FLockManager.RaiseDatabaseError(KURA_TRANSLOCK);
  }
  FTransByteHeld = true;
  FLockStates |= lsTransLocked;
}

void TKuraTableLockManager::TransUnlock() {
  if (!FTransByteHeld) return;
  if (!Unlock(TKuraLockLayout::TableTransByte(FTableID), 1)) {
    FLockManager.RaiseDatabaseError(KURA_TRANSUNLOCK);
  }
  FTransByteHeld = false;
  FLockStates &= uint8_t(~lsTransLocked);
}

// Clearing the mark keeps the bit while the table's own byte is still held, so the state keeps
// showing that byte.
void TKuraTableLockManager::SetDatabaseTransLocked(bool locked) {
  if (locked) {
    FLockStates |= lsTransLocked;
  } else if (!FTransByteHeld) {
    FLockStates &= uint8_t(~lsTransLocked);
  }
}

void TKuraTableLockManager::Write(std::vector<uint8_t>& list) const {
  list.push_back(uint8_t(FTableName.size()));
  list.insert(list.end(), FTableName.begin(), FTableName.end());
}

bool TKuraTableLockManager::Read(const std::vector<uint8_t>& list, size_t& pos, std::string& name) {
  if (pos >= list.size()) return false;
  const size_t length = list[pos];
  // Zero-length entries are rejected, and pos is left unchanged on failure. For example, with a
  // 5-byte list, pos 0 and length 4, 4 > 4 is false, so bytes 1..4 are read and pos becomes 5; a
  // length of 5 fails.
  if (length == 0 || length > list.size() - pos - 1) return false;
  name.assign(reinterpret_cast<const char*>(list.data()) + pos + 1, length);
  pos += 1 + length;
  return true;
}

void TKuraTableLockManager::ReleaseAll() noexcept {
  try {
    // The write range and its transaction byte go first, then the read slot. TransUnlock returns
    // at once if WriteUnlock(true) already released the byte. A throw stops the sequence, and the
    // fields below are reset anyway.
    WriteUnlock(true);
    ReadUnlock();
    TransUnlock();
  } catch (...) {
    // The states are cleared below; a lock the file refused to release is
    // gone with the handle at the latest.
  }
  FLockStates = 0;
  FReadLockSlot = 0;
  FTransByteHeld = false;
}

}  // namespace kura
