// A master key range that answers the whole WHERE condition leaves it
// unevaluated per row; every other range is followed by the condition.
// The rows must be the condition's rows either way (NULL keys, strict
// bounds, terms on other columns), and the plan says which it was.
//
// t: 100 rows, id 1..100, k = id mod 50 indexed (NULL for every tenth id).
// w: 100 rows, id 1..100, each of d (DATE), tm (TIME) and ts (TIMESTAMP)
//    indexed and holding step v = id mod 20 of its type (NULL for every
//    tenth id); every third ts lies a quarter millisecond past its step,
//    between the keys a literal can name.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine/types/KuraLiteralText.h"
#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

// Runs `sql` (SELECT id FROM ... WHERE ...) over ids 1..100: its rows must
// be the ids `passes` accepts, read through a key range that the plan calls
// exact when `exact` says so.
void ExpectRangeRows(TSelectRun& select, const std::string& sql,
                     const std::function<bool(int32_t id)>& passes, bool exact) {
  SCOPED_TRACE(sql);
  select.Context().Plan().Clear();
  select.Run(sql, true);
  TTextRows rows = select.Rows();
  std::sort(rows.begin(), rows.end(), [](const TTextRow& a, const TTextRow& b) {
    return std::stoi(a[0]) < std::stoi(b[0]);
  });
  TTextRows expected;
  for (int32_t id = 1; id <= 100; ++id) {
    if (passes(id)) expected.push_back({std::to_string(id)});
  }
  EXPECT_EQ(rows, expected);
  std::string plan;
  for (const std::string& line : select.Context().Plan().Lines()) plan += line + " ";
  EXPECT_NE(plan.find("range of"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("holds exactly the records") != std::string::npos, exact) << plan;
}

class ExactRangeTest : public SqlFixture, public ::testing::Test {
 protected:
  ExactRangeTest() {
    CreateTable(Database, "CREATE TABLE t (id INTEGER, k INTEGER, PRIMARY KEY (id))");
    CreateTable(Database, "CREATE INDEX ByK ON t (k)");
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t id = 1; id <= 100; ++id) {
      rows.push_back({TKuraValue::Integer(id),
                      id % 10 == 0 ? TKuraValue::Null(dtInteger) : TKuraValue::Integer(id % 50)});
    }
    Append("t", rows);
  }
  TSelectRun Select{Database};
};

TEST_F(ExactRangeTest, RowsOfTheConditionWhetherTheRangeAnswersItOrNot) {
  using TPredicate = std::function<bool(int32_t id, int32_t k)>;  // k < 0: NULL
  struct TCase {
    const char* Where;
    TPredicate Passes;
    bool Exact;
  };
  const std::vector<TCase> cases = {
      {"k BETWEEN 11 AND 14", [](int32_t, int32_t k) { return k >= 11 && k <= 14; }, true},
      {"k >= 11 AND k <= 14", [](int32_t, int32_t k) { return k >= 11 && k <= 14; }, true},
      {"14 >= k AND k >= 11", [](int32_t, int32_t k) { return k >= 11 && k <= 14; }, true},
      {"k = 12", [](int32_t, int32_t k) { return k == 12; }, true},
      {"k >= 11 AND k <= 14 AND k >= 13", [](int32_t, int32_t k) { return k >= 13 && k <= 14; },
       true},
      {"k BETWEEN 14 AND 11", [](int32_t, int32_t) { return false; }, true},
      // A range open below starts with the NULL keys.
      {"k <= 3", [](int32_t, int32_t k) { return k >= 0 && k <= 3; }, false},
      {"k > 11 AND k < 14", [](int32_t, int32_t k) { return k > 11 && k < 14; }, false},
      {"k >= 11 AND k <= 14 AND id > 50",
       [](int32_t id, int32_t k) { return k >= 11 && k <= 14 && id > 50; }, false},
      {"k >= 11 AND k <= 14 AND k <> 12",
       [](int32_t, int32_t k) { return k >= 11 && k <= 14 && k != 12; }, false},
  };
  for (const TCase& c : cases) {
    ExpectRangeRows(Select, std::string("SELECT id FROM t WHERE ") + c.Where,
                    [&](int32_t id) { return c.Passes(id, id % 10 == 0 ? -1 : id % 50); },
                    c.Exact);
  }
}


