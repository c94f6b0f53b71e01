// Inside a transaction nothing reaches the files, so a cursor learns of
// another cursor's write only from the table's in-process write count. The
// count of each table is kept apart even when cursors of two tables take
// turns on one thread.
#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/cursor/CursorFixture.h"

namespace kura::test {
namespace {

class GenerationTest : public CursorTest {
 protected:
  // `resting` stands on 20 of 10, 20, 30; `writer` (same table) inserts
  // 15 just below it in the same leaf, moving its entry up by one; a
  // cursor of the other table reads in between. `resting` must find its
  // record again: back is 15, on is 30.
  static void InsertBelowRestingCursor(TKuraCursor& resting, TKuraCursor& writer,
                                       TKuraCursor& otherTable) {
    std::vector<uint8_t> record = resting.NewRecordBuffer();
    std::vector<uint8_t> other = otherTable.NewRecordBuffer();
    resting.SetToBegin();
    ASSERT_EQ(resting.GetNextRecord(record), 0);
    ASSERT_EQ(resting.GetNextRecord(record), 0);
    ASSERT_EQ(CodeIn(resting, record), 20);
    otherTable.SetToBegin();
    ASSERT_EQ(otherTable.GetNextRecord(other), 0);
    Append(writer, {15, "w", 1, ""});
    ASSERT_EQ(otherTable.GetNextRecord(other), 0);
    EXPECT_EQ(resting.GetPriorRecord(record), 0);
    EXPECT_EQ(CodeIn(resting, record), 15);
    ASSERT_EQ(otherTable.GetNextRecord(other), 0);
    EXPECT_EQ(resting.GetNextRecord(record), 0);
    EXPECT_EQ(resting.GetNextRecord(record), 0);
    EXPECT_EQ(CodeIn(resting, record), 30);
  }
};

TEST_F(GenerationTest, WritesInATransactionReachTheCursorsOfTheirOwnTable) {
  Main.Database->CreateTable("second", SampleParams());
  std::unique_ptr<TKuraCursor> second = Main.Open("second");
  std::unique_ptr<TKuraCursor> secondWriter = Main.Open("second");
  std::unique_ptr<TKuraCursor> writer = Main.Open();
  for (int32_t code : {10, 20, 30}) {
    Append({code, "a", 1, ""});
    Append(*secondWriter, {code, "b", 1, ""});
  }
  Main.Database->StartTransaction();
  InsertBelowRestingCursor(*Cursor, *writer, *second);
  InsertBelowRestingCursor(*second, *secondWriter, *Cursor);
  Main.Database->CommitTransaction(true, true);
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{10, 15, 20, 30}));
  EXPECT_EQ(Codes(*second), (std::vector<int32_t>{10, 15, 20, 30}));
}

}  // namespace
}  // namespace kura::test
