// IKuraMissWatch: what a buffered file asks before it reads a block from
// disk at a cache miss: "has another process written this table since the
// cached blocks were read?". The table layer answers it (the file knows
// nothing of locks): under a table read lock it compares the update stamps
// on disk with the cached ones and, when they differ, drops the caches of
// every file of the table. The file then gives up the read and its caller
// raises EKuraForeignChange so that the operation restarts from the top
// (an index descent from the root), never following a path half made of
// stale pages.
//
//   BeginMissRead()  true: changed, caches dropped, no lock held;
//                    false: the read may go ahead (a read lock may now be
//                    held for its duration);
//   EndMissRead()    after the read (also when it failed): the read lock
//                    taken by BeginMissRead, if any, is released.
#pragma once

namespace kura {

class IKuraMissWatch {
 public:
  virtual ~IKuraMissWatch() = default;
  virtual bool BeginMissRead() = 0;
  virtual void EndMissRead() noexcept = 0;
};

}  // namespace kura
