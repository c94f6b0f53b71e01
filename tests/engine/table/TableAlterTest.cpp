// ALTER TABLE: the new structure built beside the old table, values carried
// by field number with conversion; a value that would be lost asks first,
// and a refusal leaves the old files byte for byte.
#include <gtest/gtest.h>

#include "MaintenanceFixture.h"
#include "engine/table/TKuraTableRebuilder.h"

namespace kura::test {
namespace {

class TableAlterTest : public MaintenanceFixture, public ::testing::Test {
 protected:
  TableAlterTest() {
    MakeTable();
    Append({{1, "alpha", "memo a"}, {2, "a rather long name", ""}, {3, "alpha", "memo c"}});
  }
  // The table's structure with every field carrying its own number.
  TKuraTableCreateParams Structure() {
    TKuraTableCreateParams structure = Table.DescribeTable();
    for (size_t i = 0; i < structure.Fields.size(); ++i) {
      structure.Fields[i].FieldNum = int16_t(i + 1);
    }
    return structure;
  }
  // Runs ALTER through a rebuilder that works in the Temp folder. OnDataLost records the name it
  // is given and answers acceptLoss, so with the default false any loss is refused. CodeOf yields
  // the error code of a thrown failure, and 0 is what a completed alter is expected to give.
  uint16_t Alter(const TKuraTableCreateParams& structure, bool acceptLoss = false) {
    TKuraMaintenanceEvents events;
    events.OnDataLost = [&](const std::string& what, uint32_t) {
      Lost.push_back(what);
      return acceptLoss;
    };
    return CodeOf(
        [&] { TKuraTableRebuilder(Table, Temp, "123450", events).Alter(structure, false); });
  }
  // Reads field `pos` (1-based) from every physical slot in order, without skipping by record
  // state, so the result lines up with the slot order. Nulls read as "<null>", integers through
  // AsInt64, everything else as text.
  std::vector<std::string> Column(size_t pos) {
    std::vector<std::string> values;
    std::vector<uint8_t> record = Table.DataFile().CreateRecord();
    const TKuraRecordFields& fields = Table.DataFile().Fields();
    for (uint32_t n = 1; n <= Table.DataFile().PhysicalRecordsUsed(); ++n) {
      Table.DataFile().ReadRecord(n, record);
      if (fields.IsNull(record, pos)) {
        values.push_back("<null>");
      } else if (fields.Field(pos).DataType == dtInteger) {
        values.push_back(std::to_string(fields.GetField(record, pos).AsInt64()));
      } else {
        values.emplace_back(fields.GetField(record, pos).Text());
      }
    }
    return values;
  }

