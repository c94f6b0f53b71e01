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

// UPDATE and DELETE write the WHERE, join and scan sections: the sub-query
// is a filter of the target when its column is indexed, else part of the
// scan expression; joins name their order, keys and costs.
TEST_P(SubSelectDmlTest, PlanTellsHowTheRowsWereFound) {
  TDmlRun run;
  run.Plan = true;
  const auto text = [this] {
    std::string all;
    for (const std::string& line : PlanLines) {
      if (line.find_first_not_of("-=") != std::string::npos) all += line + " ";
    }
    return all;
  };
  const auto has = [this](const std::string& line) {
    return std::find(PlanLines.begin(), PlanLines.end(), line) != PlanLines.end();
  };
  EXPECT_EQ(Sql("DELETE FROM t WHERE k IN (SELECT k FROM u) AND name <> 'z'", run), 2);
  EXPECT_TRUE(has("Sub-Query Execution"));
  EXPECT_TRUE(has("Sub-query"));
  EXPECT_TRUE(has("Scan Expression Execution"));
  if (GetParam()) {
    EXPECT_TRUE(has("WHERE Clause Execution (Optimized and Un-Optimized)"));
    EXPECT_NE(text().find("its 3 distinct values form a filter on the column k of the table t, "
                          "looked up in its index tk"),
              std::string::npos)
        << text();
    EXPECT_NE(text().find("The expression: name <> 'z' is UN-OPTIMIZED"), std::string::npos);
  } else {
    EXPECT_NE(text().find("its 3 distinct values are tested against each candidate row as part "
                          "of the scan expression"),
              std::string::npos)
        << text();
    EXPECT_NE(text().find("The expression: k IN (SELECT k FROM u) AND name <> 'z' is "
                          "UN-OPTIMIZED"),
              std::string::npos);
  }
  EXPECT_EQ(Sql("UPDATE t SET name = 'j' FROM t JOIN u ON t.k = u.k WHERE u.k > 2 "
                "JOINOPTIMIZECOSTS",
                run),
            0);
  EXPECT_TRUE(has("Optimized Join Ordering"));
  EXPECT_TRUE(has("Costs ARE being taken into account when executing this join"));
  EXPECT_NE(text().find("u is joined by INNER JOIN, its rows found through a hash of u.k = t.k"),
            std::string::npos)
      << text();
  EXPECT_NE(text().find("The expression: u.k > 2 is UN-OPTIMIZED"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Indexes, SubSelectDmlTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Indexed" : "Plain"; });

}  // namespace
}  // namespace kura::test
