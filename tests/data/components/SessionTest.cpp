// Session components: defaults, names, activation and its settings,
// automatic names, passwords, and what deactivation does to databases.
#include <gtest/gtest.h>

#include <QDir>
#include <QObject>
#include <memory>
#include <vector>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraEngine.h"
#include "data/components/TKuraSession.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::DatabaseErrorOf;

// SetEngineVersion does not change the reported version, and the default session is named
// "Default".
TEST(Session, DefaultsAndTheDefaultSession) {
  TKuraSession session;
  EXPECT_FALSE(session.Active());
  EXPECT_EQ(session.PrivateDir(), QDir::tempPath());
  EXPECT_EQ(session.ProgressSteps(), 20);
  EXPECT_EQ(session.LockRetryCount(), 15);
  EXPECT_EQ(session.LockWaitTime(), 100);
  EXPECT_EQ(session.LockProtocol(), TLockProtocol::lpPessimistic);
  EXPECT_EQ(session.SessionType(), TSessionType::stLocal);
  EXPECT_TRUE(session.KeepConnections());
  EXPECT_FALSE(session.ForceBufferFlush());
  EXPECT_EQ(session.EngineVersion(), "4.50 Build 5");
  session.SetEngineVersion("1.0");
  EXPECT_EQ(session.EngineVersion(), "4.50 Build 5");
  EXPECT_EQ(KuraDefaultSession().SessionName(), "Default");
  EXPECT_TRUE(KuraDefaultSession().IsDefault());
}

TEST(Session, NamesAreUniqueWithoutRegardToCase) {
  // The call makes sure the default session exists, so the "Default" check below has a name to
  // clash with.
  KuraDefaultSession();
  // Held on the heap so that reset can destroy it partway through the test, freeing its name for
  // `second`.
  auto first = std::make_unique<TKuraSession>();
  first->SetSessionName("ScheDBSession");
  TKuraSession second;
  EXPECT_EQ(DatabaseErrorOf([&] { second.SetSessionName("ScheDBSession"); }),
            "Session name 'ScheDBSession' already exists");
  EXPECT_EQ(DatabaseErrorOf([&] { second.SetSessionName("schedbsession"); }),
            "Session name 'schedbsession' already exists");
  EXPECT_EQ(DatabaseErrorOf([&] { second.SetSessionName("Default"); }),
            "Session name 'Default' already exists");
  // After the failed attempts, the name is still empty.
  EXPECT_TRUE(second.SessionName().isEmpty());
  first.reset();
  second.SetSessionName("ScheDBSession");
  EXPECT_EQ(second.SessionName(), "ScheDBSession");
}

TEST(Session, ActivationHandsTheSettingsToTheEngineSession) {
  TKuraSession session;
  session.SetSessionName("Settings");
  session.SetForceBufferFlush(true);
  session.SetLockRetryCount(3);
  session.SetLockWaitTime(7);
  session.SetLockProtocol(TLockProtocol::lpOptimistic);
  // A value above 100 is ignored, so only the following 50 takes effect.
  session.SetProgressSteps(101);  // above 100: ignored
  session.SetProgressSteps(50);
  int startups = 0;
  session.OnStartup = [&](TKuraSession&) { ++startups; };
  // Opening also activates the engine and the default session, and OnStartup runs once.
  session.Open();
  ASSERT_TRUE(session.Active());
  EXPECT_EQ(startups, 1);
  EXPECT_TRUE(KuraEngine().Active());
  EXPECT_TRUE(KuraDefaultSession().Active());
  EXPECT_EQ(session.EngineSessionName(), "Settings_-1");
  TKuraSessionManager& handle = *session.Handle();
  EXPECT_TRUE(handle.ForceBufferFlush());
  EXPECT_EQ(handle.LockRetries(), 3);
  EXPECT_EQ(handle.LockWait(), 7);
  EXPECT_EQ(handle.LockProtocol(), 1);
  EXPECT_EQ(handle.Progress(), 50);
  // The default private folder reaches the engine session with a trailing "/".
  EXPECT_EQ(handle.PrivateDirectory(), QDir::tempPath().toStdString() + "/");
  // While active, a change reaches the engine session at once.
  session.SetLockRetryCount(9);
  session.SetStrictChangeDetection(true);
  EXPECT_EQ(handle.LockRetries(), 9);
  EXPECT_TRUE(handle.StrictChangeDetection());
}

TEST(Session, ActiveSessionRefusesNameAndTypeChanges) {
  TKuraSession session;
  session.SetSessionName("Busy");
  session.Open();
  const QString active = "Cannot perform this operation on an active session";
  EXPECT_EQ(DatabaseErrorOf([&] { session.SetSessionName("Other"); }), active);
  // Once the session is closed, the name can be changed again.
  EXPECT_EQ(DatabaseErrorOf([&] { session.SetSessionType(TSessionType::stRemote); }), active);
  session.Close();
  session.SetSessionName("Other");
  EXPECT_EQ(session.SessionName(), "Other");
}

