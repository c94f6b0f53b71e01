// An exclusive cursor that reads its slots in runs past the cache
// (UseSlotRuns) shows exactly what a cursor reading through the cache
// shows: in every order, after its own writes in the middle of a walk,
// inside a transaction (whose writes stay in the cache) and after a
// rollback.
#include <string>
#include <vector>

#include "CursorFixture.h"

namespace kura {
namespace {

using test::TRow;

class SlotRunTest : public test::CursorTest {
 protected:
  static constexpr int32_t kRecords = 3000;  // several runs of slots

  // Codes 1..3000 in slot order; names run the other way round; amounts
  // scatter the slots. The cursor is then exclusive and reads in runs.
  SlotRunTest() {
    Main.Database->StartTransaction();
    for (int32_t code = 1; code <= kRecords; ++code) {
      Append({code, "n" + std::to_string(100000 - code), code * 37 % 3001, ""});
    }
    Main.Database->CommitTransaction(true, true);
    Cursor.reset();
    Cursor = Main.Open("sample", {.Exclusive = true});
    Cursor->UseSlotRuns();
  }
  // Name per code, walking forward through the current index.
  std::vector<std::string> Names() {
    std::vector<std::string> names(kRecords + 1);
    std::vector<uint8_t> record = Cursor->NewRecordBuffer();
    Cursor->SetToBegin();
    while (Cursor->GetNextRecord(record) == 0)
      names[size_t(CodeIn(*Cursor, record))] = NameOf(*Cursor, record);
    return names;
  }
  std::vector<std::string> Expected() {
    std::vector<std::string> names(kRecords + 1);
    for (int32_t code = 1; code <= kRecords; ++code)
      names[size_t(code)] = "n" + std::to_string(100000 - code);
    return names;
  }
  // Walks forward from the start through `code` (primary order), so a run
  // holding the slots after it has been read.
  void WalkTo(int32_t code) {
    std::vector<uint8_t> record = Cursor->NewRecordBuffer();
    Cursor->SetToBegin();
    for (int32_t i = 1; i <= code; ++i) EXPECT_EQ(Cursor->GetNextRecord(record), 0);
  }
  // Steps forward to `code`, renames it, steps back and forward again onto
  // it (the slot lies inside the run read before the rename) and returns
  // the name read there.
  std::string RenameAhead(int32_t code, const std::string& name) {
    std::vector<uint8_t> record = Cursor->NewRecordBuffer();
    while (CurrentCode() < code) EXPECT_EQ(Cursor->GetNextRecord(record), 0);
    EXPECT_EQ(Cursor->GetCurrentRecord(record, true), 0);
    Cursor->Fields().PutField(record, 2, TKuraValue::String(name));
    Cursor->ModifyRecord(record);
    EXPECT_EQ(Cursor->GetPriorRecord(record), 0);
    EXPECT_EQ(Cursor->GetNextRecord(record), 0);
    EXPECT_EQ(CodeIn(*Cursor, record), code);
    return NameOf(*Cursor, record);
  }
  std::vector<int32_t> ReferenceCodes(const char* index, bool backward) {
    Cursor.reset();
    auto plain = Main.Open("sample", {.Exclusive = true});
    index ? plain->SetIndexName(index) : plain->SetIndexPos(TKuraCursor::PhysicalOrder);
    std::vector<int32_t> codes = Codes(*plain, backward);
    plain.reset();
    Cursor = Main.Open("sample", {.Exclusive = true});
    Cursor->UseSlotRuns();
    return codes;
  }
};

TEST_F(SlotRunTest, WalksShowWhatTheCacheShowsInEveryOrder) {
  struct TCase {
    const char* Name;
    const char* Index;  // "" primary, nullptr physical order
    bool Backward;
  };
  const TCase cases[] = {{"primary forward", "", false},
                         {"primary backward", "", true},
                         {"physical forward", nullptr, false},
                         {"names forward", "ByName", false},
                         {"amounts scattered", "ByAmountDesc", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::vector<int32_t> expected = ReferenceCodes(c.Index, c.Backward);
    ASSERT_EQ(expected.size(), size_t(kRecords));
    c.Index ? Cursor->SetIndexName(c.Index) : Cursor->SetIndexPos(TKuraCursor::PhysicalOrder);
    EXPECT_EQ(Codes(*Cursor, c.Backward), expected);
  }
}

// A forward walk leaves the slots it read out of the cache.
TEST_F(SlotRunTest, AForwardWalkPassesTheCache) {
  TKuraDataFile& data = Cursor->TableManager().DataFile();
  data.FreeBuffers();
  EXPECT_EQ(Codes(*Cursor).size(), size_t(kRecords));
  EXPECT_LT(data.BufferCount(), 8u);
}

// A rename is seen by the next read of the slot, though a run read
// before it held the slot's old bytes, and by every walk after it.
TEST_F(SlotRunTest, TheCursorsOwnWritesAreSeen) {
  std::vector<std::string> expected = Expected();
  for (const int32_t code : {40, 2950}) {
    SCOPED_TRACE(code);
    const std::string name = "renamed " + std::to_string(code);
    WalkTo(code - 10);
    EXPECT_EQ(RenameAhead(code, name), name);
    expected[size_t(code)] = name;
    EXPECT_EQ(Names(), expected);
  }
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  Cursor->InitRecord(record);
  Cursor->Fields().PutField(record, 1, TKuraValue::Integer(kRecords + 1));
  Cursor->Fields().PutField(record, 4, TKuraValue::String("new"));
  Cursor->AppendRecord(record);
  EXPECT_EQ(Codes(*Cursor).back(), kRecords + 1);
}

// Inside a transaction a write stays in the cache, not in the file: reads
// of that slot take it from the cache (also when a run read before the
// transaction held it). A rollback brings the old name back.
TEST_F(SlotRunTest, ATransactionsWritesAndItsRollbackAreSeen) {
  WalkTo(1490);
  Main.Database->StartTransaction();
  EXPECT_EQ(RenameAhead(1500, "in transaction"), "in transaction");
  std::vector<std::string> expected = Expected();
  expected[1500] = "in transaction";
  EXPECT_EQ(Names(), expected);
  Main.Database->RollbackTransaction();
  EXPECT_EQ(Names(), Expected());
}

}  // namespace
}  // namespace kura
