// Creating, opening, closing, deleting, renaming and emptying tables on a
// real folder; validation failures that must leave the folder untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "SampleTable.h"
#include "tests/support/TempDir.h"

namespace kura::test {
namespace {

namespace fs = std::filesystem;

// Works on a real temporary directory. TableFiles leaves out kura.lck so that set comparisons see
// only table files.
class TableLifecycleTest : public ::testing::Test {
 protected:
  std::set<std::string> TableFiles() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir.Path())) {
      if (entry.path().filename() != "kura.lck") names.insert(entry.path().filename().string());
    }
    return names;
  }
  void Create(const std::string& name, TKuraTableCreateParams params = SampleTable()) {
    TKuraTableManager(Database, name).CreateTable(std::move(params));
  }
  // Inserts `count` records with IDs 1.. into an open table and flushes.
  static void Insert(TKuraTableManager& table, int count) {
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> record = table.DataFile().CreateRecord();
      table.DataFile().InsertRecord(record);
    }
    table.FlushBuffers();
  }

  TempDir Dir;
  TKuraFileRegistry Registry;
  TTestDatabase Database{Dir.Path().string() + "/", Registry};
};

TEST_F(TableLifecycleTest, CreateThenOpenReadsBackTheDescription) {
  Create("Notes");
  // Three files appear because the sample table has a memo field; Plain below shows the case
  // without one.
  EXPECT_EQ(TableFiles(), (std::set<std::string>{"Notes.dat", "Notes.idx", "Notes.blb"}));

  TKuraTableManager table(Database, "Notes");
  table.OpenTable(false, true);
  const TKuraDataFileHeader& header = table.DataFile().FileHeader();
  EXPECT_EQ(header.FieldCount(), 3);
  EXPECT_EQ(header.Description(), "sample");
  EXPECT_EQ(header.UserMajorVersion(), 3);
  EXPECT_EQ(header.UserMinorVersion(), 4);
  EXPECT_EQ(table.IndexFile().IndexCount(), 1);
  // The index was created as "ByName", so the lookup finds it regardless of case. It answers 1
  // here, and a later test expects -1 for a name that is absent.
  EXPECT_EQ(table.IndexFile().IndexExists("byname"), 1);
  ASSERT_NE(table.BlobFile(), nullptr);
  EXPECT_FALSE(table.MissingIndex());
  EXPECT_FALSE(table.ReadOnly());
  EXPECT_NE(table.TableLockManager(), nullptr);  // shared: registered in the lock file
  table.CloseTable(false, false);
  EXPECT_FALSE(table.IsOpen());
  table.OpenTable(false, true);  // a second round trip
  EXPECT_TRUE(table.IsOpen());
}

TEST_F(TableLifecycleTest, TableWithoutBlobFieldsHasNoBlobFile) {
  Create("Plain", SampleTable(false));
  EXPECT_EQ(TableFiles(), (std::set<std::string>{"Plain.dat", "Plain.idx"}));
  TKuraTableManager table(Database, "Plain");
  table.OpenTable(false, true);
  EXPECT_EQ(table.BlobFile(), nullptr);
}

// Two ordinary opens need two ordinary closes, and IsOpen turns false only after the second.
TEST_F(TableLifecycleTest, UseCountKeepsTheTableOpenUntilTheLastClose) {
  Create("T");
  TKuraTableManager table(Database, "T");
  table.OpenTable(false, true);
  table.OpenTable(false, true);
  table.OpenTable(true, true);  // a system open does not count
  EXPECT_EQ(table.UseCount(), 2);
  table.CloseTable(false, false);
  EXPECT_TRUE(table.IsOpen());
  table.CloseTable(false, false);
  EXPECT_FALSE(table.IsOpen());
}

// One refused description: `Name` names the test instance, Change alters the sample params, and
// Code is the error code CreateTable must fail with.
struct TInvalidCase {
  const char* Name;
  std::function<void(TKuraTableCreateParams&)> Change;
  uint16_t Code;
};

class TableValidationTest : public TableLifecycleTest,
                            public ::testing::WithParamInterface<TInvalidCase> {};

