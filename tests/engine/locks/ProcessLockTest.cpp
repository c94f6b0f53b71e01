// Locks between processes (fork) on one database folder. Every child
// builds its own file registry, as a separate program would, and reports
// through its exit code (test::ExitCodeOf for engine errors) and a pipe.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "LockTestSupport.h"
#include "engine/file/TKuraFileRegistry.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::ErrorOf;
using test::ExitCodeOf;
using test::Guarded;
using test::TChild;
using test::TSessionTable;

// Every test gets four empty data files, a to d, for its sessions to open.
class Processes : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* table : {"a", "b", "c", "d"}) test::Touch(Table(table));
  }
  std::string Folder() const { return FDir.Path().string(); }
  std::string Table(const std::string& name) const { return FDir.File(name + ".dat"); }

  // A child that opens `table`, runs `hold` on it, tells the parent 'r',
  // waits for any byte and then returns `after` run on it.
  std::unique_ptr<TChild> Holder(const std::string& table, std::function<void(TSessionTable&)> hold,
                                 std::function<int(TSessionTable&)> after = nullptr) {
    // The child runs entirely during TChild's construction; the parent then blocks until 'r', so
    // the hold is in force when Holder returns. A child that fails first closes its pipe, Receive
    // returns 0 and the expectation fails.
    auto child = std::make_unique<TChild>([=, this](TChild& self) {
      return Guarded([&] {
        TKuraFileRegistry registry;
        TSessionTable session(registry, Folder(), table, test::ShortSettings());
        hold(session);
        self.Tell('r');
        // Returns when the parent sends a byte, or when the TChild is destroyed and closes the
        // pipe.
        self.Listen();
        return after ? after(session) : 0;
      });
    });
    EXPECT_EQ(child->Receive(), 'r');
    return child;
  }

  test::TempDir FDir;
  TKuraFileRegistry FRegistry;
};

// Each "append" is: write lock, read the counter, write counter + 1,
// unlock. Lost updates would show as a final count below the total.
TEST_F(Processes, TwoWritersAppendingLoseNothing) {
  constexpr int kAppends = 400;
  const std::string counter = FDir.File("counter.bin");
  {
    std::FILE* f = std::fopen(counter.c_str(), "wb");
    const uint32_t zero = 0;
    std::fwrite(&zero, 4, 1, f);
    std::fclose(f);
  }
  auto writer = [&](TChild& self) {
    return Guarded([&] {
      TKuraFileRegistry registry;
      // A 20 s timeout makes each writer wait out the other's lock rather than fail.
      TSessionTable session(registry, Folder(), "a", test::ShortSettings(20000));
      TKuraEngineFile file(registry);
      file.SetFileName(counter);
      file.OpenFile();
      // Both children report ready and then start on 'g', so their 400 appends overlap.
      self.Tell('r');
      self.Listen();
      for (int i = 0; i < kAppends; ++i) {
        session.Locks->WriteLockTable();
        uint32_t value = 0;
        file.ReadAt(0, &value, 4);
        std::this_thread::yield();  // widens the window a lost update needs
        ++value;
        file.WriteAt(0, &value, 4);
        session.Locks->WriteUnlockTable();
      }
      return 0;
    });
  };
  TChild first(writer), second(writer);
  ASSERT_EQ(first.Receive(), 'r');
  ASSERT_EQ(second.Receive(), 'r');
  first.Send('g');
  second.Send('g');
  EXPECT_EQ(first.Wait(), 0);
  EXPECT_EQ(second.Wait(), 0);
  uint32_t value = 0;
  std::FILE* f = std::fopen(counter.c_str(), "rb");
  ASSERT_EQ(std::fread(&value, 4, 1, f), 1u);
  std::fclose(f);
  // Two writers of 400 appends each give 800 when no update was lost.
  EXPECT_EQ(value, 2u * kAppends);
}

