#include "sql/dml/TKuraDmlTableLock.h"

#include "engine/cursor/TKuraCursor.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"

namespace kura {

TKuraDmlTableLock::TKuraDmlTableLock(TKuraCursor& target) : FTarget(target) {
  if (target.Options().Exclusive || target.TableIsLocked()) return;
  try {
    target.LockTable();
    FHeld = true;
  } catch (const EKuraEngineError& e) {
    if (e.ErrorCode() != KURA_LOCKED) throw;
  }
}

TKuraDmlTableLock::~TKuraDmlTableLock() {
  if (!FHeld) return;
  try {
    FTarget.UnlockTable();
  } catch (...) {  // the lock goes with the transaction or the table at the latest
  }
}

}  // namespace kura
