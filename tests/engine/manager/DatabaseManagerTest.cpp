// Sessions and databases: sharing a folder, the in-memory database, the
// handle container, temporary table names, transactions and their hooks.
#include <gtest/gtest.h>
#include <unistd.h>
#include "tests/support/EngineErrorCode.h"

#include <filesystem>

#include "engine/error/EKuraEngineError.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/os/TKuraMemoryOS.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

using test::CodeOf;

// Two fields, ID and a 10-long Name; the memory test reads back a field count of 2 from the
// header. The type codes are given as plain numbers.
TKuraTableCreateParams TwoFields() {
  TKuraTableCreateParams params;
  TKuraFieldDefinition id, name;
  id.FieldName = "ID";
  id.DataType = 6;
  name.FieldName = "Name";
  name.DataType = 1;
  name.Length = 10;
  params.Fields = {id, name};
  return params;
}

// An engine with one-second lock timeouts, active before any session starts.
struct TActiveEngine {
  // Lock waits in these tests are kept to a one-second timeout.
  TActiveEngine() {
    Instance.SetTableReadLockTimeout(1);
    Instance.SetTableWriteLockTimeout(1);
    Instance.SetTableTransLockTimeout(1);
    Instance.SetActive(true);
  }
  TKuraEngineInstance Instance;
};

class DatabaseManagerTest : public ::testing::Test {
 protected:
  std::string Folder() const { return Dir.Path().string(); }
  // The records are left blank, because only their count is checked.
  static void Insert(TKuraTableManager& table, int count) {
    for (int i = 0; i < count; ++i) {
      std::vector<uint8_t> record = table.DataFile().CreateRecord();
      table.DataFile().InsertRecord(record);
    }
  }

  // Construction follows declaration order. Session's initializer calls into Active's instance, so
  // Active must stay declared before Engine and Session.
  TempDir Dir;
  TActiveEngine Active;
  TKuraEngineInstance& Engine = Active.Instance;
  TKuraSessionManager& Session = Engine.Manager().StartSession();
};

TEST_F(DatabaseManagerTest, SameFolderTwiceSharesOneDatabase) {
  // Both calls resolve to the same folder after surrounding spaces are trimmed and one trailing
  // separator is added. They therefore return one manager with a use count of 2.
  TKuraDatabaseManager& a = Session.OpenDatabase("Data", "  " + Folder() + " ");
  TKuraDatabaseManager& b = Session.OpenDatabase(" data ", Folder() + "/");
  EXPECT_EQ(&a, &b);
  EXPECT_EQ(a.UseCount(), 2u);
  EXPECT_EQ(a.Directory(), Folder() + "/");
  // ProperDatabaseName is the folder without the trailing separator, while Directory keeps it.
  EXPECT_EQ(a.ProperDatabaseName(), Folder());
  TKuraDatabaseManager& c = Session.OpenDatabase("Other", Folder(), false);
  EXPECT_EQ(&c, &a);  // names not compared
  // Passing true as the third argument forces a separate manager for the same folder.
  TKuraDatabaseManager& d = Session.OpenDatabase("Other", Folder(), true);
  EXPECT_NE(&d, &a);
  // The earlier open into c raised the use count to 3, so this close only brings it back to 2.
  Session.CloseDatabase(a);
  EXPECT_EQ(Session.DatabaseCount(), 2u);
  EXPECT_EQ(a.UseCount(), 2u);
  // The third close removes a, leaving d as the only database.
  Session.CloseDatabase(a);
  Session.CloseDatabase(a);
  EXPECT_EQ(Session.DatabaseCount(), 1u);
  // d still holds the folder, so the lock file remains.
  EXPECT_TRUE(fs::exists(Dir.Path() / "kura.lck"));
}

TEST_F(DatabaseManagerTest, ContainerRefusesThe513thDatabase) {
  // Each distinct memory database takes one handle, which fills all 512 slots.
  for (int i = 0; i < 512; ++i) Session.OpenDatabase("Memory", "m" + std::to_string(i));
  try {
    Session.OpenDatabase("Memory", "one-more");
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    // The 513th open raises a plain std::runtime_error, and the count stays at 512.
    EXPECT_STREQ(e.what(), "Handle objects container capacity (512) exceeded");
  }
  EXPECT_EQ(Session.DatabaseCount(), 512u);
}

