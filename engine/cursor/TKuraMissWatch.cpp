#include "engine/cursor/TKuraMissWatch.h"

#include "engine/locks/TKuraTableLocks.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

bool TKuraMissWatch::Applies() const {
  if (FArmed == 0 || !FTable.IsOpen()) return false;
  if (FTable.Exclusive() || FTable.MarkedReadOnly() || FTable.InTransaction()) return false;
  const TKuraTableLockManager* locks = FTable.Locks().TableLockManager();
  return locks != nullptr && !locks->IsReadLocked() && !locks->IsWriteLocked() &&
         !locks->IsTransLocked();
}

// A lock held from an earlier miss of the scope covers this one too (it
// may have been released by someone else in between: then it is taken
// again, with its check).
bool TKuraMissWatch::BeginMissRead() {
  if (FHeld && FArmed > 0 && FTable.IsOpen() && FTable.Locks().TableLockManager()->IsReadLocked()) {
    return false;
  }
  FHeld = false;
  if (!Applies()) return false;
  FHeld = true;
  FHeldReads = 0;
  ++FChecks;
  bool changed = false;
  try {
    changed = FTable.Locks().ReadLockTable();
  } catch (...) {
    FHeld = FTable.Locks().TableLockManager()->IsReadLocked();
    ReleaseHeld();
    throw;
  }
  if (!changed) return false;
  ++FChangesFound;
  ReleaseHeld();
  return true;
}

void TKuraMissWatch::EndMissRead() noexcept {
  if (FArmed == 0 || ++FHeldReads >= HeldMisses) ReleaseHeld();
}

void TKuraMissWatch::ReleaseHeld() noexcept {
  if (!FHeld) return;
  FHeld = false;
  try {
    FTable.Locks().ReadUnlockTable();
  } catch (...) {  // a read byte that will not go is found by the next lock
  }
}

}  // namespace kura
