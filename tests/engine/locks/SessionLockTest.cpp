// Locks between two sessions of one process: each has its own database
// lock manager and table locks, sharing the process's file objects, so
// they exclude each other through the file objects' lock lists exactly as
// processes do through the operating system.
#include <gtest/gtest.h>

#include "LockTestSupport.h"
#include "engine/file/TKuraFileRegistry.h"
#include "engine/locks/TKuraLockLayout.h"
#include "engine/os/TKuraMemoryOS.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::ErrorOf;
using test::TSessionTable;

// Both sessions open t through the same FRegistry, so they share its file objects; u.dat serves
// the misuse cases.
class TwoSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    test::Touch(FDir.File("t.dat"));
    test::Touch(FDir.File("u.dat"));
    First = std::make_unique<TSessionTable>(FRegistry, Folder(), "t", test::ShortSettings());
    Second = std::make_unique<TSessionTable>(FRegistry, Folder(), "t", test::ShortSettings());
  }
  std::string Folder() const { return FDir.Path().string(); }

  test::TempDir FDir;
  TKuraFileRegistry FRegistry;
  std::unique_ptr<TSessionTable> First, Second;
};

TEST_F(TwoSessions, RecordLockExcludesTheOtherSessionUntilReleased) {
  First->Locks->LockRecord(5);
  EXPECT_EQ(ErrorOf([&] { Second->Locks->LockRecord(5); }), KURA_RECLOCKFAILED);
  EXPECT_FALSE(Second->Manager->IsReadLocked()) << "a failed record lock keeps the read lock state";
  Second->Locks->ReadLockTable();
  EXPECT_EQ(ErrorOf([&] { Second->Locks->LockRecord(5); }), KURA_RECLOCKFAILED);
  EXPECT_TRUE(Second->Manager->IsReadLocked()) << "... also when it was held";
  Second->Locks->ReadUnlockTable();
  EXPECT_TRUE(Second->Locks->CheckForRecordLock(5));
  EXPECT_FALSE(First->Locks->CheckForRecordLock(5)) << "our own lock is not another's";
  Second->Locks->LockRecord(6);
  // Once First unlocks 5, Second can take it while it still holds 6.
  First->Locks->UnlockRecord(5);
  Second->Locks->LockRecord(5);
  EXPECT_TRUE(Second->Locks->RecordIsLocked(5));
}

TEST_F(TwoSessions, RecordLockRunsChangeDetectionUnderTheReadLock) {
  Second->Detection.Changed = true;
  // LockRecord returns what the change detection answered, and the detection runs once.
  EXPECT_TRUE(Second->Locks->LockRecord(1));
  EXPECT_EQ(Second->Detection.Calls, 1);
  EXPECT_FALSE(Second->Manager->IsReadLocked()) << "the temporary read lock is given back";
}

TEST_F(TwoSessions, StrictDetectionLocksRecordsWithoutReadLock) {
  Second->Database.SetSessionSettings(3, 5, true);
  Second->Detection.Changed = true;
  // With strict detection set, LockRecord runs no detection and returns false although Changed is
  // true.
  EXPECT_FALSE(Second->Locks->LockRecord(1));
  EXPECT_EQ(Second->Detection.Calls, 0);
}

TEST_F(TwoSessions, MisuseIsReportedWithTheTableError) {
  struct TCase {
    const char* Name;
    std::function<void(TKuraTableLocks&)> Call;
    uint16_t Error;
  };
  // Each case runs on a fresh session of u, so it starts without locks from an earlier case, and
  // every error must name the table u.
  const TCase cases[] = {
      {"record 0", [](TKuraTableLocks& l) { l.LockRecord(0); }, KURA_RECLOCKFAILED},
      {"record twice",
       [](TKuraTableLocks& l) {
         l.LockRecord(3);
         l.LockRecord(3);
       },
       KURA_RECLOCKFAILED},
      {"record past the layout", [](TKuraTableLocks& l) { l.LockRecord(1000000001); },
       KURA_RECLOCKFAILED},
      {"unknown record unlock", [](TKuraTableLocks& l) { l.UnlockRecord(9); }, KURA_UNLOCKFAILED},
      {"table lock over a record lock",
       [](TKuraTableLocks& l) {
         l.LockRecord(4);
         l.LockTable();
       },
       KURA_LOCKED},
      {"table lock twice",
       [](TKuraTableLocks& l) {
         l.LockTable();
         l.LockTable();
       },
       KURA_LOCKED},
      {"table unlock without lock", [](TKuraTableLocks& l) { l.UnlockTable(); }, KURA_UNLOCKFAILED},
  };
  for (const TCase& c : cases) {
    TSessionTable session(FRegistry, Folder(), "u", test::ShortSettings());
    try {
      c.Call(*session.Locks);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.Error) << c.Name;
      EXPECT_EQ(e.ErrorTableName(), "u") << c.Name;
    }
  }
}

