#include "engine/file/TKuraBlockIndex.h"

#include <algorithm>

namespace kura {

// Branch-free lower bound: the halving steps compile to conditional moves,
// so a search costs no mispredictions, only ~log2(n) cached loads.
TKuraBuffer* TKuraBlockIndex::Find(uint32_t number, size_t& pos) const {
  size_t n = Size();
  if (n == 0) {
    pos = 0;
    return nullptr;
  }
  const uint32_t* first = FNumbers.data() + FFirst;
  // A scan asks past either end (the next block of a run, the oldest block
  // to replace): answered without the search.
  if (number > first[n - 1]) {
    pos = n;
    return nullptr;
  }
  if (number <= first[0]) {
    pos = 0;
    return number == first[0] ? FBuffers[FFirst] : nullptr;
  }
  const uint32_t* base = first;
  while (n > 1) {
    size_t half = n / 2;
    base = base[half] < number ? base + half : base;
    n -= half;
  }
  pos = static_cast<size_t>(base - first) + (*base < number ? 1 : 0);
  return pos < Size() && first[pos] == number ? FBuffers[FFirst + pos] : nullptr;
}

void TKuraBlockIndex::Insert(size_t pos, uint32_t number, TKuraBuffer* buffer, const void* bytes,
                             uint32_t slot) {
  if (pos == 0 && FFirst > 0) {
    --FFirst;
    FNumbers[FFirst] = number;
    FBuffers[FFirst] = buffer;
    FBytes[FFirst] = bytes;
    FSlots[FFirst] = slot;
    return;
  }
  if (pos == Size()) {  // above every number: a scan's next block
    FNumbers.push_back(number);
    FBuffers.push_back(buffer);
    FBytes.push_back(bytes);
    FSlots.push_back(slot);
    return;
  }
  FNumbers.insert(FNumbers.begin() + static_cast<std::ptrdiff_t>(FFirst + pos), number);
  FBuffers.insert(FBuffers.begin() + static_cast<std::ptrdiff_t>(FFirst + pos), buffer);
  FBytes.insert(FBytes.begin() + static_cast<std::ptrdiff_t>(FFirst + pos), bytes);
  FSlots.insert(FSlots.begin() + static_cast<std::ptrdiff_t>(FFirst + pos), slot);
}

void TKuraBlockIndex::Erase(size_t pos) {
  if (pos == 0) {
    FBuffers[FFirst] = nullptr;
    ++FFirst;
    if (FFirst >= Size()) Compact();
    return;
  }
  FNumbers.erase(FNumbers.begin() + static_cast<std::ptrdiff_t>(FFirst + pos));
  FBuffers.erase(FBuffers.begin() + static_cast<std::ptrdiff_t>(FFirst + pos));
  FBytes.erase(FBytes.begin() + static_cast<std::ptrdiff_t>(FFirst + pos));
  FSlots.erase(FSlots.begin() + static_cast<std::ptrdiff_t>(FFirst + pos));
}

void TKuraBlockIndex::Compact() {
  FNumbers.erase(FNumbers.begin(), FNumbers.begin() + static_cast<std::ptrdiff_t>(FFirst));
  FBuffers.erase(FBuffers.begin(), FBuffers.begin() + static_cast<std::ptrdiff_t>(FFirst));
  FBytes.erase(FBytes.begin(), FBytes.begin() + static_cast<std::ptrdiff_t>(FFirst));
  FSlots.erase(FSlots.begin(), FSlots.begin() + static_cast<std::ptrdiff_t>(FFirst));
  FFirst = 0;
}

void TKuraBlockIndex::Clear() {
  FNumbers.clear();
  FBuffers.clear();
  FBytes.clear();
  FSlots.clear();
  FFirst = 0;
}

}  // namespace kura
