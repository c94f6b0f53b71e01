// TKuraMissWatch: lax change detection at a cache miss, for the data and
// index files of one open table (one watch per table manager, installed
// by the first cursor and shared by the two files).
//
// A cursor arms the watch for the length of a navigation step (TArmed).
// At a miss of an armed watch, when the table manager holds no table lock
// of its own (no read lock as under strict detection, no write lock, no
// transaction) and the table is shared:
//
//   1. the table read lock is taken, which compares the data header's
//      update stamp on disk with the cached one (TKuraChangeDetector);
//   2. changed: the caches of all three files were dropped and the headers
//      re-read; the lock is released and the file gives up the read (the
//      step restarts, EKuraForeignChange);
//   3. unchanged: the block is read while the lock is held, so a writer
//      is never caught half-way, and the lock goes after the read.
//
// An unarmed watch lets every read through unchecked, so reads outside a
// cursor's navigation (maintenance, writes under the write lock) never
// meet the restart signal.
//
// Not thread-safe: the table manager's callers are serialised.
#pragma once

#include <cstdint>

#include "engine/file/IKuraMissWatch.h"

namespace kura {

class TKuraTableManager;

class TKuraMissWatch : public IKuraMissWatch {
 public:
  explicit TKuraMissWatch(TKuraTableManager& table) : FTable(table) {}

  bool BeginMissRead() override;
  void EndMissRead() noexcept override;
  // Misses seen with a change (diagnostics and tests).
  uint32_t ChangesFound() const { return FChangesFound; }

  // Arms a watch (may be null) for one scope; scopes nest.
  class TArmed {
   public:
    explicit TArmed(TKuraMissWatch* watch) : FWatch(watch) {
      if (FWatch != nullptr) ++FWatch->FArmed;
    }
    ~TArmed() {
      if (FWatch != nullptr) --FWatch->FArmed;
    }
    TArmed(const TArmed&) = delete;
    TArmed& operator=(const TArmed&) = delete;

   private:
    TKuraMissWatch* FWatch;
  };

 private:
  bool Applies() const;

  TKuraTableManager& FTable;
  uint32_t FArmed = 0;
  bool FHeld = false;  // the read lock taken for the current miss
  uint32_t FChangesFound = 0;
};

}  // namespace kura
