// CREATE INDEX over existing records, DROP INDEX, EMPTY, RENAME, DROP,
// VERIFY, REPAIR, OPTIMIZE and UPGRADE TABLE through SQL.
#include <gtest/gtest.h>

#include "engine/table/TKuraTableVerifier.h"
#include "tests/sql/support/SqlFixture.h"

namespace kura::test {
namespace {

// Each test starts with t holding three records, two of whose names differ only in case: alice and
// Alice.
class TableStatementsTest : public SqlFixture, public ::testing::Test {
 protected:
  TableStatementsTest() {
    Exec("CREATE TABLE t (id INTEGER, name VARCHAR(20))");
    Append("t", {{TKuraValue::Integer(3), TKuraValue::String("carol")},
                 {TKuraValue::Integer(1), TKuraValue::String("alice")},
                 {TKuraValue::Integer(2), TKuraValue::String("Alice")}});
  }
  // Runs one statement on its own manager and returns the rows it reports as affected.
  int64_t Rows(const std::string& sql) {
    TKuraStatementManager statement(Database);
    statement.PrepareStatement(sql);
    statement.ExecuteStatement();
    return statement.RowsAffected();
  }
  bool Sound(const std::string& table) {
    TOpen open(Database, table);
    return TKuraTableVerifier(*open, nullptr, true).Run();
  }
};

TEST_F(TableStatementsTest, CreateIndexBuildsOverTheRecordsWithItsOptions) {
  // IF NOT EXISTS finds no ByName and creates it. DESC applies to name only, and id is the second
  // key field.
  Exec("CREATE NOCASE INDEX IF NOT EXISTS ByName ON t (name DESC, id) COMPRESS FULL NOKEYSTATS");
  // ID in upper case names the column id.
  Exec("CREATE UNIQUE INDEX ById ON t (ID)");
  TOpen t(Database, "t");
  ASSERT_EQ(t->IndexFile().IndexCount(), 2);
  const TKuraIndexDefinition& byName = t.Index(1);
  EXPECT_TRUE(byName.KeyCaseInsensitive);
  EXPECT_FALSE(byName.KeyUnique);
  EXPECT_EQ(byName.KeyCompressionType, kcFull);
  EXPECT_TRUE(byName.NoKeyStatistics);
  EXPECT_TRUE(byName.KeyDescendingFields[0]);
  EXPECT_EQ(byName.KeyFields[1], 1);
  EXPECT_TRUE(t.Index(2).KeyUnique);
  // All three records are keyed in both new indexes.
  EXPECT_EQ(t.Keys(1), 3);
  EXPECT_EQ(t.Keys(2), 3);
  EXPECT_TRUE(TKuraTableVerifier(*t, nullptr, true).Run());
}

TEST_F(TableStatementsTest, DuplicateKeysStopAUniqueIndexAndLeaveTheTable) {
  // The index file size before the failing statement, to show that the statement leaves the file
  // as it was.
  const size_t indexBytes = Files().at("t.idx").Bytes.size();
  // Under NOCASE, alice and Alice give the same key, so the unique index is refused with 9729.
  EXPECT_EQ(ErrorOf("CREATE UNIQUE NOCASE INDEX ByName ON t (name)").Code, 9729);
  EXPECT_EQ(Files().at("t.idx").Bytes.size(), indexBytes);
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"t.dat", "t.idx"}));
  {
    TOpen t(Database, "t");
    EXPECT_EQ(t->IndexFile().IndexCount(), 0);
    EXPECT_EQ(t->DataFile().GetRecordCount(), 3);
  }
  EXPECT_TRUE(Sound("t"));
  EXPECT_EQ(ErrorOf("CREATE UNIQUE INDEX ByName ON t (name)").Code, 0);  // case counts
}

