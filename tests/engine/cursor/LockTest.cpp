// Record locks and lost updates: two cursors of one session, and a second
// engine instance on the same folder, which locks like another process.
#include "CursorFixture.h"

namespace kura {
namespace {

using test::CodeOf;
using test::TRow;

class LockTest : public test::CursorTest {
 protected:
  LockTest() {
    for (int32_t code = 1; code <= 3; ++code) Append({code, "n", 1, ""});
  }
  std::vector<uint8_t> ReadCode(TKuraCursor& cursor, int32_t code) {
    EXPECT_TRUE(cursor.SetToKey(Key(cursor, code)));
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    EXPECT_EQ(cursor.GetCurrentRecord(record), 0);
    return record;
  }
  // Changes `code`'s name through `cursor`, a complete edit.
  void Rename(TKuraCursor& cursor, int32_t code, const std::string& name) {
    std::vector<uint8_t> record = ReadCode(cursor, code);
    ASSERT_EQ(cursor.GetCurrentRecord(record, true), 0);
    cursor.Fields().PutField(record, 2, TKuraValue::String(name));
    cursor.ModifyRecord(record);
  }
  std::string NameOfCode(TKuraCursor& cursor, int32_t code) {
    return NameOf(cursor, ReadCode(cursor, code));
  }
};

TEST_F(LockTest, SecondEditInTheSameSessionFailsAtOnce) {
  auto other = Main.Open();
  Main.Session->SetLockRetries(200);  // a retry would be slow and visible as a hang
  Main.Session->SetLockWait(1000);
  std::vector<uint8_t> mine = ReadCode(*Cursor, 2);
  ASSERT_EQ(Cursor->GetCurrentRecord(mine, true), 0);
  EXPECT_TRUE(Cursor->RecordIsLocked());
  std::vector<uint8_t> theirs = ReadCode(*other, 2);
  EXPECT_EQ(CodeOf([&] { other->GetCurrentRecord(theirs, true); }), KURA_RECLOCKFAILED);
  EXPECT_EQ(CodeOf([&] { other->DeleteRecord(theirs); }), KURA_RECLOCKFAILED);
  Cursor->CancelRecord();
  EXPECT_FALSE(Cursor->RecordIsLocked());
  EXPECT_EQ(other->GetCurrentRecord(theirs, true), 0);
  other->CancelRecord();
}

TEST_F(LockTest, ChangeBySecondCursorIsALostUpdateForTheFirst) {
  auto other = Main.Open();
  Main.Session->SetLockProtocol(lpOptimistic);
  std::vector<uint8_t> mine = ReadCode(*Cursor, 2);
  ASSERT_EQ(Cursor->GetCurrentRecord(mine, true), 0);
  Rename(*other, 2, "theirs");
  Cursor->Fields().PutField(mine, 2, TKuraValue::String("mine"));
  EXPECT_EQ(CodeOf([&] { Cursor->ModifyRecord(mine); }), KURA_KEYORRECDELETED);
  EXPECT_EQ(NameOfCode(*Cursor, 2), "theirs");
  EXPECT_FALSE(Cursor->RecordIsLocked(2));
}

TEST_F(LockTest, ChangeByAnotherProcessBeforeEditStartPessimistic) {
  test::TEngine process(Dir.Path().string());
  auto theirs = process.Open();
  std::vector<uint8_t> mine = ReadCode(*Cursor, 2);
  Rename(*theirs, 2, "theirs");
  EXPECT_EQ(CodeOf([&] { Cursor->GetCurrentRecord(mine, true); }), KURA_KEYORRECDELETED);
  EXPECT_FALSE(Cursor->RecordIsLocked(2));
  EXPECT_FALSE(Cursor->Editing());
  // Read again, the edit goes through and the other process sees it.
  mine = ReadCode(*Cursor, 2);
  ASSERT_EQ(Cursor->GetCurrentRecord(mine, true), 0);
  Cursor->Fields().PutField(mine, 2, TKuraValue::String("mine"));
  Cursor->ModifyRecord(mine);
  theirs->Refresh();
  EXPECT_EQ(NameOfCode(*theirs, 2), "mine");
}

TEST_F(LockTest, ChangeByAnotherProcessBeforePostOptimistic) {
  Main.Session->SetLockProtocol(lpOptimistic);
  test::TEngine process(Dir.Path().string());
  auto theirs = process.Open();
  std::vector<uint8_t> mine = ReadCode(*Cursor, 2);
  ASSERT_EQ(Cursor->GetCurrentRecord(mine, true), 0);
  EXPECT_FALSE(Cursor->RecordIsLocked(2));
  Rename(*theirs, 2, "theirs");
  Cursor->Fields().PutField(mine, 2, TKuraValue::String("mine"));
  EXPECT_EQ(CodeOf([&] { Cursor->ModifyRecord(mine); }), KURA_KEYORRECDELETED);
  EXPECT_EQ(NameOfCode(*Cursor, 2), "theirs");
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
}

// A transaction that only changes records (no slot, page or counter of any
// header moves) commits like a single write: other processes watch the
// data header's update stamp, so the commit must move it. Another process
// holding the record cached from before the transaction must then meet our
// change when it edits the record (at its lock, or at its post when the
// optimistic protocol took no lock), never write its stale image over ours.
TEST_F(LockTest, ChangeInAnotherProcessesCommittedTransactionIsALostUpdate) {
  test::TEngine process(Dir.Path().string());
  auto theirs = process.Open();
  int round = 0;
  for (const bool optimistic : {false, true}) {
    for (const bool durable : {true, false}) {
      SCOPED_TRACE(std::string(optimistic ? "optimistic" : "pessimistic") +
                   (durable ? ", durable commit" : ", commit without a sync"));
      process.Session->SetLockProtocol(optimistic ? lpOptimistic : lpPessimistic);
      const std::string ours = "ours" + std::to_string(++round);
      std::vector<uint8_t> stale = ReadCode(*theirs, 2);  // cached on their side
      if (optimistic) {
        ASSERT_EQ(theirs->GetCurrentRecord(stale, true), 0);
      }
      Main.Database->StartTransaction();
      Rename(*Cursor, 2, ours);
      Main.Database->CommitTransaction(durable, true);
      const uint16_t code = CodeOf([&] {
        if (!optimistic) theirs->GetCurrentRecord(stale, true);
        theirs->Fields().PutField(stale, 2, TKuraValue::String("theirs"));
        theirs->ModifyRecord(stale);
      });
      EXPECT_EQ(code, KURA_KEYORRECDELETED);
      theirs->CancelRecord();
      EXPECT_EQ(NameOfCode(*theirs, 2), ours);
      Cursor->Refresh();
      EXPECT_EQ(NameOfCode(*Cursor, 2), ours);
    }
  }
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
}

TEST_F(LockTest, RecordHeldByAnotherProcessCannotBeLocked) {
  test::TEngine process(Dir.Path().string());
  auto theirs = process.Open();
  std::vector<uint8_t> held = ReadCode(*theirs, 3);
  ASSERT_EQ(theirs->GetCurrentRecord(held, true), 0);
  std::vector<uint8_t> mine = ReadCode(*Cursor, 3);
  EXPECT_EQ(CodeOf([&] { Cursor->GetCurrentRecord(mine, true); }), KURA_RECLOCKFAILED);
  EXPECT_EQ(CodeOf([&] { Cursor->DeleteRecord(mine); }), KURA_RECLOCKFAILED);
  theirs->CancelRecord();
  Cursor->DeleteRecord(mine);
  EXPECT_EQ(Cursor->TotalRecordCount(), 2);
}

// An append locks the slot it writes, also inside a transaction, whose
// new slots no other process can read yet: another process may hold that
// record number already (a lock taken by number, before the record
// exists), and the append must meet it rather than write a record the
// other process believes it holds.
TEST_F(LockTest, AppendMeetsAnotherProcessesLockOnTheSlotItWouldTake) {
  test::TEngine process(Dir.Path().string());
  auto theirs = process.Open();
  theirs->LockRecord(4);  // slots 1-3 are in use: 4 is the next
  for (bool inTransaction : {false, true}) {
    if (inTransaction) Main.Database->StartTransaction({"sample"});
    EXPECT_EQ(CodeOf([&] { Append({10, "x", 1, ""}); }), KURA_RECLOCKFAILED) << inTransaction;
    if (inTransaction) Main.Database->RollbackTransaction();
  }
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{1, 2, 3}));
  theirs->UnlockRecord(4);
  Main.Database->StartTransaction({"sample"});
  Append({10, "x", 1, ""});
  Main.Database->CommitTransaction(true, true);
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{1, 2, 3, 10}));
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
}