TEST_F(TwoSessions, TableLockCoversEveryRecordAndRecordCallsPassThrough) {
  First->Locks->LockTable();
  // First's table lock refuses Second's record 1000000000 as well as Second's table lock.
  EXPECT_EQ(ErrorOf([&] { Second->Locks->LockRecord(1000000000); }), KURA_RECLOCKFAILED);
  EXPECT_EQ(ErrorOf([&] { Second->Locks->LockTable(); }), KURA_LOCKED);
  // Record calls of the table-lock holder do nothing, in pairs.
  EXPECT_FALSE(First->Locks->LockRecord(7));
  First->Locks->UnlockRecord(7);
  First->Locks->UnlockTable();
  // Second can take 7, so First's LockRecord(7) under its table lock took no byte.
  Second->Locks->LockRecord(7);
}

TEST_F(TwoSessions, SemaphoresAreSharedBytesThatNeverRaise) {
  EXPECT_TRUE(First->Locks->LockSemaphore(1));
  EXPECT_TRUE(First->Locks->LockSemaphore(1024));
  EXPECT_FALSE(First->Locks->LockSemaphore(1)) << "held already";
  // Valid semaphores run from 1 to 1024: 0 and 1025 are refused by returning false rather than
  // raising.
  EXPECT_FALSE(First->Locks->LockSemaphore(0));
  EXPECT_FALSE(First->Locks->LockSemaphore(1025));
  EXPECT_FALSE(Second->Locks->LockSemaphore(1024));
  // Semaphores lie outside the record range: a table lock does not meet them.
  Second->Locks->LockTable();
  First->Locks->UnlockAllSemaphores();
  EXPECT_TRUE(Second->Locks->LockSemaphore(1024));
  // Semaphore 1024 now belongs to Second, so First has nothing to unlock.
  EXPECT_FALSE(First->Locks->UnlockSemaphore(1024));
}

TEST_F(TwoSessions, UnlocksInsideATransactionWaitForItsEnd) {
  First->Locks->StartTransaction(true);
  First->Locks->LockRecord(2);
  // Inside the transaction the unlock is deferred: RecordIsLocked turns false while the byte stays
  // held against Second.
  First->Locks->UnlockRecord(2);
  EXPECT_FALSE(First->Locks->RecordIsLocked(2));
  EXPECT_EQ(ErrorOf([&] { Second->Locks->LockRecord(2); }), KURA_RECLOCKFAILED);
  First->Locks->LockRecord(2);  // taken back without touching the file
  First->Locks->UnlockRecord(2);
  EXPECT_EQ(ErrorOf([&] { First->Locks->LockTable(); }), KURA_LOCKED)
      << "the deferred record byte lies inside the table range";
  First->Locks->EndTransaction();
  Second->Locks->LockRecord(2);
  Second->Locks->UnlockRecord(2);

  Second->Locks->StartTransaction(true);
  // A table lock unlocked inside the transaction is deferred too and keeps every record of t from
  // First until EndTransaction.
  Second->Locks->LockTable();
  Second->Locks->UnlockTable();
  EXPECT_EQ(ErrorOf([&] { First->Locks->LockRecord(9); }), KURA_RECLOCKFAILED);
  Second->Locks->LockTable();
  Second->Locks->UnlockTable();
  Second->Locks->EndTransaction();
  First->Locks->LockRecord(9);
}

TEST_F(TwoSessions, UnlockAllDefersInsideATransactionUnlessAskedForTheDeferredToo) {
  First->Locks->StartTransaction(false);
  First->Locks->LockRecord(1);
  First->Locks->LockRecord(2);
  // UnlockAll(false) defers like UnlockRecord; UnlockAll(true) also releases what was deferred,
  // before the transaction ends.
  First->Locks->UnlockAll(false);
  EXPECT_FALSE(First->Locks->RecordIsLocked(1));
  EXPECT_EQ(ErrorOf([&] { Second->Locks->LockRecord(2); }), KURA_RECLOCKFAILED);
  First->Locks->UnlockAll(true);
  Second->Locks->LockRecord(1);
  Second->Locks->LockRecord(2);
  First->Locks->EndTransaction();
  EXPECT_EQ(First->Manager->LockStates(), 0);
}