TEST(Session, FailedActivationLeavesTheSessionInactive) {
  TKuraSession unnamed;
  EXPECT_EQ(DatabaseErrorOf([&] { unnamed.Open(); }), "Session name is missing");
  EXPECT_FALSE(unnamed.Active());
  TKuraSession remote;
  remote.SetSessionName("Remote");
  remote.SetSessionType(TSessionType::stRemote);
  // The engine's session count is taken before the failed open and compared after it, showing that
  // no engine session is left behind.
  const size_t sessions = KuraEngineInstance().Manager().SessionCount();
  EXPECT_FALSE(DatabaseErrorOf([&] { remote.Open(); }).isEmpty());
  EXPECT_FALSE(remote.Active());
  EXPECT_EQ(KuraEngineInstance().Manager().SessionCount(), sessions);
}

TEST(Session, PasswordsNeedAnActiveSession) {
  TKuraSession session;
  session.SetSessionName("Passwords");
  // Passwords can only be added once the session is open. After that, they go to the engine
  // session, where one can be removed or all of them at once.
  EXPECT_EQ(DatabaseErrorOf([&] { session.AddPassword("secret"); }),
            "Cannot perform this operation on an inactive session");
  session.Open();
  session.AddPassword("secret");
  session.AddPassword("other");
  EXPECT_TRUE(session.Handle()->CheckForPassword("secret"));
  session.RemovePassword("secret");
  EXPECT_FALSE(session.Handle()->CheckForPassword("secret"));
  session.RemoveAllPasswords();
  EXPECT_FALSE(session.Handle()->CheckForPassword("other"));
}

TEST(Session, PasswordCallbackReachesOnPassword) {
  TKuraSession session;
  session.SetSessionName("Asked");
  int asked = 0;
  session.OnPassword = [&](TKuraSession& sender, bool& retry) {
    ++asked;
    sender.AddPassword("given");
    retry = true;
  };
  session.Open();
  // Asking the engine session for a password calls OnPassword once. The handler adds a password
  // and sets retry, and the ask then returns true.
  EXPECT_TRUE(session.Handle()->Passwords().AskForPassword("T"));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(session.Handle()->CheckForPassword("given"));
}

TEST(Session, AutoSessionNameNamesTheOwnersComponents) {
  QObject form;
  form.setObjectName("Form");
  // The components are children of `form` and are deleted with it, so there is no delete.
  auto* session = new TKuraSession(&form);
  session->setObjectName("Session1");
  auto* database = new TKuraDatabase(&form);
  // The automatic name starts with the session's object name and "_", and the database under the
  // same owner takes the same session name.
  session->SetAutoSessionName(true);
  const QString name = session->SessionName();
  EXPECT_TRUE(name.startsWith("Session1_")) << name.toStdString();
  EXPECT_EQ(database->SessionName(), name);
  EXPECT_EQ(DatabaseErrorOf([&] { session->SetSessionName("Manual"); }),
            "Cannot perform this operation on the active auto-session");
  TKuraSession second(&form);
  EXPECT_EQ(DatabaseErrorOf([&] { second.SetAutoSessionName(true); }),
            "This auto-session already exists");
  // Switching the automatic name back on after turning it off is refused.
  session->SetAutoSessionName(false);
  EXPECT_EQ(DatabaseErrorOf([&] { session->SetAutoSessionName(true); }),
            "The active auto-session can be the only active session");
}

TEST(Session, DeactivationClosesDatabasesAndFreesTemporaryOnes) {
  test::TempDir dir;
  TKuraSession session;
  session.SetSessionName("Owner");
  TKuraDatabase named;
  named.SetSessionName("Owner");
  named.SetDatabaseName("Named");
  named.SetDirectory(QString::fromStdString(dir.Path().string()));
  // Opening the named database activates the session "Owner". The folder path below adds a
  // temporary database, giving two.
  named.Open();
  TKuraDatabase& temporary = session.OpenDatabase(QString::fromStdString(dir.Path().string()));
  EXPECT_TRUE(temporary.Temporary());
  EXPECT_EQ(session.DatabaseCount(), 2);
  int shutdowns = 0;
  session.OnShutdown = [&](TKuraSession&) { ++shutdowns; };
  // Close disconnects the named database and frees the temporary one, leaving only the named
  // database counted, and runs OnShutdown once.
  session.Close();
  EXPECT_FALSE(named.Connected());
  EXPECT_EQ(session.DatabaseCount(), 1);
  EXPECT_EQ(shutdowns, 1);
}

TEST(Session, DestroyedSessionHandsItsDatabasesToTheDefaultSession) {
  // The database is declared outside the block, so it outlives the session.
  TKuraDatabase database;
  {
    TKuraSession session;
    session.SetSessionName("Short");
    database.SetSessionName("Short");
    database.SetDatabaseName("Mem1");
    // The second name replaces the first; "Memory" is the in-memory database, which needs no
    // folder.
    database.SetDatabaseName("Memory");
    database.Open();
    EXPECT_EQ(database.Session(), &session);
  }
  // Destroying the session disconnects the database, moves it to the default session and clears
  // its session name.
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.Session(), &KuraDefaultSession());
  EXPECT_TRUE(database.SessionName().isEmpty());
}

}  // namespace
}  // namespace kura
