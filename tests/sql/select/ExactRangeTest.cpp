// A master key range that answers the whole WHERE condition leaves it
// unevaluated per row; every other range is followed by the condition.
// The rows must be the condition's rows either way (NULL keys, strict
// bounds, terms on other columns), and the plan says which it was.
//
// t: 100 rows, id 1..100, k = id mod 50 indexed (NULL for every tenth id).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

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
    SCOPED_TRACE(c.Where);
    Select.Context().Plan().Clear();
    Select.Run(std::string("SELECT id FROM t WHERE ") + c.Where, true);
    TTextRows rows = Select.Rows();
    std::sort(rows.begin(), rows.end(), [](const TTextRow& a, const TTextRow& b) {
      return std::stoi(a[0]) < std::stoi(b[0]);
    });
    TTextRows expected;
    for (int32_t id = 1; id <= 100; ++id) {
      if (c.Passes(id, id % 10 == 0 ? -1 : id % 50)) expected.push_back({std::to_string(id)});
    }
    EXPECT_EQ(rows, expected);
    std::string plan;
    for (const std::string& line : Select.Context().Plan().Lines()) plan += line + " ";
    EXPECT_NE(plan.find("range of"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("holds exactly the records") != std::string::npos, c.Exact) << plan;
  }
}

}  // namespace
}  // namespace kura::test
