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
//      is never caught half-way. The lock stays until the armed scope
//      ends: the step's later misses (the rest of an index descent, the
//      record at its end) read under it without a check of their own, and
//      the whole step sees one state of the table. A long step (a locate
//      over many records) lets the lock go after HeldMisses reads, so a
//      writer waits for a few reads at most; its next miss checks again.
//
// A step that goes on to lock a record gives the lock up first
// (ReleaseHeld): the record lock's retries must not hold the table read
// lock that a writer holding the record needs for its post.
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

  // Misses read under one check before the lock is let go.
  static constexpr uint32_t HeldMisses = 32;

  bool BeginMissRead() override;
  void EndMissRead() noexcept override;
  // Releases the read lock held for the armed scope, if any.
  void ReleaseHeld() noexcept;
  // Checks made at misses, and those that found a change (diagnostics and
  // tests).
  uint32_t Checks() const { return FChecks; }
  uint32_t ChangesFound() const { return FChangesFound; }

  // Arms a watch (may be null) for one scope; scopes nest.
  class TArmed {
   public:
    explicit TArmed(TKuraMissWatch* watch) : FWatch(watch) {
      if (FWatch != nullptr) ++FWatch->FArmed;
    }
    ~TArmed() {
      if (FWatch != nullptr && --FWatch->FArmed == 0) FWatch->ReleaseHeld();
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
  bool FHeld = false;       // the read lock taken at a miss of the armed scope
  uint32_t FHeldReads = 0;  // misses read under it
  uint32_t FChecks = 0;
  uint32_t FChangesFound = 0;
};

}  // namespace kura
