// TKuraBlockHash: block number -> pool slot for the cached blocks of a
// buffered file, so that a cache hit costs one or two probes instead of a
// binary search. It mirrors the sorted block index exactly (every insert
// and removal there is made here too); the sorted index stays the one
// source of order (read-ahead bounds, flush order).
//
// Open addressing with linear probing over a power-of-two table (at least
// 16 entries) of (number, slot) pairs, at most half full; number 0 marks an
// empty entry (blocks are numbered from 1). Removal shifts the following entries of
// the probe run back, so there are no tombstones and lookups never slow
// down over time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kura {

class TKuraBlockHash {
 public:
  static constexpr uint32_t NoSlot = 0xFFFFFFFF;

  uint32_t Find(uint32_t number) const {
    if (FCount == 0) return NoSlot;
    for (size_t i = Home(number);; i = (i + 1) & FMask) {
      if (FTable[i].Number == number) return FTable[i].Slot;
      if (FTable[i].Number == 0) return NoSlot;
    }
  }
  // `number` (> 0) must not be present.
  void Insert(uint32_t number, uint32_t slot);
  void Erase(uint32_t number);
  void Clear();
  size_t Count() const { return FCount; }

 private:
  static constexpr unsigned kGroupBits = 3;
  static constexpr uint32_t kGroup = 1u << kGroupBits;
  static constexpr size_t kMinSize = 16;

  struct TEntry {
    uint32_t Number;
    uint32_t Slot;
  };

  // Eight consecutive numbers (one group) share the eight entries of one
  // cache line; the groups are spread by a multiplicative hash. Sequential
  // work (a scan, appends) then finds its neighbours in the line it has
  // just loaded instead of one cold line per block.
  size_t Home(uint32_t number) const {
    const uint32_t group = (number >> kGroupBits) * 2654435769u;
    return ((static_cast<size_t>(group >> (FShift + kGroupBits)) << kGroupBits) |
            (number & (kGroup - 1))) &
           FMask;
  }
  void Rehash(size_t size);

  std::vector<TEntry> FTable;
  size_t FMask = 0;
  unsigned FShift = 32;
  size_t FCount = 0;
};

}  // namespace kura
