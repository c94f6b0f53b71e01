// EditPhysicalRecord (how UPDATE and DELETE take each row they collected):
// it must leave the cursor, the record lock and the caller's image exactly
// as SetToBookmark followed by GetCurrentRecord(lock) does, for live, freed
// and missing slots, with and without a filter, and it must take the
// record lock another process would see. A slot written in this process
// between the read before the lock and the lock (by a hook) is a lost
// update on both ways, never the image read before the write. The post of
// an edit, which may take the image the edit's locked read kept, must
// still find a change made since that read.
#include <functional>

#include "CursorFixture.h"
#include "engine/manager/IKuraEngineHooks.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {
namespace {

using test::CodeOf;
using test::TRow;

class EditPhysicalTest : public test::CursorTest {
 protected:
  EditPhysicalTest() {
    for (int32_t code = 1; code <= 5; ++code) Append({code, "n" + std::to_string(code), code, ""});
    // Slot 3 goes free.
    EXPECT_TRUE(Cursor->SetToKey(Key(*Cursor, 3)));
    std::vector<uint8_t> doomed = Cursor->NewRecordBuffer();
    EXPECT_EQ(Cursor->GetCurrentRecord(doomed), 0);
    Cursor->DeleteRecord(doomed);
  }
  std::unique_ptr<TKuraCursor> Physical() {
    TKuraCursorOptions options;
    options.SourceTable = true;
    return Main.Open("sample", options);
  }

