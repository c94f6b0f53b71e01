// TKuraFilterKeys: the keys, in one index, of the records a filter lets
// through, sorted by the index's key comparison. When few records pass,
// navigation in index order walks this list instead of the index and
// skipping (Worthwhile decides: at most TableFilterIndexThreshhold percent
// of the physical records, default 1).
//
// Storage: the keys back to back (KeySize bytes each) beside their
// physical record numbers, in key order. Keys are unique within an index
// (a non-unique index's keys end in the record ID), so Insert and Remove
// find one place by binary search.
//
// The list is a snapshot: the owner rebuilds it on every refresh and keeps
// it in step with its own changes (Remove the old key, Insert the new one
// while the record still passes).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/filter/TKuraSparseBitmap.h"
#include "engine/index/TKuraKeyLayout.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

class TKuraFilterKeys {
 public:
  static bool Worthwhile(uint32_t passing, uint32_t physicalRecords, uint32_t thresholdPercent);

  // Reads every record of `bits` and keeps its key in index `slot`.
  void Build(const TKuraSparseBitmap& bits, TKuraTableManager& table, size_t slot);
  void Clear();

  size_t Count() const { return FRecords.size(); }
  std::span<const uint8_t> Key(size_t i) const;
  uint32_t RecordNumber(size_t i) const { return FRecords[i]; }
  // The first position whose key is not below `key` over `length` bytes
  // (the whole key when 0); Count() when there is none.
  size_t Find(const uint8_t* key, size_t length = 0) const;

  void Insert(std::span<const uint8_t> key, uint32_t recordNumber);
  // False when the key is not in the list.
  bool Remove(std::span<const uint8_t> key);

 private:
  const TKuraKeyLayout* FLayout = nullptr;
  uint16_t FKeySize = 0;
  std::vector<uint8_t> FKeys;
  std::vector<uint32_t> FRecords;
};

}  // namespace kura