class ExactDateRangeTest : public SqlFixture, public ::testing::Test {
 protected:
  ExactDateRangeTest() {
    CreateTable(Database,
                "CREATE TABLE w (id INTEGER, d DATE, tm TIME, ts TIMESTAMP, PRIMARY KEY (id))");
    for (const char* column : {"d", "tm", "ts"}) {
      CreateTable(Database, std::string("CREATE INDEX By_") + column + " ON w (" + column + ")");
    }
    int32_t day = 0;
    KuraParseDate("2024-03-01", day);
    double base = 0;
    KuraParseTimestamp("2024-03-01 12:00:00", base);
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t id = 1; id <= 100; ++id) {
      const int32_t v = id % 20;
      if (id % 10 == 0) {
        rows.push_back({TKuraValue::Integer(id), TKuraValue::Null(dtDate),
                        TKuraValue::Null(dtTime), TKuraValue::Null(dtTimestamp)});
        continue;
      }
      rows.push_back({TKuraValue::Integer(id), TKuraValue::Date(day + v),
                      TKuraValue::Time(v * 1000),
                      TKuraValue::Timestamp(base + v * 1000 + (id % 3 == 0 ? 0.25 : 0))});
    }
    Append("w", rows);
  }
  TSelectRun Select{Database};
};

// Dates and times are whole numbers in their keys; a timestamp's key is
// its double, so equal keys are equal values for all three, and the range
// answers the condition as it does for integer columns.
TEST_F(ExactDateRangeTest, DateTimeAndTimestampRangesAnswerTheCondition) {
  using TPredicate = std::function<bool(int32_t id)>;
  auto step = [](int32_t id) { return id % 10 == 0 ? -1 : id % 20; };
  auto off = [](int32_t id) { return id % 3 == 0; };  // ts a quarter ms past its step
  struct TCase {
    const char* Where;
    TPredicate Passes;
    bool Exact;
  };
  const std::vector<TCase> cases = {
      {"d BETWEEN CAST('2024-03-04' AS DATE) AND CAST('2024-03-06' AS DATE)",
       [&](int32_t id) { return step(id) >= 3 && step(id) <= 5; }, true},
      {"d = CAST('2024-03-05' AS DATE)", [&](int32_t id) { return step(id) == 4; }, true},
      {"tm >= CAST('00:00:04' AS TIME) AND tm <= CAST('00:00:07' AS TIME)",
       [&](int32_t id) { return step(id) >= 4 && step(id) <= 7; }, true},
      {"ts BETWEEN CAST('2024-03-01 12:00:03' AS TIMESTAMP) AND "
       "CAST('2024-03-01 12:00:06' AS TIMESTAMP)",
       [&](int32_t id) { return step(id) >= 3 && (step(id) < 6 || (step(id) == 6 && !off(id))); },
       true},
      {"ts = CAST('2024-03-01 12:00:05' AS TIMESTAMP)",
       [&](int32_t id) { return step(id) == 5 && !off(id); }, true},
      // Strict bounds keep their own keys in the range; open below, the NULLs.
      {"ts > CAST('2024-03-01 12:00:03' AS TIMESTAMP) AND "
       "ts < CAST('2024-03-01 12:00:06' AS TIMESTAMP)",
       [&](int32_t id) { return (step(id) == 3 && off(id)) || step(id) == 4 || step(id) == 5; },
       false},
      {"d <= CAST('2024-03-02' AS DATE)",
       [&](int32_t id) { return step(id) >= 0 && step(id) <= 1; }, false},
  };
  for (const TCase& c : cases) {
    ExpectRangeRows(Select, std::string("SELECT id FROM w WHERE ") + c.Where, c.Passes, c.Exact);
  }
}

}  // namespace
}  // namespace kura::test