TEST_F(Processes, ReaderWaitsWhileAnotherProcessWrites) {
  TSessionTable writer(FRegistry, Folder(), "c", test::ShortSettings());
  writer.Locks->WriteLockTable();
  auto reader = [&](TChild& self) {
    return Guarded([&] {
      TKuraFileRegistry registry;
      TSessionTable session(registry, Folder(), "c", test::ShortSettings(50));
      // The 50 ms read lock meets the parent's write lock; the inner Guarded turns its error into
      // ExitCodeOf(KURA_READLOCK), at most 249, so it fits the one byte sent back.
      const int refused = Guarded([&] { return session.Locks->ReadLockTable() ? 1 : 2; });
      self.Tell(char(refused));
      self.Listen();
      // A second session in the same child, with a 5 s timeout, waits through the parent's unlock
      // that follows 'g'.
      TSessionTable patient(registry, Folder(), "c", test::ShortSettings(5000));
      patient.Locks->ReadLockTable();
      return 0;
    });
  };
  TChild child(reader);
  EXPECT_EQ(child.Receive(), char(ExitCodeOf(KURA_READLOCK)));
  child.Send('g');
  writer.Locks->WriteUnlockTable();
  EXPECT_EQ(child.Wait(), 0);
}

TEST_F(Processes, AReaderOfOneTableDelaysOnlyThatTablesWriters) {
  TSessionTable tableC(FRegistry, Folder(), "c", test::ShortSettings());
  TSessionTable tableD(FRegistry, Folder(), "d", test::ShortSettings());
  auto reader = Holder("c", [](TSessionTable& s) { s.Locks->ReadLockTable(); });
  // The child's read lock on c refuses this writer, while table d is not affected.
  EXPECT_EQ(ErrorOf([&] { tableC.Locks->WriteLockTable(); }), KURA_WRITELOCK);
  EXPECT_EQ(tableC.Manager->LockStates(), 0) << "the transaction byte went back";
  tableD.Locks->WriteLockTable();
  reader->Send('g');
  EXPECT_EQ(reader->Wait(), 0);
  tableC.Locks->WriteLockTable();
}

TEST_F(Processes, WriterWaitsForAnotherProcesssTransactionAndTimesOut) {
  TSessionTable writer(FRegistry, Folder(), "b", test::ShortSettings(100));
  auto transaction = Holder("b", [](TSessionTable& s) {
    s.Database.TransLockDatabase();
    s.Locks->StartTransaction(false);
  });
  // The child's database transaction lock and open transaction on b make the 100 ms write lock
  // time out, and no transaction state is left on the writer.
  EXPECT_EQ(ErrorOf([&] { writer.Locks->WriteLockTable(); }), KURA_WRITELOCK);
  EXPECT_FALSE(writer.Manager->IsTransLocked());
  transaction->Send('g');
  EXPECT_EQ(transaction->Wait(), 0);
  writer.Locks->WriteLockTable();
}

TEST_F(Processes, RecordLocksConflictAfterTheRetries) {
  TSessionTable parent(FRegistry, Folder(), "a", test::ShortSettings());
  auto holder = Holder(
      "a",
      [](TSessionTable& s) {
        s.Locks->LockRecord(7);
        s.Locks->LockSemaphore(5);
      },
      [](TSessionTable& s) {
        s.Locks->UnlockRecord(7);
        s.Locks->LockTable();
        return 0;
      });
  // The child holds record 7 and semaphore 5. Record 7 is refused and leaves no state,
  // CheckForRecordLock sees the child's 7 but not 8, the table lock meets the child's record, and
  // only semaphore 6 is free.
  EXPECT_EQ(ErrorOf([&] { parent.Locks->LockRecord(7); }), KURA_RECLOCKFAILED);
  EXPECT_EQ(parent.Manager->LockStates(), 0);
  EXPECT_TRUE(parent.Locks->CheckForRecordLock(7));
  EXPECT_FALSE(parent.Locks->CheckForRecordLock(8));
  EXPECT_EQ(ErrorOf([&] { parent.Locks->LockTable(); }), KURA_LOCKED);
  EXPECT_FALSE(parent.Locks->LockSemaphore(5));
  EXPECT_TRUE(parent.Locks->LockSemaphore(6));
  parent.Locks->LockRecord(8);
  holder->Send('g');
  EXPECT_EQ(holder->Wait(), ExitCodeOf(KURA_LOCKED)) << "our record 8 keeps the table lock off";
  // Record 7 is free again once the child has exited.
  parent.Locks->LockRecord(7);
}

