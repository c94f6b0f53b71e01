/*
 * Reads a run of uncached slots straight from the data file and serves them back while the file's
 * change count and slot size are unchanged since the fill. Every lookup goes through Find, which
 * returns nothing once either value has moved. Serves and Read also refuse a slot the cache has
 * taken in since the fill.
 */
#include "engine/records/TKuraPrefetchRun.h"

#include <algorithm>
#include <cstring>

#include "engine/file/EKuraForeignChange.h"
#include "engine/records/TKuraDataFile.h"

namespace kura {

void TKuraPrefetchRun::Fill(TKuraDataFile& data, std::span<const uint32_t> numbers) {
  FNumbers.clear();
  const uint32_t used = data.PhysicalRecordsUsed();
  FSlotSize = data.RecordSize();
  FChanges = data.Changes();
  FBytes.reserve(numbers.size() * size_t(FSlotSize));
  for (uint32_t n : numbers) {
    // FNumbers was just cleared and FChanges just set, so Find sees only this fill's entries; a
    // number repeated in `numbers` is therefore read once.
    if (n == 0 || n > used || data.IsCached(n) || Find(data, n) != nullptr) continue;
    // The bytes area only grows (a slot is read whole before it counts):
    // a run as long as one before it zero-fills nothing.
    const size_t end = (FNumbers.size() + 1) * size_t(FSlotSize);
    if (FBytes.size() < end) FBytes.resize(end);
    uint8_t* into = FBytes.data() + FNumbers.size() * size_t(FSlotSize);
    if (!data.ReadUncached(n, 1, into)) {
      FNumbers.clear();
      throw EKuraForeignChange();
    }
    FNumbers.push_back(n);
  }
  // If the reads themselves moved the count, some slot may be older than the file, so the whole
  // run goes.
  if (FChanges != data.Changes()) FNumbers.clear();
}

const uint8_t* TKuraPrefetchRun::Find(const TKuraDataFile& data, uint32_t n) const {
  if (FNumbers.empty() || FChanges != data.Changes() || FSlotSize != data.RecordSize()) {
    return nullptr;
  }
  const auto at = std::find(FNumbers.begin(), FNumbers.end(), n);
  if (at == FNumbers.end()) return nullptr;
  return FBytes.data() + size_t(at - FNumbers.begin()) * FSlotSize;
}

bool TKuraPrefetchRun::Serves(const TKuraDataFile& data, uint32_t n) const {
  return Find(data, n) != nullptr && !data.IsCached(n);
}

bool TKuraPrefetchRun::Read(TKuraDataFile& data, uint32_t n, std::span<uint8_t> record) const {
  const uint8_t* slot = Find(data, n);
  if (slot == nullptr || record.size() < FSlotSize || data.IsCached(n)) return false;
  std::memcpy(record.data(), slot, FSlotSize);
  return true;
}

void TKuraPrefetchRun::Clear() {
  // Swapping with empty vectors gives back their capacity, which clear() would keep.
  std::vector<uint32_t>().swap(FNumbers);
  std::vector<uint8_t>().swap(FBytes);
}

}  // namespace kura
