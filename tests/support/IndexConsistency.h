// IndexesMatchRecords: whether an open table's indexes agree with its
// records, for the engine tests. Consistent means: the header's record
// count is the number of slots holding a record; every tree (primary and
// secondary) is sound and holds exactly one entry per record, pointing at
// a slot that holds one, with the key that record gives; the full-text
// tree and the free-page chain are sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/records/TKuraRecord.h"
#include "engine/table/TKuraTableManager.h"

namespace kura::test {

// Which slots hold a record: every slot that is not free (a cache table
// keeps its changed records under a status of their own), or live slots
// alone.
enum class TRecordSlots { NotFree, Live };

inline bool HoldsRecord(uint8_t status, TRecordSlots slots) {
  return slots == TRecordSlots::Live ? status == KuraRecordLive : status != KuraRecordFree;
}

inline int64_t CountRecords(TKuraDataFile& data, TRecordSlots slots) {
  std::vector<uint8_t> record = data.CreateRecord();
  int64_t count = 0;
  for (uint32_t n = 1; n <= data.PhysicalRecordsUsed(); ++n) {
    data.ReadRecord(n, record);
    if (HoldsRecord(record[TKuraRecord::StatusOffset], slots)) ++count;
  }
  return count;
}

// Empty when every entry of the tree in `slot` points at a record whose key
// it is.
inline std::string EntriesMatchRecords(TKuraTableManager& table, size_t slot, TRecordSlots slots) {
  TKuraIndexFile& index = table.IndexFile();
  TKuraDataFile& data = table.DataFile();
  std::vector<uint8_t> record = data.CreateRecord();
  TKuraIndexTree tree(index, slot);
  TKuraIndexPosition position;
  for (bool more = tree.First(position); more; more = tree.Next(position)) {
    std::vector<uint8_t> key;
    int32_t number = 0;
    tree.ReadEntry(position, key, number);
    data.ReadRecord(uint32_t(number), record);
    if (!HoldsRecord(record[TKuraRecord::StatusOffset], slots)) return "entry of a free slot";
    if (TKuraKeyBuilder(index.Layout(slot)).GetKeyValues(record) != key) return "stale key";
  }
  return "";
}

// Empty when consistent, else the first thing found wrong.
inline std::string IndexesMatchRecords(TKuraTableManager& table,
                                       TRecordSlots slots = TRecordSlots::NotFree) {
  TKuraIndexFile& index = table.IndexFile();
  const int64_t records = CountRecords(table.DataFile(), slots);
  if (records != table.DataFile().GetRecordCount()) return "record count";
  TKuraTreeChecker checker(index);
  for (size_t slot = 0; slot <= index.IndexCount(); ++slot) {
    if (checker.CheckTree(slot) != records) return "tree " + std::to_string(slot);
    const std::string wrong = EntriesMatchRecords(table, slot, slots);
    if (!wrong.empty()) return wrong;
  }
  if (checker.CheckTree(TKuraIndexFile::TextSlot) < 0) return "full-text tree";
  checker.CheckFreeChain();
  return checker.Sound() ? "" : checker.Findings().front();
}

}  // namespace kura::test
