// UPDATE and DELETE whose WHERE holds IN (SELECT ...): the sub-query runs
// once before the rows are collected, also over the target table itself,
// alone or with joins; each without and with an index on the target's
// tested column (the sub-query then becomes the scan's filter).
#include <algorithm>

#include "tests/sql/dml/DmlFixture.h"

namespace kura::test {
namespace {

class SubSelectDmlTest : public DmlFixture, public ::testing::TestWithParam<bool> {
 protected:
  SubSelectDmlTest() {
    Sql("CREATE TABLE t (k INTEGER, name VARCHAR(10))");
    if (GetParam()) Sql("CREATE INDEX tk ON t (k)");
    Sql("CREATE TABLE u (k INTEGER)");
    for (const char* row : {"(1, 'a')", "(2, 'b')", "(3, 'c')", "(NULL, 'd')"}) {
      Sql(std::string("INSERT INTO t VALUES ") + row);
    }
    for (const char* row : {"(2)", "(3)", "(9)"}) Sql(std::string("INSERT INTO u VALUES ") + row);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const auto& row : Rows("t")) names.push_back(row[1]);
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(SubSelectDmlTest, RowsChosenBySubQueriesChange) {
  struct TCase {
    const char* Sql;
    int64_t Affected;
    std::vector<std::string> Names;
  };
  const std::vector<TCase> cases = {
      {"DELETE FROM t WHERE k IN (SELECT k FROM u)", 2, {"a", "d"}},
      {"DELETE FROM t WHERE k NOT IN (SELECT k FROM u)", 2, {"b", "c"}},
      {"DELETE FROM t WHERE k IN (SELECT k FROM u WHERE k > 100)", 0, {"a", "b", "c", "d"}},
      // Over the target itself: the sub-query's rows are read before any change.
      {"DELETE FROM t WHERE k IN (SELECT k FROM t WHERE name >= 'b')", 3, {"a"}},
      {"UPDATE t SET name = 'n' WHERE k IN (SELECT k FROM u)", 2, {"a", "d", "n", "n"}},
      {"UPDATE t SET name = 'n' WHERE t.k IN (SELECT k FROM u WHERE k < 3)",
       1,
       {"a", "c", "d", "n"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    Sql("DELETE FROM t");
    for (const char* row : {"(1, 'a')", "(2, 'b')", "(3, 'c')", "(NULL, 'd')"}) {
      Sql(std::string("INSERT INTO t VALUES ") + row);
    }
    EXPECT_EQ(Sql(c.Sql), c.Affected);
    EXPECT_EQ(Names(), c.Names);
  }
}

TEST_P(SubSelectDmlTest, TwoColumnsAreRefused) {
  const TSqlError error = Error("DELETE FROM t WHERE k IN (SELECT k, k FROM u)");
  EXPECT_EQ(error.Code, 11949);
  EXPECT_NE(error.Message.find("The number of columns in an IN sub-query cannot be more than 1"),
            std::string::npos)
      << error.Message;
  EXPECT_EQ(Count("t"), 4);
}

INSTANTIATE_TEST_SUITE_P(Indexes, SubSelectDmlTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Indexed" : "Plain"; });

}  // namespace
}  // namespace kura::test
