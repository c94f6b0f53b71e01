// Tables shared between processes and sessions, read-only tables, and the
// per-table transaction and flush rules.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "HeldTable.h"
#include "SampleTable.h"
#include "engine/os/TKuraMemoryOS.h"
#include "tests/support/TempDir.h"

namespace kura::test {
namespace {

// Appends count blank records through the data file alone; the indexes are not updated.
void Insert(TKuraTableManager& table, int count) {
  for (int i = 0; i < count; ++i) {
    std::vector<uint8_t> record = table.DataFile().CreateRecord();
    table.DataFile().InsertRecord(record);
  }
}

TEST(TableSharing, TableHeldExclusivelyByAnotherProcessIsRefused) {
  TempDir dir;
  const std::string folder = dir.Path().string() + "/";
  {
    TKuraFileRegistry registry;
    TTestDatabase database(folder, registry);
    TKuraTableManager(database, "T").CreateTable(SampleTable());
  }
  THeldTable held(folder);
  ASSERT_TRUE(held.Held());
  TKuraFileRegistry registry;
  TTestDatabase database(folder, registry);
  TKuraTableManager shared(database, "T");
  // The refused open throws code 11013 and leaves the table closed.
  EXPECT_EQ(CodeOf([&] { shared.OpenTable(false, true); }), 11013);
  EXPECT_FALSE(shared.IsOpen());
  EXPECT_EQ(held.Release(), 0);
  // Opening the same manager again succeeds once the child has let go.
  shared.OpenTable(false, true);  // free again once the other process let go
  EXPECT_TRUE(shared.IsOpen());
}

// A folder whose files nobody may write: the lock file cannot be opened for
// writing (the database is read-only) and the table files carry the
// read-only attribute.
TEST(TableSharing, ReadOnlyFolderOpensTablesReadOnlyWithoutLocks) {
  // An in-memory OS, so read-only attributes can be set on files without real permissions.
  TKuraMemoryOS os;
  TKuraFileRegistry registry(&os);
  {
    TTestDatabase database("/ro/", registry);
    TKuraTableManager(database, "T").CreateTable(SampleTable());
  }
  // The lock file is marked too; ReadOnly() on the database reports what its lock manager reports.
  for (const char* name : {"/ro/kura.lck", "/ro/T.dat", "/ro/T.idx", "/ro/T.blb"}) {
    ASSERT_EQ(os.SetReadOnly(name, true), 0);
  }
  const std::vector<unsigned char> before = os.Contents("/ro/T.dat");
  TTestDatabase database("/ro/", registry);
  EXPECT_TRUE(database.ReadOnly());
  TKuraTableManager table(database, "T");
  table.OpenTable(false, true);
  EXPECT_TRUE(table.ReadOnly());
  EXPECT_TRUE(table.MarkedReadOnly());
  // A read-only table gets no table lock manager.
  EXPECT_EQ(table.TableLockManager(), nullptr);
  EXPECT_EQ(CodeOf([&] { table.EmptyTable(); }), 11013);
  // The call does not throw, but no transaction is left open.
  table.StartTransaction(true);
  EXPECT_FALSE(table.InTransaction());
  table.CloseTable(false, false);
  EXPECT_EQ(CodeOf([&] { table.DeleteTable(); }), 11013);
  EXPECT_EQ(CodeOf([&] { TKuraTableManager(database, "U").CreateTable(SampleTable()); }), 11013);
  EXPECT_EQ(os.Contents("/ro/T.dat"), before);
}

class TableTransactionTest : public ::testing::Test {
 protected:
  // T starts with one flushed record, so the file contents captured in each test already include
  // it.
  TableTransactionTest() {
    TKuraTableManager(Database, "T").CreateTable(SampleTable());
    Table.SetExclusive(true);
    Table.OpenTable(false, true);
    Insert(Table, 1);
    Table.FlushBuffers();
  }

  // Declaration order is initialization order: each member uses the one declared above it.
  TKuraMemoryOS OS;
  TKuraFileRegistry Registry{&OS};
  TTestDatabase Database{"/db/", Registry};
  TKuraTableManager Table{Database, "T"};
};

TEST_F(TableTransactionTest, RollbackRestoresRecordsAndCounters) {
  const std::vector<unsigned char> before = OS.Contents("/db/T.dat");
  Table.StartTransaction(true);
  Insert(Table, 40);     // more slots than the cache would hold without growing
  Table.FlushBuffers();  // inside a transaction: nothing reaches the file
  EXPECT_EQ(OS.Contents("/db/T.dat"), before);
  Table.RollbackTransaction();
  EXPECT_FALSE(Table.InTransaction());
  // Both counters return to the single record that was flushed before the transaction.
  EXPECT_EQ(Table.DataFile().GetRecordCount(), 1);
  EXPECT_EQ(Table.DataFile().GetLastRecordID(), 1);
  EXPECT_EQ(OS.Contents("/db/T.dat"), before);
}

TEST_F(TableTransactionTest, CommitWithoutReleaseWritesAndStaysInTheTransaction) {
  Table.StartTransaction(true);
  Insert(Table, 2);
  // Commit without release writes the two records and keeps the transaction open; the rollback
  // below undoes only the 5 inserted after it, so 1 + 2 = 3 records remain.
  Table.CommitTransaction(false, false);
  EXPECT_TRUE(Table.InTransaction());
  Insert(Table, 5);
  Table.RollbackTransaction();
  EXPECT_EQ(Table.DataFile().GetRecordCount(), 3);
  Table.StartTransaction(true);
  Insert(Table, 1);
  // A full commit ends the transaction: 3 + 1 = 4.
  Table.CommitTransaction(true, true);
  EXPECT_FALSE(Table.InTransaction());
  EXPECT_EQ(Table.DataFile().GetRecordCount(), 4);
}

TEST_F(TableTransactionTest, IndexHeaderWriteAlsoWritesTheDataHeader) {
  const int32_t dataStamp = Table.DataFile().LastUpdateStamp();
  const int32_t indexStamp = Table.IndexFile().LastUpdateStamp();
  // Marks the index header dirty directly, with no record change behind it.
  Table.IndexFile().FileHeader().Header().IsDirty = true;
  Table.FlushBuffers();
  EXPECT_GT(Table.IndexFile().LastUpdateStamp(), indexStamp);
  EXPECT_GT(Table.DataFile().LastUpdateStamp(), dataStamp);  // other processes watch it
  const int32_t quiet = Table.DataFile().LastUpdateStamp();
  Table.FlushBuffers();  // nothing dirty: nothing written
  // A second flush with nothing dirty leaves the data file's stamp unchanged.
  EXPECT_EQ(Table.DataFile().LastUpdateStamp(), quiet);
}

}  // namespace
}  // namespace kura::test