// Each refusal must come before any file is written, including the lock file's neighbours: the
// folder stays empty.
TEST_P(TableValidationTest, RefusedDescriptionLeavesNoFile) {
  TKuraTableCreateParams params = SampleTable();
  GetParam().Change(params);
  EXPECT_EQ(CodeOf([&] { Create("Bad", params); }), GetParam().Code);
  EXPECT_TRUE(TableFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TableValidationTest,
    ::testing::Values(
        TInvalidCase{"BlankPassword",
                     [](auto& p) {
                       p.Encrypted = true;
                       // A password of only spaces is refused like an empty one.
                       p.Password = "  ";
                     },
                     10015},
        TInvalidCase{"UnknownLocale", [](auto& p) { p.LocaleID = 0x7FFF; }, 15878},
        TInvalidCase{"NoFields", [](auto& p) { p.Fields.clear(); }, 9492},
        TInvalidCase{"SmallPage", [](auto& p) { p.IndexPageSize = 1000; }, 9487},
        TInvalidCase{"LargePage", [](auto& p) { p.IndexPageSize = 16385; }, 9487},
        TInvalidCase{"ThirtyOneIndexes",
                     [](auto& p) {
                       p.Secondary.clear();
                       // Thirty-one secondary indexes, all on field 1, exceed what a table
                       // accepts.
                       for (int i = 0; i < 31; ++i) {
                         p.Secondary.push_back(Index(("I" + std::to_string(i)).c_str(), {1}));
                       }
                     },
                     9487},
        TInvalidCase{"SmallBlobBlock", [](auto& p) { p.BlobBlockSize = 56; }, 9498},
        TInvalidCase{"ReservedFieldName", [](auto& p) { p.Fields[1].FieldName = "RecordID"; },
                     10038},
        TInvalidCase{"DuplicateFieldName", [](auto& p) { p.Fields[1].FieldName = " id "; }, 10038},
        TInvalidCase{"ComputedField", [](auto& p) { p.Fields[0].ExpressionField = true; }, 10000},
        TInvalidCase{"BadDefault", [](auto& p) { p.Fields[0].Default = "abc"; }, 10006},
        TInvalidCase{"BadIndexName", [](auto& p) { p.Secondary[0].IndexName = "1st"; }, 10022},
        TInvalidCase{"DuplicateIndexName",
                     [](auto& p) { p.Secondary.push_back(Index("BYNAME", {1})); }, 10027},
        TInvalidCase{"UnknownKeyField", [](auto& p) { p.Secondary[0].KeyFields[0] = 9; }, 10023},
        TInvalidCase{"BlobKeyField", [](auto& p) { p.Secondary[0].KeyFields[0] = 3; }, 12292}),
    [](const auto& info) { return std::string(info.param.Name); });

// Overwrite with a key field that does not exist: the refusal must leave the old two-file table as
// it was, and it must still open with its two fields.
TEST_F(TableLifecycleTest, FailedOverwriteKeepsTheOldTable) {
  Create("T", SampleTable(false));
  TKuraTableCreateParams bad = SampleTable();
  bad.Overwrite = true;
  bad.Secondary[0].KeyFields[0] = 9;
  EXPECT_EQ(CodeOf([&] { Create("T", bad); }), 10023);
  EXPECT_EQ(TableFiles(), (std::set<std::string>{"T.dat", "T.idx"}));
  TKuraTableManager table(Database, "T");
  table.OpenTable(false, true);
  EXPECT_EQ(table.DataFile().FileHeader().FieldCount(), 2);
}

TEST_F(TableLifecycleTest, OverwriteReplacesTheTable) {
  Create("T", SampleTable(false));
  TKuraTableCreateParams params = SampleTable();
  params.Overwrite = true;
  Create("T", params);
  EXPECT_EQ(TableFiles(), (std::set<std::string>{"T.dat", "T.idx", "T.blb"}));
}

// The failed open leaves no half-open state behind: not open, and a use count of 0.
TEST_F(TableLifecycleTest, OpeningAMissingTableFailsWith11010) {
  TKuraTableManager table(Database, "Nothing");
  EXPECT_EQ(CodeOf([&] { table.OpenTable(false, true); }), 11010);
  EXPECT_FALSE(table.IsOpen());
  EXPECT_EQ(table.UseCount(), 0);
}

// Reopening after losing T.idx recreates it with only the automatic primary index. IndexCount
// counts secondary indexes only (0 here), and slot 0 is the primary, whose key field is -1.
TEST_F(TableLifecycleTest, MissingIndexFileIsRecreatedWithTheAutoPrimaryIndex) {
  Create("T");
  fs::remove(Dir.Path() / "T.idx");
  TKuraTableManager table(Database, "T");
  table.OpenTable(false, true);
  EXPECT_TRUE(table.MissingIndex());
  EXPECT_EQ(table.IndexFile().IndexCount(), 0);  // the secondary index is gone
  EXPECT_EQ(table.IndexFile().GetIndexDefinition(0).KeyFields[0], -1);
  EXPECT_TRUE(fs::exists(Dir.Path() / "T.idx"));
}

// Emptying keeps the three fields and the ByName index, but resets the counters: the next insert
// lands in slot 1 with record ID 1, not 4.
TEST_F(TableLifecycleTest, EmptyTableKeepsDefinitionsAndRestartsRecordIDs) {
  Create("T");
  TKuraTableManager table(Database, "T");
  table.SetExclusive(true);
  table.OpenTable(false, true);
  Insert(table, 3);
  ASSERT_EQ(table.DataFile().GetRecordCount(), 3);
  table.EmptyTable();
  EXPECT_EQ(table.DataFile().GetRecordCount(), 0);
  EXPECT_EQ(table.DataFile().FileHeader().FieldCount(), 3);
  EXPECT_EQ(table.IndexFile().IndexCount(), 1);
  std::vector<uint8_t> record = table.DataFile().CreateRecord();
  const uint32_t slot = table.DataFile().InsertRecord(record);
  EXPECT_EQ(slot, 1u);
  EXPECT_EQ(table.DataFile().GetLastRecordID(), 1);
}

// Deletion is refused with 11013 while the table is open. Once the files are gone, a second delete
// fails with 11010, the same code as opening a missing table.
TEST_F(TableLifecycleTest, DeleteRemovesEveryFileAndRefusesWhileInUse) {
  Create("T");
  TKuraTableManager table(Database, "T");
  table.OpenTable(false, true);
  EXPECT_EQ(CodeOf([&] { table.DeleteTable(); }), 11013);
  table.CloseTable(false, false);
  table.DeleteTable();
  EXPECT_TRUE(TableFiles().empty());
  EXPECT_EQ(CodeOf([&] { table.DeleteTable(); }), 11010);
}

TEST_F(TableLifecycleTest, RenameMovesAllFilesWithNormalOrBackupExtensions) {
  Create("T");
  TKuraTableManager table(Database, "T");
  table.RenameTable(Database, "U", false);
  EXPECT_EQ(TableFiles(), (std::set<std::string>{"U.dat", "U.idx", "U.blb"}));
  EXPECT_EQ(table.TableName(), "U");
  // Renaming to the same name with the backup flag moves each file to its backup extension: .dat
  // to .dbk, .idx to .ibk, .blb to .bbk.
  table.RenameTable(Database, "U", true);
  EXPECT_EQ(TableFiles(), (std::set<std::string>{"U.dbk", "U.ibk", "U.bbk"}));
}

}  // namespace
}  // namespace kura::test

