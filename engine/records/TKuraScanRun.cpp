#include "engine/records/TKuraScanRun.h"

#include <algorithm>
#include <cstring>

#include "engine/file/EKuraForeignChange.h"
#include "engine/records/TKuraDataFile.h"

namespace kura {

bool TKuraScanRun::Read(TKuraDataFile& data, uint32_t n, std::span<uint8_t> record) {
  const std::span<const uint8_t> slot = Slot(data, n);
  if (slot.empty() || record.size() < slot.size()) return false;
  std::memcpy(record.data(), slot.data(), slot.size());
  return true;
}

// A slot of a current run is served without asking the cache: a block
// cached since the run was read came from the file, whose bytes are the
// run's while the count stands (see the file comment).
std::span<const uint8_t> TKuraScanRun::Slot(TKuraDataFile& data, uint32_t n) {
  const bool current = Holds(n) && FChanges == data.Changes() && FSlotSize == data.RecordSize();
  if (!current) {
    if (!data.CanReadUncached() || n == 0 || data.IsCached(n) || !Fill(data, n)) return {};
  }
  return {FBytes.data() + size_t(n - FFirst) * FSlotSize, FSlotSize};
}

void TKuraScanRun::Clear() {
  FCount = 0;
  std::vector<uint8_t>().swap(FBytes);
}

// A run of two slots or more from n, every one of them not cached.
bool TKuraScanRun::Fill(TKuraDataFile& data, uint32_t n) {
  FCount = 0;
  const uint32_t used = data.PhysicalRecordsUsed();
  const uint32_t size = data.RecordSize();
  if (n > used || size == 0) return false;
  const uint32_t most = std::max<uint32_t>(MaxRunBytes / size, 2);
  const uint32_t run = data.UncachedRun(n, std::min(most, used - n + 1));
  if (run < 2) return false;
  // The longest run's bytes at once: a refill never moves the buffer, so
  // a slot handed out by Slot stays addressable until Clear.
  FBytes.reserve(size_t(most) * size);
  FBytes.resize(size_t(run) * size);
  if (!data.ReadUncached(n, run, FBytes.data())) throw EKuraForeignChange();
  FFirst = n;
  FCount = run;
  FSlotSize = size;
  FChanges = data.Changes();
  return true;
}

}  // namespace kura
