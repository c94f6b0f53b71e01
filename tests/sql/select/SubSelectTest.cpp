// IN (SELECT ...) in WHERE and HAVING: a table of queries with their rows
// (NULLs on either side, empty sub-results, the same table, nesting, TOP),
// a prepared statement executed again, and the errors
// with their positions.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

class SubSelectTest : public SqlFixture, public ::testing::Test {
 protected:
  SubSelectTest() {
    CreateTable(Database, "CREATE TABLE t (k INTEGER, name VARCHAR(10))");
    CreateTable(Database, "CREATE TABLE u (k INTEGER, tag VARCHAR(10))");
    CreateTable(Database, "CREATE TABLE v (k INTEGER)");
    const TKuraValue null = TKuraValue::Null(dtInteger);
    Append("t", {{I(1), S("a")}, {I(2), S("b")}, {I(3), S("c")}, {null, S("d")}, {I(5), S("e")}});
    Append("u", {{I(2), S("x")}, {I(3), S("y")}, {I(3), S("z")}, {null, S("w")}, {I(7), S("v")}});
    Append("v", {{I(2)}, {I(7)}});
  }
  static TKuraValue I(int32_t v) { return TKuraValue::Integer(v); }
  static TKuraValue S(const char* v) { return TKuraValue::String(v); }

  TSqlError ErrorOf(const std::string& sql) {
    try {
      Select.Run(sql);
    } catch (const EKuraEngineError& e) {
      return {e.ErrorCode(), KuraErrorMessage(e.Info()), e.ErrorLine(), e.ErrorColumn()};
    }
    return {};
  }