// A transaction's unlocked records keep their bytes until it ends and then
// go in runs; a record still locked and the records never locked are left
// as they were, and the child can lock the released records again.
TEST_F(Processes, RecordLocksReleasedAtTheEndOfATransactionAreExactlyTheDeferredOnes) {
  TSessionTable parent(FRegistry, Folder(), "a", test::ShortSettings(50));
  // The deferred numbers form the runs 3-6 and 9-10 and the singles 20 and 1000000, with 7 kept
  // locked in the gap.
  const std::vector<uint32_t> deferred = {3, 4, 5, 6, 9, 10, 20, 1000000};
  auto holder = Holder(
      "a",
      [&](TSessionTable& s) {
        s.Locks->StartTransaction(false);
        for (uint32_t n : deferred) s.Locks->LockRecord(n);
        s.Locks->LockRecord(7);
        for (uint32_t n : deferred) s.Locks->UnlockRecord(n);
      },
      [&](TSessionTable& s) {
        s.Locks->EndTransaction();
        for (uint32_t n : deferred) s.Locks->LockRecord(n);
        return 0;
      });
  // While the child's transaction is open, its unlocked records are still held.
  for (uint32_t n : deferred) EXPECT_TRUE(parent.Locks->CheckForRecordLock(n)) << n;
  holder->Send('g');
  EXPECT_EQ(holder->Wait(), 0);
  // A second child repeats the pattern with 8 locked as well; its EndTransaction must release the
  // deferred records and nothing around them.
  auto after = Holder("a", [&](TSessionTable& s) {
    s.Locks->StartTransaction(false);
    for (uint32_t n : deferred) s.Locks->LockRecord(n);
    s.Locks->LockRecord(7);
    s.Locks->LockRecord(8);
    for (uint32_t n : deferred) s.Locks->UnlockRecord(n);
    s.Locks->EndTransaction();
  });
  for (uint32_t n : deferred) EXPECT_FALSE(parent.Locks->CheckForRecordLock(n)) << n;
  for (uint32_t n : {7u, 8u}) EXPECT_TRUE(parent.Locks->CheckForRecordLock(n)) << n;
  // Neighbours of each run and of the single 1000000 were never locked and must stay free.
  for (uint32_t n : {2u, 11u, 19u, 21u, 999999u}) {
    EXPECT_FALSE(parent.Locks->CheckForRecordLock(n)) << n;
  }
  after->Send('g');
  EXPECT_EQ(after->Wait(), 0);
}

TEST_F(Processes, AKilledProcessLeavesNoLocksBehind) {
  TSessionTable parent(FRegistry, Folder(), "a", test::ShortSettings(50));
  auto holder = Holder("a", [](TSessionTable& s) {
    s.Locks->LockRecord(3);
    s.Locks->LockSemaphore(1);
    s.Database.TransLockDatabase();
    s.Locks->StartTransaction(false);
    s.Locks->WriteLockTable();
  });
  // Proves the child's write lock is in force before the kill.
  EXPECT_EQ(ErrorOf([&] { parent.Locks->WriteLockTable(); }), KURA_WRITELOCK);
  holder->Kill();
  EXPECT_EQ(holder->Wait(), 255);
  // After SIGKILL none of the dead child's record, semaphore, table or transaction holds remains.
  parent.Locks->LockRecord(3);
  EXPECT_TRUE(parent.Locks->LockSemaphore(1));
  parent.Locks->WriteLockTable();
  parent.Locks->WriteUnlockTable();
  parent.Database.TransLockDatabase();
}

}  // namespace
}  // namespace kura
