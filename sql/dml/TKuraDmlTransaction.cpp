/*
 * Implements the statement's transaction frame. The constructor fixes the commit interval and
 * opens a transaction only when the database has none. RowDone counts rows and commits on each
 * interval boundary. Finish, Abort or the destructor then close an owned transaction, with FEnded
 * keeping it from being closed a second time.
 */
#include "sql/dml/TKuraDmlTransaction.h"

#include <algorithm>

#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"

namespace kura {

TKuraDmlTransaction::TKuraDmlTransaction(TKuraCursor& target, const TKuraCommitOptions& options)
    : FTarget(target), FDatabase(target.DatabaseManager()), FOptions(options) {
  if (FOptions.IntervalSet) {
    FInterval = FOptions.Interval;
  } else {
    const TKuraBufferSettings& buffers = FDatabase.BufferSettings();
    // A record size of 0 counts as 1 so the division cannot fault; for example MaxDataBufferSize
    // 65536 and record size 1000 give 131, which MaxDataBufferCount can lower further.
    const uint64_t size = std::max<uint64_t>(target.RecordSize(), 1);
    FInterval = int64_t(
        std::min<uint64_t>(2 * buffers.MaxDataBufferSize / size, buffers.MaxDataBufferCount));
  }
  if (!FDatabase.InTransaction()) {
    FDatabase.StartTransaction({target.TableName()});
    // Owned only if StartTransaction actually left a transaction open; otherwise the frame behaves
    // as the caller's.
    FOwn = FDatabase.InTransaction();
  }
}

TKuraDmlTransaction::~TKuraDmlTransaction() {
  if (!FOwn || FEnded) return;
  try {
    FDatabase.RollbackTransaction();
  } catch (...) {
    // The error that brought us here is the one to report.
  }
}

void TKuraDmlTransaction::Commit(bool release) {
  FDatabase.CommitTransaction(FOptions.Flush, release);
  if (!release) FTarget.SynchLastUpdateStamps();
}

void TKuraDmlTransaction::RowDone() {
  ++FCounter;
  // Testing FInterval > 0 first keeps a zero interval from reaching the modulo.
  const bool due = FInterval > 0 && FCounter % FInterval == 0;
  if (FOwn) {
    if (!due) return;
    Commit(false);
    FRowsAffected = FCounter;
    return;
  }
  // In the caller's transaction the count is reported at once, since nothing here can roll those
  // rows back.
  FRowsAffected = FCounter;
  if (due && FOptions.IntervalSet && FDatabase.InTransaction()) Commit(false);
}

void TKuraDmlTransaction::Finish() {
  if (FOwn && !FEnded) {
    Commit(true);
    FEnded = true;
  }
  FRowsAffected = FCounter;
}

void TKuraDmlTransaction::Abort() {
  if (!FOwn || FEnded) return;
  FEnded = true;
  FDatabase.RollbackTransaction();
}

}  // namespace kura
