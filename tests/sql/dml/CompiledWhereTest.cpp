// WHERE terms tested on the record image (the compiled form a single-table
// scan uses where it can) pick the same rows as the general evaluator:
// each condition selects and changes the same rows as "(condition) = TRUE",
// which no compiled shape takes, over rows with NULLs, strings of both cases, the
// empty string and mixed integer, float and boolean columns.
#include <set>

#include "tests/sql/dml/DmlFixture.h"

namespace kura::test {
namespace {

class CompiledWhereTest : public DmlFixture, public ::testing::Test {
 protected:
  CompiledWhereTest() {
    Sql("CREATE TABLE t (id INTEGER, n INTEGER, s VARCHAR(8), f FLOAT, b BOOLEAN, m INTEGER, "
        "PRIMARY KEY (id))");
    Sql("CREATE TABLE picked (id INTEGER)");
    const char* const texts[] = {"abc", "ABC", "", "b", "Abd", "abc ", "B"};
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t i = 1; i <= 48; ++i) {
      rows.push_back({TKuraValue::Integer(i),
                      i % 7 == 0 ? TKuraValue::Null(dtInteger) : TKuraValue::Integer(i % 6),
                      i % 8 == 0 ? TKuraValue::Null(dtString) : TKuraValue::String(texts[i % 7]),
                      i % 5 == 0 ? TKuraValue::Null(dtFloat) : TKuraValue::Float(i * 0.25),
                      i % 9 == 0 ? TKuraValue::Null(dtBoolean) : TKuraValue::Boolean(i % 2 == 0),
                      TKuraValue::Integer(0)});
    }
    Append("t", rows);
  }

  // The ids `where` picks through INSERT ... SELECT, which takes the scan's
  // rows as they come (UPDATE and DELETE test each candidate again).
  std::set<std::string> Picked(const std::string& where) {
    Sql("DELETE FROM picked");
    const int64_t affected = Sql("INSERT INTO picked SELECT id FROM t WHERE " + where);
    std::set<std::string> ids;
    for (const auto& row : Rows("picked")) ids.insert(row[0]);
    EXPECT_EQ(affected, int64_t(ids.size())) << where;
    return ids;
  }
  // The ids `where` changes through UPDATE.
  std::set<std::string> Changed(const std::string& where) {
    Sql("UPDATE t SET m = 0");
    const int64_t affected = Sql("UPDATE t SET m = 1 WHERE " + where);
    std::set<std::string> ids;
    for (const auto& row : Rows("t")) {
      if (row[5] == "1") ids.insert(row[0]);
    }
    EXPECT_EQ(affected, int64_t(ids.size())) << where;
    return ids;
  }
};

TEST_F(CompiledWhereTest, SameRowsAsTheEvaluator) {
  const char* const conditions[] = {
      "n = 3",
      "n <> 3",
      "n < 3",
      "n >= 3",
      "n IS NULL",
      "n IS NOT NULL",
      "n IN (1, 3, 5)",
      "n NOT IN (1, 3)",
      "n BETWEEN 2 AND 4",
      "n NOT BETWEEN 2 AND 4",
      "n > 2.5",
      "s = 'abc'",
      "s <> 'abc'",
      "s < 'b'",
      "s >= 'B'",
      "s = ''",
      "s IS NULL",
      "s IN ('ABC', 'b')",
      "f > 2",
      "f <= 3.5",
      "f = 2.5",
      "b = TRUE",
      "b <> TRUE",
      "NOT (n = 3 OR s = 'abc')",
      "n = 3 OR f < 1",
      "1 = 1 AND n > 1",
      "n = 2 AND s LIKE 'a%'",
      "n + 0 = 2 AND f > 1",
  };
  for (const char* condition : conditions) {
    SCOPED_TRACE(condition);
    const std::set<std::string> evaluated = Picked(std::string("(") + condition + ") = TRUE");
    EXPECT_EQ(Picked(condition), evaluated);
    EXPECT_EQ(Changed(condition), evaluated);
  }
}

TEST_F(CompiledWhereTest, DeleteRemovesTheSameRows) {
  const std::set<std::string> expected = Changed("(n >= 4 OR s IS NULL) = TRUE");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Sql("DELETE FROM t WHERE n >= 4 OR s IS NULL"), int64_t(expected.size()));
  for (const auto& row : Rows("t")) EXPECT_EQ(expected.count(row[0]), 0u) << row[0];
  EXPECT_EQ(Rows("t").size(), 48u - expected.size());
}

}  // namespace
}  // namespace kura::test
