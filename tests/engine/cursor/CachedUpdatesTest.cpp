// Writes under cached updates: every change stays in its slot, marked, so
// that it can be applied to the table the copy came from. The copy is
// filled with the flag off, keeping the source record numbers, as a
// populate does.
#include "CursorFixture.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {
namespace {

using test::TRow;

struct TSlot {
  uint8_t Status;
  int32_t Number;  // bytes 1-4
  TMD5Digest Hash;
};

class CachedUpdatesTest : public test::CursorTest {
 protected:
  TSlot Slot(uint32_t n) {
    std::vector<uint8_t> record = Cursor->NewRecordBuffer();
    Cursor->TableManager().DataFile().ReadRecord(n, record);
    TSlot slot{record[TKuraRecord::StatusOffset],
               int32_t(KuraGetInt(record.data() + TKuraRecord::NumberOffset, dtInteger)),
               {}};
    std::copy_n(record.begin() + TKuraRecord::HashOffset, slot.Hash.size(), slot.Hash.begin());
    return slot;
  }
  // Appends `row` remembering `source` as its source record number.
  void AppendCopy(const TRow& row, int32_t source) {
    std::vector<uint8_t> record = Record(*Cursor, row);
    KuraPutInt(record.data() + TKuraRecord::NumberOffset, dtInteger, source);
    Cursor->AppendRecord(record, true, true, false, false, true);
  }
  std::vector<uint8_t> OnCode(int32_t code) {
    EXPECT_TRUE(Cursor->SetToKey(Key(*Cursor, code)));
    std::vector<uint8_t> record = Cursor->NewRecordBuffer();
    EXPECT_EQ(Cursor->GetCurrentRecord(record), 0);
    EXPECT_EQ(Cursor->GetCurrentRecord(record, true), 0);
    return record;
  }
  uint32_t NextFree() { return Cursor->TableManager().DataFile().GetNextFreeRecordNumber(); }
};

TEST_F(CachedUpdatesTest, PlainWritesNumberTheirSlotsAndChainFreedOnes) {
  Append({1, "a", 1, ""});
  AppendCopy({2, "b", 2, ""}, 40);
  EXPECT_EQ(Slot(1).Status, KuraRecordLive);
  EXPECT_EQ(Slot(1).Number, 1);
  EXPECT_EQ(Slot(2).Number, 40);  // copied on request
  std::vector<uint8_t> record = OnCode(1);
  Cursor->DeleteRecord(record);
  EXPECT_EQ(Slot(1).Status, KuraRecordFree);
  EXPECT_EQ(NextFree(), 1u);
}

TEST_F(CachedUpdatesTest, ChangesStayMarkedInTheirSlots) {
  for (int32_t code = 1; code <= 3; ++code) AppendCopy({code, "n", code, ""}, 100 + code);
  Cursor->SetCachedUpdates(true);
  ASSERT_TRUE(Cursor->CachedUpdates());
  const uint32_t endSlot = NextFree();

  Append({4, "new", 4, ""});  // an insert into the copy remembers no source
  EXPECT_EQ(Slot(4).Status, KuraRecordCached);
  EXPECT_EQ(Slot(4).Number, 0);

  std::vector<uint8_t> record = OnCode(2);
  const TMD5Digest readHash = Slot(2).Hash;
  Cursor->Fields().PutField(record, 2, TKuraValue::String("changed"));
  Cursor->ModifyRecord(record);
  EXPECT_EQ(Slot(2).Status, KuraRecordCached);
  EXPECT_EQ(Slot(2).Number, 102);
  EXPECT_EQ(Slot(2).Hash, readHash);  // no new hash for a cached change
  // The changed record can be changed again (its stored hash still matches).
  record = OnCode(2);
  Cursor->Fields().PutField(record, 3, TKuraValue::Integer(20));
  Cursor->ModifyRecord(record);
  EXPECT_EQ(NameOf(*Cursor, Cursor->CurrentRecord()), "changed");

  record = OnCode(3);
  Cursor->DeleteRecord(record);
  EXPECT_EQ(Slot(3).Status, KuraRecordFree);
  EXPECT_EQ(Slot(3).Number, 103);      // still names its source record
  EXPECT_EQ(NextFree(), endSlot + 1);  // the chain is left alone
  Append({5, "later", 5, ""});
  EXPECT_EQ(Slot(3).Status, KuraRecordFree);  // never handed out again
  EXPECT_EQ(Slot(5).Status, KuraRecordCached);

  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{1, 2, 4, 5}));
  EXPECT_EQ(Cursor->GetRecordCount(), 4);
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
}

}  // namespace
}  // namespace kura