  // Renames slot 2 (the record with code 2) through `cursor`, as an edit
  // and post of its own.
  static void RenameThroughCursor(TKuraCursor& cursor, const std::string& name) {
    ASSERT_TRUE(cursor.SetToKey(Key(cursor, 2)));
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    ASSERT_EQ(cursor.GetCurrentRecord(record), 0);
    ASSERT_EQ(cursor.GetCurrentRecord(record, true), 0);
    cursor.Fields().PutField(record, 2, TKuraValue::String(name));
    cursor.ModifyRecord(record);
  }
  // Renames slot 2 straight into the data file, past every cursor and lock.
  void RenameInFile(const std::string& name) {
    TKuraDataFile& data = Cursor->TableManager().DataFile();
    std::vector<uint8_t> record = data.CreateRecord();
    data.ReadRecord(2, record);
    TMD5Digest hash{};
    std::copy_n(record.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
    Cursor->Fields().PutField(record, 2, TKuraValue::String(name));
    data.ModifyRecord(2, record, hash);
  }

  // What one way of taking slot n left behind.
  struct TOutcome {
    bool Taken = false;
    std::vector<uint8_t> Image;
    bool Locked = false;
    bool Editing = false;
    uint32_t Position = 0;
    bool Bof = false, Eof = false;
    bool operator==(const TOutcome&) const = default;
  };
  static TOutcome Observe(TKuraCursor& cursor, bool taken, std::vector<uint8_t> image, uint32_t n) {
    TOutcome outcome{taken,
                     std::move(image),
                     cursor.RecordIsLocked(n),
                     cursor.Editing(),
                     cursor.PhysicalRecordNumber(),
                     cursor.Bof(),
                     cursor.Eof()};
    cursor.CancelRecord();
    return outcome;
  }
  static TOutcome OneCall(TKuraCursor& cursor, uint32_t n) {
    std::vector<uint8_t> image = cursor.NewRecordBuffer();
    const bool taken = cursor.EditPhysicalRecord(n, image);
    return Observe(cursor, taken, image, n);
  }
  static TOutcome TwoCalls(TKuraCursor& cursor, uint32_t n) {
    std::vector<uint8_t> image = cursor.NewRecordBuffer();
    uint8_t bookmark[4];
    KuraPutInt(bookmark, dtInteger, int32_t(n));
    bool taken = cursor.SetToBookmark(bookmark);
    if (taken) {
      std::copy_n(cursor.CurrentRecord().begin(), image.size(), image.begin());
      taken = cursor.GetCurrentRecord(image, true) == 0;
    }
    return Observe(cursor, taken, image, n);
  }
};

TEST_F(EditPhysicalTest, LeavesWhatBookmarkAndLockedReadLeave) {
  struct TCase {
    uint32_t Slot;
    const char* Filter;  // null: none
    bool Taken;
  };
  const TCase cases[] = {
      {1, nullptr, true},    {2, nullptr, true},     {3, nullptr, false},
      {5, nullptr, true},    {6, nullptr, false},    {0, nullptr, false},
      {4, "Code > 3", true}, {2, "Code > 3", false}, {3, "Code > 3", false},
  };
  // A filter sends the call down the two-call path.
  for (const TCase& c : cases) {
    auto one = Physical();
    auto two = Physical();
    if (c.Filter != nullptr) {
      one->ActivateFilter(one->AddFilter(c.Filter));
      two->ActivateFilter(two->AddFilter(c.Filter));
    }
    const TOutcome viaTwo = TwoCalls(*two, c.Slot);
    const TOutcome viaOne = OneCall(*one, c.Slot);
    EXPECT_EQ(viaOne.Taken, c.Taken) << "slot " << c.Slot;
    EXPECT_TRUE(viaOne == viaTwo) << "slot " << c.Slot << (c.Filter ? " filtered" : "");
    if (c.Taken) {
      EXPECT_TRUE(viaOne.Locked && viaOne.Editing) << "slot " << c.Slot;
      EXPECT_EQ(CodeIn(*one, viaOne.Image), int32_t(c.Slot));
    }
  }
  // Nothing is left locked: another process takes every live record.
  test::TEngine process(Dir.Path().string());
  auto theirs = process.Open("sample");
  std::vector<uint8_t> image = theirs->NewRecordBuffer();
  for (int32_t code : {1, 2, 4, 5}) {
    ASSERT_TRUE(theirs->SetToKey(Key(*theirs, code)));
    ASSERT_EQ(theirs->GetCurrentRecord(image), 0);
    ASSERT_EQ(theirs->GetCurrentRecord(image, true), 0) << code;
    theirs->CancelRecord();
  }
}

TEST_F(EditPhysicalTest, TakesTheLockAnotherProcessSeesAndReadsTheirChange) {
  test::TEngine process(Dir.Path().string());
  auto theirs = process.Open("sample");
  auto mine = Physical();
  std::vector<uint8_t> image = mine->NewRecordBuffer();
  ASSERT_TRUE(mine->EditPhysicalRecord(2, image));
  mine->CancelRecord();
  // Their change after our cursor last looked is found under the lock, as
  // GetCurrentRecord(lock) finds it: 8708, nothing held; the next call
  // reads their image.
  ASSERT_TRUE(theirs->SetToKey(Key(*theirs, 2)));
  std::vector<uint8_t> record = theirs->NewRecordBuffer();
  ASSERT_EQ(theirs->GetCurrentRecord(record), 0);
  ASSERT_EQ(theirs->GetCurrentRecord(record, true), 0);
  theirs->Fields().PutField(record, 2, TKuraValue::String("theirs"));
  theirs->ModifyRecord(record);
  EXPECT_EQ(CodeOf([&] { mine->EditPhysicalRecord(2, image); }), KURA_KEYORRECDELETED);
  EXPECT_FALSE(mine->RecordIsLocked(2));
  EXPECT_FALSE(mine->Editing());
  ASSERT_TRUE(mine->EditPhysicalRecord(2, image));
  EXPECT_EQ(NameOf(*mine, image), "theirs");
  // While we hold it, they cannot take it.
  ASSERT_TRUE(theirs->SetToKey(Key(*theirs, 2)));
  ASSERT_EQ(theirs->GetCurrentRecord(record), 0);
  EXPECT_EQ(CodeOf([&] { theirs->GetCurrentRecord(record, true); }), KURA_RECLOCKFAILED);
  mine->CancelRecord();
  // While they hold one, we cannot, and keep no lock of our own.
  ASSERT_TRUE(theirs->SetToKey(Key(*theirs, 4)));
  ASSERT_EQ(theirs->GetCurrentRecord(record), 0);
  ASSERT_EQ(theirs->GetCurrentRecord(record, true), 0);
  EXPECT_EQ(CodeOf([&] { mine->EditPhysicalRecord(4, image); }), KURA_RECLOCKFAILED);
  EXPECT_FALSE(mine->RecordIsLocked(4));
  EXPECT_FALSE(mine->Editing());
  theirs->CancelRecord();
  ASSERT_TRUE(mine->EditPhysicalRecord(4, image));
  mine->CancelRecord();
}

// Runs `action` once, at the next lock (or release) of record `n`.
class TLockHook : public IKuraEngineHooks {
 public:
  TLockHook(TKuraLockTriggerKind kind, uint32_t n, std::function<void()> action)
      : FKind(kind), FN(n), FAction(std::move(action)) {}
  void RecordLockTrigger(TKuraLockTriggerKind kind, TKuraSessionManager&, uint32_t n,
                         const std::string&, TKuraDatabaseManager&) override {
    if (kind != FKind || n != FN || !FAction) return;
    std::exchange(FAction, nullptr)();
  }