TEST_F(TwoSessions, TransactionByteHoldsOffTheOtherSessionsWriter) {
  First->Locks->StartTransaction(true);
  // StartTransaction(true) takes the transaction byte, which refuses Second's writer and leaves no
  // transaction state on it.
  EXPECT_EQ(ErrorOf([&] { Second->Locks->WriteLockTable(); }), KURA_WRITELOCK);
  EXPECT_FALSE(Second->Manager->IsTransLocked());
  First->Locks->WriteLockTable();  // the commit's write lock
  First->Locks->WriteUnlockTable();
  First->Locks->EndTransaction();
  EXPECT_FALSE(First->Manager->IsTransLocked());
  Second->Locks->WriteLockTable();
  // Second's write lock holds the transaction byte too, and the unlock returns every state to 0.
  EXPECT_TRUE(Second->Manager->IsTransLocked());
  Second->Locks->WriteUnlockTable();
  EXPECT_EQ(Second->Manager->LockStates(), 0);
}

TEST_F(TwoSessions, ReadersShareAndExcludeWriters) {
  EXPECT_TRUE(First->Manager->ReadLock());
  EXPECT_TRUE(Second->Manager->ReadLock());
  EXPECT_FALSE(Second->Manager->ReadLock()) << "already read-locked";
  // A third session with a 30 ms timeout, so its refused write lock fails fast.
  TSessionTable third(FRegistry, Folder(), "t", test::ShortSettings(30));
  EXPECT_EQ(ErrorOf([&] { third.Locks->WriteLockTable(); }), KURA_WRITELOCK);
  First->Manager->ReadUnlock();
  Second->Manager->ReadUnlock();
  third.Locks->WriteLockTable();
  // While the third session writes, readers are refused.
  EXPECT_EQ(ErrorOf([&] { First->Locks->ReadLockTable(); }), KURA_READLOCK);
}

TEST_F(TwoSessions, WriteLockOverOwnReadLockGivesItBackAfterwards) {
  First->Locks->ReadLockTable();
  First->Detection.Changed = true;
  // The write lock succeeds over this session's own read lock and reports the detected change; its
  // unlock restores the read lock, which still keeps Second's writer out.
  EXPECT_TRUE(First->Locks->WriteLockTable());
  EXPECT_TRUE(First->Manager->IsWriteLocked());
  First->Locks->WriteUnlockTable();
  EXPECT_TRUE(First->Manager->IsReadLocked());
  EXPECT_EQ(ErrorOf([&] { Second->Locks->WriteLockTable(); }), KURA_WRITELOCK);
}

TEST_F(TwoSessions, ClosingASessionReleasesEverythingItHeld) {
  First->Locks->WriteLockTable();
  First->Locks->LockRecord(3);
  EXPECT_TRUE(First->Locks->LockSemaphore(8));
  First->Locks->StartTransaction(true);
  First->Locks->UnlockRecord(3);  // deferred
  // Destroying First gives up its write lock, record 3, semaphore 8, transaction and deferred
  // unlock.
  First.reset();
  Second->Locks->WriteLockTable();
  Second->Locks->LockRecord(3);
  EXPECT_TRUE(Second->Locks->LockSemaphore(8));
  Second->Locks->WriteUnlockTable();
  Second->Database.TransLockDatabase();
  Second->Database.TransUnlockDatabase();
  // Closing without destroying: the table manager stays for a later open.
  Second->Locks->ReadLockTable();
  Second->Locks->WriteLockTable();
  // ReleaseEverything returns every state to 0 and gives up what a third session then takes.
  Second->Locks->ReleaseEverything();
  EXPECT_EQ(Second->Manager->LockStates(), 0);
  EXPECT_FALSE(Second->Locks->RecordIsLocked(3));
  TSessionTable third(FRegistry, Folder(), "t", test::ShortSettings());
  third.Locks->WriteLockTable();
  third.Locks->LockRecord(3);
  EXPECT_TRUE(third.Locks->LockSemaphore(8));
}

