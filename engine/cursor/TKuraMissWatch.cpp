#include "engine/cursor/TKuraMissWatch.h"

#include "engine/locks/TKuraTableLocks.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

bool TKuraMissWatch::Applies() const {
  if (FArmed == 0 || FHeld || !FTable.IsOpen()) return false;
  if (FTable.Exclusive() || FTable.MarkedReadOnly() || FTable.InTransaction()) return false;
  const TKuraTableLockManager* locks = FTable.Locks().TableLockManager();
  return locks != nullptr && !locks->IsReadLocked() && !locks->IsWriteLocked() &&
         !locks->IsTransLocked();
}

bool TKuraMissWatch::BeginMissRead() {
  if (!Applies()) return false;
  FHeld = true;
  bool changed = false;
  try {
    changed = FTable.Locks().ReadLockTable();
  } catch (...) {
    FHeld = FTable.Locks().TableLockManager()->IsReadLocked();
    EndMissRead();
    throw;
  }
  if (!changed) return false;
  ++FChangesFound;
  EndMissRead();
  return true;
}

void TKuraMissWatch::EndMissRead() noexcept {
  if (!FHeld) return;
  FHeld = false;
  try {
    FTable.Locks().ReadUnlockTable();
  } catch (...) {  // a read byte that will not go is found by the next lock
  }
}

}  // namespace kura