TEST(HandleObjects, LowestFreeNumberIsReused) {
  TKuraHandleObjects<int> handles(32, true);
  int a = 1, b = 2, c = 3;
  EXPECT_EQ(handles.Add(&a), 1u);
  EXPECT_EQ(handles.Add(&b), 2u);
  EXPECT_EQ(handles.Allocated(), 2u);  // grows in steps of capacity / 16
  // Freeing number 1 makes it the lowest free number, so the next Add returns 1 rather than 3.
  handles.Remove(1);
  EXPECT_EQ(handles.Get(1), nullptr);
  EXPECT_EQ(handles.Add(&c), 1u);
  EXPECT_EQ(handles.Get(1), &c);
  EXPECT_NE(handles.Lock(2), nullptr);
  // Number 0 is never handed out, so Lock finds nothing there.
  EXPECT_EQ(handles.Lock(0), nullptr);
  handles.Remove(0);  // not registered: nothing
  EXPECT_EQ(handles.Count(), 2u);
}

TEST_F(DatabaseManagerTest, MemoryDatabaseWritesNothingToDisk) {
  const fs::path before = fs::current_path();
  // The current directory becomes Dir, so any file the empty-path memory database wrote relative
  // to it would show up in Dir.
  fs::current_path(Dir.Path());
  TKuraDatabaseManager& memory = Session.OpenDatabase("memory", "");
  EXPECT_TRUE(memory.InMemory());
  EXPECT_EQ(memory.Directory(), "");
  memory.CreateTable("T", TwoFields());
  EXPECT_TRUE(memory.TableExists("T"));
  EXPECT_EQ(memory.ListTableNames(), std::vector<std::string>{"T"});
  EXPECT_EQ(fs::directory_iterator(Dir.Path()), fs::directory_iterator());
  // EXPECT does not return on failure, so the working directory is restored even if a check above
  // failed.
  fs::current_path(before);
  // A memory database with the folder "Temp" is a separate manager. It does not see table T of the
  // other memory database, hence 11010.
  TKuraDatabaseManager& temp = Session.OpenDatabase("Memory", "Temp");
  EXPECT_NE(&temp, &memory);
  EXPECT_EQ(CodeOf([&] { temp.OpenTable("T"); }), 11010);
  TKuraTableManager& table = memory.OpenTable("T");
  EXPECT_EQ(table.DataFile().FileHeader().FieldCount(), 2);
}

TEST_F(DatabaseManagerTest, CreateRefusesAnExistingTableAndAnOpenOne) {
  TKuraDatabaseManager& db = Session.OpenDatabase("D", Folder());
  db.CreateTable("T", TwoFields());
  // Table names collide regardless of case, so "t" is refused because T exists.
  EXPECT_EQ(CodeOf([&] { db.CreateTable("t", TwoFields()); }), 13060);
  TKuraTableManager& open = db.OpenTable("T");
  TKuraTableCreateParams overwrite = TwoFields();
  overwrite.Overwrite = true;
  // Overwrite does not get past an open table; an exclusive open of that open table is refused
  // with the same code.
  EXPECT_EQ(CodeOf([&] { db.CreateTable("T", overwrite); }), 11013);
  EXPECT_EQ(CodeOf([&] { db.OpenTable("T", "", true, false, false, false, false, true); }), 11013);
  db.CloseTable(open);
  EXPECT_FALSE(db.HasOpenTables());
  // A table manager built directly is not in the database's list, so closing it through the
  // database fails.
  TKuraTableManager stranger(db, "T");  // never handed out by the database
  EXPECT_EQ(CodeOf([&] { db.CloseTable(stranger); }), 11010);
}

