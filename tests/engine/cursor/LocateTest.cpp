// Locate (through an index that starts with the fields, or by testing
// records) and key search on the current index.
#include "tests/engine/cursor/CursorFixture.h"

namespace kura::test {
namespace {

class LocateTest : public CursorTest {
 protected:
  LocateTest() {
    // Six rows in code order 1 to 6; only code 4 has no amount, and codes 2 and 3 share amount 7,
    // so a name must break that tie.
    const TRow rows[] = {{1, "Carl", 4, ""}, {2, "Bobby", 7, ""}, {3, "Anna", 7, ""},
                         {4, "bob", {}, ""}, {5, "Bob", 2, ""},   {6, "Dora", 9, ""}};
    for (const TRow& row : rows) Append(row);
    Cursor->SetToBegin();
  }
  // Locates the values of `row` in `fields`; the found code, 0 for none.
  int32_t Locate(std::vector<int16_t> fields, const TRow& row, bool caseInsensitive = false,
                 size_t partial = 0) {
    std::vector<uint8_t> values = Record(*Cursor, row);
    // An absent amount is written as NULL into field 3, so a search row can ask for NULL rather
    // than for zero.
    if (!row.Amount) Cursor->Fields().PutNull(values, 3);
    std::vector<uint8_t> found = Cursor->NewRecordBuffer();
    if (!Cursor->Locate(fields, values, caseInsensitive, partial, found)) return 0;
    // On a hit, Locate both moves the cursor and copies the record into `found`; the two must
    // agree.
    EXPECT_EQ(CodeIn(*Cursor, found), CurrentCode()) << "found record copied";
    return CurrentCode();
  }
};

TEST_F(LocateTest, ThroughAnIndexFirstMatchInThatIndexOrder) {
  EXPECT_EQ(Locate({2}, {0, "Bob", {}, ""}), 5);
  EXPECT_EQ(Cursor->IndexPos(), 0) << "the cursor's own index is kept";
  EXPECT_EQ(Locate({2}, {0, "Bo", {}, ""}, false, 2), 5) << "Bob sorts before Bobby by name";
  EXPECT_EQ(Locate({2}, {0, "BOB", {}, ""}, true), 4) << "bob and Bob tie; bob came first";
  EXPECT_EQ(Locate({2}, {0, "BOB", {}, ""}), 0) << "case counts without the flag";
  // Field 3 alone is searched here, and only code 4 has a NULL amount.
  EXPECT_EQ(Locate({3}, {0, "", {}, ""}), 4) << "NULL finds NULL";
  // Moving on after a locate walks the cursor's own order.
  ASSERT_EQ(Locate({2}, {0, "Anna", {}, ""}), 3);
  // Anna is code 3; the next record is code 4 in the primary order, not the next name, Bob.
  ASSERT_EQ(Cursor->GetNextRecord(), 0);
  EXPECT_EQ(CurrentCode(), 4);
}

TEST_F(LocateTest, WithoutAnIndexRecordsAreTested) {
  // No index starts with amount, so each record is compared; amount 7 matches codes 2 and 3, and
  // the name settles it.
  EXPECT_EQ(Locate({3, 2}, {0, "Bobby", 7, ""}), 2);
  EXPECT_EQ(Locate({3, 2}, {0, "Ann", 7, ""}, false, 3), 3);
  EXPECT_EQ(Locate({3, 2}, {0, "ANNA", 7, ""}, true), 3);
  EXPECT_EQ(Locate({3, 2}, {0, "ANNA", 7, ""}), 0);
  // A NULL amount together with the lowercase name matches only code 4.
  EXPECT_EQ(Locate({3, 2}, {0, "bob", {}, ""}), 4);
}

TEST_F(LocateTest, MissKeepsThePositionAndFiltersAndRangeStay) {
  // Record number 3 holds code 3, appended third.
  ASSERT_TRUE(Cursor->SetToRecordNumber(3));
  EXPECT_EQ(Locate({2}, {0, "Zed", {}, ""}), 0);
  EXPECT_EQ(Locate({3, 2}, {0, "Zed", 1, ""}), 0);
  EXPECT_EQ(CurrentCode(), 3);
  EXPECT_EQ(Cursor->GetRecordNumber(), 3);
  // A range on the primary index: the name index may not serve; the
  // record outside the range is not found.
  TKuraCursorRange range;
  // The range spans codes 2 to 4 of the primary index, so codes 1, 5 and 6 are outside it.
  range.BeginKey = Key(*Cursor, 2);
  range.BeginLength = range.BeginKey.size();
  range.EndKey = Key(*Cursor, 4);
  range.EndLength = range.EndKey.size();
  Cursor->SetRange(range);
  // With the filter, only codes 2 and 4 stay visible.
  Cursor->ActivateFilter(Cursor->AddFilter("[Code] <> 3"));
  EXPECT_EQ(Locate({2}, {0, "Bob", {}, ""}), 0) << "code 5 lies outside the range";
  EXPECT_EQ(Locate({2}, {0, "Anna", {}, ""}), 0) << "code 3 is filtered out";
  EXPECT_EQ(Locate({2}, {0, "bob", {}, ""}), 4);
  EXPECT_TRUE(Cursor->RangeInEffect());
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{2, 4}));
}

TEST_F(LocateTest, FindOnTheCurrentIndex) {
  Cursor->SetIndexName("ByName");
  std::vector<uint8_t> values = Record(*Cursor, {0, "Bob", {}, ""});
  EXPECT_TRUE(Cursor->Find(values, false, 1));
  EXPECT_EQ(CurrentCode(), 5);
  values = Record(*Cursor, {0, "Bz", {}, ""});
  EXPECT_FALSE(Cursor->Find(values, false, 1));
  EXPECT_EQ(CurrentCode(), 1) << "the next greater key: Carl";
  values = Record(*Cursor, {0, "zz", {}, ""});
  std::vector<uint8_t> found = Cursor->NewRecordBuffer();
  // Lowercase bytes sort after uppercase, so "zz" lies past every name.
  EXPECT_FALSE(Cursor->Find(values, false, 1, 0, found));
  EXPECT_FALSE(Cursor->Eof()) << "never left past the end";
  EXPECT_EQ(CodeIn(*Cursor, found), 4) << "the last name in byte order: bob";
  values = Record(*Cursor, {0, "Bobx", {}, ""});
  EXPECT_TRUE(Cursor->Find(values, false, 0, 3)) << "the first three bytes";
  EXPECT_EQ(CurrentCode(), 5);
  // This call passes a key built by GetKeyValues, flagged by `true`, rather than a record buffer.
  const std::vector<uint8_t> key = Cursor->GetKeyValues(Record(*Cursor, {0, "Dora", {}, ""}));
  EXPECT_TRUE(Cursor->Find(key, true, 1));
  EXPECT_EQ(CurrentCode(), 6);
}

}  // namespace
}  // namespace kura::test
