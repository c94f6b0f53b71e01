/*
 * Serves forward reads of a table's slots from one buffer filled by a single direct file read.
 * Read first drops a run that has gone stale, then copies slot n from it or, on a forward read,
 * refills from n through Fill, which records the first slot, the whole-slot count and the
 * generation.
 */
#include "engine/cursor/TKuraSlotRun.h"

#include <algorithm>

#include "engine/cursor/TKuraTableGenerations.h"
#include "engine/records/TKuraDataFile.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

bool TKuraSlotRun::Read(TKuraTableManager& table, uint32_t n, bool forward,
                        std::span<uint8_t> record) {
  TKuraDataFile& data = table.DataFile();
  // A run counts only outside a transaction, under the generation it was read in, and for the
  // record size it was cut by.
  const bool current = FCount > 0 && !table.InTransaction() &&
                       FGeneration == TKuraTableGenerations::Current(table) &&
                       FSlotSize == data.RecordSize();
  if (!current) FCount = 0;
  // A miss on a backward read goes to the cache; only a forward one tries a new run from n.
  if (!Holds(n) && !(forward && Fill(table, data, n))) return false;
  if (record.size() < FSlotSize) return false;
  const uint8_t* slot = FBytes.data() + size_t(n - FFirst) * FSlotSize;
  std::copy_n(slot, FSlotSize, record.begin());
  return true;
}

// The uncached slots from n on (see the top), in one transfer.
bool TKuraSlotRun::Fill(TKuraTableManager& table, TKuraDataFile& data, uint32_t n) {
  FCount = 0;
  const uint32_t used = data.PhysicalRecordsUsed();
  if (n == 0 || n > used || table.InTransaction() || !data.DirectReads()) return false;
  FSlotSize = data.RecordSize();
  // With 200-byte slots that is 131072 / 200 = 655 slots; a slot larger than MaxRunBytes still
  // asks for 1, which the check below refuses.
  const uint32_t most = std::max<uint32_t>(1, MaxRunBytes / FSlotSize);
  const uint32_t count = data.UncachedRun(n, std::min(most, used - n + 1));
  if (count < 2) return false;  // one slot is no run: the cache serves it
  FBytes.resize(size_t(count) * FSlotSize);
  const int64_t read =
      data.ReadAt(data.BlockPosition(n), FBytes.data(), int64_t(FBytes.size()), true);
  // A partial trailing slot is dropped: 1000 bytes of 300-byte slots give 3.
  const uint32_t whole = uint32_t(std::max<int64_t>(read, 0) / FSlotSize);
  if (whole == 0) return false;  // a short file: the cache path reports it
  FFirst = n;
  FCount = whole;
  FGeneration = TKuraTableGenerations::Current(table);
  return true;
}

}  // namespace kura
