// TKuraDmlTableLock: the table lock a statement that changes many rows in
// a transaction of its own holds on its target while it works.
//
// Every changed row needs its record lock. Inside a transaction a record
// lock is kept until the transaction ends, so a statement of n rows would
// pile up n lock-file locks, each new one dearer than the last. Under the
// table lock a record lock is implied and costs nothing, and no other
// process can lock a record or the table meanwhile. (In a transaction the
// caller began, the statement keeps to record locks: a table lock would
// stay until the caller ends it.)
//
//   target opened EXCLUSIVE      nothing to do (no record locks are taken)
//   or already table-locked
//   table lock granted           held until the statement ends; released
//                                with its transaction
//   refused (another process     the statement goes on with record locks,
//   holds record locks)          row by row, and meets a locked row as it
//                                would have without this lock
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
