// ALTER TABLE: columns added, redefined, moved and dropped over existing
// records, the primary key changed, and the errors of each action.
#include <gtest/gtest.h>

#include "engine/types/KuraDataTypes.h"
#include "tests/sql/support/SqlFixture.h"

namespace kura::test {
namespace {

// Every test starts from table t with two records and a secondary index ByName on name, so each
// ALTER runs over stored data and over an index that must follow its column.
class AlterTableTest : public SqlFixture, public ::testing::Test {
 protected:
  AlterTableTest() {
    Exec("CREATE TABLE t (id INTEGER, name VARCHAR(10)); CREATE INDEX ByName ON t (name)");
    Append("t", {{TKuraValue::Integer(1), TKuraValue::String("one")},
                 {TKuraValue::Integer(2), TKuraValue::String("two")}});
  }
  // Each call opens t afresh, so the names show the definition left by the last Exec, in column
  // order.
  std::vector<std::string> Names() {
    TOpen t(Database, "t");
    std::vector<std::string> names;
    for (const TKuraFieldDefinition& f : t.Fields()) names.push_back(f.FieldName);
    return names;
  }
  // The values of one column, in physical order ("-" for NULL).
  std::vector<std::string> Column(size_t pos) {
    // Positions are 1-based: the tests read extra, id and label as 1, 2 and 3. One record buffer
    // is reused for every physical record, and non-string values are written through AsInt64.
    TOpen t(Database, "t");
    std::vector<std::string> values;
    std::vector<uint8_t> record = t->DataFile().CreateRecord();
    const TKuraRecordFields& fields = t->DataFile().Fields();
    for (uint32_t n = 1; n <= t->DataFile().PhysicalRecordsUsed(); ++n) {
      t->DataFile().ReadRecord(n, record);
      const TKuraValue value = fields.GetField(record, pos);
      if (value.IsNull) {
        values.push_back("-");
      } else if (fields.Field(pos).DataType == dtString) {
        values.emplace_back(value.Text());
      } else {
        values.push_back(std::to_string(value.AsInt64()));
      }
    }
    return values;
  }
};

// ADD ... AT 1 puts the new column first and shifts id and name right, while REDEFINE renames name
// to label, widens it to 20 and makes it required, all in one statement.
TEST_F(AlterTableTest, AddMoveRenameAndDropKeepTheData) {
  Exec(
      "ALTER TABLE t ADD COLUMN extra INTEGER AT 1 DEFAULT 5, "
      "REDEFINE name label VARCHAR(20) NOT NULL NOBACKUP");
  EXPECT_EQ(Names(), (std::vector<std::string>{"extra", "id", "label"}));
  // DEFAULT 5 fills neither stored record, so both read as NULL; the default text is kept only in
  // the definition.
  EXPECT_EQ(Column(1), (std::vector<std::string>{"-", "-"}));
  EXPECT_EQ(Column(2), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"one", "two"}));
  {
    TOpen t(Database, "t");
    EXPECT_EQ(t.Fields()[2].Length, 20);
    EXPECT_TRUE(t.Fields()[2].Required);
    EXPECT_EQ(t.Fields()[0].Default, "5");
    ASSERT_EQ(t->IndexFile().IndexCount(), 1);
    EXPECT_EQ(t.Index(1).KeyFields[0], 3);  // followed the renamed, moved column
    EXPECT_EQ(t.Keys(1), 2);
  }
  // NOBACKUP leaves no backup file beside the data and index files.
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"t.dat", "t.idx"}));
  // IF EXISTS lets the missing column be skipped without failing the statement, so label is still
  // dropped.
  Exec("ALTER TABLE t DROP label, DROP IF EXISTS nothing");
  EXPECT_EQ(Names(), (std::vector<std::string>{"extra", "id"}));
  TOpen t(Database, "t");
  EXPECT_EQ(t->IndexFile().IndexCount(), 0);  // the index went with its column
}

TEST_F(AlterTableTest, PrimaryKeyAddedRedefinedAndDropped) {
  Exec("ALTER TABLE t ADD PRIMARY KEY (id)");
  {
    TOpen t(Database, "t");
    EXPECT_EQ(t.Index(0).KeyFields[0], 1);
  }
  // The error points at PRIMARY on the second line: "  ADD " takes six characters, so PRIMARY
  // starts in column 7.
  const TSqlError again = ErrorOf("ALTER TABLE t\n  ADD PRIMARY KEY (name)");
  EXPECT_EQ(again.Code, 11949);
  EXPECT_EQ(again.Message,
            "SQL parsing error - Cannot REDEFINE an existing primary index using the ADD keyword "
            "in ALTER TABLE SQL statement at line 2, column 7");
  // REDEFINE replaces the existing primary key, here with name (field 2) and case-insensitive
  // keys.
  Exec("ALTER TABLE t REDEFINE NOCASE PRIMARY KEY (name DESC)");
  {
    TOpen t(Database, "t");
    EXPECT_EQ(t.Index(0).KeyFields[0], 2);
    EXPECT_TRUE(t.Index(0).KeyCaseInsensitive);
  }
  Exec("ALTER TABLE t DROP PRIMARY KEY");
  TOpen t(Database, "t");
  // With the primary key dropped, the primary index keys on -1, the record ID.
  EXPECT_EQ(t.Index(0).KeyFields[0], -1);
}

TEST_F(AlterTableTest, ActionErrorsAndActionsThatChangeNothing) {
  // Snapshot of the folder, compared after the failing and skipped actions to show that none of
  // them wrote anything.
  const auto before = Files();
  // Column 19 is where name starts, because "ALTER TABLE t ADD " is 18 characters long.
  const TSqlError duplicate = ErrorOf("ALTER TABLE t ADD name INTEGER");
  EXPECT_EQ(duplicate.Message,
            "SQL parsing error - Duplicate name column not allowed in ALTER TABLE SQL statement "
            "at line 1, column 19");
  EXPECT_EQ(ErrorOf("ALTER TABLE t REDEFINE nothing INTEGER").Code, 11949);
  EXPECT_EQ(ErrorOf("ALTER TABLE t DROP nothing").Code, 11949);
  EXPECT_EQ(ErrorOf("ALTER TABLE t REDEFINE PRIMARY KEY (nothing)").Code, 11949);
  // IF NOT EXISTS and IF EXISTS turn the duplicate add and the missing redefine into actions that
  // succeed and change nothing.
  EXPECT_EQ(ErrorOf("ALTER TABLE t ADD IF NOT EXISTS name INTEGER").Code, 0);
  EXPECT_EQ(ErrorOf("ALTER TABLE t REDEFINE IF EXISTS nothing INTEGER").Code, 0);
  EXPECT_TRUE(Files() == before);
  EXPECT_EQ(ErrorOf("ALTER TABLE t REDEFINE id VARCHAR(0)").Code, 11949);
}

}  // namespace
}  // namespace kura::test
