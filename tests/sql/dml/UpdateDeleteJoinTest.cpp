// UPDATE and DELETE with further tables: the target rows the joined rows
// select, values read from the joined row. DELETE removes a target row
// once; UPDATE changes it once per joined row, the last one's values
// standing, each counted as a row affected.
#include <algorithm>

#include "tests/sql/dml/DmlFixture.h"

namespace kura::test {
namespace {

class UpdateDeleteJoinTest : public DmlFixture, public ::testing::Test {
 protected:
  UpdateDeleteJoinTest() {
    Sql("CREATE TABLE t (id INTEGER, k INTEGER, name VARCHAR(10), PRIMARY KEY (id))");
    Sql("CREATE INDEX ByK ON t (k)");
    Sql("CREATE TABLE u (k INTEGER, label VARCHAR(10), w INTEGER)");
    for (const char* row : {"(10, 'x', 1)", "(10, 'y', 2)", "(30, 'x', 3)", "(50, 'z', 4)"}) {
      Sql(std::string("INSERT INTO u VALUES ") + row);
    }
  }
  void Reset() {
    Sql("DELETE FROM t");
    for (const char* row : {"(1, 10, 'a')", "(2, 20, 'b')", "(3, 30, 'c')", "(4, 40, 'd')"}) {
      Sql(std::string("INSERT INTO t VALUES ") + row);
    }
  }
  // "id,k,name" per row, ordered by id.
  std::vector<std::string> Flat() {
    std::vector<std::string> flat;
    for (const auto& row : Rows("t")) flat.push_back(row[0] + "," + row[1] + "," + row[2]);
    std::sort(flat.begin(), flat.end());
    return flat;
  }
};

TEST_F(UpdateDeleteJoinTest, TargetRowsSelectedByJoinedRowsChange) {
  struct TCase {
    const char* Sql;
    int64_t Affected;
    std::vector<std::string> After;
  } cases[] = {
      // Row 1 meets two rows of u: deleted once.
      {"DELETE FROM t JOIN u ON t.k = u.k", 2, {"2,20,b", "4,40,d"}},
      {"DELETE FROM t INNER JOIN u ON t.k = u.k WHERE u.label = 'y'",
       1,
       {"2,20,b", "3,30,c", "4,40,d"}},
      {"DELETE FROM t, u WHERE t.k = u.k AND u.w > 2", 1, {"1,10,a", "2,20,b", "4,40,d"}},
      {"DELETE FROM t LEFT OUTER JOIN u ON t.k = u.k WHERE u.k IS NULL", 2, {"1,10,a", "3,30,c"}},
      {"DELETE FROM (t AS a JOIN u ON a.k = u.k) WHERE u.w = 3", 1, {"1,10,a", "2,20,b", "4,40,d"}},
      // Row 1 meets (10, 'x') and then (10, 'y'): updated by each, the
      // last one's values stand.
      {"UPDATE t SET name = u.label FROM t JOIN u ON t.k = u.k",
       3,
       {"1,10,y", "2,20,b", "3,30,x", "4,40,d"}},
      // Keys of an index change; every value is computed from the row as it
      // was before the statement, so the second update does not build on
      // the first.
      {"UPDATE t SET k = t.k + u.w, name = u.label + t.name FROM t JOIN u ON t.k = u.k",
       3,
       {"1,12,ya", "2,20,b", "3,33,xc", "4,40,d"}},
      // Rows of u without a partner in t select nothing.
      {"UPDATE t SET name = 'r' FROM t RIGHT JOIN u ON t.k = u.k",
       3,
       {"1,10,r", "2,20,b", "3,30,r", "4,40,d"}},
      {"UPDATE t AS a SET name = b.label FROM t a, u b WHERE a.k = b.k AND b.w = 2 COMMIT "
       "INTERVAL 1 NOJOINOPTIMIZE",
       1,
       {"1,10,y", "2,20,b", "3,30,c", "4,40,d"}},
      {"UPDATE t SET name = 'none' FROM t JOIN u ON t.k = u.k + 1000",
       0,
       {"1,10,a", "2,20,b", "3,30,c", "4,40,d"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    Reset();
    EXPECT_EQ(Sql(c.Sql), c.Affected);
    EXPECT_EQ(Flat(), c.After);
  }
  EXPECT_EQ(Count("u"), 4);
}

}  // namespace
}  // namespace kura::test
