// TKuraDmlTableLock: the table lock a statement that changes many rows
// holds on its target while it works.
//
// Every changed row needs its record lock. Inside a transaction a record
// lock is kept until the transaction ends, so a statement of n rows would
// pile up n lock-file locks, each new one dearer than the last. Under the
// table lock a record lock is implied and costs nothing, and no other
// process can lock a record or the table meanwhile.
//
//   target opened EXCLUSIVE      nothing to do (no record locks are taken)
//   table lock granted           held until the end of the statement; inside
//                                a transaction its release waits for the
//                                transaction's end, as record locks do
//   refused (another process     the statement goes on with record locks,
//   holds record locks, or the   row by row, and meets a locked row as it
//   caller's transaction does)   would have without this lock
#pragma once

namespace kura {

class TKuraCursor;

class TKuraDmlTableLock {
 public:
  explicit TKuraDmlTableLock(TKuraCursor& target);
  ~TKuraDmlTableLock();
  TKuraDmlTableLock(const TKuraDmlTableLock&) = delete;
  TKuraDmlTableLock& operator=(const TKuraDmlTableLock&) = delete;

  bool Held() const { return FHeld; }

 private:
  TKuraCursor& FTarget;
  bool FHeld = false;
};

}  // namespace kura
