/*
 * Serves slot reads from a run of uncached slots read in one transfer. Read keeps using the run
 * while Current finds it valid (same table generation, no transaction, same slot size) and it
 * holds slot n; otherwise Fill reads a new run starting at n. A false result sends the caller to
 * the cache.
 */
#include "sql/select/TKuraSourceRun.h"

#include <algorithm>

#include "engine/cursor/TKuraTableGenerations.h"
#include "engine/file/EKuraForeignChange.h"
#include "engine/records/TKuraDataFile.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

bool TKuraSourceRun::Read(TKuraTableManager& table, uint32_t n, std::span<uint8_t> record) {
  // A stale run is dropped, so the holds test fails and a new run is tried.
  if (!Current(table)) FCount = 0;
  // The subtraction cannot wrap since n >= FFirst is checked first; with FFirst 10 and FCount 5,
  // slots 10 to 14 are held.
  const bool holds = FCount > 0 && n >= FFirst && n - FFirst < FCount;
  if (!holds && !Fill(table, n)) return false;
  if (record.size() < FSlotSize) return false;
  const uint8_t* slot = FBytes.data() + size_t(n - FFirst) * FSlotSize;
  std::copy_n(slot, FSlotSize, record.begin());
  return true;
}

bool TKuraSourceRun::Current(TKuraTableManager& table) const {
  return FCount > 0 && !table.InTransaction() &&
         FGeneration == TKuraTableGenerations::Current(table) &&
         FSlotSize == table.DataFile().RecordSize();
}

// The uncached slots from n on (see the top), in one transfer; false when
// fewer than two are (one slot is no run: the cache serves it).
bool TKuraSourceRun::Fill(TKuraTableManager& table, uint32_t n) {
  FCount = 0;
  TKuraDataFile& data = table.DataFile();
  const uint32_t used = data.PhysicalRecordsUsed();
  if (n == 0 || n > used || table.InTransaction() || !data.CanReadUncached()) return false;
  const uint32_t size = data.RecordSize();
  // At least one slot per run; 1000-byte slots give 131072 / 1000 = 131, further capped at the
  // slots left to the table's end.
  const uint32_t most = std::max<uint32_t>(1, MaxRunBytes / size);
  const uint32_t count = data.UncachedRun(n, std::min(most, used - n + 1));
  if (count < 2) return false;
  FBytes.resize(size_t(count) * size);
  // A read that fails after a run was found throws EKuraForeignChange, the same restart signal a
  // cached miss gives.
  if (!data.ReadUncached(n, count, FBytes.data())) throw EKuraForeignChange();
  FFirst = n;
  FCount = count;
  FSlotSize = size;
  FGeneration = TKuraTableGenerations::Current(table);
  return true;
}

}  // namespace kura
