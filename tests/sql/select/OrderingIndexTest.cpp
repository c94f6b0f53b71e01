// The canned result's ordering index: an ORDER BY that no source index
// serves becomes the result table's primary index (ORDER BY columns with
// their directions and NOCASE, then the record ID), the result cursor reads
// through it in both directions, the table passes verification; an ORDER
// BY that a source index serves leaves the automatic primary index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "engine/cursor/TKuraCursor.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/table/TKuraTableVerifier.h"
#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

class OrderingIndexTest : public SqlFixture, public ::testing::Test {
 protected:
  OrderingIndexTest() {
    CreateTable(Database, "CREATE TABLE t (k INTEGER, a INTEGER, s VARCHAR(10))");
    CreateTable(Database, "CREATE INDEX ia ON t (a)");
    const TKuraValue none = TKuraValue::Null(dtInteger);
    Append("t", {{I(1), I(30), S("b")},
                 {I(2), I(10), S("A")},
                 {I(3), none, S("c")},
                 {I(4), I(10), S("a")},
                 {I(5), I(20), S("B")},
                 {I(6), I(20), S("b")}});
  }
  static TKuraValue I(int32_t v) { return TKuraValue::Integer(v); }
  static TKuraValue S(const char* v) { return TKuraValue::String(v); }

  const TKuraIndexDefinition& Primary() const {
    return Select.Result().TableManager().IndexFile().GetIndexDefinition(0);
  }
  std::vector<int16_t> PrimaryFields() const {
    const TKuraIndexDefinition& index = Primary();
    return {index.KeyFields.begin(), index.KeyFields.begin() + index.KeyFieldCount};
  }
  // Rows read from the last to the first.
  TTextRows Backwards() const {
    TKuraCursor& cursor = Select.Result();
    TTextRows rows;
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.SetToEnd();
    while (cursor.GetPriorRecord(record) == 0) {
      TTextRow row;
      for (size_t i = 1; i <= cursor.FieldCount(); ++i) {
        row.push_back(ValueText(cursor.Fields().GetField(record, i)));
      }
      rows.push_back(std::move(row));
    }
    std::reverse(rows.begin(), rows.end());
    return rows;
  }
  ::testing::AssertionResult Verifies() const {
    return test::Verifies(Select.Result().TableManager());
  }

  TSelectRun Select{Database};
};

TEST_F(OrderingIndexTest, UnservedOrderByBecomesThePrimaryIndexOfTheResult) {
  struct TCase {
    const char* Sql;
    std::vector<int16_t> Fields;  // of the result's primary index
    std::vector<bool> Descending;
    bool CaseInsensitive;
    TTextRows Rows;
  };
  const TCase cases[] = {
      {"SELECT s, k FROM t ORDER BY s DESC, k",
       {1, 2, -1},
       {true, false},
       false,
       {{"c", "3"}, {"b", "1"}, {"b", "6"}, {"a", "4"}, {"B", "5"}, {"A", "2"}}},
      {"SELECT k, s FROM t ORDER BY s NOCASE",
       {2, -1},
       {false},
       true,
       {{"2", "A"}, {"4", "a"}, {"1", "b"}, {"5", "B"}, {"6", "b"}, {"3", "c"}}},
      {"SELECT a, k FROM t WHERE k > 1 ORDER BY a DESC",
       {1, -1},
       {true},
       false,
       {{"20", "5"}, {"20", "6"}, {"10", "2"}, {"10", "4"}, {"NULL", "3"}}},
      {"SELECT a, k FROM t ORDER BY a DESC, k DESC",
       {1, 2, -1},
       {true, true},
       false,
       {{"30", "1"}, {"20", "6"}, {"20", "5"}, {"10", "4"}, {"10", "2"}, {"NULL", "3"}}},
      // An integer first key, its ties settled by a string key.
      {"SELECT a, s, k FROM t ORDER BY a, s DESC",
       {1, 2, -1},
       {false, true},
       false,
       {{"NULL", "c", "3"},
        {"10", "a", "4"},
        {"10", "A", "2"},
        {"20", "b", "6"},
        {"20", "B", "5"},
        {"30", "b", "1"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    Select.Run(c.Sql);
    EXPECT_EQ(PrimaryFields(), c.Fields);
    for (size_t i = 0; i < c.Descending.size(); ++i) {
      EXPECT_EQ(Primary().KeyDescendingFields[i], c.Descending[i]) << i;
    }
    EXPECT_EQ(Primary().KeyCaseInsensitive, c.CaseInsensitive);
    EXPECT_EQ(Select.Result().IndexPos(), 0);
    EXPECT_EQ(Select.Rows(), c.Rows);
    EXPECT_EQ(Backwards(), c.Rows);
    EXPECT_TRUE(Verifies());
  }
}

// The extremes of a 64-bit column keep their order either way round, NULL
// first ascending and last descending.
TEST_F(OrderingIndexTest, LargeIntegerExtremesSortBothWays) {
  CreateTable(Database, "CREATE TABLE big (x LARGEINT, n INTEGER)");
  Append("big", {{TKuraValue::LargeInt(INT64_MAX), I(1)},
                 {TKuraValue::LargeInt(-1), I(2)},
                 {TKuraValue::Null(dtLargeInt), I(3)},
                 {TKuraValue::LargeInt(INT64_MIN), I(4)},
                 {TKuraValue::LargeInt(0), I(5)},
                 {TKuraValue::LargeInt(INT64_MIN), I(6)}});
  Select.Run("SELECT n FROM big ORDER BY x");
  EXPECT_EQ(Select.Rows(), (TTextRows{{"3"}, {"4"}, {"6"}, {"2"}, {"5"}, {"1"}}));
  Select.Run("SELECT n FROM big ORDER BY x DESC");
  EXPECT_EQ(Select.Rows(), (TTextRows{{"1"}, {"5"}, {"2"}, {"4"}, {"6"}, {"3"}}));
}

TEST_F(OrderingIndexTest, ServedOrderByKeepsTheRecordIdIndex) {
  for (const char* sql : {"SELECT k, a FROM t ORDER BY a", "SELECT k FROM t"}) {
    SCOPED_TRACE(sql);
    Select.Run(sql);
    EXPECT_EQ(PrimaryFields(), std::vector<int16_t>{-1});
    EXPECT_TRUE(Verifies());
  }
}

}  // namespace
}  // namespace kura::test