TEST_F(LockTest, InsertsOfAnotherProcessAreSeenAfterARefresh) {
  test::TEngine process(Dir.Path().string());
  auto theirs = process.Open();
  Append(*theirs, {10, "x", 1, ""});
  Cursor->Refresh();
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{1, 2, 3, 10}));
  Main.Session->SetStrictChangeDetection(true);
  Append(*theirs, {11, "y", 1, ""});
  EXPECT_EQ(Cursor->GetRecordCount(), 5);
  Append({12, "z", 1, ""});  // our insert goes after theirs, into a fresh slot
  theirs->Refresh();
  EXPECT_EQ(Codes(*theirs), (std::vector<int32_t>{1, 2, 3, 10, 11, 12}));
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
}

TEST_F(LockTest, RecordDeletedByAnotherProcessMovesTheCursorOn) {
  Main.Session->SetStrictChangeDetection(true);
  test::TEngine process(Dir.Path().string());
  auto theirs = process.Open();
  std::vector<uint8_t> mine = ReadCode(*Cursor, 3);
  std::vector<uint8_t> record = ReadCode(*theirs, 3);
  theirs->DeleteRecord(record);
  // The last record went: the cursor rests on its predecessor at EOF.
  EXPECT_EQ(Cursor->GetCurrentRecord(mine), KURA_EOF);
  EXPECT_EQ(CodeIn(*Cursor, Cursor->CurrentRecord()), 2);
  EXPECT_EQ(Cursor->GetPriorRecord(mine), 0);  // from EOF: the last record
  EXPECT_EQ(CodeIn(*Cursor, mine), 2);
  EXPECT_EQ(Cursor->GetPriorRecord(mine), 0);
  EXPECT_EQ(CodeIn(*Cursor, mine), 1);
  record = ReadCode(*theirs, 1);
  theirs->DeleteRecord(record);
  EXPECT_EQ(Cursor->GetCurrentRecord(mine), 0);
  EXPECT_EQ(CodeIn(*Cursor, mine), 2);
  EXPECT_EQ(Cursor->GetRecordCount(), 1);
}

}  // namespace
}  // namespace kura
