// The filter keys list: when it pays, its order, and keeping it in step.
#include <gtest/gtest.h>

#include "engine/filter/TKuraFilter.h"
#include "engine/filter/TKuraFilterKeys.h"
#include "engine/types/KuraDataTypes.h"
#include "tests/support/TestTable.h"

namespace kura::test {
namespace {

// The cases set the limit at Percent of Physical, inclusive. 10 of 1000 at 1% qualifies and 11
// does not, 1 of 50 exceeds 0.5, and an empty table never qualifies. The last case's product,
// 4,000,000,000 × 100, lies far beyond 32 bits yet must still give true.
TEST(FilterKeysTest, BuiltOnlyWhenAtMostTheThresholdPasses) {
  struct {
    uint32_t Passing, Physical, Percent;
    bool Worthwhile;
  } const cases[] = {
      {10, 1000, 1, true},
      {11, 1000, 1, false},
      {0, 1000, 1, true},
      {0, 0, 1, false},
      {1, 50, 1, false},
      {5, 100, 5, true},
      {4000000000u, 4000000000u, 100, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TKuraFilterKeys::Worthwhile(c.Passing, c.Physical, c.Percent), c.Worthwhile)
        << c.Passing << " of " << c.Physical;
  }
}

class FilterKeysListTest : public ::testing::Test {
 protected:
  // Records 1 to 6 get the names d, a, c, b, e, a, under a descending index on Name.
  void SetUp() override {
    TKuraTableCreateParams params;
    params.Fields = {Field("ID", dtInteger), Field("Name", dtString, 10)};
    params.Secondary = {Index("ByName", {2}, {.Descending = true})};
    Data = std::make_unique<TTestTable>(params, "T", TKuraLockSettings());
    for (const char* name : {"d", "a", "c", "b", "e", "a"}) {
      std::vector<uint8_t> record = Data->NewRecord();
      Data->Fields().PutField(record, 2, TKuraValue::String(name));
      Data->Insert(record);
    }
  }
  std::string Names(const TKuraFilterKeys& keys) {
    std::string names;
    for (size_t i = 0; i < keys.Count(); ++i) {
      names += Data->Fields().GetField(Data->Read(keys.RecordNumber(i)), 2).Text();
    }
    return names;
  }
  // Builds record n's key for index 1, the same index the list is built on below.
  std::vector<uint8_t> KeyOf(uint32_t n) {
    return TKuraKeyBuilder(Data->Table->IndexFile().Layout(1)).GetKeyValues(Data->Read(n));
  }
  std::unique_ptr<TTestTable> Data;
};

// Without record 3, 'c', the descending order is e, d, b, a, a. Removing record 1's key succeeds
// only once, record 3's key goes in between e and b, and Find on record 4's key points back at
// record 4.
TEST_F(FilterKeysListTest, KeysFollowTheIndexOrderAndTheChanges) {
  TKuraFilter filter;
  filter.Prepare("Name <> 'c'", *Data->Table);
  TKuraFilterKeys keys;
  keys.Build(filter.Evaluate(), *Data->Table, 1);
  EXPECT_EQ(Names(keys), "edbaa");
  EXPECT_TRUE(keys.Remove(KeyOf(1)));  // "d" leaves
  EXPECT_FALSE(keys.Remove(KeyOf(1)));
  EXPECT_EQ(Names(keys), "ebaa");
  keys.Insert(KeyOf(3), 3);  // "c" comes in at its place
  EXPECT_EQ(Names(keys), "ecbaa");
  EXPECT_EQ(keys.RecordNumber(keys.Find(KeyOf(4).data())), 4u);
}

}  // namespace
}  // namespace kura::test