 private:
  TKuraLockTriggerKind FKind;
  uint32_t FN;
  std::function<void()> FAction;
};

// Slot 2 is renamed in this process after the read that positions on it
// and before its locked read, by a hook: at the release of slot 1's lock
// (an edit of slot 1 still stands), through the fixture's cursor; or,
// inside a transaction (the block stays cached and dirty), at slot 2's own
// lock, straight into the data file. Either way the locked read must see
// the new name: a lost update for the image read before, on both ways.
TEST_F(EditPhysicalTest, ASlotWrittenBeforeItsLockIsALostUpdateOnBothWays) {
  for (const bool inTransaction : {false, true}) {
    for (const bool oneCall : {true, false}) {
      SCOPED_TRACE(std::string(oneCall ? "one call" : "two calls") +
                   (inTransaction ? ", lock hook in a transaction" : ", unlock hook"));
      const std::string name = std::string(oneCall ? "one" : "two") + (inTransaction ? "T" : "");
      if (inTransaction) Main.Database->StartTransaction();
      auto mine = Physical();
      std::vector<uint8_t> image = mine->NewRecordBuffer();
      if (!inTransaction) {
        ASSERT_TRUE(mine->EditPhysicalRecord(1, image));
      }
      TLockHook hook(inTransaction ? ltLock : ltUnlock, inTransaction ? 2 : 1, [&] {
        inTransaction ? RenameInFile(name) : RenameThroughCursor(*Cursor, name);
      });
      Main.Instance.Manager().SetHooks(&hook);
      const uint16_t code = CodeOf([&] {
        if (oneCall) return void(mine->EditPhysicalRecord(2, image));
        uint8_t bookmark[4];
        KuraPutInt(bookmark, dtInteger, 2);
        ASSERT_TRUE(mine->SetToBookmark(bookmark));
        std::copy_n(mine->CurrentRecord().begin(), image.size(), image.begin());
        mine->GetCurrentRecord(image, true);
      });
      Main.Instance.Manager().SetHooks(nullptr);
      EXPECT_EQ(code, KURA_KEYORRECDELETED);
      EXPECT_FALSE(mine->Editing());
      ASSERT_TRUE(mine->EditPhysicalRecord(2, image));
      EXPECT_EQ(NameOf(*mine, image), name);
      mine->CancelRecord();
      if (inTransaction) Main.Database->CommitTransaction(false, true);
    }
  }
}

// Runs `action` once, at the next before-update trigger.
class TBeforeUpdateHook : public IKuraEngineHooks {
 public:
  explicit TBeforeUpdateHook(std::function<void()> action) : FAction(std::move(action)) {}
  void Trigger(TKuraTriggerKind kind, TKuraSessionManager&, const TKuraHookRecord&,
               TKuraDatabaseManager&) override {
    if (kind == tkBeforeUpdate && FAction) std::exchange(FAction, nullptr)();
  }

