// TKuraBlockIndex: the cached blocks of a buffered file sorted by block
// number, for binary search.
//
// Numbers and block pointers are kept in two parallel arrays, so that a
// search touches only the contiguous numbers (a few cache lines) and never
// the block objects. Both arrays start at FFirst: removing the lowest
// entry, which is what sequential work replaces all the time, just moves
// FFirst; the gap is squeezed out once it is as large as the live part.
//
// Two more arrays hold each block's byte address and its pool slot, so
// that a hit can start loading the bytes and update the recency list
// before the block object itself has arrived.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kura {

class TKuraBuffer;

class TKuraBlockIndex {
 public:
  size_t Size() const { return FNumbers.size() - FFirst; }
  bool Empty() const { return Size() == 0; }
  TKuraBuffer* At(size_t pos) const { return FBuffers[FFirst + pos]; }
  const void* BytesAt(size_t pos) const { return FBytes[FFirst + pos]; }
  uint32_t SlotAt(size_t pos) const { return FSlots[FFirst + pos]; }
  uint32_t NumberAt(size_t pos) const { return FNumbers[FFirst + pos]; }
  // The block with `number`, or nullptr; pos is its position or where it
  // would be inserted.
  TKuraBuffer* Find(uint32_t number, size_t& pos) const;
  void Insert(size_t pos, uint32_t number, TKuraBuffer* buffer, const void* bytes, uint32_t slot);
  void Erase(size_t pos);
  void Clear();

 private:
  void Compact();

  std::vector<uint32_t> FNumbers;
  std::vector<TKuraBuffer*> FBuffers;
  std::vector<const void*> FBytes;
  std::vector<uint32_t> FSlots;
  size_t FFirst = 0;
};

}  // namespace kura