TEST_F(TableStatementsTest, DropIndexSecondaryAndPrimary) {
  Exec("CREATE TABLE k (id INTEGER, PRIMARY KEY (id))");
  Append("k", {{TKuraValue::Integer(7)}, {TKuraValue::Integer(8)}});
  // Two secondary indexes on the same column, a ascending and b descending.
  Exec("CREATE INDEX a ON k (id); CREATE INDEX b ON k (id DESC)");
  Exec("DROP INDEX k.a");
  {
    TOpen k(Database, "k");
    ASSERT_EQ(k->IndexFile().IndexCount(), 1);
    // Once a is dropped, b becomes number 1.
    EXPECT_EQ(k.Index(1).IndexName, "b");
  }
  Exec("DROP INDEX k.primary");
  {
    TOpen k(Database, "k");
    // Dropping the primary index leaves one on the record ID, which still keys both records.
    EXPECT_EQ(k.Index(0).KeyFields[0], -1);
    EXPECT_EQ(k.Keys(0), 2);
  }
  EXPECT_TRUE(Sound("k"));
  const auto before = Files();
  // The primary is already back on the record ID, so this drop writes nothing.
  Exec("DROP INDEX IF EXISTS k.PRIMARY");
  EXPECT_TRUE(Files() == before);
}

TEST_F(TableStatementsTest, EmptyRenameAndDrop) {
  // EMPTY reports each removed record as a row affected: 3.
  EXPECT_EQ(Rows("EMPTY TABLE t"), 3);
  {
    TOpen t(Database, "t");
    EXPECT_EQ(t->DataFile().GetRecordCount(), 0);
  }
  Exec("RENAME TABLE t TO u");
  // RENAME renames both the data and the index file.
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"u.dat", "u.idx"}));
  Exec("DROP TABLE u");
  EXPECT_TRUE(FileNames().empty());
}

TEST_F(TableStatementsTest, TableInUseIsRefused) {
  // While this open table exists, each statement below is refused with 11013.
  TOpen t(Database, "t");
  for (const char* sql : {"DROP TABLE t", "EMPTY TABLE t", "CREATE INDEX i ON t (id)",
                          "RENAME TABLE t TO u", "VERIFY TABLE t", "OPTIMIZE TABLE t"}) {
    SCOPED_TRACE(sql);
    EXPECT_EQ(ErrorOf(sql).Code, 11013);
  }
}

TEST_F(TableStatementsTest, VerifyRepairOptimizeUpgradeReportThroughTheEvents) {
  TKuraStatementManager statement(Database);
  std::vector<std::string> log;
  // OnLog collects each progress line. Below, rfind(prefix, 0) == 0 tests that a line starts with
  // the prefix.
  statement.Events().OnLog = [&](const std::string& line) { log.push_back(line); };
  // One manager is prepared and executed again for each statement.
  statement.PrepareStatement("VERIFY TABLE t");
  statement.ExecuteStatement();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front().rfind("Verification of table t started at ", 0), 0u);
  log.clear();
  statement.PrepareStatement("REPAIR TABLE t FORCEINDEXREBUILD");
  statement.ExecuteStatement();
  EXPECT_EQ(log.front().rfind("Repair of table t started at ", 0), 0u);
  // FORCEINDEXREBUILD ends the log with the index rebuild.
  EXPECT_EQ(log.back(), "Rebuilding indexes");
  EXPECT_TRUE(Sound("t"));
  log.clear();
  // Adds a secondary index so that OPTIMIZE has one to name after ON.
  Exec("CREATE INDEX ByName ON t (name)");
  statement.PrepareStatement("OPTIMIZE TABLE t ON ByName NOBACKUP");
  statement.ExecuteStatement();
  EXPECT_EQ(statement.RowsAffected(), 3);
  EXPECT_EQ(log.front().rfind("Optimization of table t started at ", 0), 0u);
  EXPECT_TRUE(Sound("t"));
  // NOBACKUP leaves no file beside t.dat and t.idx.
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"t.dat", "t.idx"}));
  log.clear();
  const auto before = Files();
  statement.PrepareStatement("UPGRADE TABLE t");
  statement.ExecuteStatement();
  EXPECT_TRUE(Files() == before);  // already the current version
  // UPGRADE still logs even though it changes nothing.
  ASSERT_FALSE(log.empty());
}

}  // namespace
}  // namespace kura::test
