// Canned results past the staging budget: each query runs once with the
// normal budget (all rows staged) and once with a budget of a row or two,
// and both runs must give the same rows in the same order, the same rows
// affected and the same progress. The forced run must say how it kept
// within its budget: drained into the result table, cut to TOP as it went,
// or not counted at all (the shapes that keep all their rows staged).
//
// KURA_TEST_STAGING_BUDGET=<bytes> in the environment runs every test of
// this executable with that budget (e.g. 64, so that every counted query
// drains or cuts after its first row).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cursor/EKuraAbort.h"
#include "sql/select/TKuraResultSpill.h"
#include "tests/sql/select/SelectFixture.h"
#include "tests/sql/support/StagingBudget.h"

namespace kura::test {
namespace {

constexpr uint64_t kSmall = 256;    // one or two rows of values
constexpr uint64_t kOneRow = 2048;  // more than any row here counts
constexpr uint64_t kNormal = 64 << 20;

enum TShape { Drained, Cut, NotCounted };

struct TRun {
  TTextRows Rows;
  int64_t Affected = 0;
  uint64_t Peak = 0;
  bool InMemory = false;
  std::vector<int> Progress;
};

class ResultSpillTest : public SqlFixture, public ::testing::Test {
 protected:
  // t: 600 rows with ties, NULLs, -0 and +0, strings that differ in case
  // (also outside ASCII) and trailing spaces; indexes on k (served ORDER BY
  // k), f and NOCASE s. u: a join partner. v: strings under a locale.
  ResultSpillTest() {
    CreateTable(Database,
                "CREATE TABLE t (k INTEGER, n SMALLINT, s VARCHAR(12), f FLOAT, "
                "b DECIMAL(20,4), g LARGEINT)");
    CreateTable(Database, "CREATE INDEX byk ON t (k)");
    CreateTable(Database, "CREATE INDEX byf ON t (f)");
    CreateTable(Database, "CREATE NOCASE INDEX bys ON t (s)");
    CreateTable(Database, "CREATE TABLE u (k INTEGER, name VARCHAR(8))");
    CreateTable(Database, "CREATE TABLE v (k INTEGER, s VARCHAR(12) LOCALE CODE 1036)");
    // é/É differ in a NOCASE key at locale 0 but not to the comparison; ı
    // and i share the upper case I but not a collation.
    const char* words[] = {"abc",
                           "ABC",
                           "Abc ",
                           "\xC3\xA9t\xC3\xA9",
                           "\xC3\x89T\xC3\x89",
                           "b",
                           "B",
                           "a",
                           "zz",
                           "\xC3\x89t\xC3\xA9",
                           "i",
                           "\xC4\xB1"};
    std::vector<std::vector<TKuraValue>> rows;
    std::vector<std::vector<TKuraValue>> strings;
    for (int32_t i = 1; i <= 600; ++i) {
      const int32_t k = (i * 37) % 601;  // not in k order
      const TKuraValue n =
          i % 13 == 0 ? TKuraValue::Null(dtSmallInt) : TKuraValue::SmallInt(int16_t(i % 7 - 3));
      const TKuraValue s =
          i % 11 == 0 ? TKuraValue::Null(dtString) : TKuraValue::String(words[i % 12]);
      const double fv = i % 10 == 0 ? -0.0 : (i % 5) * 0.5 - 1;
      const TKuraValue f = i % 17 == 0 ? TKuraValue::Null(dtFloat) : TKuraValue::Float(fv);
      TKuraBcd bcd;
      TKuraBcd::FromDouble(double(i % 5) * 1e15 + (i % 3), 4, bcd);  // past the key's range
      rows.push_back({TKuraValue::Integer(k), n, s, f, TKuraValue::Bcd(bcd),
                      TKuraValue::LargeInt(int64_t(i % 4) << 40)});
      strings.push_back({TKuraValue::Integer(k), s});
    }
    Append("t", rows);
    Append("v", strings);
    std::vector<std::vector<TKuraValue>> partners;
    for (int32_t k = 1; k <= 600; k += 4) {
      partners.push_back({TKuraValue::Integer(k), TKuraValue::String("p" + std::to_string(k % 9))});
    }
    Append("u", partners);
  }

  TRun Run(const std::string& sql, uint64_t budget, int abortAt = -1) {
    TBudget scoped(budget);
    TSelectRun run(Database);
    TRun result;
    run.Context().Events().OnProgress = [&](int percent) {
      result.Progress.push_back(percent);
      if (abortAt >= 0 && percent >= abortAt) throw EKuraAbort();
    };
    run.Run(sql);
    result.Rows = run.Rows();
    result.Affected = run.Statement().RowsAffected();
    const auto& statement = static_cast<const TKuraSelectStatement&>(run.Statement());
    result.Peak = statement.StagedPeak();
    result.InMemory = statement.Result().InMemory();
    return result;
  }

