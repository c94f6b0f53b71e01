// TKuraScanRun: the slots a forward scan of a data file reads next, taken
// in runs straight from the file into memory of its own, past the block
// cache.
//
// What it is for: a statement that collects the rows it will change reads
// every slot once, front to back. Through the cache each slot is a block
// object taken in, looked up and pushed out again (inside a transaction
// the cache reads such a scan in short runs, one call each); here a run of
// slots is one transfer into one buffer and each step copies its slot out.
//
// Why the bytes are right:
//   - A run is read only over slots that are not cached
//     (TKuraBufferedFile::UncachedRun): a cached block may be newer than
//     the file (dirty, or appended inside a transaction).
//   - A run is valid while the file's Changes() count stands where it
//     stood at the read: every write of this file object (a dirty block
//     released, a block written) and every drop of its cache (a rollback, a
//     change of another process found, a truncation) moves it. A block
//     taken into the cache meanwhile was read from the file (an appended
//     block lies past the run), so it holds the run's bytes: a current run
//     serves its slots without asking the cache. Once the count moved, a
//     slot that is cached is read through the cache, and a new run is read
//     only from a slot that is not.
//   - The read is a cache miss like any other (ReadUncached): the miss hook
//     checks for another process's change first and a change found raises
//     EKuraForeignChange, as GetRecord does. Between reads the run stands
//     where cached blocks stand: the caller's change checks drop both.
//   - Only files whose blocks are their disk images (CanReadUncached: no
//     cipher) use it.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kura {

class TKuraDataFile;

class TKuraScanRun {
 public:
  // Bytes of slots read in one transfer (at most: fewer at the table's end
  // or before a cached slot).
  static constexpr uint32_t MaxRunBytes = 128 * 1024;

  // Copies slot n into `record` from the run, or from a new run read from
  // n; false: read it through the cache.
  bool Read(TKuraDataFile& data, uint32_t n, std::span<uint8_t> record);
  // Slot n where it lies in the run (a new run is read from n when the
  // run does not serve it), for a reader that needs no copy of its own;
  // empty: read it through the cache. The bytes stay as they are until
  // the next Slot, Read or Clear: only those refill the run.
  std::span<const uint8_t> Slot(TKuraDataFile& data, uint32_t n);
  // Forgets the run and gives its memory back.
  void Clear();
  bool Holds(uint32_t n) const { return FCount > 0 && n >= FFirst && n - FFirst < FCount; }
  // Whether `p` points into the run's bytes (a slot handed out by Slot).
  bool Owns(const uint8_t* p) const {
    return !FBytes.empty() && p >= FBytes.data() && p < FBytes.data() + FBytes.size();
  }

 private:
  bool Fill(TKuraDataFile& data, uint32_t n);

  std::vector<uint8_t> FBytes;
  uint32_t FFirst = 0;
  uint32_t FCount = 0;
  uint32_t FSlotSize = 0;
  uint64_t FChanges = 0;
};

}  // namespace kura
