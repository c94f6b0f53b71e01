// Database components: names and folders, connecting (the application's
// sequence, a missing folder, the in-memory database), temporary databases
// through the session, transactions, and datasets closed on disconnect.
#include <gtest/gtest.h>

#include <QStringList>
#include <filesystem>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraEngine.h"
#include "data/components/TKuraSession.h"
#include "data/framework/TMemDataSet.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

namespace fs = std::filesystem;
using test::DatabaseErrorOf;

// A table of one field named ID and no key, enough for CreateTable in the tests below.
TKuraTableCreateParams OneField() {
  TKuraTableCreateParams params;
  TKuraFieldDefinition id;
  id.FieldName = "ID";
  id.DataType = 6;
  params.Fields = {id};
  return params;
}

// The application's components: session "ScheDBSession" flushing buffers,
// database "ScheduleDB" in it, its folder given at run time.
class DatabaseTest : public ::testing::Test {
 protected:
  // The directory is not set here; each test sets its own before connecting. Database is declared
  // after Session, so it is destroyed first.
  DatabaseTest() {
    Session.SetSessionName("ScheDBSession");
    Session.SetForceBufferFlush(true);
    Database.SetDatabaseName("ScheduleDB");
    Database.SetSessionName("ScheDBSession");
  }
  // The folder without a trailing separator. The engine-side Directory() is expected to carry a
  // trailing "/".
  QString Folder() const { return QString::fromStdString(Dir.Path().string()); }

  test::TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
};

TEST_F(DatabaseTest, ApplicationSequenceConnectsAndActivatesTheSession) {
  // Disconnecting a component that was never connected does nothing and raises nothing.
  Database.SetConnected(false);  // a fresh start: nothing to do
  Database.SetDirectory(Folder());
  // Connecting activates the named session. Session() then resolves to the fixture's Session
  // object.
  Database.SetConnected(true);
  ASSERT_TRUE(Database.Connected());
  EXPECT_TRUE(Session.Active());
  EXPECT_EQ(Database.Session(), &Session);
  EXPECT_TRUE(Session.Handle()->ForceBufferFlush());
  // The component keeps the folder as given, while the engine database adds a trailing "/".
  EXPECT_EQ(Database.Handle()->Directory(), Dir.Path().string() + "/");
  // Connecting creates the lock file inside the folder.
  EXPECT_TRUE(fs::exists(Dir.Path() / "kura.lck"));
  Database.Handle()->CreateTable("todolist", OneField());
  EXPECT_EQ(Database.TableNames(), QStringList{"todolist"});
  QStringList names;
  // The session lists tables by the database's name.
  Session.GetTableNames("ScheduleDB", names);
  EXPECT_EQ(names, QStringList{"todolist"});
  EXPECT_EQ(Database.EngineVersion(), "4.50 Build 5");
}

// The cases cover trailing separators, surrounding spaces, doubled separators and backslashes, all
// reduced to one form; the root "/" is kept as it is.
TEST_F(DatabaseTest, DirectoryIsNormalisedAndFixedWhileConnected) {
  const struct {
    const char* Given;
    const char* Kept;
  } cases[] = {
      {"/data/Table/", "/data/Table"},
      {"  /data/Table//  ", "/data/Table"},
      {"\\data\\Table\\", "/data/Table"},
      {"/", "/"},
  };
  for (const auto& c : cases) {
    Database.SetDirectory(c.Given);
    EXPECT_EQ(Database.Directory(), c.Kept) << c.Given;
  }
  Database.SetDirectory(Folder());
  Database.Open();
  const QString open = "Cannot perform this operation on an open database";
  // While the database is open, all three setters raise. The last check shows the directory did
  // not change.
  EXPECT_EQ(DatabaseErrorOf([&] { Database.SetDirectory("/elsewhere"); }), open);
  EXPECT_EQ(DatabaseErrorOf([&] { Database.SetDatabaseName("Other"); }), open);
  EXPECT_EQ(DatabaseErrorOf([&] { Database.SetSessionName("Default"); }), open);
  EXPECT_EQ(Database.Directory(), Folder());
}