TEST_F(DatabaseManagerTest, TempTableNamesSkipExistingTables) {
  TKuraDatabaseManager& db = Session.OpenDatabase("D", Folder());
  // Seed 1234567 gives its first five digits, 12345, followed by a counter starting at 0, plus
  // ".dat". Once 123450 exists, the counter moves on to 1. Seed 42 is shorter and stays whole,
  // giving 420.
  EXPECT_EQ(db.GetTempTableName(1234567), "123450.dat");
  db.CreateTable("123450", TwoFields());
  EXPECT_EQ(db.GetTempTableName(1234567), "123451.dat");
  EXPECT_EQ(db.GetTempTableName(42), "420.dat");
}

TEST_F(DatabaseManagerTest, PrivateDirectoryIsTrimmedWithASeparator) {
  // Surrounding spaces are trimmed and a separator is appended. An empty value falls back to the
  // current directory.
  Session.SetPrivateDirectory("  /tmp/work ");
  EXPECT_EQ(Session.PrivateDirectory(), "/tmp/work/");
  Session.SetPrivateDirectory("");
  EXPECT_EQ(Session.PrivateDirectory(), fs::current_path().string() + "/");
  // Zero steps reports a single 100 percent step. Three steps give 100 / 3 = 33 by integer
  // division.
  Session.SetProgress(0);
  EXPECT_EQ(Session.ProgressPercent(), 100);
  Session.SetProgress(3);
  EXPECT_EQ(Session.ProgressPercent(), 33);
}

TEST_F(DatabaseManagerTest, CommitWithoutReleaseKeepsTheTransactionOpen) {
  TKuraDatabaseManager& db = Session.OpenDatabase("D", Folder());
  db.CreateTable("T", TwoFields());
  TKuraTableManager& table = db.OpenTable("T");
  db.StartTransaction();
  ASSERT_TRUE(db.InTransaction());
  // A second StartTransaction is a no-op, so one rollback ends the transaction.
  db.StartTransaction();  // already active: nothing
  Insert(table, 2);
  // The first two inserts are written, but with these arguments the transaction stays active.
  db.CommitTransaction(false, false);
  EXPECT_TRUE(db.InTransaction());
  Insert(table, 3);
  EXPECT_EQ(table.DataFile().GetRecordCount(), 5);
  // Only the three inserts made after the commit are undone.
  db.RollbackTransaction();
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(table.DataFile().GetRecordCount(), 2);  // what the commit wrote
}

TEST_F(DatabaseManagerTest, RestrictedTransactionOpensAndFreesItsTables) {
  TKuraDatabaseManager& db = Session.OpenDatabase("D", Folder());
  db.CreateTable("A", TwoFields());
  db.CreateTable("B", TwoFields());
  // The restricted list names B and "a"; the lower-case name still matches table A. The
  // transaction opens the listed tables itself.
  db.StartTransaction({"B", "a"});
  EXPECT_TRUE(db.RestrictedTransaction());
  // The test never opened A, so FindTable finds the manager the transaction opened.
  TKuraTableManager* a = db.FindTable("A");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->InTransaction());
  Insert(*a, 4);
  // With both arguments true the transaction ends and the tables it opened are freed.
  db.CommitTransaction(true, true);
  EXPECT_FALSE(db.InTransaction());
  EXPECT_FALSE(db.HasOpenTables());  // opened for the transaction only
  EXPECT_EQ(db.OpenTable("A").DataFile().GetRecordCount(), 4);
}

class ThrowingHooks : public IKuraEngineHooks {
 public:
  void TransactionTrigger(TKuraTransactionTriggerKind kind, TKuraSessionManager& session,
                          const std::vector<std::string>&, TKuraDatabaseManager&) override {
    // Captures whether the session was inside the engine at the moment the hook ran.
    Inside = session.InsideEngine();
    Kinds.push_back(kind);
    if (Throw) throw std::runtime_error("hook failed");
  }
  std::vector<int> Kinds;
  bool Inside = false;
  bool Throw = false;
};

