// TKuraPrefetchRun: slots scattered over a data file that a walk through an
// index will read next (a range over a date: the keys do not follow the
// slots), read ahead of their use straight from the file into memory of
// their own, past the block cache.
//
// What it is for: at such a walk's miss the cursor reads the records of
// the next entries too, under the one change check the miss makes
// (TKuraCursor::PrefetchAhead). Through the cache each of them was a block
// object taken in and pushed out again soon after, and the cache holds
// only a few dozen slots; here each is one read into the run and each step
// copies its slot out.
//
// Why the bytes are right (the rules of TKuraScanRun):
//   - Only slots that are not cached are read, and a slot is served from
//     the run only while it is still not cached: a cached block may be
//     newer than the file (dirty, or appended inside a transaction).
//   - A run is valid while the file's Changes() count stands where it
//     stood before its first read: every write of this file object and
//     every drop of its cache (a rollback, another process's change found,
//     a truncation) moves it. A run whose reads saw the count move is
//     dropped at once.
//   - Each read is a cache miss like any other (ReadUncached): the miss
//     hook checks for another process's change first, and a change found
//     raises EKuraForeignChange, as GetRecord does. Between reads the run
//     stands where cached blocks stand: the caller's change checks drop
//     both.
//   - Only files whose blocks are their disk images (CanReadUncached: no
//     cipher) use it; the others prefetch into the cache as before.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kura {

class TKuraDataFile;

class TKuraPrefetchRun {
 public:
  // Reads the slots among `numbers` that are neither cached nor past the
  // slots in use, one read each, replacing the run.
  void Fill(TKuraDataFile& data, std::span<const uint32_t> numbers);
  // Copies slot n into `record` when the run holds it and still serves
  // it; false: read it through the cache.
  bool Read(TKuraDataFile& data, uint32_t n, std::span<uint8_t> record) const;
  // Whether the run holds slot n and still serves it.
  bool Serves(const TKuraDataFile& data, uint32_t n) const;
  // Forgets the run and gives its memory back.
  void Clear();

 private:
  const uint8_t* Find(const TKuraDataFile& data, uint32_t n) const;

  std::vector<uint32_t> FNumbers;  // slot of each run entry, in the order read
  // Only grows: its first FNumbers.size() slots of FSlotSize bytes are
  // the run; what lies past them is left over from a longer run.
  std::vector<uint8_t> FBytes;
  uint32_t FSlotSize = 0;
  uint64_t FChanges = 0;
};

}  // namespace kura
