// CreateTable from the table component's field and index definitions and
// settings: what the engine keeps reads back equal; sizes and primary
// indexes are checked before anything is made; StoreDefs follows changes
// by hand only.
#include <gtest/gtest.h>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/data/tabledefs/TableDefsFixture.h"
#include "tests/support/EngineErrorCode.h"

namespace kura {
namespace {

using test::DatabaseErrorOf;
using F = TFieldType;

// Adds helpers that fill Table's field and index definitions and build one complete settings
// value.
class TableDefinitionsTest : public test::TableDefsFixture {
 protected:
  // Nineteen fields in declared order, each with a different type. Reading back expects FieldNo to
  // be position + 1.
  void DefineEveryType() {
    TKuraFieldDefs& defs = Table.FieldDefs();
    defs.Add("ID", F::ftAutoInc);
    // The title is required with size 40, and has a default and a description, so all of them take
    // part in the read-back check.
    TKuraFieldDef& title = defs.Add("件名", F::ftString, 40, true);
    title.SetDefaultValue(QStringLiteral("なし"));
    title.SetDescription(QStringLiteral("予定の件名"));
    defs.Add("Code", F::ftFixedChar, 8).SetCharCase(TFieldCharCase::fcUpperCase);
    TKuraFieldDef& count = defs.Add("Count", F::ftSmallint);
    count.SetMinValue(QStringLiteral("0"));
    count.SetMaxValue(QStringLiteral("100"));
    defs.Add("Done", F::ftBoolean).SetDefaultValue(QStringLiteral("False"));
    defs.Add("Price", F::ftBCD, 2);
    defs.Add("Amount", F::ftCurrency);
    defs.Add("Ratio", F::ftFloat);
    defs.Add("Day", F::ftDate);
    defs.Add("At", F::ftTime);
    defs.Add("Stamp", F::ftDateTime);
    defs.Add("Big", F::ftLargeint);
    defs.Add("Small", F::ftWord);
    defs.Add("Key", F::ftGuid, 38);
    defs.Add("Raw", F::ftBytes, 16);
    defs.Add("Var", F::ftVarBytes, 32);
    defs.Add("Body", F::ftMemo).SetCompression(6);
    defs.Add("Pic", F::ftGraphic);
    defs.Add("Data", F::ftBlob);
  }

  // The primary index is unnamed and given second. ByDay descends on Day only, while ByCount is
  // descending with no descending fields named.
  void DefineIndexes() {
    TKuraIndexDefs& defs = Table.IndexDefs();
    defs.Add("ByTitle", "件名", ixCaseInsensitive).SetCompression(TIndexCompression::icFull);
    defs.Add("", "ID", ixPrimary | ixUnique);
    defs.Add("ByDay", "Day;件名", ixDescending).SetDescFields("Day");
    defs.Add("ByCount", "Count", ixDescending).SetNoKeyStatistics(true);
  }