TEST_F(DatabaseManagerTest, TransactionHooksRunInsideTheEngineAndWrapForeignErrors) {
  ThrowingHooks hooks;
  // The hooks pointer is cleared at the end of the test because this hooks object is a local.
  Engine.Manager().SetHooks(&hooks);
  TKuraDatabaseManager& db = Session.OpenDatabase("D", Folder());
  db.StartTransaction();
  EXPECT_TRUE(hooks.Inside);
  // The inside-engine flag is set only around the hook call and is cleared once StartTransaction
  // returns.
  EXPECT_FALSE(Session.InsideEngine());
  db.RollbackTransaction();
  hooks.Throw = true;
  try {
    db.StartTransaction();
    FAIL() << "no error";
  } catch (const EKuraEngineError& e) {
    // The foreign exception becomes an engine error with code 11315, carrying its message
    // unchanged.
    EXPECT_EQ(e.ErrorCode(), 11315);
    EXPECT_EQ(e.ErrorMessage(), "hook failed");
  }
  EXPECT_FALSE(Session.InsideEngine());
  // The failed start was still recorded as a third ttStart call, and the flag was cleared despite
  // the throw.
  EXPECT_EQ(hooks.Kinds, (std::vector<int>{ttStart, ttRollback, ttStart}));
  Engine.Manager().SetHooks(nullptr);
}

TEST_F(DatabaseManagerTest, DeactivationFreesSessionsAndTheirTables) {
  TKuraDatabaseManager& db = Session.OpenDatabase("D", Folder());
  db.CreateTable("T", TwoFields());
  // The table is left open on purpose, so deactivation has something to close.
  db.OpenTable("T");
  EXPECT_EQ(Engine.Manager().SessionCount(), 1u);
  Engine.SetActive(false);
  EXPECT_EQ(Engine.Manager().SessionCount(), 0u);
  // Deactivation ended the only session and closed every registered file.
  EXPECT_EQ(Engine.Manager().Registry().Count(false), 0u);  // every file closed
}

}  // namespace
}  // namespace kura

namespace kura {
namespace {

TEST_F(DatabaseManagerTest, ClosingTheDatabaseKeepsWritesOfAnOpenExclusiveTable) {
  TKuraDatabaseManager& db = Session.OpenDatabase("D", Folder());
  db.CreateTable("T", TwoFields());
  // The inserts below are neither flushed nor closed before the database is closed.
  TKuraTableManager& table = db.OpenTable("T", "", true, false, false, false, false, true);
  Insert(table, 3);
  Session.CloseDatabase(db);
  TKuraDatabaseManager& again = Session.OpenDatabase("D", Folder());
  // Closing the database with the exclusive table still open kept all 3 records.
  EXPECT_EQ(again.OpenTable("T").DataFile().GetRecordCount(), 3);
}

TEST_F(DatabaseManagerTest, DeactivationDropsMemoryTables) {
  TKuraDatabaseManager& memory = Session.OpenDatabase("Memory", "M");
  memory.CreateTable("T", TwoFields());
  // Creating a memory table adds entries counted by Count(true); deactivation removes them.
  EXPECT_GT(Engine.Manager().Registry().Count(true), 0u);
  Engine.SetActive(false);
  EXPECT_EQ(Engine.Manager().Registry().Count(true), 0u);
}

}  // namespace
}  // namespace kura

namespace kura {
namespace {

// A folder whose lock file nobody may write: the database is read-only, a
// transaction start does nothing and writes are refused with 11013.
TEST(ReadOnlyDatabase, TransactionsDoNothingAndWritesAreRefused) {
  // The lock file is created and then made read-only on the in-memory OS before the engine starts
  // using that OS.
  TKuraMemoryOS os;
  TKuraOSHandle handle;
  ASSERT_EQ(os.Open("/ro/kura.lck", {.Write = true, .Create = true}, handle), 0);
  os.Close(handle);
  ASSERT_EQ(os.SetReadOnly("/ro/kura.lck", true), 0);
  TKuraEngineInstance engine(&os);
  engine.SetActive(true);
  TKuraDatabaseManager& db = engine.Manager().StartSession().OpenDatabase("D", "/ro");
  EXPECT_TRUE(db.ReadOnly());
  // Starting a transaction neither throws nor begins one on a read-only database.
  EXPECT_NO_THROW(db.StartTransaction());
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(CodeOf([&] { db.CreateTable("T", TwoFields()); }), 11013);
  // CheckNotReadOnly refuses with the same code as the failed CreateTable.
  EXPECT_EQ(CodeOf([&] { db.CheckNotReadOnly("T"); }), 11013);
}

}  // namespace
}  // namespace kura

