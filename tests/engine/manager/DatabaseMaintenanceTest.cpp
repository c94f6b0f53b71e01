// Maintenance through the database manager: the temporary table goes to
// the private folder (or the in-memory "Temp" database for a memory
// database), the progress steps are the session's, and the temporary
// database is closed again afterwards.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/error/EKuraEngineError.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "tests/support/EngineErrorCode.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

namespace fs = std::filesystem;
using test::CodeOf;

// Two fields, an integer ID and a memo blob; the optimize test expects .blb and .bbk files for
// table T beside .dat and .idx.
TKuraTableCreateParams Sample() {
  TKuraTableCreateParams params;
  TKuraFieldDefinition id, memo;
  id.FieldName = "ID";
  id.DataType = dtInteger;
  memo.FieldName = "Memo";
  memo.DataType = dtBlob;
  memo.SubType = sbMemo;
  params.Fields = {id, memo};
  return params;
}

class DatabaseMaintenanceTest : public ::testing::Test {
 protected:
  // The engine must be active before StartSession. The private folder and progress are set before
  // any test opens a database. SetProgress(4) gives 100 / 4 = 25, so a maintenance run reports 25,
  // 50, 75 and 100.
  DatabaseMaintenanceTest() {
    Engine.SetActive(true);
    Session = &Engine.Manager().StartSession();
    Session->SetPrivateDirectory(Private.Path().string());
    Session->SetProgress(4);  // steps of 25 percent
  }
  // Opens T with the same flag pattern the manager tests use for an exclusive open, which is why
  // RepairTable can succeed on the returned table later.
  TKuraTableManager& MakeTable(TKuraDatabaseManager& db, int records) {
    db.CreateTable("T", Sample());
    TKuraTableManager& table = db.OpenTable("T", {}, true, false, false, false, false, true);
    for (int i = 0; i < records; ++i) {
      std::vector<uint8_t> record = table.DataFile().CreateRecord();
      // Only field 1 is filled, with the loop index, so a count of N records reads back as N after
      // maintenance.
      table.DataFile().Fields().PutField(record, 1, TKuraValue::Integer(i));
      table.DataFile().InsertRecord(record);
    }
    // Writes the buffered inserts out before the caller hands the table to maintenance, which
    // works from the files.
    table.FlushBuffers();
    return table;
  }
  // Lists only the direct entries of the folder, by file name without a path. A set makes the
  // comparison ignore listing order.
  static std::set<std::string> Names(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // Dir holds the database and Private is the session's private folder. Members are destroyed in
  // reverse order, so Engine goes before both folders are removed.
  test::TempDir Dir;
  test::TempDir Private;
  TKuraEngineInstance Engine;
  TKuraSessionManager* Session = nullptr;
};

TEST_F(DatabaseMaintenanceTest, OptimizeBuildsInThePrivateFolderWithTheSessionsSteps) {
  TKuraDatabaseManager& db = Session->OpenDatabase("D", Dir.Path().string());
  TKuraTableManager& table = MakeTable(db, 8);
  // Taken before optimizing so the check below can show that the temporary database opened for the
  // rebuild was closed again.
  const size_t databases = Session->DatabaseCount();
  std::vector<int> progress;
  TKuraMaintenanceEvents events;
  events.OnProgress = [&](int p) { progress.push_back(p); };
  db.OptimizeTable(table, "", false, events);
  EXPECT_EQ(progress, (std::vector<int>{25, 50, 75, 100}));
  EXPECT_EQ(Session->DatabaseCount(), databases);
  EXPECT_EQ(table.DataFile().GetRecordCount(), 8);
  // After the rebuild the database folder holds exactly these six files for T plus the lock file,
  // so no temporary table is left behind.
  EXPECT_EQ(Names(Dir.Path()), (std::set<std::string>{"T.dat", "T.idx", "T.blb", "T.dbk", "T.ibk",
                                                      "T.bbk", "kura.lck"}));
  // The private folder may keep its lock file, but any temporary table built there must be gone.
  for (const std::string& name : Names(Private.Path())) EXPECT_EQ(name, "kura.lck");
  // The optimized table stays open under MakeTable's flags, so a repair that needs exclusive use
  // still succeeds.
  EXPECT_TRUE(db.RepairTable(table, true, false));
  db.CloseTable(table);
}

TEST_F(DatabaseMaintenanceTest, MemoryDatabaseBuildsInTheMemoryTempDatabase) {
  // The name "Memory" selects an in-memory database; "Mine" is used as its name rather than as a
  // folder on disk.
  TKuraDatabaseManager& db = Session->OpenDatabase("Memory", "Mine");
  TKuraTableManager& table = MakeTable(db, 3);
  db.OptimizeTable(table, "", true);
  EXPECT_EQ(table.DataFile().GetRecordCount(), 3);
  // Nothing was built in the private folder, because a memory database does its temporary work in
  // the in-memory Temp database.
  EXPECT_TRUE(fs::is_empty(Private.Path()));
  // Only T is listed, so the temporary table does not remain in the database.
  EXPECT_EQ(db.ListTableNames(), std::vector<std::string>{"T"});
  db.CloseTable(table);
}

TEST_F(DatabaseMaintenanceTest, RepairNeedsExclusiveUseAndUpgradeAClosedTable) {
  TKuraDatabaseManager& db = Session->OpenDatabase("D", Dir.Path().string());
  db.CreateTable("T", Sample());
  // Opened with default flags, which is not exclusive use. Repair is therefore refused, and
  // upgrading the still-open table fails with an access error.
  TKuraTableManager& table = db.OpenTable("T");
  EXPECT_EQ(CodeOf([&] { db.RepairTable(table, false, false); }), KURA_NEEDEXCLACCESS);
  EXPECT_EQ(CodeOf([&] { db.UpgradeTable("T"); }), KURA_OSEACCES);
  db.CloseTable(table);
  EXPECT_FALSE(db.UpgradeTable("T"));  // already current
  // Upgrading a table that has no files gives the not-found code.
  EXPECT_EQ(CodeOf([&] { db.UpgradeTable("Missing"); }), KURA_OSENOENT);
}

TEST_F(DatabaseMaintenanceTest, CopyToAnotherDatabaseKeepsTheSource) {
  TKuraDatabaseManager& db = Session->OpenDatabase("D", Dir.Path().string());
  TKuraTableManager& table = MakeTable(db, 5);
  // Second folder, removed when the test ends.
  test::TempDir other;
  TKuraDatabaseManager& target = Session->OpenDatabase("O", other.Path().string());
  db.CopyTable(table, target, "Copy", false);
  TKuraTableManager& copy = target.OpenTable("Copy");
  EXPECT_EQ(copy.DataFile().GetRecordCount(), 5);
  // With true as the last argument, the refusal comes from the target table still being open.
  EXPECT_EQ(CodeOf([&] { db.CopyTable(table, target, "Copy", true); }), KURA_OSEACCES);  // open
  target.CloseTable(copy);
  // Once the copy is closed, false refuses an existing target name with KURA_TABLEEXISTS.
  EXPECT_EQ(CodeOf([&] { db.CopyTable(table, target, "Copy", false); }), KURA_TABLEEXISTS);
  // Neither failed copy touched the source, which still has its 5 records.
  EXPECT_EQ(table.DataFile().GetRecordCount(), 5);
  db.CloseTable(table);
}

}  // namespace
}  // namespace kura