TEST_F(DatabaseTest, NamesAreCheckedWithinTheSession) {
  // A name containing "/" is rejected as soon as it is set.
  EXPECT_EQ(DatabaseErrorOf([&] { Database.SetDatabaseName("a/b"); }),
            "Database name 'a/b' is not valid");
  TKuraDatabase empty;
  EXPECT_EQ(DatabaseErrorOf([&] { empty.Open(); }), "Database name is missing");
  TKuraDatabase unknown;
  unknown.SetDatabaseName("X");
  unknown.SetSessionName("NoSuchSession");
  // An unknown session name is accepted when set and only fails at Open, which leaves the database
  // disconnected.
  EXPECT_EQ(DatabaseErrorOf([&] { unknown.Open(); }), "Session name 'NoSuchSession' is not valid");
  EXPECT_FALSE(unknown.Connected());
  TKuraDatabase twin;
  twin.SetSessionName("ScheDBSession");
  // Since the session already exists, a duplicate name is caught when it is set. Names compare
  // without regard to case: "scheduledb" clashes with "ScheduleDB".
  EXPECT_EQ(DatabaseErrorOf([&] { twin.SetDatabaseName("scheduledb"); }),
            "Database name 'scheduledb' already exists");
  // A database named before its session exists waits in the default
  // session and meets the other names when it connects.
  TKuraDatabase early;
  // Session "Late" does not exist yet, so this name is accepted now. The clash with "dup" is only
  // found at Open.
  early.SetSessionName("Late");
  early.SetDatabaseName("Dup");
  TKuraSession late;
  late.SetSessionName("Late");
  TKuraDatabase existing(&late);
  existing.SetDatabaseName("dup");
  EXPECT_EQ(DatabaseErrorOf([&] { early.Open(); }), "Database name 'Dup' already exists");
  EXPECT_FALSE(early.Connected());
}

TEST_F(DatabaseTest, MissingFolderLeavesTheDatabaseDisconnected) {
  Database.SetDirectory(Folder() + "/missing/deeper");
  try {
    Database.Open();
    FAIL() << "connected to a missing folder";
  } catch (const EKuraEngineError& e) {
    // A missing folder raises EKuraEngineError carrying KURA_OSENOENT, not EDatabaseError.
    EXPECT_EQ(e.ErrorCode(), KURA_OSENOENT);
  }
  EXPECT_FALSE(Database.Connected());
  // The engine session holds no database afterwards, and Open created no folders.
  EXPECT_EQ(Session.Handle()->DatabaseCount(), 0u);
  EXPECT_FALSE(fs::exists(Dir.Path() / "missing"));
}

TEST_F(DatabaseTest, TransactionsNeedAConnectedDatabaseAndPairUp) {
  EXPECT_EQ(DatabaseErrorOf([&] { Database.StartTransaction(); }),
            "Cannot perform this operation on a closed database");
  Database.SetDirectory(Folder());
  Database.Open();
  // Commit and Rollback without a started transaction both raise.
  EXPECT_EQ(DatabaseErrorOf([&] { Database.Commit(); }),
            "Database 'ScheduleDB' has no active transaction");
  EXPECT_EQ(DatabaseErrorOf([&] { Database.Rollback(); }),
            "Database 'ScheduleDB' has no active transaction");
  QStringList events;
  // Each handler records InTransaction at the moment it runs. The all-zero results show that the
  // start event comes before the transaction begins, and the commit and rollback events after it
  // ends.
  Database.OnStartTransaction = [&](TKuraDatabase&) {
    events << QString("start %1").arg(Database.InTransaction());
  };
  Database.OnCommit = [&](TKuraDatabase&) {
    events << QString("commit %1").arg(Database.InTransaction());
  };
  Database.OnRollback = [&](TKuraDatabase&) {
    events << QString("rollback %1").arg(Database.InTransaction());
  };
  Database.StartTransaction();
  EXPECT_TRUE(Database.InTransaction());
  EXPECT_EQ(DatabaseErrorOf([&] { Database.StartTransaction(); }),
            "Database 'ScheduleDB' already has an active transaction");
  Database.Commit();
  Database.Handle()->CreateTable("T", OneField());
  // Giving a list of tables makes the engine transaction a restricted one.
  Database.StartTransaction({"T"});
  EXPECT_TRUE(Database.Handle()->RestrictedTransaction());
  Database.Rollback();
  EXPECT_FALSE(Database.InTransaction());
  EXPECT_EQ(events, (QStringList{"start 0", "commit 0", "start 0", "rollback 0"}));
}