  TTextRows Rows(const std::string& sql) {
    Select.Run(sql);
    TTextRows rows = Select.Rows();
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  TSelectRun Select{Database};
};

TEST_F(SubSelectTest, InSubSelectGivesTheRowsOfTheEquivalentList) {
  // Each sub-query is paired with the IN list of its values: both must
  // select the same rows (a NULL equals a NULL in a list, as in IS NULL).
  struct TCase {
    const char* Sql;
    const char* SameAs;  // the query with the sub-query's values written out
    TTextRows Rows;
  };
  const std::vector<TCase> cases = {
      {"SELECT name FROM t WHERE k IN (SELECT k FROM u)",
       "SELECT name FROM t WHERE k IN (2, 3, 3, NULL, 7)",
       {{"b"}, {"c"}, {"d"}}},
      {"SELECT name FROM t WHERE k NOT IN (SELECT k FROM u)",
       "SELECT name FROM t WHERE k NOT IN (2, 3, NULL, 7)",
       {{"a"}, {"e"}}},
      // No NULL in the sub-result: a NULL k is in none, so NOT IN keeps it.
      {"SELECT name FROM t WHERE k NOT IN (SELECT k FROM v)",
       "SELECT name FROM t WHERE k NOT IN (2, 7)",
       {{"a"}, {"c"}, {"d"}, {"e"}}},
      {"SELECT name FROM t WHERE k IN (SELECT k FROM v)",
       "SELECT name FROM t WHERE k IN (2, 7)",
       {{"b"}}},
      {"SELECT name FROM t WHERE k IN (SELECT k FROM u WHERE k > 100)",
       "SELECT name FROM t WHERE FALSE",
       {}},
      {"SELECT name FROM t WHERE k NOT IN (SELECT k FROM u WHERE k > 100)",
       "SELECT name FROM t",
       {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}},
      {"SELECT name FROM t WHERE k IN (SELECT k FROM t WHERE name > 'b')",
       "SELECT name FROM t WHERE k IN (3, NULL, 5)",
       {{"c"}, {"d"}, {"e"}}},
      {"SELECT name FROM t WHERE k IN (SELECT k FROM u WHERE k IN (SELECT k FROM v))",
       "SELECT name FROM t WHERE k IN (2, 7)",
       {{"b"}}},
      {"SELECT name FROM t WHERE name = 'a' OR k IN (SELECT k FROM v)",
       "SELECT name FROM t WHERE name = 'a' OR k IN (2, 7)",
       {{"a"}, {"b"}}},
      {"SELECT name FROM t WHERE k IN (SELECT TOP 2 k FROM u ORDER BY k DESC)",
       "SELECT name FROM t WHERE k IN (7, 3)",
       {{"c"}}},
      {"SELECT name FROM t WHERE k IN (SELECT MIN(k) FROM u)",
       "SELECT name FROM t WHERE k IN (2)",
       {{"b"}}},
      {"SELECT name FROM t WHERE k + 1 IN (SELECT k * 1 FROM u WHERE tag <> 'y')",
       "SELECT name FROM t WHERE k + 1 IN (2, 3, NULL, 7)",
       {{"a"}, {"b"}, {"d"}}},
      {"SELECT k FROM t WHERE name NOT IN (SELECT name FROM t WHERE k < 3)",
       "SELECT k FROM t WHERE name NOT IN ('a', 'b')",
       {{"3"}, {"5"}, {"NULL"}}},
      {"SELECT t.name, u.tag FROM t JOIN u ON t.k = u.k WHERE u.tag IN (SELECT tag FROM u "
       "WHERE k = 3)",
       "SELECT t.name, u.tag FROM t JOIN u ON t.k = u.k WHERE u.tag IN ('y', 'z')",
       {{"c", "y"}, {"c", "z"}}},
      {"SELECT k, COUNT(*) FROM u GROUP BY k HAVING k IN (SELECT k FROM v)",
       "SELECT k, COUNT(*) FROM u GROUP BY k HAVING k IN (2, 7)",
       {{"2", "1"}, {"7", "1"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TTextRows expected = c.Rows;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Rows(c.Sql), expected);
    EXPECT_EQ(Rows(c.SameAs), expected) << c.SameAs;
  }
}

TEST_F(SubSelectTest, AStatementExecutedAgainGivesTheSameRows) {
  Select.Run("SELECT name FROM t WHERE k NOT IN (SELECT k FROM u WHERE k IN (SELECT k FROM v))");
  const TTextRows first = Select.Rows();
  EXPECT_EQ(first, (TTextRows{{"a"}, {"c"}, {"d"}, {"e"}}));
  Select.Statement().Execute();
  EXPECT_EQ(Select.Rows(), first);
}

TEST_F(SubSelectTest, ErrorsCarryTheirPosition) {
  struct TCase {
    const char* Sql;
    const char* At;  // where the error is reported ("" = no position checked)
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {"SELECT name FROM t WHERE k IN (SELECT k, tag FROM u)", "tag FROM u",
       "The number of columns in an IN sub-query cannot be more than 1 in SELECT SQL statement"},
      {"SELECT name FROM t WHERE k IN (SELECT * FROM u)", "* FROM u",
       "The number of columns in an IN sub-query cannot be more than 1"},
      // Correlated sub-queries do not exist: t is unknown inside.
      {"SELECT name FROM t WHERE k IN (SELECT k FROM u WHERE u.tag = t.name)", "", ""},
      {"SELECT name FROM t WHERE name IN (SELECT k FROM u)", "", ""},
      {"SELECT k IN (SELECT k FROM u) FROM t", "", "Invalid expression"},
      {"SELECT t.k FROM t JOIN u ON t.k IN (SELECT k FROM v)", "", "Invalid expression"},
      {"SELECT name FROM t WHERE k IN (SELECT k FROM u", "", "Missing )"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::string sql = c.Sql;
    const TSqlError error = ErrorOf(sql);
    EXPECT_EQ(error.Code, 11949) << error.Message;
    EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Message;
    if (*c.At != 0) {
      EXPECT_EQ(error.Line, 1);
      EXPECT_EQ(error.Column, int32_t(sql.find(c.At) + 1)) << error.Message;
    }
  }
}

TEST_F(SubSelectTest, MissingTableInsideIsReportedWithItsName) {
  const TSqlError error = ErrorOf("SELECT name FROM t WHERE k IN (SELECT k FROM nosuch)");
  EXPECT_NE(error.Code, 0);
  EXPECT_NE(error.Message.find("nosuch"), std::string::npos) << error.Message;
}

}  // namespace
}  // namespace kura::test