TEST_F(TwoSessions, ReadOnlyTableTakesNoBytes) {
  TSessionTable readOnly(FRegistry, Folder(), "t", test::ShortSettings(), nullptr, true);
  First->Locks->LockRecord(4);
  First->Locks->WriteLockTable();
  // Without a table manager the read-only table takes no bytes: record and read locks return
  // false, and the unlock and table lock raise nothing despite First's holds. Semaphore 2 reports
  // success without being taken, as First still gets it.
  EXPECT_FALSE(readOnly.Locks->LockRecord(4));
  EXPECT_FALSE(readOnly.Locks->ReadLockTable());
  readOnly.Locks->UnlockRecord(4);
  readOnly.Locks->LockTable();
  EXPECT_TRUE(readOnly.Locks->LockSemaphore(2));
  EXPECT_TRUE(First->Locks->LockSemaphore(2));
}

TEST_F(TwoSessions, DatabaseTransactionLocksCoverEveryTable) {
  First->Database.TransLockDatabase();
  // First's database transaction lock refuses another transaction lock and every writer, but not
  // readers; TransWriteLockDatabase then waits for the readers and, once held, refuses them.
  EXPECT_EQ(ErrorOf([&] { Second->Database.TransLockDatabase(); }), KURA_TRANSLOCK);
  EXPECT_EQ(ErrorOf([&] { Second->Locks->WriteLockTable(); }), KURA_WRITELOCK);
  Second->Locks->ReadLockTable();  // readers go on during a transaction
  EXPECT_EQ(ErrorOf([&] { First->Database.TransWriteLockDatabase(); }), KURA_TRANSLOCK);
  Second->Locks->ReadUnlockTable();
  First->Database.TransWriteLockDatabase();
  EXPECT_EQ(ErrorOf([&] { Second->Locks->ReadLockTable(); }), KURA_READLOCK);
  First->Database.TransWriteUnlockDatabase();
  First->Database.TransUnlockDatabase();
  Second->Locks->WriteLockTable();
}

// Records the pauses instead of sleeping them.
class TPauseCountingOS : public TKuraMemoryOS {
 public:
  // Every retry pause lands here, so refused locks finish at once.
  void Sleep(uint32_t milliseconds) override { Pauses.push_back(milliseconds); }
  std::vector<uint32_t> Pauses;
};

// With the default settings a refused lock is retried 15 times, 100 ms
// apart, whatever kind of lock it is; the table read lock taken around a
// record lock is never held during a pause.
TEST(RetryRule, DefaultsGiveFifteenRetriesAHundredMillisecondsApart) {
  TPauseCountingOS os;
  TKuraFileRegistry registry(&os);
  TKuraOSHandle handle;
  // t.dat is created directly in the memory OS; both sessions use the default TKuraLockSettings{}.
  ASSERT_EQ(os.Open("/db/t.dat", {.Write = true, .Create = true}, handle), 0);
  os.Close(handle);
  TSessionTable holder(registry, "/db", "t", TKuraLockSettings{});
  TSessionTable waiter(registry, "/db", "t", TKuraLockSettings{});
  holder.Locks->LockRecord(1);
  holder.Locks->LockRecord(2);
  EXPECT_TRUE(holder.Locks->LockSemaphore(3));
  struct TCase {
    const char* Name;
    std::function<bool()> Attempt;
  };
  const TCase cases[] = {
      {"record", [&] { return ErrorOf([&] { waiter.Locks->LockRecord(1); }) != 0; }},
      {"table", [&] { return ErrorOf([&] { waiter.Locks->LockTable(); }) != 0; }},
      {"semaphore", [&] { return !waiter.Locks->LockSemaphore(3); }},
  };
  for (const TCase& c : cases) {
    os.Pauses.clear();
    EXPECT_TRUE(c.Attempt()) << c.Name;
    // Each refused attempt, whether record, table or semaphore, pauses 15 times for 100 ms and
    // leaves the waiter with no lock state.
    EXPECT_EQ(os.Pauses, std::vector<uint32_t>(15, 100)) << c.Name;
    EXPECT_EQ(waiter.Manager->LockStates(), 0) << c.Name;
  }
  holder.Locks->UnlockRecord(2);
  // Record 2 is free again, and the waiter's earlier refusals left nothing that stops it.
  waiter.Locks->LockRecord(2);
}

}  // namespace
}  // namespace kura
