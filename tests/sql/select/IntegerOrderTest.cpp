// The radix order of one integer sort key against a stable comparison
// sort of the same keys (NULL below every value, descending turns the
// comparison round, ties keep their row order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

#include "sql/select/KuraIntegerOrder.h"

namespace kura {
namespace {

using TKeys = std::vector<std::optional<int64_t>>;

// Builds the expected order as row indices 0..n-1, stable-sorted by a three-way sign, so rows with
// equal keys keep their index order.
std::vector<uint32_t> Reference(const TKeys& keys, bool descending) {
  std::vector<uint32_t> order(keys.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) {
    const std::optional<int64_t>& a = keys[x];
    const std::optional<int64_t>& b = keys[y];
    // Exactly one NULL: the row with a value is greater (a NULL, b = 3 gives 0 - 1 = -1, so a goes
    // first). Two values are compared three-way; two NULLs are a tie (0).
    int sign = a.has_value() != b.has_value() ? int(a.has_value()) - int(b.has_value())
               : a.has_value()                ? int(*a > *b) - int(*a < *b)
                                              : 0;
    // Negating the sign flips the NULL rule as well, so descending puts NULLs last. Ties stay 0,
    // so the stable sort still keeps row order.
    if (descending) sign = -sign;
    return sign < 0;
  });
  return order;
}

// Splits each optional key into a value and a 0/1 not-NULL flag per row, the two arrays
// KuraStableIntegerOrder takes.
std::vector<uint32_t> Radix(const TKeys& keys, bool descending) {
  std::vector<int64_t> values(keys.size());
  std::vector<uint8_t> notNull(keys.size());
  for (size_t r = 0; r < keys.size(); ++r) {
    notNull[r] = keys[r].has_value();
    values[r] = keys[r].value_or(12345);  // what a NULL row holds must not matter
  }
  return KuraStableIntegerOrder(values, notNull, descending);
}

// Each key is NULL with chance about 1/nullEvery (0 means no NULLs); otherwise it lies in [low,
// low + spread - 1]. The seed comes from count and spread, so each case gets the same keys on
// every run.
TKeys Generated(size_t count, int64_t low, int64_t spread, unsigned nullEvery) {
  std::mt19937_64 random(count * 31 + uint64_t(spread));
  TKeys keys;
  for (size_t i = 0; i < count; ++i) {
    if (nullEvery != 0 && random() % nullEvery == 0) {
      keys.push_back(std::nullopt);
    } else {
      keys.push_back(low + int64_t(random() % uint64_t(spread)));
    }
  }
  return keys;
}

TEST(IntegerOrder, EqualsAStableComparisonSort) {
  constexpr int64_t kMin = INT64_MIN, kMax = INT64_MAX;
  struct TCase {
    const char* Name;
    TKeys Keys;
  };
  const TCase cases[] = {
      {"empty", {}},
      {"one NULL", {std::nullopt}},
      {"all equal", TKeys(40, int64_t(7))},
      {"all NULL", TKeys(9, std::nullopt)},
      {"ties and NULLs", {3, std::nullopt, 1, 3, std::nullopt, -1, 1, 0, 3}},
      {"the extremes", {kMax, kMin, 0, kMax, std::nullopt, -1, kMin, 1}},
      {"narrow range, many ties", Generated(5000, -250, 500, 17)},
      {"range of three bytes", Generated(3000, 1 << 20, 1 << 23, 0)},
      {"full 64-bit spread", Generated(2000, kMin, kMax, 5)},
  };
  for (const TCase& c : cases) {
    for (const bool descending : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (descending ? " descending" : " ascending"));
      // Every case is checked ascending and descending against the comparison sort, index for
      // index.
      EXPECT_EQ(Radix(c.Keys, descending), Reference(c.Keys, descending));
    }
  }
}

}  // namespace
}  // namespace kura
