// The application's three table-creation scripts on an empty folder and
// again on the folder they made.
#include <gtest/gtest.h>

#include "AppTableScripts.h"
#include "engine/types/KuraDataTypes.h"
#include "tests/sql/support/SqlFixture.h"

namespace kura::test {
namespace {

// The compared part of a field definition. Required and Default have defaults, so most expected
// fields are given as name, type, subtype and length only.
struct TField {
  std::string Name;
  uint8_t DataType;
  uint8_t SubType;
  uint16_t Length;
  bool Required = false;
  std::string Default = {};
  bool operator==(const TField&) const = default;
};

// Lets gtest print a mismatching field readably.
std::ostream& operator<<(std::ostream& out, const TField& f) {
  return out << f.Name << " " << int(f.DataType) << "/" << int(f.SubType) << " len " << f.Length
             << (f.Required ? " required" : "") << " default '" << f.Default << "'";
}

// Copies only the six members TField holds, so other attributes of the definitions, such as
// Decimals, take no part in the comparisons.
std::vector<TField> FieldsOf(const std::vector<TKuraFieldDefinition>& defs) {
  std::vector<TField> fields;
  for (const TKuraFieldDefinition& d : defs) {
    fields.push_back({d.FieldName, d.DataType, d.SubType, d.Length, d.Required, d.Default});
  }
  return fields;
}

// Keeps just the first KeyFieldCount entries, so entries past the count never affect a comparison.
std::vector<int16_t> KeyFields(const TKuraIndexDefinition& index) {
  return {index.KeyFields.begin(), index.KeyFields.begin() + index.KeyFieldCount};
}

class AppTablesTest : public SqlFixture, public ::testing::Test {
 protected:
  void RunAll() {
    Exec(kAppointmentsScript);
    Exec(kDiaryScript);
    Exec(kTasksScript);
  }
};

TEST_F(AppTablesTest, FreshFolderGetsTheThreeTablesAsDescribed) {
  RunAll();
  EXPECT_EQ(FileNames(),
            (std::vector<std::string>{"JPDiary.blb", "JPDiary.dat", "JPDiary.idx",
                                      "SchedulerTable.blb", "SchedulerTable.dat",
                                      "SchedulerTable.idx", "ToDoList.dat", "ToDoList.idx"}));
  {
    TOpen events(Database, "SchedulerTable");
    const std::vector<TField> fields = FieldsOf(events.Fields());
    // Only six of the 26 columns are checked one by one; the count guards the rest.
    ASSERT_EQ(fields.size(), 26u);
    EXPECT_EQ(fields[0], (TField{"ID", dtInteger, sbAutoInc, 0}));
    EXPECT_EQ(fields[3], (TField{"Start", dtTimestamp, sbNone, 0}));
    EXPECT_EQ(fields[6], (TField{"Caption", dtString, sbNone, 255}));
    EXPECT_EQ(fields[8], (TField{"RecurrenceInfo", dtBlob, sbNone, 0}));
    EXPECT_EQ(fields[18], (TField{"SyncIDField", dtString, sbNone, 255}));
    EXPECT_EQ(fields[25], (TField{"DispOrder", dtInteger, sbNone, 0}));
    const TKuraIndexDefinition& primary = events.Index(0);
    // The primary index keys on the first two fields, numbered from 1.
    EXPECT_EQ(KeyFields(primary), (std::vector<int16_t>{1, 2}));
    EXPECT_TRUE(primary.KeyUnique);
    EXPECT_EQ(primary.KeyCompressionType, kcFull);
    // IndexCount counts secondary indexes only; the primary is read through Index(0) and is not
    // counted.
    EXPECT_EQ(events->IndexFile().IndexCount(), 0);
    EXPECT_EQ(events->DataFile().FileHeader().GetLocaleID(), 0u);
    EXPECT_EQ(events->DataFile().FileHeader().UserMajorVersion(), 1);
  }
  {
    TOpen diary(Database, "JPDiary");
    EXPECT_EQ(FieldsOf(diary.Fields()), (std::vector<TField>{{"Date", dtDate, sbNone, 0},
                                                             {"Weather", dtString, sbNone, 40},
                                                             {"Received", dtString, sbNone, 80},
                                                             {"Sent", dtString, sbNone, 80},
                                                             {"Diary", dtBlob, sbMemo, 0},
                                                             {"Picture", dtBlob, sbGraphic, 0}}));
    EXPECT_EQ(KeyFields(diary.Index(0)), (std::vector<int16_t>{1}));
    EXPECT_EQ(diary.Index(0).KeyCompressionType, kcNone);
    EXPECT_EQ(diary->DataFile().FileHeader().UserMajorVersion(), 1);
  }
  {
    TOpen tasks(Database, "todolist");
    EXPECT_EQ(FieldsOf(tasks.Fields()),
              (std::vector<TField>{{"Done", dtBoolean, sbNone, 0, false, "False"},
                                   {"Content", dtString, sbNone, 80, true},
                                   {"Deadline", dtDate, sbNone, 0},
                                   {"Disporder", dtSmallInt, sbNone, 0},
                                   {"Creation", dtDate, sbNone, 0},
                                   {"Execution", dtDate, sbNone, 0}}));
    // A primary index on -1 keys on the record ID, so this table has no keyed primary column.
    EXPECT_EQ(KeyFields(tasks.Index(0)), (std::vector<int16_t>{-1}));
    // Unlike SchedulerTable's 0, this table carries locale 1041.
    EXPECT_EQ(tasks->DataFile().FileHeader().GetLocaleID(), 1041u);
    EXPECT_EQ(tasks->DataFile().FileHeader().UserMajorVersion(), 1);
    ASSERT_EQ(tasks->IndexFile().IndexCount(), 2);
    // Secondary indexes are numbered from 1: DispOrder keys on field 4, Disporder, and DeadlineNdx
    // on field 3, Deadline.
    EXPECT_EQ(tasks.Index(1).IndexName, "DispOrder");
    EXPECT_EQ(KeyFields(tasks.Index(1)), (std::vector<int16_t>{4}));
    EXPECT_EQ(tasks.Index(2).IndexName, "DeadlineNdx");
    EXPECT_EQ(KeyFields(tasks.Index(2)), (std::vector<int16_t>{3}));
    EXPECT_FALSE(tasks.Index(1).KeyUnique);
  }
}

// Running the scripts again on the folder they made must leave every file byte for byte as it was.
TEST_F(AppTablesTest, SecondRunLeavesEveryFileAsItWas) {
  RunAll();
  const auto before = Files();
  RunAll();
  EXPECT_TRUE(Files() == before);
}

// Drops one secondary index, adds two records and then reruns the script, which must bring back
// just the missing index, built over the records already there.
TEST_F(AppTablesTest, MissingTaskIndexIsAddedOverTheExistingRecords) {
  Exec(kTasksScript);
  Exec("DROP INDEX todolist.DeadlineNdx");
  Append("ToDoList", {{TKuraValue::Boolean(false), TKuraValue::String("a"), TKuraValue::Date(5)},
                      {TKuraValue::Boolean(true), TKuraValue::String("b"), TKuraValue::Date(3)}});
  Exec(kTasksScript);
  TOpen tasks(Database, "ToDoList");
  ASSERT_EQ(tasks->IndexFile().IndexCount(), 2);
  EXPECT_EQ(tasks.Index(2).IndexName, "DeadlineNdx");
  // Both appended records are keyed in the rebuilt index.
  EXPECT_EQ(tasks.Keys(2), 2);
}

}  // namespace
}  // namespace kura::test