  // Settings are later compared as a whole, so every member is set here. LastAutoIncValue 100
  // makes the first appended ID 101.
  static TKuraTableSettings Settings() {
    TKuraTableSettings settings;
    settings.LocaleID = 1041;
    settings.UserMajorVersion = 2;
    settings.UserMinorVersion = 7;
    settings.Description = QStringLiteral("日記と予定");
    settings.IndexPageSize = 8192;
    settings.BlobBlockSize = 1024;
    settings.LastAutoIncValue = 100;
    settings.TextIndexFields = QStringLiteral("件名;Body");
    settings.TextIndexStopWords = {"AND", "THE"};
    settings.TextIndexSpaceChars = QStringLiteral(" ,.");
    settings.TextIndexIncludeChars = QStringLiteral("-");
    settings.Encrypted = true;
    settings.Password = QStringLiteral("秘密の鍵");
    return settings;
  }
};

TEST_F(TableDefinitionsTest, CreatedTableReadsBackItsDefinitionsAndSettings) {
  DefineEveryType();
  DefineIndexes();
  Table.CreateTable(Settings());

  // A second component on the same table reads its definitions from the engine, not from Table's
  // lists.
  TKuraTable reader;
  Bind(reader, "notes");
  reader.UpdateFieldDefs();
  const TKuraFieldDefs& given = Table.FieldDefs();
  const TKuraFieldDefs& read = reader.FieldDefs();
  ASSERT_EQ(read.Count(), given.Count());
  for (int i = 0; i < given.Count(); ++i) {
    SCOPED_TRACE(given[i].Name().toStdString());
    EXPECT_EQ(read[i].Name(), given[i].Name());
    EXPECT_EQ(read[i].DataType(), given[i].DataType());
    EXPECT_EQ(read[i].Size(), given[i].Size());
    EXPECT_EQ(read[i].Required(), given[i].Required());
    EXPECT_EQ(read[i].FieldNo(), i + 1);
    EXPECT_EQ(read[i].DefaultValue(), given[i].DefaultValue());
    EXPECT_EQ(read[i].MinValue(), given[i].MinValue());
    EXPECT_EQ(read[i].MaxValue(), given[i].MaxValue());
    EXPECT_EQ(read[i].Description(), given[i].Description());
    EXPECT_EQ(read[i].CharCase(), given[i].CharCase());
    EXPECT_EQ(read[i].Compression(), given[i].Compression());
  }

  // The primary index given second comes first; a descending index without
  // descending fields descends on all of them.
  struct TIndex {
    const char* Name;
    const char* Fields;
    TIndexOptions Options;
    const char* DescFields;
    TIndexCompression Compression;
    bool NoKeyStatistics;
  };
  // The primary index reads back first. ByCount reads back with Count as its descending field.
  const TIndex expected[] = {
      {"", "ID", ixPrimary | ixUnique, "", TIndexCompression::icNone, false},
      {"ByTitle", "件名", ixCaseInsensitive, "", TIndexCompression::icFull, false},
      {"ByDay", "Day;件名", ixDescending, "Day", TIndexCompression::icNone, false},
      {"ByCount", "Count", ixDescending, "Count", TIndexCompression::icNone, true},
  };
  const TKuraIndexDefs& indexes = reader.IndexDefs();
  ASSERT_EQ(indexes.Count(), 4);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(expected[i].Name);
    EXPECT_EQ(indexes[i].Name(), QString::fromUtf8(expected[i].Name));
    EXPECT_EQ(indexes[i].Fields(), QString::fromUtf8(expected[i].Fields));
    EXPECT_EQ(indexes[i].Options(), expected[i].Options);
    EXPECT_EQ(indexes[i].DescFields(), QString::fromUtf8(expected[i].DescFields));
    EXPECT_EQ(indexes[i].Compression(), expected[i].Compression);
    EXPECT_EQ(indexes[i].NoKeyStatistics(), expected[i].NoKeyStatistics);
  }
  // The settings read back equal, and reading definitions from the engine does not set StoreDefs.
  EXPECT_EQ(reader.TableSettings(), Settings());
  EXPECT_FALSE(reader.StoreDefs());

  // The counter starts above the given last value.
  reader.Open();
  reader.Append();
  reader.FieldByName(u"件名").SetAsString(QStringLiteral("最初"));
  reader.Post();
  // ID continues from LastAutoIncValue as 100 + 1, and Done takes its default of False.
  EXPECT_EQ(reader.FieldByName(u"ID").AsInteger(), 101);
  EXPECT_EQ(reader.FieldByName(u"Done").AsBoolean(), false);
}

TEST_F(TableDefinitionsTest, SizesOutsideTheirTypesRulesAreRefusedBeforeTheEngine) {
  struct TCase {
    TFieldType Type;
    int Size;
    bool Valid;
  };
  // String, fixed char and var bytes need sizes of 1..512, so 0 and anything above 512 are
  // refused. Wide string and bytes refuse 0. BCD takes 0 and 4 but not 33. Types of fixed size
  // take only 0, except ftGuid, which also takes 38.
  const TCase cases[] = {
      {F::ftString, 0, false},   {F::ftString, 1, true},       {F::ftString, 512, true},
      {F::ftString, 513, false}, {F::ftFixedChar, 513, false}, {F::ftWideString, 0, false},
      {F::ftBytes, 0, false},    {F::ftVarBytes, 600, false},  {F::ftVarBytes, 512, true},
      {F::ftBCD, 33, false},     {F::ftBCD, 4, true},          {F::ftBCD, 0, true},
      {F::ftInteger, 4, false},  {F::ftInteger, 0, true},      {F::ftMemo, 10, false},
      {F::ftDate, 1, false},     {F::ftGuid, 10, false},       {F::ftGuid, 38, true},
      {F::ftGuid, 0, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(FieldTypeName(c.Type)) + " " + std::to_string(c.Size));
    Table.FieldDefs().Clear();
    Table.FieldDefs().Add("Value", c.Type, c.Size);
    // A bad size fails with the component's own message, and no table is made.
    if (!c.Valid) {
      EXPECT_EQ(DatabaseErrorOf([&] { Table.CreateTable(); }), "項目の大きさが不正です");
      EXPECT_FALSE(Table.Exists());
      continue;
    }
    Table.CreateTable();
    Table.UpdateFieldDefs();
    // ftGuid reads back 38 even when given 0.
    EXPECT_EQ(Table.FieldDefs()[0].Size(), c.Type == F::ftGuid ? 38 : c.Size);
    // The table is deleted so the next case can create it again.
    Table.DeleteTable();
  }
}

TEST_F(TableDefinitionsTest, OnlyOnePrimaryIndexAndNoneMeansTheAutomaticOne) {
  Table.FieldDefs().Add("A", F::ftInteger);
  Table.FieldDefs().Add("B", F::ftString, 10);
  Table.IndexDefs().Add("", "A", ixPrimary);
  Table.IndexDefs().Add("Second", "B", ixPrimary);
  // Two primary indexes are refused before any table exists.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.CreateTable(); }),
            "Only one primary index allowed per table");
  EXPECT_FALSE(Table.Exists());

