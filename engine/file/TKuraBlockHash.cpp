#include "engine/file/TKuraBlockHash.h"

namespace kura {

void TKuraBlockHash::Rehash(size_t size) {
  std::vector<TEntry> old;
  old.swap(FTable);
  FTable.assign(size, TEntry{0, 0});
  FMask = size - 1;
  FShift = 32;
  for (size_t s = size; s > 1; s >>= 1) --FShift;
  FCount = 0;
  for (const TEntry& e : old) {
    if (e.Number != 0) Insert(e.Number, e.Slot);
  }
}

void TKuraBlockHash::Insert(uint32_t number, uint32_t slot) {
  if ((FCount + 1) * 2 > FTable.size()) Rehash(FTable.empty() ? kMinSize : FTable.size() * 2);
  size_t i = Home(number);
  while (FTable[i].Number != 0) i = (i + 1) & FMask;
  FTable[i] = TEntry{number, slot};
  ++FCount;
}

// Backward-shift removal: each later entry of the run moves into the hole
// unless its home lies cyclically after the hole (then it must stay).
void TKuraBlockHash::Erase(uint32_t number) {
  if (FCount == 0) return;
  size_t hole = Home(number);
  while (FTable[hole].Number != number) {
    if (FTable[hole].Number == 0) return;
    hole = (hole + 1) & FMask;
  }
  for (size_t j = (hole + 1) & FMask; FTable[j].Number != 0; j = (j + 1) & FMask) {
    size_t home = Home(FTable[j].Number);
    bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
    if (!stays) {
      FTable[hole] = FTable[j];
      hole = j;
    }
  }
  FTable[hole] = TEntry{0, 0};
  --FCount;
}

void TKuraBlockHash::Clear() {
  FTable.clear();
  FMask = 0;
  FShift = 32;
  FCount = 0;
}

}  // namespace kura
