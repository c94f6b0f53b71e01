// TKuraSlotRun: forward reads of a private table's slots in runs, straight
// from the data file into memory of the cursor's own, past the block
// cache.
//
// What it is for: a canned result is read back once, front to back, by
// the one cursor that owns it, and its primary order is its physical order
// (the rows were written in result order, slot n = row n). Through the
// cache every slot of such a read is a block object taken in, looked up
// and evicted again; here a run of slots is one transfer into one buffer,
// and each step of the read copies its slot out of it.
//
// Why the bytes are right:
//   - A run holds only slots that were not cached when it was read
//     (TKuraBufferedFile::UncachedRun): a cached block may be newer than
//     the file (dirty, or appended inside a transaction), so such a slot is
//     read through the cache as before.
//   - A run is valid for the table generation it was read under
//     (TKuraTableGenerations: every write through a cursor bumps it) and
//     outside a transaction only; the cursor also drops it whenever it
//     takes in a change (SynchLastUpdateStamps). So a written slot is never
//     served from a run read before the write.
//   - Only tables whose slots are their disk images (DirectReads: no
//     cipher) and that no other process writes (the cursor is exclusive)
//     use it; the owner of the cursor asks for it (UseSlotRuns).
//
// A read outside the run that does not continue it forward (positioning,
// a step backwards) is left to the cache: runs serve scans, not seeks.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kura {

class TKuraDataFile;
class TKuraTableManager;

class TKuraSlotRun {
 public:
  // Bytes of slots read in one transfer (at most: fewer past the table's
  // end or before a cached slot).
  static constexpr uint32_t MaxRunBytes = 128 * 1024;

  // Copies slot n into `record` when the run holds it or, for a forward
  // read, when a new run from n can be read; false: read it through the
  // cache.
  bool Read(TKuraTableManager& table, uint32_t n, bool forward, std::span<uint8_t> record);
  void Clear() { FCount = 0; }
  // Whether slot n lies in the run read last (which may since have gone
  // stale: Read decides whether it still serves).
  bool Holds(uint32_t n) const { return FCount > 0 && n >= FFirst && n - FFirst < FCount; }
  uint32_t First() const { return FFirst; }
  uint32_t Count() const { return FCount; }

 private:
  bool Fill(TKuraTableManager& table, TKuraDataFile& data, uint32_t n);

  std::vector<uint8_t> FBytes;
  uint32_t FFirst = 0;
  uint32_t FCount = 0;
  uint32_t FSlotSize = 0;
  uint64_t FGeneration = 0;
};

}  // namespace kura