  std::vector<std::string> Lost;
};

TEST_F(TableAlterTest, AddedFieldIsNullAndTheRestIsKept) {
  TKuraTableCreateParams structure = Structure();
  // Inserting Extra before Name shifts Name to position 3. The index key field is a position in
  // the new structure, so it must follow Name there.
  structure.Fields.insert(structure.Fields.begin() + 1, Field("Extra", 6));
  structure.Secondary[0].KeyFields[0] = 3;  // Name moved to position 3
  ASSERT_EQ(Alter(structure), 0);
  EXPECT_EQ(Table.DataFile().Fields().FieldCount(), 4u);
  EXPECT_EQ(Column(2), (std::vector<std::string>{"<null>", "<null>", "<null>"}));
  EXPECT_EQ(Column(3), (std::vector<std::string>{"alpha", "a rather long name", "alpha"}));
  // The record ID counter is carried across the rebuild rather than restarting from the copied
  // records.
  EXPECT_EQ(Table.DataFile().GetLastRecordID(), 3);
  EXPECT_TRUE(Sound(Table));
  // After the alter, T.dbk is expected to hold content (the backup name the maintenance tests use
  // for the old data file).
  EXPECT_FALSE(OS.Contents("/db/T.dbk").empty());
}

TEST_F(TableAlterTest, DroppingTheOnlyBlobFieldDropsTheBlobFile) {
  TKuraTableCreateParams structure = Structure();
  // Memo is the last field and the only blob field of the sample table.
  structure.Fields.pop_back();
  ASSERT_EQ(Alter(structure), 0);
  EXPECT_EQ(Table.BlobFile(), nullptr);
  EXPECT_TRUE(OS.Contents("/db/T.blb").empty());
  EXPECT_EQ(Column(2), (std::vector<std::string>{"alpha", "a rather long name", "alpha"}));
  EXPECT_TRUE(Sound(Table));
}

// One retype case: `Name` names the test instance, and NewField replaces the field at 1-based Pos.
// Expected is the column read back afterwards.
struct TRetype {
  const char* Name;
  TKuraFieldDefinition NewField;
  size_t Pos;
  std::vector<std::string> Expected;
};

class TableRetypeTest : public TableAlterTest, public ::testing::WithParamInterface<TRetype> {};

TEST_P(TableRetypeTest, ValuesAreConverted) {
  TKuraTableCreateParams structure = Structure();
  TKuraFieldDefinition field = GetParam().NewField;
  field.FieldNum = int16_t(GetParam().Pos);
  structure.Fields[GetParam().Pos - 1] = field;
  // A blob field cannot be an index key, so retyping to a blob has to drop the secondary index,
  // which is on Name.
  if (field.DataType == dtBlob) structure.Secondary.clear();
  ASSERT_EQ(Alter(structure), 0);
  EXPECT_EQ(Column(GetParam().Pos), GetParam().Expected);
  EXPECT_TRUE(Lost.empty());
  EXPECT_TRUE(Sound(Table));
}

// For MemoToString, "memo a" and "memo c" are 6 characters and fit in width 10. Record 2's empty
// memo was stored as null and stays null, so no loss is reported.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableRetypeTest,
    ::testing::Values(
        TRetype{"IntegerToString", Field("ID", 1, 5), 1, {"1", "2", "3"}},
        TRetype{"MemoToString", Field("Memo", 1, 10), 3, {"memo a", "<null>", "memo c"}},
        TRetype{"StringLonger", Field("Name", 1, 40), 2, {"alpha", "a rather long name", "alpha"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TableAlterTest, ValueThatNoLongerFitsStopsTheAlterUnlessAccepted) {
  TKuraTableCreateParams structure = Structure();
  // Width 6 keeps "alpha" (5 characters) but not "a rather long name" (18). Only record 2 loses
  // its value, so Lost names Name once.
  TKuraFieldDefinition shorter = Field("Name", 1, 6);
  shorter.FieldNum = 2;
  structure.Fields[1] = shorter;
  const auto before = Files("/db/");
  EXPECT_EQ(Alter(structure), 10000);
  EXPECT_EQ(Lost, std::vector<std::string>{"Name"});
  EXPECT_EQ(Files("/db/"), before);
  EXPECT_TRUE(Files("/tmp/").empty());
  EXPECT_EQ(Column(2), (std::vector<std::string>{"alpha", "a rather long name", "alpha"}));

  // Accepting the loss turns the value that does not fit into null instead of cutting it short.
  ASSERT_EQ(Alter(structure, true), 0);
  EXPECT_EQ(Column(2), (std::vector<std::string>{"alpha", "<null>", "alpha"}));
}

TEST_F(TableAlterTest, NewUniqueIndexOverDuplicatesChangesNothingUnlessAccepted) {
  TKuraTableCreateParams structure = Structure();
  // Records 1 and 3 both have Name "alpha", so the ByName index can no longer be unique.
  structure.Secondary[0].KeyUnique = true;
  const auto before = Files("/db/");
  EXPECT_EQ(Alter(structure), 9729);
  EXPECT_EQ(Files("/db/"), before);
  EXPECT_TRUE(Files("/tmp/").empty());

  ASSERT_EQ(Alter(structure, true), 0);  // the duplicate record is left out
  EXPECT_EQ(Table.DataFile().GetRecordCount(), 2);
  EXPECT_TRUE(Sound(Table));
}

TEST_F(TableAlterTest, FieldNumberThatDoesNotExistIsRefused) {
  TKuraTableCreateParams structure = Structure();
  // The table has three fields, so source field number 9 maps to nothing.
  structure.Fields[0].FieldNum = 9;
  const auto before = Files("/db/");
  EXPECT_EQ(Alter(structure), 10000);
  EXPECT_EQ(Files("/db/"), before);
}

}  // namespace
}  // namespace kura::test
