// AppendRecord's skip-auto-increment flag, appends without a refresh, and
// an edit start that hands back the record as it was read under the record
// lock.
#include <functional>

#include "CursorFixture.h"

namespace kura {
namespace {

class AppendFlagsTest : public test::CursorTest {
 protected:
  AppendFlagsTest() {
    TKuraTableCreateParams params;
    params.Fields = {test::FieldDef("Counter", 6), test::FieldDef("Name", 1, 10)};
    params.Fields[0].SubType = 29;
    Main.Database->CreateTable("counted", params);
    Counted = Main.Open("counted");
  }
  // Appends with the given counter value (none: null) and returns the
  // stored value (none: still null) and the table's counter afterwards.
  std::pair<std::optional<int32_t>, int32_t> Append(std::optional<int32_t> value,
                                                    bool skipAutoInc) {
    std::vector<uint8_t> record = Counted->NewRecordBuffer();
    Counted->InitRecord(record);
    if (value) Counted->Fields().PutField(record, 1, TKuraValue::Integer(*value));
    Counted->AppendRecord(record, true, true, false, skipAutoInc);
    std::optional<int32_t> stored;
    if (!Counted->Fields().IsNull(Counted->CurrentRecord(), 1)) {
      stored = int32_t(Counted->Fields().GetField(Counted->CurrentRecord(), 1).AsInt64());
    }
    return {stored, Counted->TableManager().DataFile().GetLastAutoIncID()};
  }
  std::unique_ptr<TKuraCursor> Counted;
};

TEST_F(AppendFlagsTest, SkippingAutoIncrementLeavesNullsAndStillNotesValues) {
  struct TCase {
    std::optional<int32_t> Value;
    bool Skip;
    std::optional<int32_t> Stored;
    int32_t Counter;
  };
  const TCase cases[] = {
      {std::nullopt, false, 1, 1},
      {std::nullopt, true, std::nullopt, 1},  // left null, counter untouched
      {7, true, 7, 7},                        // an explicit value still raises it
      {3, true, 3, 7},
      {std::nullopt, false, 8, 8},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.Value.value_or(-1) << " skip " << c.Skip);
    const auto [stored, counter] = Append(c.Value, c.Skip);
    EXPECT_EQ(stored, c.Stored);
    EXPECT_EQ(counter, c.Counter);
  }
  EXPECT_EQ(Counted->GetRecordCount(), 5);
}

// The caller's buffer may hold edits made before the lock: what comes back
// is the stored record, as read once the lock is held.
TEST_F(AppendFlagsTest, EditStartReturnsTheRecordAsReadUnderTheLock) {
  test::CursorTest::Append({1, "stored", 5, ""});
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  Cursor->SetToBegin();
  ASSERT_EQ(Cursor->GetNextRecord(record), 0);
  Cursor->Fields().PutField(record, 2, TKuraValue::String("early edit"));
  ASSERT_EQ(Cursor->GetCurrentRecord(record, true), 0);
  EXPECT_EQ(NameOf(*Cursor, record), "stored");
  EXPECT_TRUE(Cursor->RecordIsLocked());
  Cursor->CancelRecord();
  EXPECT_FALSE(Cursor->RecordIsLocked());
}

// Appends without a refresh (the rows of an INSERT): where the cursor rests
// before the first record in physical order, with no filter, they only note
// the new stamps, and the cursor is then exactly where the change check
// would put it. Everywhere else (in the middle, at the end, on an empty
// table, under a filter, in index order, before a free slot the append
// takes) the change check is still due and puts it there at the next step.
TEST(AppendWithoutRefresh, LeavesTheCursorWhereTheChangeCheckWouldPutIt) {
  struct TCase {
    const char* Name;
    int32_t Records;   // appended before (codes 1..n, slot = code)
    bool DeleteFirst;  // slot 1 freed, the next append takes it
    bool Noted;        // no change check due after the appends
    std::function<void(TKuraCursor&)> Place;
  };
  const TCase cases[] = {
      {"at the first record", 5, false, true, [](TKuraCursor& c) { c.SetToBegin(); }},
      {"on the third", 5, false, false,
       [](TKuraCursor& c) {
         c.SetToBegin();
         c.MoveBy(3);
       }},
      {"at the end", 5, false, false, [](TKuraCursor& c) { c.SetToEnd(); }},
      {"empty table", 0, false, true, [](TKuraCursor& c) { c.SetToBegin(); }},
      {"under a filter", 5, false, false,
       [](TKuraCursor& c) {
         c.ActivateFilter(c.AddFilter("Code > 2"));
         c.SetToBegin();
       }},
      {"index order", 5, false, false,
       [](TKuraCursor& c) {
         c.SetIndexName("ByName");
         c.SetToBegin();
       }},
      {"before a free slot", 5, true, false, [](TKuraCursor& c) { c.SetToBegin(); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TempDir dir;
    test::TEngine engine(dir.Path().string());
    engine.Database->CreateTable("sample", test::SampleParams());
    std::unique_ptr<TKuraCursor> cursor = engine.Open("sample", {.SourceTable = true});
    const auto append = [&](int32_t code) {
      std::vector<uint8_t> record = cursor->NewRecordBuffer();
      cursor->InitRecord(record);
      cursor->Fields().PutField(record, 1, TKuraValue::Integer(code));
      cursor->Fields().PutField(record, 2, TKuraValue::String("n" + std::to_string(100 - code)));
      cursor->Fields().PutField(record, 4, TKuraValue::String("T" + std::to_string(code)));
      cursor->AppendRecord(record, false);
    };
    for (int32_t code = 1; code <= c.Records; ++code) append(code);
    if (c.DeleteFirst) {
      std::vector<uint8_t> first = cursor->NewRecordBuffer();
      cursor->SetToBegin();
      ASSERT_EQ(cursor->GetNextRecord(first), 0);
      cursor->DeleteRecord(first);
    }
    c.Place(*cursor);
    engine.Database->StartTransaction();
    for (int32_t code = 11; code <= 14; ++code) append(code);
    EXPECT_EQ(!cursor->PerformChangeDetection(), c.Noted);
    const bool bof = cursor->Bof(), eof = cursor->Eof();
    const uint32_t at = cursor->PhysicalRecordNumber();
    const std::vector<uint8_t> current = cursor->CurrentRecord();
    cursor->ForceRefresh();
    if (c.Noted) {
      EXPECT_EQ(cursor->Bof(), bof);
      EXPECT_EQ(cursor->Eof(), eof);
      EXPECT_EQ(cursor->PhysicalRecordNumber(), at);
      EXPECT_EQ(cursor->CurrentRecord(), current);
    }
    std::vector<uint8_t> record = cursor->NewRecordBuffer();
    if (c.Noted) {
      EXPECT_EQ(cursor->GetNextRecord(record), 0);
      EXPECT_EQ(cursor->Fields().GetField(record, 1).AsInt64(), c.Records > 0 ? 1 : 11);
    }
    engine.Database->CommitTransaction(true, true);
  }
}

}  // namespace
}  // namespace kura
