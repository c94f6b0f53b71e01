// TKuraIndexRange::Count against a count of the values themselves, on
// indexes of several leaves each way round: equalities and short ranges
// (counted on their first leaf), ranges across leaves (counted by the
// ordinals of their ends), strict and open bounds, NULL keys.
#include <gtest/gtest.h>

#include <optional>

#include "engine/filter/TKuraIndexRange.h"
#include "engine/types/KuraDataTypes.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TestTable.h"

namespace kura::test {
namespace {

constexpr int kRows = 900;

// Record i holds V = i mod 37, or NULL for every 50th record.
std::optional<int32_t> ValueOf(int i) {
  if (i % 50 == 0) return std::nullopt;
  return i % 37;
}

TKuraTableCreateParams ValueTable() {
  TKuraTableCreateParams params;
  params.Fields = {Field("V", dtInteger), Field("Pad", dtString, 40)};
  params.Secondary = {Index("ByV", {1}), Index("ByVDesc", {1}, {.Descending = true})};
  params.IndexPageSize = 1024;  // a few dozen keys a leaf
  return params;
}

struct TCase {
  std::optional<int32_t> Low, High;  // none: open
  bool LowInclusive = true, HighInclusive = true;
  bool Nulls = false;
  bool Values = true;
};

class IndexRangeCountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= kRows; ++i) {
      std::vector<uint8_t> record = Data.NewRecord();
      if (const auto v = ValueOf(i)) Data.Fields().PutField(record, 1, TKuraValue::Integer(*v));
      Data.Insert(record);
    }
  }

  static int64_t Expected(const TCase& c) {
    int64_t n = 0;
    for (int i = 1; i <= kRows; ++i) {
      const auto v = ValueOf(i);
      if (!v) {
        n += c.Nulls;
        continue;
      }
      if (!c.Values) continue;
      const bool above = !c.Low || (c.LowInclusive ? *v >= *c.Low : *v > *c.Low);
      const bool below = !c.High || (c.HighInclusive ? *v <= *c.High : *v < *c.High);
      n += above && below;
    }
    return n;
  }

  int64_t Count(size_t slot, const TCase& c) {
    TKuraIndexRange range(Data.Table->IndexFile(), slot, Data.Fields());
    TKuraFieldRange r;
    r.Nulls = c.Nulls;
    r.Values = c.Values;
    if (c.Low) r.Low = range.Images(TKuraValue::Integer(*c.Low)).Low;
    if (c.High) r.High = range.Images(TKuraValue::Integer(*c.High)).Low;
    r.LowInclusive = c.LowInclusive;
    r.HighInclusive = c.HighInclusive;
    return range.Count(r);
  }

  TTestTable Data{ValueTable()};
};

TEST_F(IndexRangeCountTest, CountsWhatTheValuesHold) {
  const TCase cases[] = {{0, 0},
                         {36, 36},
                         {17, 17},
                         {40, 40},  // equalities, one absent
                         {-5, -5},
                         {3, 4},
                         {3, 4, false},
                         {3, 4, true, false},
                         {3, 3, false},
                         {5, 30},
                         {5, 30, false, false},
                         {std::nullopt, 2},
                         {34, std::nullopt},
                         {std::nullopt, std::nullopt},
                         {std::nullopt, std::nullopt, true, true, true},
                         {10, 12, true, true, true},
                         {std::nullopt, std::nullopt, false, false, true},
                         {36, 100, false}};
  for (const size_t slot : {size_t(1), size_t(2)}) {
    for (const TCase& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << "slot " << slot << " low " << c.Low.value_or(-999) << " high "
                   << c.High.value_or(999) << " " << c.LowInclusive << c.HighInclusive << c.Nulls);
      EXPECT_EQ(Count(slot, c), Expected(c));
    }
  }
}

}  // namespace
}  // namespace kura::test