TEST_F(DatabaseTest, DisconnectClosesTheRegisteredDataSets) {
  TMemDataSet dataSet;
  dataSet.FieldDefs().Add("A", TFieldType::ftInteger);
  dataSet.Open();
  Database.SetDirectory(Folder());
  Database.Open();
  // Once registered with the database, the dataset is closed by Close even though it was opened on
  // its own.
  Database.RegisterDataSet(dataSet);
  Database.Close();
  EXPECT_FALSE(dataSet.Active());
}

TEST_F(DatabaseTest, OpenDatabaseCountsUsesOfANamedComponent) {
  Database.SetDirectory(Folder());
  // The lookup by name ignores case, connects the found component, and counts one use per call.
  TKuraDatabase& opened = Session.OpenDatabase("scheduledb");
  EXPECT_EQ(&opened, &Database);
  EXPECT_TRUE(Database.Connected());
  Session.OpenDatabase("ScheduleDB");
  EXPECT_EQ(Database.RefCount(), 2);
  // Two closes bring the use count back to zero. The database stays connected while KeepConnection
  // is on; with it off, the last close disconnects.
  Session.CloseDatabase(Database);
  Session.CloseDatabase(Database);
  EXPECT_TRUE(Database.Connected());  // KeepConnection
  Database.SetKeepConnection(false);
  Session.OpenDatabase("ScheduleDB");
  Session.CloseDatabase(Database);
  EXPECT_FALSE(Database.Connected());
}

// A folder path instead of a name makes the session create a temporary database. With
// KeepConnections off, its last close frees it.
TEST_F(DatabaseTest, FolderPathOpensATemporaryDatabase) {
  Session.SetKeepConnections(false);
  const int before = Session.DatabaseCount();
  TKuraDatabase& temporary = Session.OpenDatabase(Folder() + "/");
  EXPECT_TRUE(temporary.Temporary());
  EXPECT_TRUE(temporary.Connected());
  // The trailing "/" of the given path is dropped from Directory, yet FindDatabase still finds the
  // database by the path as given.
  EXPECT_EQ(temporary.Directory(), Folder());
  EXPECT_EQ(temporary.Handle()->Directory(), Dir.Path().string() + "/");
  EXPECT_EQ(Session.FindDatabase(Folder() + "/"), &temporary);
  EXPECT_EQ(Session.DatabaseCount(), before + 1);
  Session.CloseDatabase(temporary);  // the last use frees it
  EXPECT_EQ(Session.DatabaseCount(), before);
}

TEST_F(DatabaseTest, KeptTemporaryDatabaseGoesWithDropConnections) {
  const int before = Session.DatabaseCount();
  // With KeepConnections at its default, closing the temporary database keeps it counted until
  // DropConnections.
  TKuraDatabase& temporary = Session.OpenDatabase(Folder());
  Session.CloseDatabase(temporary);
  EXPECT_EQ(Session.DatabaseCount(), before + 1);
  Session.DropConnections();
  EXPECT_EQ(Session.DatabaseCount(), before);
}

TEST_F(DatabaseTest, FailedTemporaryConnectionIsFreed) {
  const int before = Session.DatabaseCount();
  // A temporary database whose folder is missing raises, and it is removed again, so the count
  // does not change.
  EXPECT_THROW(Session.OpenDatabase(Folder() + "/missing"), EKuraEngineError);
  EXPECT_EQ(Session.DatabaseCount(), before);
}

// Runs last in this file on purpose: it deactivates the engine, which
// drops the in-memory tables of every test before it.
TEST_F(DatabaseTest, InMemoryDatabaseKeepsItsTablesOffTheDisk) {
  // The working directory is checked too, to show the table was not written there either.
  const fs::path cwd = fs::current_path();
  Database.SetDatabaseName("Memory");
  Database.SetDirectory(Folder());  // ignored for the in-memory database
  Database.Open();
  ASSERT_TRUE(Database.Handle()->InMemory());
  Database.Handle()->CreateTable("Notes", OneField());
  EXPECT_EQ(Database.TableNames(), QStringList{"Notes"});
  EXPECT_FALSE(fs::exists(cwd / "Notes.dat"));
  EXPECT_FALSE(fs::exists(Dir.Path() / "kura.lck"));
  // Deactivating the engine disconnects the database and deactivates its session. Reopening shows
  // the in-memory tables are gone.
  KuraEngine().SetActive(false);
  EXPECT_FALSE(Database.Connected());
  EXPECT_FALSE(Session.Active());
  Database.Open();
  EXPECT_TRUE(Database.TableNames().isEmpty());
}

}  // namespace
}  // namespace kura