  Table.IndexDefs().Clear();
  Table.IndexDefs().Add("ByB", "B", ixUnique);
  // With no primary index given, the engine adds one on RecordID, listed ahead of ByB.
  Table.CreateTable();
  Table.UpdateIndexDefs();
  ASSERT_EQ(Table.IndexDefs().Count(), 2);
  EXPECT_EQ(Table.IndexDefs()[0].Fields(), "RecordID");
  EXPECT_TRUE(Table.IndexDefs()[0].Options().testFlag(ixPrimary));
  EXPECT_EQ(Table.IndexDefs()[1].Name(), "ByB");
}

TEST_F(TableDefinitionsTest, UnknownIndexFieldsAndEngineRefusalsMakeNoTable) {
  Table.FieldDefs().Add("A", F::ftInteger);
  Table.IndexDefs().Add("ByZ", "Z");
  // An index on the unknown field Z is refused with a message naming Z.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.CreateTable(); }), "項目 'Z' が見つかりません");
  Table.IndexDefs().Clear();
  // An encrypted table without a password: the engine's own check.
  TKuraTableSettings settings;
  settings.Encrypted = true;
  // Here the error is the engine's own code, and still no table is left behind.
  EXPECT_EQ(test::CodeOf([&] { Table.CreateTable(settings); }), KURA_INVALIDPASSWORD);
  EXPECT_FALSE(Table.Exists());
}

TEST_F(TableDefinitionsTest, StoreDefsFollowsChangesByHandOnly) {
  Table.FieldDefs().Add("A", F::ftInteger);
  Table.FieldDefs().Add("B", F::ftString, 10);
  // Adding definitions by hand sets StoreDefs.
  EXPECT_TRUE(Table.StoreDefs());
  Table.CreateTable();

  TKuraTable other;
  Bind(other, "notes");
  EXPECT_FALSE(other.StoreDefs());
  other.Open();
  other.Close();
  other.UpdateFieldDefs();
  other.GetIndexNames();
  // Opening, closing, UpdateFieldDefs and GetIndexNames load definitions from the engine. None of
  // them counts as a change by hand, so StoreDefs stays false.
  EXPECT_FALSE(other.StoreDefs());
  ASSERT_EQ(other.FieldDefs().Count(), 2);

  // Without stored definitions another table name drops them.
  other.SetTableName("elsewhere");
  EXPECT_EQ(other.FieldDefs().Count(), 0);
  EXPECT_FALSE(other.StoreDefs());
  other.SetTableName("notes");
  other.UpdateFieldDefs();

  // Every kind of change by hand sets StoreDefs: a size, a description, an added field, index
  // options, index compression and clearing the indexes.
  const std::function<void()> changes[] = {
      [&] { other.FieldDefs()[1].SetSize(20); },
      [&] { other.FieldDefs()[0].SetDescription(QStringLiteral("説明")); },
      [&] { other.FieldDefs().Add("C", F::ftDate); },
      [&] { other.IndexDefs()[0].SetOptions(ixPrimary); },
      [&] { other.IndexDefs()[0].SetCompression(TIndexCompression::icFull); },
      [&] { other.IndexDefs().Clear(); },
  };
  for (const auto& change : changes) {
    // The flag is reset and the definitions reloaded before each change, so each change is tested
    // alone.
    other.SetStoreDefs(false);
    other.UpdateFieldDefs();
    change();
    EXPECT_TRUE(other.StoreDefs());
  }
  // Stored definitions stay with a new table name.
  other.SetTableName("copy");
  // The last change only cleared the indexes, so the two fields remain, and CreateTable makes copy
  // from them.
  EXPECT_EQ(other.FieldDefs().Count(), 2);
  other.CreateTable();
  EXPECT_TRUE(other.Exists());
}

}  // namespace
}  // namespace kura