namespace kura::test {
namespace {

TEST_F(TableLifecycleTest, IndexBackupIsRestoredAfterAFailedBuildAndRemoved) {
  Create("T");
  TKuraTableManager table(Database, "T");
  table.SetExclusive(true);
  table.OpenTable(false, true);
  // The backup is a copy of T.idx as T.ibk, taken before the index file is changed.
  table.InternalBackupIndex(Database);
  EXPECT_TRUE(fs::exists(Dir.Path() / "T.ibk"));
  table.IndexFile().AddSecondaryIndex(Index("ByID", {1}));
  table.FlushBuffers();
  ASSERT_EQ(table.IndexFile().IndexCount(), 2);
  // With false, the build is treated as failed: the backup replaces T.idx (dropping ByID) and is
  // then deleted. Reopening shows the restore reached disk.
  table.InternalRestoreIndex(Database, false, true);
  EXPECT_EQ(table.IndexFile().IndexCount(), 1);
  EXPECT_EQ(table.IndexFile().IndexExists("ByID"), -1);
  EXPECT_FALSE(fs::exists(Dir.Path() / "T.ibk"));
  table.CloseTable(false, false);
  table.OpenTable(false, true);
  EXPECT_EQ(table.IndexFile().IndexCount(), 1);
}

TEST_F(TableLifecycleTest, SuccessfulBuildOnlyRemovesTheBackup) {
  Create("T");
  TKuraTableManager table(Database, "T");
  table.SetExclusive(true);
  table.OpenTable(false, true);
  table.InternalBackupIndex(Database);
  table.IndexFile().AddSecondaryIndex(Index("ByID", {1}));
  table.FlushBuffers();
  // With true, the new index with ByID is kept and only T.ibk is deleted.
  table.InternalRestoreIndex(Database, true, true);
  EXPECT_EQ(table.IndexFile().IndexCount(), 2);
  EXPECT_EQ(TableFiles(), (std::set<std::string>{"T.dat", "T.idx", "T.blb"}));
}

}  // namespace
}  // namespace kura::test

namespace kura::test {
namespace {

// The first T is moved to T.dbk and T.ibk, then a fresh T is made. Neither the refused overwrite
// nor the successful one may touch those backups, even though an overwrite uses backup names of
// its own.
TEST_F(TableLifecycleTest, OverwriteLeavesAnExistingBackupAlone) {
  Create("T", SampleTable(false));
  TKuraTableManager(Database, "T").RenameTable(Database, "T", true);  // T.dbk, T.ibk
  Create("T", SampleTable(false));
  TKuraTableCreateParams params = SampleTable();
  params.Overwrite = true;
  params.Secondary[0].KeyFields[0] = 9;  // refused after the old files were parked
  EXPECT_EQ(CodeOf([&] { Create("T", params); }), 10023);
  EXPECT_EQ(TableFiles(), (std::set<std::string>{"T.dat", "T.idx", "T.dbk", "T.ibk"}));
  params.Secondary[0].KeyFields[0] = 2;
  Create("T", params);
  EXPECT_EQ(TableFiles(), (std::set<std::string>{"T.dat", "T.idx", "T.blb", "T.dbk", "T.ibk"}));
}

}  // namespace
}  // namespace kura::test
