// TKuraSourceRun: a source table's slots in physical order, read in runs
// straight from the data file into memory of the reader's own, past the
// block cache.
//
// What it is for: the master table of a SELECT is read once, front to
// back. Through the cache every block of that read is taken in, looked up
// and evicted again (the scan's blocks push the table's other blocks out);
// here a run of slots is one transfer into one buffer, and each record of
// the scan is copied out of it.
//
// Why the bytes are right (the table is shared: other cursors of this
// process and other processes may write it):
//   - A run holds only slots that were not cached when it was read
//     (TKuraBufferedFile::UncachedRun): a cached block may be newer than
//     the file (dirty, or appended inside a transaction), so such a slot is
//     read through the cache as before.
//   - The read is a miss like any other (TKuraBufferedFile::ReadUncached):
//     the miss watch checks for another process's write first, and when it
//     found one (the caches were dropped), the read gives up with the same
//     restart signal as a miss through the cache (EKuraForeignChange).
//   - A run is valid for the table generation it was read under
//     (TKuraTableGenerations: every write through a cursor of this process
//     bumps it) and outside a transaction only, so a slot written since is
//     never served from the run. Another process's write is found where a
//     read through the cache would find it: at the next miss (here: the
//     next run), after at most MaxRunBytes of slots, where the cache's
//     growing read-ahead holds a cache-full of them.
//   - Only files whose slots are their disk images (CanReadUncached: no
//     cipher) are read this way.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kura {

class TKuraTableManager;

class TKuraSourceRun {
 public:
  // Bytes of slots read in one transfer (at most: fewer past the table's
  // end or before a cached slot).
  static constexpr uint32_t MaxRunBytes = 128 * 1024;

  // Copies slot n (n <= PhysicalRecordsUsed) into `record` when the run
  // holds it or a new run from n can be read; false: read it through the
  // cache.
  bool Read(TKuraTableManager& table, uint32_t n, std::span<uint8_t> record);
  void Clear() { FCount = 0; }

 private:
  bool Current(TKuraTableManager& table) const;
  bool Fill(TKuraTableManager& table, uint32_t n);

  std::vector<uint8_t> FBytes;
  uint32_t FFirst = 0;
  uint32_t FCount = 0;
  uint32_t FSlotSize = 0;
  uint64_t FGeneration = 0;
};

}  // namespace kura
