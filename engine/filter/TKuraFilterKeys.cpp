// TKuraFilterKeys: a sorted key list; see the header.
#include "engine/filter/TKuraFilterKeys.h"

#include <algorithm>
#include <numeric>

#include "engine/index/TKuraKeyBuilder.h"
#include "engine/records/TKuraRecord.h"

namespace kura {

// Multiplies in 64 bits so the product cannot wrap. With 5000 physical records and a threshold of
// 1, 50 passing records qualify (5000 <= 5000) but 51 do not (5100 > 5000). A table with no
// physical records never qualifies.
bool TKuraFilterKeys::Worthwhile(uint32_t passing, uint32_t physicalRecords,
                                 uint32_t thresholdPercent) {
  return physicalRecords > 0 &&
         uint64_t(passing) * 100 <= uint64_t(thresholdPercent) * physicalRecords;
}

// Only the two vectors are emptied. FLayout and FKeySize stay as they are, and Build sets them
// again right after clearing.
void TKuraFilterKeys::Clear() {
  FKeys.clear();
  FRecords.clear();
}

// Collects the keys into one flat buffer in bit order. It then sorts a permutation of entry
// indices instead of moving key bytes during the sort. Finally it copies keys and record numbers
// out in sorted order, so FKeys and FRecords stay parallel. FLayout is kept because Find, Insert
// and Remove compare through it later.
void TKuraFilterKeys::Build(const TKuraSparseBitmap& bits, TKuraTableManager& table, size_t slot) {
  Clear();
  FLayout = &table.IndexFile().Layout(slot);
  FKeySize = FLayout->KeySize();
  const TKuraKeyBuilder builder(*FLayout);
  TKuraDataFile& data = table.DataFile();
  std::vector<uint8_t> record = data.CreateRecord();
  std::vector<uint8_t> keys;
  std::vector<uint32_t> numbers;
  for (uint32_t n = 0; bits.NextBitSet(n);) {
    data.ReadRecord(n, record, true);
    // Free record slots contribute no key and no record number.
    if (record[TKuraRecord::StatusOffset] == KuraRecordFree) continue;
    // Grows the buffer by one key first, so the builder writes into its last FKeySize bytes.
    keys.resize(keys.size() + FKeySize);
    builder.GetKeyValues(record, keys.data() + keys.size() - FKeySize);
    numbers.push_back(n);
  }
  std::vector<size_t> order(numbers.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return FLayout->Compare(keys.data() + a * FKeySize, keys.data() + b * FKeySize) < 0;
  });
  // The sorted copy has exactly as many bytes as the unsorted buffer.
  FKeys.reserve(keys.size());
  for (size_t i : order) {
    FKeys.insert(FKeys.end(), keys.begin() + long(i * FKeySize),
                 keys.begin() + long((i + 1) * FKeySize));
    FRecords.push_back(numbers[i]);
  }
}

std::span<const uint8_t> TKuraFilterKeys::Key(size_t i) const {
  return {FKeys.data() + i * FKeySize, FKeySize};
}

// A lower-bound binary search. With keys [A, C, E], searching C gives 1, D gives 2 and F gives 3,
// which equals Count().
size_t TKuraFilterKeys::Find(const uint8_t* key, size_t length) const {
  size_t low = 0, high = Count();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (FLayout->Compare(FKeys.data() + mid * FKeySize, key, length) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

void TKuraFilterKeys::Insert(std::span<const uint8_t> key, uint32_t recordNumber) {
  // Does nothing before Build has set a layout, or when the key's size differs from the list's key
  // size.
  if (!FLayout || key.size() != FKeySize) return;
  const size_t at = Find(key.data());
  // Inserts at the lower-bound position so the order is kept. The same position in FRecords keeps
  // both vectors in step.
  FKeys.insert(FKeys.begin() + long(at * FKeySize), key.begin(), key.end());
  FRecords.insert(FRecords.begin() + long(at), recordNumber);
}

bool TKuraFilterKeys::Remove(std::span<const uint8_t> key) {
  if (!FLayout || key.size() != FKeySize) return false;
  const size_t at = Find(key.data());
  // Find gives only the first position not below the key. An exact compare decides whether that
  // entry really is the key.
  if (at == Count() || FLayout->Compare(Key(at).data(), key.data()) != 0) return false;
  FKeys.erase(FKeys.begin() + long(at * FKeySize), FKeys.begin() + long((at + 1) * FKeySize));
  FRecords.erase(FRecords.begin() + long(at));
  return true;
}

}  // namespace kura