namespace kura {
namespace {

TEST_F(DatabaseManagerTest, TemporaryTablesGoToMemoryOrThePrivateFolder) {
  TKuraDatabaseManager& memory = Session.OpenDatabase("Memory", "Work");
  // A memory database's temporary database is itself in memory, with the folder "Temp/".
  TKuraDatabaseManager& memoryTemp = memory.OpenTempDatabase();
  EXPECT_TRUE(memoryTemp.InMemory());
  EXPECT_EQ(memoryTemp.Directory(), "Temp/");
  TempDir privateDir;
  // The private folder must be set before OpenTempDatabase, which places a disk database's
  // temporary tables there.
  Session.SetPrivateDirectory(privateDir.Path().string());
  TKuraDatabaseManager& db = Session.OpenDatabase("D", Folder());
  TKuraDatabaseManager& temp = db.OpenTempDatabase();
  EXPECT_EQ(temp.Directory(), privateDir.Path().string() + "/");
  // Both temporary databases are closed explicitly.
  Session.CloseDatabase(temp);
  Session.CloseDatabase(memoryTemp);
}

}  // namespace
}  // namespace kura

namespace kura {
namespace {

TEST_F(DatabaseManagerTest, TemporaryTableSurvivesUntilDeleted) {
  TKuraDatabaseManager& db = Session.OpenDatabase("D", Folder());
  // Seed 777 gives a name of the form shown above, ".dat" included, that no existing table uses.
  const std::string name = db.GetTempTableName(777);
  TKuraTableCreateParams params = TwoFields();
  params.Temporary = true;
  params.OpenAfterCreate = true;
  // With OpenAfterCreate the table comes back open, so it is closed below.
  TKuraTableManager* table = db.CreateTable(name, params);
  ASSERT_NE(table, nullptr);
  EXPECT_TRUE(table->Temporary());
  db.CloseTable(*table);
  // A temporary table's files stay on disk after a plain close until the table is deleted.
  EXPECT_TRUE(db.TableExists(name, false, true));
  EXPECT_EQ(db.OpenTable(name, "", true, false, false, false, true).DataFile().GetRecordCount(), 0);
}

}  // namespace
}  // namespace kura

namespace kura {
namespace {

// A temporary table closed to be freed is deleted next: its cached blocks
// are dropped, not written. Closed to stay, an exclusive one is flushed.
TEST_F(DatabaseManagerTest, TemporaryTableFreedAtCloseDropsItsBuffers) {
  TKuraDatabaseManager& db = Session.OpenDatabase("D", Folder());
  // Both modes are run in one test, with different seeds so the table names never clash.
  for (const bool freed : {false, true}) {
    SCOPED_TRACE(freed);
    const std::string name = db.GetTempTableName(freed ? 778 : 779);
    TKuraTableCreateParams params = TwoFields();
    params.Temporary = true;
    db.CreateTable(name, params);
    // The seventh flag, set here as for the temporary table above, is used with the last flag from
    // the exclusive opens.
    TKuraTableManager& table = db.OpenTable(name, "", true, false, false, false, true, true);
    std::vector<uint8_t> record = table.DataFile().CreateRecord();
    table.DataFile().InsertRecord(record);
    db.CloseTable(table, freed);
    TKuraTableManager& again = db.OpenTable(name, "", true, false, false, false, true, true);
    // Freed: the unwritten insert was dropped, giving 0. Kept: the exclusive table was flushed at
    // close, giving 1.
    EXPECT_EQ(again.DataFile().GetRecordCount(), freed ? 0 : 1);
    db.CloseTable(again, true);
    // Deleting the table lets each iteration start from a table that does not exist.
    db.DeleteTable(name);
  }
}

}  // namespace
}  // namespace kura