 private:
  std::function<void()> FAction;
};

// Slot 2 is taken for an edit (as UPDATE takes it), then renamed before the
// edit is posted: by another cursor of this process or by another process
// (the optimistic protocol leaves the slot unlocked), or straight into the
// data file by the before-update trigger while the edit holds the lock.
// The post may not write over the rename from the image the edit read:
// 8708, the rename stays, the indexes agree. With no rename it goes through.
TEST_F(EditPhysicalTest, ARenameBetweenTheEditAndItsPostIsALostUpdate) {
  enum TWho { wNobody, wOtherCursor, wOtherProcess, wBeforeUpdateHook };
  struct TCase {
    TWho Who;
    bool Optimistic;
  };
  const TCase cases[] = {
      {wNobody, false}, {wOtherCursor, true}, {wOtherProcess, true}, {wBeforeUpdateHook, false}};
  int round = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE("case " + std::to_string(int(c.Who)));
    const std::string name = "theirs" + std::to_string(++round);
    Main.Session->SetLockProtocol(c.Optimistic ? lpOptimistic : lpPessimistic);
    auto mine = Physical();
    std::vector<uint8_t> image = mine->NewRecordBuffer();
    bool taken = false;
    ASSERT_EQ(CodeOf([&] { taken = mine->EditPhysicalRecord(2, image); }), 0);
    ASSERT_TRUE(taken);
    TBeforeUpdateHook hook([&] { RenameInFile(name); });
    if (c.Who == wOtherCursor) RenameThroughCursor(*Cursor, name);
    if (c.Who == wOtherProcess) {
      test::TEngine process(Dir.Path().string());
      RenameThroughCursor(*process.Open("sample"), name);
    }
    if (c.Who == wBeforeUpdateHook) Main.Instance.Manager().SetHooks(&hook);
    mine->Fields().PutField(image, 2, TKuraValue::String("mine"));
    const uint16_t code = CodeOf([&] { mine->ModifyRecord(image); });
    Main.Instance.Manager().SetHooks(nullptr);
    EXPECT_EQ(code, c.Who == wNobody ? 0 : KURA_KEYORRECDELETED);
    mine->CancelRecord();  // as UPDATE ends a row that failed
    EXPECT_FALSE(mine->RecordIsLocked(2));
    ASSERT_EQ(CodeOf([&] { taken = mine->EditPhysicalRecord(2, image); }), 0);
    ASSERT_TRUE(taken);
    EXPECT_EQ(NameOf(*mine, image), c.Who == wNobody ? "mine" : name);
    mine->CancelRecord();
    // The hook's rename bypasses the indexes; the others must leave them right.
    if (c.Who != wBeforeUpdateHook) {
      EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
    }
  }
  Main.Session->SetLockProtocol(lpPessimistic);
}

// The record hash covers the fields only. Record 2 is taken for an edit
// (optimistic: no lock), then another cursor deletes it and appends a row
// with the same fields, which takes slot 2 again under a new record ID:
// the hashes agree, so the post goes through, but onto the record now in
// the slot, whose ID it keeps. An image of the deleted record kept from
// the edit's read would bring its ID back.
TEST_F(EditPhysicalTest, APostOntoAReusedSlotKeepsTheNewRecordsID) {
  const auto idInSlot = [this](uint32_t n) {
    std::vector<uint8_t> slot = Cursor->TableManager().DataFile().CreateRecord();
    Cursor->TableManager().DataFile().ReadRecord(n, slot);
    return KuraGetInt(slot.data() + TKuraRecord::IDOffset, dtInteger);
  };
  Main.Session->SetLockProtocol(lpOptimistic);
  auto mine = Physical();
  std::vector<uint8_t> image = mine->NewRecordBuffer();
  ASSERT_TRUE(mine->EditPhysicalRecord(2, image));
  const int64_t deletedID = idInSlot(2);
  ASSERT_TRUE(Cursor->SetToKey(Key(*Cursor, 2)));
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  ASSERT_EQ(Cursor->GetCurrentRecord(record), 0);
  Cursor->DeleteRecord(record);
  Append({2, "n2", 2, ""});
  ASSERT_EQ(Cursor->PhysicalRecordNumber(), 2u);
  const int64_t newID = idInSlot(2);
  ASSERT_NE(newID, deletedID);
  mine->Fields().PutField(image, 2, TKuraValue::String("mine"));
  mine->ModifyRecord(image);
  EXPECT_EQ(idInSlot(2), newID);
  ASSERT_TRUE(mine->EditPhysicalRecord(2, image));
  EXPECT_EQ(NameOf(*mine, image), "mine");
  mine->CancelRecord();
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
  Main.Session->SetLockProtocol(lpPessimistic);
}

}  // namespace
}  // namespace kura
