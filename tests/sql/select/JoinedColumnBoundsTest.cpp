// Bounds in WHERE on a joined table's column, and grouping by a boolean:
// a joined column's number lies past the master table's fields, so it must
// never be taken for a master column when a key range is chosen.
#include <gtest/gtest.h>

#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

class JoinedColumnBoundsTest : public SqlFixture, public ::testing::Test {
 protected:
  JoinedColumnBoundsTest() {
    CreateTable(Database,
                "CREATE TABLE todo (id INTEGER, Content VARCHAR(20), Done BOOLEAN, DispOrder "
                "INTEGER, Deadline DATE, Extra INTEGER, PRIMARY KEY (id))");
    CreateTable(Database, "CREATE INDEX ByOrder ON todo (DispOrder)");
    for (int i = 1; i <= 40; ++i) {
      Append("todo",
             {{TKuraValue::Integer(i), TKuraValue::String("c"), TKuraValue::Boolean(i % 3 == 0),
               TKuraValue::Integer(i), TKuraValue::Null(dtDate), TKuraValue::Integer(i % 5)}});
    }
  }
  TSelectRun Select{Database};
};

TEST_F(JoinedColumnBoundsTest, BoundsOnAJoinedColumnFilterJoinedRows) {
  Select.Run("SELECT a.id FROM todo a JOIN todo b ON a.id = b.id WHERE b.Done = TRUE");
  EXPECT_EQ(Select.Rows().size(), 13u);
  Select.Run("SELECT a.id FROM todo a JOIN todo b ON a.id = b.id WHERE b.DispOrder = 3");
  EXPECT_EQ(Select.Rows().size(), 1u);
  Select.Run("SELECT a.id FROM todo a JOIN todo b ON a.id = b.Extra WHERE b.DispOrder < 3");
  EXPECT_EQ(Select.Rows().size(), 2u);
}

TEST_F(JoinedColumnBoundsTest, GroupByABooleanWithANamedCount) {
  Select.Run("SELECT Done, COUNT(*) AS N FROM todo GROUP BY Done ORDER BY Done");
  EXPECT_EQ(Select.Rows(), (TTextRows{{"0", "27"}, {"1", "13"}}));
}

}  // namespace
}  // namespace kura::test
