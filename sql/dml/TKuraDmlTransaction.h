// TKuraDmlTransaction: the transaction frame of a statement that changes
// many rows (INSERT with a SELECT, UPDATE, DELETE).
//
//   database has no      the statement starts its own transaction on the
//   transaction          target table alone and commits it every Interval
//                        rows without ending it (CommitTransaction(flush,
//                        false)), re-synchronising the target cursor; rows
//                        affected follow the last commit. Finish commits
//                        and ends it; Abort and the destructor (an
//                        exception) roll back to the last commit.
//   the caller's         rows affected follow every row; intermediate
//   transaction          commits only with an explicit COMMIT INTERVAL;
//                        nothing is ever rolled back here.
//
// Interval without COMMIT INTERVAL: min(2 x MaxDataBufferSize div the
// target's record size, MaxDataBufferCount). An interval of 0 or less
// makes no intermediate commit.
#pragma once

#include <cstdint>
#include <string>

namespace kura {

class TKuraDatabaseManager;
class TKuraCursor;

struct TKuraCommitOptions {
  int64_t Interval = 0;
  bool IntervalSet = false;
  bool Flush = false;
};

class TKuraDmlTransaction {
 public:
  TKuraDmlTransaction(TKuraCursor& target, const TKuraCommitOptions& options);
  ~TKuraDmlTransaction();
  TKuraDmlTransaction(const TKuraDmlTransaction&) = delete;
  TKuraDmlTransaction& operator=(const TKuraDmlTransaction&) = delete;

  bool OwnTransaction() const { return FOwn; }
  int64_t Interval() const { return FInterval; }
  // One more row changed.
  void RowDone();
  void Finish();
  void Abort();
  int64_t RowsAffected() const { return FRowsAffected; }

 private:
  void Commit(bool release);

  TKuraCursor& FTarget;
  TKuraDatabaseManager& FDatabase;
  TKuraCommitOptions FOptions;
  int64_t FInterval = 0;
  bool FOwn = false;
  bool FEnded = false;
  int64_t FCounter = 0;
  int64_t FRowsAffected = 0;
};

}  // namespace kura
