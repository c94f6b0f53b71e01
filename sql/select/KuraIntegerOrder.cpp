/*
 * Orders rows by one nullable int64 key without comparisons. KeyRows keeps the non-NULL rows and
 * turns their values into unsigned keys offset from the minimum. RadixPass sorts those keys one
 * byte at a time by counting, carrying the row numbers along. KuraStableIntegerOrder runs one pass
 * per byte the key range needs, then puts the NULL rows, in their own order, before the sorted
 * rows (ascending) or after them (descending).
 */
#include "sql/select/KuraIntegerOrder.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace kura {

namespace {

// The rows with keys, keyed relative to the smallest (turned round when
// descending), and how many low bytes those keys use.
struct TKeyedRows {
  std::vector<uint64_t> Keys;
  std::vector<uint32_t> Rows;
  size_t Bytes = 0;
};

// The minimum and maximum come from non-NULL rows only. The subtraction is done in uint64_t, so it
// wraps into the true distance even across the sign. Example: values -3, 5, 2 give low -3, range 8
// and keys 0, 8, 5, or 8, 0, 3 when descending.
TKeyedRows KeyRows(std::span<const int64_t> values, std::span<const uint8_t> notNull,
                   bool descending) {
  TKeyedRows keyed;
  int64_t low = INT64_MAX, high = INT64_MIN;
  for (size_t r = 0; r < values.size(); ++r) {
    if (!notNull[r]) continue;
    low = std::min(low, values[r]);
    high = std::max(high, values[r]);
    keyed.Rows.push_back(uint32_t(r));
  }
  if (keyed.Rows.empty()) return keyed;
  const uint64_t range = uint64_t(high) - uint64_t(low);
  keyed.Keys.reserve(keyed.Rows.size());
  for (const uint32_t r : keyed.Rows) {
    const uint64_t key = uint64_t(values[r]) - uint64_t(low);
    keyed.Keys.push_back(descending ? range - key : key);
  }
  // Counts the bytes the range needs: range 0 needs none (all keys equal, so the row order
  // stands), 255 needs one and 499 needs two.
  for (uint64_t rest = range; rest != 0; rest >>= 8) ++keyed.Bytes;
  return keyed;
}

// One stable counting pass on byte `shift` / 8 of the keys.
void RadixPass(TKeyedRows& keyed, TKeyedRows& scratch, unsigned shift) {
  // Each bucket's count is stored one place up, so after the prefix sum start[b] is the first
  // output index of byte value b.
  std::array<size_t, 257> start{};
  for (const uint64_t key : keyed.Keys) ++start[((key >> shift) & 0xFF) + 1];
  for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
  for (size_t i = 0; i < keyed.Keys.size(); ++i) {
    const size_t at = start[(keyed.Keys[i] >> shift) & 0xFF]++;
    scratch.Keys[at] = keyed.Keys[i];
    scratch.Rows[at] = keyed.Rows[i];
  }
  // Swapping leaves the sorted pass in `keyed` and makes the old vectors the next pass's output;
  // both always have the same length.
  std::swap(keyed.Keys, scratch.Keys);
  std::swap(keyed.Rows, scratch.Rows);
}

}  // namespace

std::vector<uint32_t> KuraStableIntegerOrder(std::span<const int64_t> values,
                                             std::span<const uint8_t> notNull, bool descending) {
  // Throws std::invalid_argument when the two spans differ in length.
  if (values.size() != notNull.size()) throw std::invalid_argument("key columns differ in length");
  TKeyedRows keyed = KeyRows(values, notNull, descending);
  TKeyedRows scratch;
  scratch.Keys.resize(keyed.Keys.size());
  scratch.Rows.resize(keyed.Rows.size());
  for (size_t byte = 0; byte < keyed.Bytes; ++byte) RadixPass(keyed, scratch, unsigned(8 * byte));
  std::vector<uint32_t> order;
  order.reserve(values.size());
  // Descending puts the sorted values first; the loop below then appends the NULL rows in row
  // order.
  if (descending) order.insert(order.end(), keyed.Rows.begin(), keyed.Rows.end());
  for (size_t r = 0; r < values.size(); ++r) {
    if (!notNull[r]) order.push_back(uint32_t(r));
  }
  if (!descending) order.insert(order.end(), keyed.Rows.begin(), keyed.Rows.end());
  return order;
}

}  // namespace kura
