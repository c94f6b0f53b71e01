// INSERT ... SELECT past the staging budget: the query's rows go through a
// temporary table before the first one is appended. Each statement runs
// into a fresh target once with the normal budget and once with a budget
// of a row or two; both targets must hold the same rows in the same slots,
// with the same rows affected and progress. Whether the rows went through
// a temporary table shows while they are appended: its files are in the
// session's private folder.
//
// KURA_TEST_STAGING_BUDGET=<bytes> in the environment runs every test of
// this executable with that budget.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/sql/dml/DmlFixture.h"
#include "tests/sql/support/StagingBudget.h"

namespace kura::test {
namespace {

constexpr const char* kTarget =
    "(id AUTOINC, k INTEGER, s VARCHAR(10), f FLOAT, n SMALLINT, t VARCHAR(4))";

struct TInsert {
  std::vector<std::vector<std::string>> Rows;
  int64_t Affected = 0;
  std::vector<int> Progress;
  bool ThroughTable = false;
};

class InsertSpillTest : public DmlFixture, public ::testing::Test {
 protected:
  // src: 300 rows, k not in order, ties and NULLs in n and s, strings that
  // differ only in case.
  InsertSpillTest() {
    Sql("CREATE TABLE src (k INTEGER, s VARCHAR(10), f FLOAT, n SMALLINT)");
    const char* words[] = {"abc", "ABC", "b", "B", "a", "zz", "Abc"};
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t i = 1; i <= 300; ++i) {
      rows.push_back(
          {TKuraValue::Integer((i * 37) % 301),
           i % 11 == 0 ? TKuraValue::Null(dtString) : TKuraValue::String(words[i % 7]),
           TKuraValue::Float((i % 9) * 0.25),
           i % 13 == 0 ? TKuraValue::Null(dtSmallInt) : TKuraValue::SmallInt(int16_t(i % 5))});
    }
    Append("src", rows);
  }

  bool PrivateFiles() const {
    for (const auto& entry : std::filesystem::directory_iterator(Private.Path())) {
      if (entry.path().filename() != "kura.lck") return true;
    }
    return false;
  }

  // `statement` with "dst" naming a fresh target table.
  TInsert Insert(const std::string& statement, uint64_t budget) {
    const std::string table = "dst" + std::to_string(++FTables);
    Sql("CREATE TABLE " + table + " " + kTarget);
    std::string sql = statement;
    sql.replace(sql.find("dst"), 3, table);
    TBudget scoped(budget);
    TInsert result;
    TDmlRun run;
    run.Events.OnProgress = [&](int percent) {
      result.Progress.push_back(percent);
      result.ThroughTable = result.ThroughTable || PrivateFiles();
    };
    result.Affected = Sql(sql, run);
    result.Rows = Rows(table);
    EXPECT_FALSE(PrivateFiles());  // the temporary table is gone
    return result;
  }

 private:
  int FTables = 0;
};

TEST_F(InsertSpillTest, PastTheBudgetTheTargetGetsTheSameRowsInTheSameOrder) {
  struct TCase {
    const char* Sql;
    bool ThroughTable;
  };
  const TCase cases[] = {
      // Record images (every column copied as it is).
      {"INSERT INTO dst (k, s, f, n) SELECT k, s, f, n FROM src", true},
      {"INSERT INTO dst (k, s, f, n) SELECT k, s, f, n FROM src WHERE k > 5 ORDER BY n, k DESC",
       true},
      {"INSERT INTO dst (k, s) SELECT k, s FROM src ORDER BY s", true},
      {"INSERT INTO dst (k, s) SELECT k, s FROM src TOP 50", true},
      // Values (t is shorter than s: no image copy), plain columns.
      {"INSERT INTO dst (k, t) SELECT k, s FROM src", true},
      {"INSERT INTO dst (k, t, n) SELECT k, s, n FROM src ORDER BY n DESC, k", true},
      // Cut to TOP in memory, no table.
      {"INSERT INTO dst (k, s) SELECT k, s FROM src ORDER BY n DESC, s TOP 20", false},
      // Not counted: NOCASE keys differ from the sort outside ASCII (the
      // order must be the sort's here), an expression's value.
      {"INSERT INTO dst (k, s) SELECT k, s FROM src ORDER BY s NOCASE", false},
      {"INSERT INTO dst (k, n) SELECT k, n + 1 FROM src", false},
      {"INSERT INTO dst (k, t) SELECT k, s FROM src ORDER BY f DESC", false},  // hidden key
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TInsert normal = Insert(c.Sql, 64 << 20);
    const TInsert forced = Insert(c.Sql, 200);
    ASSERT_FALSE(normal.Rows.empty());
    EXPECT_FALSE(normal.ThroughTable);
    EXPECT_EQ(forced.ThroughTable, c.ThroughTable);
    EXPECT_EQ(forced.Rows, normal.Rows);
    EXPECT_EQ(forced.Affected, normal.Affected);
    EXPECT_EQ(forced.Progress, normal.Progress);
  }
}

// The source is the target: every source row is read before the first is
// appended, so the table doubles exactly once on both paths.
TEST_F(InsertSpillTest, AQueryOfTheTargetItselfSeesItAsItWas) {
  for (const uint64_t budget : {uint64_t(64) << 20, uint64_t(200)}) {
    SCOPED_TRACE(budget);
    const std::string table = "self" + std::to_string(budget);
    Sql("CREATE TABLE " + table + " (k INTEGER, s VARCHAR(10))");
    {
      TBudget scoped(budget);
      Sql("INSERT INTO " + table + " (k, s) SELECT k, s FROM src");
      EXPECT_EQ(Sql("INSERT INTO " + table + " (k, s) SELECT k, s FROM " + table), 300);
    }
    const std::vector<std::vector<std::string>> rows = Rows(table);
    ASSERT_EQ(rows.size(), 600u);
    for (size_t i = 0; i < 300; ++i) EXPECT_EQ(rows[i + 300], rows[i]);
  }
}

}  // namespace
}  // namespace kura::test
