// Constant parts of WHERE and ON are evaluated once per scan: bounds
// written as expressions must give the rows literal bounds give, serve a
// key range as literals do, and follow parameters bound anew between
// executions.
//
// ev: 96 events an hour apart from 2024-01-01 00:00 (id 1..96, at indexed,
// n = id mod 4 without an index).
#include <gtest/gtest.h>

#include "engine/types/KuraLiteralText.h"
#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

class ConstantFoldingTest : public SqlFixture, public ::testing::Test {
 protected:
  ConstantFoldingTest() {
    CreateTable(Database,
                "CREATE TABLE ev (id INTEGER, at TIMESTAMP, n INTEGER, PRIMARY KEY (id))");
    CreateTable(Database, "CREATE INDEX ByAt ON ev (at)");
    double base = 0, day = 0;
    KuraParseTimestamp("2024-01-01 00:00:00", base);
    KuraParseTimestamp("2024-01-02 00:00:00", day);
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t id = 1; id <= 96; ++id) {
      rows.push_back({TKuraValue::Integer(id), TKuraValue::Timestamp(base + (day - base) * (id - 1) / 24),
                      TKuraValue::Integer(id % 4)});
    }
    Append("ev", rows);
  }

  // Single-column text rows for the ids from `from` to `to`, both ends included, every `step`-th
  // id; Ids(3, 19, 4) gives 3, 7, 11, 15, 19.
  static TTextRows Ids(int32_t from, int32_t to, int32_t step = 1) {
    TTextRows rows;
    for (int32_t id = from; id <= to; id += step) rows.push_back({std::to_string(id)});
    return rows;
  }

  // Plan lines are joined with spaces so that one search can span phrases that sit on separate
  // lines.
  std::string PlanText() {
    std::string text;
    for (const std::string& line : Select.Context().Plan().Lines()) text += line + " ";
    return text;
  }

  TSelectRun Select{Database};
};

TEST_F(ConstantFoldingTest, ExpressionBoundsGiveTheRowsAndTheRangeOfLiterals) {
  struct TCase {
    const char* Where;
    TTextRows Rows;
    const char* RangeColumn;  // the plan's key range column, or null for none
  };
  const std::vector<TCase> cases = {
      {"at BETWEEN CAST('2024-01-02 00:00:00' AS TIMESTAMP) AND "
       "CAST('2024-01-02 05:00:00' AS TIMESTAMP)",
       Ids(25, 30), "at"},
      {"at >= CAST('2024-01-04 20:00:00' AS TIMESTAMP)", Ids(93, 96), "at"},
      {"id > 0 - 3 AND id < 2 * 3", Ids(1, 5), "id"},
      {"id = 3 + 2", Ids(5, 5), "id"},
      {"n = 1 + 2 AND id <= 4 * 5", Ids(3, 19, 4), "id"},
      {"n = LENGTH(UPPER('abc'))", Ids(3, 95, 4), nullptr},
      {"1 = 0", {}, nullptr},
      {"2 > 1 AND id < 3", Ids(1, 2), "id"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Where);
    // Cleared before each case so a range line left from an earlier statement cannot satisfy or
    // break this case's checks.
    Select.Context().Plan().Clear();
    Select.Run(std::string("SELECT id FROM ev WHERE ") + c.Where, true);
    EXPECT_EQ(Select.Rows(), c.Rows);
    const std::string plan = PlanText();
    if (c.RangeColumn != nullptr) {
      EXPECT_NE(plan.find("range of"), std::string::npos) << plan;
      EXPECT_NE(plan.find(std::string("on the column ") + c.RangeColumn), std::string::npos)
          << plan;
      // The plan shows the condition as written.
      EXPECT_NE(plan.find(c.Where), std::string::npos) << plan;
    } else {
      EXPECT_EQ(plan.find("range of"), std::string::npos) << plan;
    }
  }
}

TEST_F(ConstantFoldingTest, ConstantPartsOfAnOnConditionJoinAsWritten) {
  Select.Run(
      "SELECT a.id, b.id FROM ev a JOIN ev b ON a.id = b.id - (2 * 12) "
      "AND b.at < CAST('2024-01-02 03:00:00' AS TIMESTAMP) ORDER BY a.id");
  // The join pairs b.id = a.id + 24; the timestamp bound stops before the hour of id 28, so b.id
  // runs 25 to 27.
  EXPECT_EQ(Select.Rows(), (TTextRows{{"1", "25"}, {"2", "26"}, {"3", "27"}}));
  Select.Run(
      "SELECT a.id, b.n FROM ev a LEFT JOIN ev b ON a.id = b.id AND b.n = 1 + 1 "
      "WHERE a.id <= 0 + 3 ORDER BY a.id");
  // Only id 2 has n = 2, so ids 1 and 3 keep their row with NULL on the b side.
  EXPECT_EQ(Select.Rows(), (TTextRows{{"1", "NULL"}, {"2", "2"}, {"3", "NULL"}}));
}

TEST_F(ConstantFoldingTest, ReexecutionFoldsTheNewParameterValues) {
  Select.Run("SELECT id FROM ev WHERE id < ? + 2 AND n = ? * 1 ORDER BY id");
  TKuraSqlStatement& statement = Select.Statement();
  const auto& parameters = Select.Context().Parser().Parameters();
  ASSERT_EQ(parameters.size(), 2u);
  const struct {
    int32_t Below, N;
    TTextRows Rows;
  } runs[] = {{8, 1, Ids(1, 9, 4)}, {60, 3, Ids(3, 59, 4)}, {1, 1, Ids(1, 1)}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.Below);
    // Index 0 is the first `?` in the statement's text, inside `id < ? + 2`.
    parameters[0]->SetValue(TKuraValue::Integer(run.Below));
    parameters[1]->SetValue(TKuraValue::Integer(run.N));
    statement.Execute();
    EXPECT_EQ(Select.Rows(), run.Rows);
  }
}

}  // namespace
}  // namespace kura::test