  // The forced run against the normal one, and how it kept its budget.
  void Compare(const std::string& sql, TShape shape, int abortAt = -1) {
    SCOPED_TRACE(sql);
    const TRun normal = Run(sql, kNormal, abortAt);
    const TRun forced = Run(sql, kSmall, abortAt);
    ASSERT_FALSE(normal.Rows.empty());
    EXPECT_EQ(forced.Rows, normal.Rows);
    EXPECT_EQ(forced.Affected, normal.Affected);
    EXPECT_EQ(forced.Affected, int64_t(forced.Rows.size()));
    EXPECT_EQ(forced.Progress, normal.Progress);
    switch (shape) {
      case Drained:
        EXPECT_LE(forced.Peak, kSmall + kOneRow);
        EXPECT_GT(normal.Peak, forced.Peak);
        EXPECT_FALSE(forced.InMemory);
        break;
      case Cut:
        EXPECT_LE(forced.Peak, 2 * 30 * kOneRow);  // TOP 30 at most
        EXPECT_TRUE(forced.InMemory);
        break;
      case NotCounted:
        EXPECT_EQ(forced.Peak, 0u);
        EXPECT_EQ(normal.Peak, 0u);
        break;
    }
  }
};

struct TCase {
  const char* Sql;
  TShape Shape;
};

// Value rows (an expression in the select list) and record images (plain
// columns only) for every shape; ORDER BY with ties, NULLs, DESC, mixed
// directions, NOCASE, a float column with -0 and +0, one that a source
// index serves, and the shapes that must not drain.
const TCase kCases[] = {
    {"SELECT k, s, n * 2 AS n2 FROM t", Drained},
    {"SELECT k, n, s, f FROM t WHERE k > 10", Drained},
    {"SELECT k, s, n * 2 AS n2 FROM t ORDER BY s", Drained},
    {"SELECT k, n, s FROM t ORDER BY n DESC, s", Drained},
    {"SELECT k, n, s, n + 1 AS n1 FROM t ORDER BY n, s DESC", Drained},
    {"SELECT s, k FROM t ORDER BY s, k NOCASE", Drained},
    {"SELECT s, k, k + 1 AS k1 FROM t ORDER BY s DESC NOCASE", Drained},
    {"SELECT f, k FROM t ORDER BY f", Drained},       // byf serves it
    {"SELECT f, k FROM t ORDER BY f DESC", Drained},  // byf does not
    {"SELECT k, g, s FROM t ORDER BY k", Drained},    // byk serves it
    {"SELECT g, k, n * 1 AS n1 FROM t ORDER BY g DESC, k", Drained},
    {"SELECT k, s FROM v ORDER BY s", Drained},  // collator, ties by bytes
    {"SELECT t.k, u.name, t.s FROM t LEFT OUTER JOIN u ON t.k = u.k ORDER BY name DESC", Drained},
    {"SELECT k, s FROM t TOP 40", Drained},
    {"SELECT k, s, k * 2 AS k2 FROM t TOP 40", Drained},
    {"SELECT k, n, s FROM t ORDER BY n, s TOP 25", Cut},
    {"SELECT k, n * 2 AS n2 FROM t ORDER BY 2 DESC TOP 30", Cut},
    {"SELECT k, s FROM t ORDER BY n * k TOP 20", Cut},
    {"SELECT s, k FROM t ORDER BY s NOCASE TOP 0", NotCounted},        // no rows: see below
    {"SELECT s, k FROM t WHERE k > 0 ORDER BY s NOCASE", NotCounted},  // bys serves, NOCASE
    {"SELECT k, s FROM v ORDER BY s NOCASE", NotCounted},              // locale, NOCASE
    {"SELECT k, b FROM t ORDER BY b", NotCounted},                     // BCD key rounds
    {"SELECT k, s FROM t ORDER BY n * k", NotCounted},                 // hidden sort key
    {"SELECT DISTINCT n, s FROM t", NotCounted},
    {"SELECT n, COUNT(*) AS c FROM t GROUP BY n", NotCounted},
    {"SELECT k, s FROM t WHERE k < 100 UNION ALL SELECT k, s FROM t WHERE k > 500", NotCounted},
};

TEST_F(ResultSpillTest, PastTheBudgetTheRowsAndTheirOrderAreTheSame) {
  for (const TCase& c : kCases) {
    if (std::string(c.Sql).find("TOP 0") != std::string::npos) continue;
    Compare(c.Sql, c.Shape);
  }
}

// TOP 0 with ORDER BY cuts to nothing: no rows, on both paths.
TEST_F(ResultSpillTest, TopZeroGivesNoRowsPastTheBudget) {
  const TRun forced = Run("SELECT s, k FROM t ORDER BY s NOCASE TOP 0", kSmall);
  EXPECT_TRUE(forced.Rows.empty());
  EXPECT_EQ(forced.Affected, 0);
}

// An abort part-way: the rows so far are the result (TOP still applied), no
// 100 reported, the same on both paths, also after rows were drained. (TOP
// without ORDER BY ends the scan before 40 %; the abort would come from the
// final report, which is not part-way.)
TEST_F(ResultSpillTest, AnAbortKeepsTheRowsSoFarOnBothPaths) {
  for (const TCase& c : kCases) {
    const std::string sql = c.Sql;
    if (c.Shape == NotCounted) continue;
    if (sql.find("TOP") != std::string::npos && sql.find("ORDER BY") == std::string::npos) continue;
    SCOPED_TRACE("abort");
    const TRun forced = Run(c.Sql, kSmall, 40);
    ASSERT_FALSE(forced.Progress.empty());
    EXPECT_NE(forced.Progress.back(), 100);
    Compare(c.Sql, c.Shape, 40);
  }
}

TEST_F(ResultSpillTest, ProgressReachesOneHundredOnBothPaths) {
  for (const char* sql : {"SELECT k, s FROM t ORDER BY s", "SELECT k, n * 2 AS n2 FROM t",
                          "SELECT k, n FROM t ORDER BY n TOP 5"}) {
    SCOPED_TRACE(sql);
    const TRun forced = Run(sql, kSmall);
    ASSERT_FALSE(forced.Progress.empty());
    EXPECT_EQ(forced.Progress.back(), 100);
    EXPECT_EQ(forced.Progress, Run(sql, kNormal).Progress);
  }
}

// The staging stays near the budget however many rows the query gives:
// the same peak over 600 rows as over 300, and far below all of them.
TEST_F(ResultSpillTest, StagedBytesStayWithinTheBudgetAsTheResultGrows) {
  const uint64_t budget = 1024;
  for (const char* shape : {"SELECT k, s, n * 2 AS n2 FROM t WHERE k <= %d",
                            "SELECT k, n, s FROM t WHERE k <= %d ORDER BY s DESC",
                            "SELECT k, s, f FROM t WHERE k <= %d ORDER BY f, s TOP 10"}) {
    char half[200];
    char all[200];
    std::snprintf(half, sizeof half, shape, 300);
    std::snprintf(all, sizeof all, shape, 600);
    SCOPED_TRACE(all);
    const TRun small = Run(half, budget);
    const TRun large = Run(all, budget);
    EXPECT_LE(large.Peak, budget + kOneRow);
    EXPECT_LE(large.Peak, Run(all, kNormal).Peak / 4);
    EXPECT_LE(large.Peak, small.Peak + kOneRow);
  }
}

// A row's long text counts (its bytes live outside the value); short texts
// and numbers count their values alone.
TEST(ResultSpillRowBytesTest, TextOutsideTheValueCounts) {
  const TKuraResultRow small = {TKuraValue::Integer(1), TKuraValue::String("abc")};
  const TKuraResultRow large = {TKuraValue::Integer(1), TKuraValue::String(std::string(5000, 'x'))};
  EXPECT_LT(TKuraResultSpill::RowBytes(small), 1000u);
  EXPECT_GE(TKuraResultSpill::RowBytes(large), 5000u);
}

// A drained result whose statement then fails is no result: its table is
// gone from the temporary folder and the statement hands out no cursor.
TEST_F(ResultSpillTest, AFailureAfterADrainLeavesNoResultBehind) {
  TBudget scoped(kSmall);
  TSelectRun run(Database);
  run.Context().Events().OnProgress = [](int percent) {
    if (percent >= 50) throw std::runtime_error("stop");
  };
  EXPECT_THROW(run.Run("SELECT k, s FROM t"), std::runtime_error);
  EXPECT_EQ(run.Statement().ResultCursor(), nullptr);
  for (const auto& entry : std::filesystem::directory_iterator(Private.Path())) {
    if (entry.path().filename() != "kura.lck") ADD_FAILURE() << entry.path();
  }
}

// A result drained past the budget and ordered on a wide column: its
// ordering keys (a key per row, 200 bytes and more each) go into the tree
// batch by batch instead of piling up until the end. The rows and their
// order are those of the normal run, the result table passes the verifier
// with its index built from many batches, and the kept keys stay near the
// budget.
TEST_F(ResultSpillTest, WideOrderingKeysGoIntoTheTreeInBatches) {
  CreateTable(Database, "CREATE TABLE w (k INTEGER, s VARCHAR(200))");
  std::vector<std::vector<TKuraValue>> rows;
  for (int32_t i = 1; i <= 400; ++i) {
    const std::string text =
        std::string(size_t(20 + i % 150), char('a' + (i * 7) % 26)) + std::to_string((i * 53) % 97);
    rows.push_back({TKuraValue::Integer(i),
                    i % 19 == 0 ? TKuraValue::Null(dtString) : TKuraValue::String(text)});
  }
  Append("w", rows);
  const char* sql = "SELECT s, k FROM w ORDER BY s DESC, k";
  const TRun normal = Run(sql, kNormal);
  constexpr uint64_t kBudget = 2048;  // about ten keys
  TBudget scoped(kBudget);
  TSelectRun run(Database);
  run.Run(sql);
  EXPECT_EQ(run.Rows(), normal.Rows);
  const auto& statement = static_cast<const TKuraSelectStatement&>(run.Statement());
  ASSERT_NE(statement.ResultCursor(), nullptr);
  EXPECT_FALSE(statement.Result().InMemory());
  EXPECT_LT(statement.Result().KeyPeakBytes(), kBudget + 4 * 1024);
  EXPECT_TRUE(Verifies(statement.ResultCursor()->TableManager()));
}

}  // namespace
}  // namespace kura::test
