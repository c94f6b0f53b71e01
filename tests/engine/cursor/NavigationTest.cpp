// Navigation over physical and index order: cracks, record numbers,
// bookmarks, index changes, ranges and filters.
#include <algorithm>
#include <cctype>
#include <numeric>
#include <random>

#include "CursorFixture.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/search/TKuraRange.h"

namespace kura {
namespace {

using test::CodeOf;
using test::TRow;

// Fixture for navigation tests: fills the table in a shuffled but repeatable order and builds each
// order's expected list of codes from the same rows, so index order can be checked against
// physical order.
class NavigationTest : public test::CursorTest {
 protected:
  // `count` records with codes in shuffled order, names from a small set in
  // mixed case (many ties), amounts with ties.
  std::vector<TRow> Fill(int count) {
    // Codes are exactly 1..count, so in the primary index the record number of a code equals the
    // code itself; later tests rely on this.
    std::vector<int32_t> codes(count);
    std::iota(codes.begin(), codes.end(), 1);
    // The fixed seed 7 makes the shuffle, and with it the physical order, the same on every run.
    std::shuffle(codes.begin(), codes.end(), std::mt19937(7));
    // Seven names picked by code % 7; some differ only in case, so a case-blind index ties them
    // and a case-sensitive one does not.
    static const char* names[] = {"apple", "Apple", "BANANA", "banana", "cherry", "Date", "elder"};
    std::vector<TRow> rows;
    for (int32_t code : codes) {
      // Amount is code % 13, so every amount is shared by many rows; rows are appended in shuffled
      // order, so physical order is that shuffle.
      rows.push_back({code, names[code % 7], code % 13, ""});
      Append(rows.back());
    }
    // The returned rows are in append order, which is the physical order of the table.
    return rows;
  }
  // Takes the rows by value and stable-sorts them, so equal keys keep append order; the tests
  // therefore expect an index to list equal keys in physical order.
  std::vector<int32_t> Sorted(std::vector<TRow> rows, auto less) {
    std::stable_sort(rows.begin(), rows.end(), less);
    std::vector<int32_t> codes;
    for (const TRow& row : rows) codes.push_back(row.Code);
    return codes;
  }
  static std::string Upper(std::string text) {
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
};

// An empty table is at Bof and Eof at once, every step fails and no record number 1 exists.
TEST_F(NavigationTest, EmptyTableHasNothingVisible) {
  Cursor->SetToBegin();
  EXPECT_TRUE(Cursor->Bof() && Cursor->Eof());
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  EXPECT_EQ(Cursor->GetNextRecord(record), KURA_EOF);
  EXPECT_EQ(Cursor->GetPriorRecord(record), KURA_BOF);
  // With no record there is no current record, which is a separate code from BOF and EOF.
  EXPECT_EQ(Cursor->GetCurrentRecord(record), KURA_NOCURRREC);
  EXPECT_EQ(Cursor->GetRecordCount(), 0);
  EXPECT_EQ(Cursor->GetRecordNumber(), 0);
  EXPECT_FALSE(Cursor->SetToRecordNumber(1));
}

TEST_F(NavigationTest, OneRecordEndsAtEofOnThatRecord) {
  Append({5, "only", 1, ""});
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  Cursor->SetToBegin();
  ASSERT_EQ(Cursor->GetNextRecord(record), 0);
  EXPECT_EQ(CodeIn(*Cursor, record), 5);
  EXPECT_EQ(Cursor->GetRecordNumber(), 1);
  // Stepping past the only record gives EOF and leaves the cursor past the record rather than on
  // it.
  EXPECT_EQ(Cursor->GetNextRecord(record), KURA_EOF);
  EXPECT_TRUE(Cursor->Eof());
  EXPECT_FALSE(Cursor->Bof());
  // At EOF the record buffer is expected to be all zero bytes: the count of zero bytes equals the
  // buffer size.
  EXPECT_EQ(std::count(record.begin(), record.end(), 0), ptrdiff_t(record.size()));
  // Stepping back from EOF returns the last record again, so the cursor sat after it, not on it.
  ASSERT_EQ(Cursor->GetPriorRecord(record), 0);
  EXPECT_EQ(CodeIn(*Cursor, record), 5);
  EXPECT_EQ(Cursor->GetPriorRecord(record), KURA_BOF);
}

TEST_F(NavigationTest, EveryOrderForwardAndBackward) {
  const std::vector<TRow> rows = Fill(300);
  struct TCase {
    std::string Index;
    std::vector<int32_t> Expected;
  };
  std::vector<int32_t> physical;
  for (const TRow& row : rows) physical.push_back(row.Code);
  // "" is the primary index (ascending code); ByAmountDesc sorts descending with ties in append
  // order; "physical" expects append order itself.
  const std::vector<TCase> cases = {
      {"", Sorted(rows, [](auto& a, auto& b) { return a.Code < b.Code; })},
      {"ByName", Sorted(rows, [](auto& a, auto& b) { return a.Name < b.Name; })},
      {"ByNameNoCase",
       Sorted(rows, [](auto& a, auto& b) { return Upper(a.Name) < Upper(b.Name); })},
      {"ByAmountDesc", Sorted(rows, [](auto& a, auto& b) { return *a.Amount > *b.Amount; })},
      {"physical", physical},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Index);
    if (c.Index == "physical") {
      // Physical order has no index name, so it is chosen by position.
      Cursor->SetIndexPos(TKuraCursor::PhysicalOrder);
    } else {
      Cursor->SetIndexName(c.Index);
    }
    EXPECT_EQ(Codes(*Cursor), c.Expected);
    // The backward walk, reversed, must give the same list as the forward walk.
    std::vector<int32_t> backward = Codes(*Cursor, true);
    std::reverse(backward.begin(), backward.end());
    EXPECT_EQ(backward, c.Expected);
    EXPECT_EQ(Cursor->GetRecordCount(), 300);
    // Record numbers are 1-based, so number n is Expected[n - 1]; the first, second, middle and
    // both last positions are checked.
    for (int32_t n : {1, 2, 150, 299, 300}) {
      ASSERT_TRUE(Cursor->SetToRecordNumber(n));
      EXPECT_EQ(CurrentCode(), c.Expected[n - 1]);
      EXPECT_EQ(Cursor->GetRecordNumber(), n);
    }
    // 301 is one past the count: the call fails and leaves the cursor at Eof.
    EXPECT_FALSE(Cursor->SetToRecordNumber(301));
    EXPECT_TRUE(Cursor->Eof());
    ASSERT_TRUE(Cursor->SetToRecordNumber(10));
    // From number 10, moving by 5 lands on number 15, which is Expected[14].
    EXPECT_TRUE(Cursor->MoveBy(5));
    EXPECT_EQ(CurrentCode(), c.Expected[14]);
    // From number 15, moving back 100 runs past the start: the move fails and the cursor ends at
    // Bof.
    EXPECT_FALSE(Cursor->MoveBy(-100));
    EXPECT_TRUE(Cursor->Bof());
  }
}

TEST_F(NavigationTest, ChangingTheIndexKeepsTheRecordAndDropsTheRange) {
  Fill(50);
  Cursor->SetIndexName("ByName");
  ASSERT_TRUE(Cursor->SetToRecordNumber(17));
  const int32_t code = CurrentCode();
  TKuraCursorRange range;
  // The bookmark of the current record, used as both edges with the full key size, gives a range
  // holding just that record.
  range.BeginKey = range.EndKey = Cursor->GetBookmark();
  range.BeginLength = range.EndLength = Cursor->KeySize();
  Cursor->SetRange(range);
  EXPECT_EQ(Cursor->GetRecordCount(), 1);
  // The lowercase name still selects ByAmountDesc, and IndexName reports the stored spelling.
  Cursor->SetIndexName("byamountdesc");
  EXPECT_EQ(Cursor->IndexName(), "ByAmountDesc");
  EXPECT_FALSE(Cursor->RangeInEffect());
  EXPECT_EQ(CurrentCode(), code);
  Cursor->SetIndexPos(TKuraCursor::PhysicalOrder);
  EXPECT_EQ(CurrentCode(), code);
  // Position 0 is the primary index, where the record number equals the code because codes run
  // 1..50.
  Cursor->SetIndexPos(0);
  EXPECT_EQ(CurrentCode(), code);
  EXPECT_EQ(Cursor->GetRecordNumber(), code);
}

TEST_F(NavigationTest, UnknownIndexNameKeepsIndexAndPosition) {
  Fill(20);
  Cursor->SetIndexName("ByName");
  ASSERT_TRUE(Cursor->SetToRecordNumber(4));
  const int32_t code = CurrentCode();
  // CodeOf returns the error code raised by the call; the failed switch leaves the index and the
  // current record as they were.
  EXPECT_EQ(CodeOf([&] { Cursor->SetIndexName("NoSuchIndex"); }), KURA_INVALIDINDEXNAME);
  EXPECT_EQ(Cursor->IndexName(), "ByName");
  EXPECT_EQ(CurrentCode(), code);
}

TEST_F(NavigationTest, BookmarksSurviveInsertsAndDeletes) {
  Fill(100);
  // The same bookmark check runs in the primary index, a name index with ties and physical order.
  for (const std::string index : {"", "ByName", "physical"}) {
    SCOPED_TRACE(index);
    if (index == "physical") {
      Cursor->SetIndexPos(TKuraCursor::PhysicalOrder);
    } else {
      Cursor->SetIndexName(index);
    }
    ASSERT_TRUE(Cursor->SetToRecordNumber(40));
    const int32_t code = CurrentCode();
    const std::vector<uint8_t> bookmark = Cursor->GetBookmark();
    // The bookmark's length is the cursor's reported bookmark size.
    EXPECT_EQ(bookmark.size(), Cursor->BookmarkSize());
    // Other records come and go through a second cursor.
    auto other = Main.Open();
    // Fifty records are appended through a second cursor and then its even codes deleted, so this
    // cursor's bookmark must survive both kinds of change.
    for (int32_t c = 1000; c < 1050; ++c) Append(*other, {c, "zz", 1, ""});
    std::vector<uint8_t> record = other->NewRecordBuffer();
    for (int32_t c = 1000; c < 1050; c += 2) {
      ASSERT_TRUE(other->SetToKey(Key(*other, c)));
      ASSERT_EQ(other->GetCurrentRecord(record), 0);
      other->DeleteRecord(record);
    }
    Cursor->SetToBegin();
    EXPECT_TRUE(Cursor->SetToBookmark(bookmark));
    EXPECT_EQ(CurrentCode(), code);
    // The odd codes are deleted too, so each pass of the loop starts again with the same 100
    // records.
    for (int32_t c = 1001; c < 1050; c += 2) {
      ASSERT_TRUE(other->SetToKey(Key(*other, c)));
      ASSERT_EQ(other->GetCurrentRecord(record), 0);
      other->DeleteRecord(record);
    }
  }
}

TEST_F(NavigationTest, BookmarkOfADeletedRecordLandsNearOnlyWhenAsked) {
  Fill(10);
  // In primary order record number 4 is code 4.
  ASSERT_TRUE(Cursor->SetToRecordNumber(4));
  const std::vector<uint8_t> bookmark = Cursor->GetBookmark();
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  ASSERT_EQ(Cursor->GetCurrentRecord(record), 0);
  Cursor->DeleteRecord(record);
  Cursor->SetToBegin();
  // The record is gone: an exact jump fails, while asking for a near match lands on the next
  // record, code 5.
  EXPECT_FALSE(Cursor->SetToBookmark(bookmark));
  EXPECT_TRUE(Cursor->SetToBookmark(bookmark, true));
  EXPECT_EQ(CurrentCode(), 5);
  // The bookmark of the deleted record orders before that of the record it landed on.
  EXPECT_EQ(Cursor->CompareBookmarks(bookmark, Cursor->GetBookmark()), -1);
}

TEST_F(NavigationTest, AnotherCursorsDeleteMovesThisCursorOn) {
  Fill(5);
  auto other = Main.Open();
  std::vector<uint8_t> record = other->NewRecordBuffer();
  for (int32_t code : {3, 5}) {
    // For code 3 the deletion moves this cursor on to code 4; for code 5, the last record, its
    // current read reports EOF and the code read back is still 4.
    ASSERT_TRUE(Cursor->SetToKey(Key(*Cursor, code)));
    other->SetToCursor(*Cursor);
    ASSERT_EQ(other->GetCurrentRecord(record), 0);
    other->DeleteRecord(record);
    EXPECT_EQ(Cursor->GetCurrentRecord(record), code == 5 ? KURA_EOF : 0);
    EXPECT_EQ(CurrentCode(), 4);
  }
  // Codes 1, 2 and 4 remain.
  EXPECT_EQ(Cursor->GetRecordCount(), 3);
}

TEST_F(NavigationTest, SetToCursorFindsTheSameRecordOrRaises) {
  Fill(30);
  auto other = Main.Open();
  other->SetIndexName("ByNameNoCase");
  ASSERT_TRUE(other->SetToRecordNumber(12));
  Cursor->SetIndexName("ByName");
  // SetToCursor finds the same record even though the two cursors use different indexes.
  Cursor->SetToCursor(*other);
  EXPECT_EQ(CurrentCode(), CodeIn(*other, other->CurrentRecord()));
  auto third = Main.Open();
  third->SetToCursor(*other);
  std::vector<uint8_t> record = third->NewRecordBuffer();
  ASSERT_EQ(third->GetCurrentRecord(record), 0);
  third->DeleteRecord(record);
  // Once a third cursor has deleted that record, syncing to the other cursor raises
  // KURA_RECNOTFOUND instead of moving.
  EXPECT_EQ(CodeOf([&] { Cursor->SetToCursor(*other); }), KURA_RECNOTFOUND);
}

// Full keys 20 and 29 with inclusive edges hold 10 records; record numbers and counts then run
// within the range, so number 3 is code 22.
TEST_F(NavigationTest, RangeLimitsRecordsCountsAndNumbers) {
  Fill(100);
  TKuraCursorRange range;
  range.BeginKey = Key(*Cursor, 20);
  range.BeginLength = range.BeginKey.size();
  range.EndKey = Key(*Cursor, 29);
  range.EndLength = range.EndKey.size();
  Cursor->SetRange(range);
  std::vector<int32_t> expected(10);
  std::iota(expected.begin(), expected.end(), 20);
  EXPECT_EQ(Codes(*Cursor), expected);
  std::vector<int32_t> backward = Codes(*Cursor, true);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, expected);
  EXPECT_EQ(Cursor->GetRecordCount(), 10);
  ASSERT_TRUE(Cursor->SetToRecordNumber(3));
  EXPECT_EQ(CurrentCode(), 22);
  EXPECT_EQ(Cursor->GetRecordNumber(), 3);
  // A key outside the range lands on the range's edge.
  EXPECT_FALSE(Cursor->SetToKey(Key(*Cursor, 5)));
  EXPECT_EQ(CurrentCode(), 20);
  // Exclusive edges drop 20 and 29, leaving 21..28, which is 8 records.
  range.BeginExclusive = range.EndExclusive = true;
  Cursor->SetRange(range);
  EXPECT_EQ(Cursor->GetRecordCount(), 8);
  Cursor->ClearRange();
  // After the range is cleared and refreshed, all 100 records count again.
  Cursor->RefreshRangeAndFilters();
  EXPECT_EQ(Cursor->GetRecordCount(), 100);
}

// Only field 2 (Name) is set, and the key is cut to its first field's bytes, so the range matches
// every row with that name.
TEST_F(NavigationTest, PartialKeyRangeOnTextIndex) {
  Fill(70);
  Cursor->SetIndexName("ByNameNoCase");
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  Cursor->Fields().PutField(record, 2, TKuraValue::String("BANANA"));
  TKuraCursorRange range;
  range.BeginKey = range.EndKey = Cursor->GetKeyValues(record);
  range.BeginLength = range.EndLength = 1 + 7;  // null byte + "BANANA\0"
  Cursor->SetRange(range);
  // The case-blind index matches both BANANA (code % 7 == 2) and banana (code % 7 == 3): 10 codes
  // of 70 each, 20 in all.
  EXPECT_EQ(Cursor->GetRecordCount(), 20);  // codes 2 and 3 modulo 7
  for (int32_t code : Codes(*Cursor)) EXPECT_TRUE(code % 7 == 2 || code % 7 == 3) << code;
}

// ByName is case-sensitive, so only "banana" (code % 7 == 3) falls in this range: 10 of 70.
TEST_F(NavigationTest, SearchLayerRangeCoversEveryRecordOfEqualKeys) {
  Fill(70);
  Cursor->SetIndexName("ByName");
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  Cursor->Fields().PutField(record, 2, TKuraValue::String("banana"));
  const std::vector<uint8_t> key = Cursor->GetKeyValues(record);
  Cursor->SetRange(TKuraRange::Make(*Cursor->KeyLayout(), key, 1, key, 1));
  EXPECT_EQ(Cursor->GetRecordCount(), 10);
  for (int32_t code : Codes(*Cursor)) EXPECT_EQ(code % 7, 3) << code;
  // A default-built range removes the limit, and all 70 records count again.
  Cursor->SetRange(TKuraRange());
  EXPECT_EQ(Cursor->GetRecordCount(), 70);
}

class EvenCodes : public IKuraCursorFilter {
 public:
  bool AcceptRecord(TKuraCursor& cursor, uint32_t, std::span<const uint8_t> record) override {
    // Field 1 is Code, so only even codes pass.
    return cursor.Fields().GetField(record, 1).AsInt64() % 2 == 0;
  }
};

// Steps inside a leaf and across leaf edges agree: a range whose edges
// fall on or next to a leaf's first or last key shows exactly its rows,
// each with its record number, and a bookmark taken on each row leads
// back to it and on to the same neighbours; with a filter active the
// steps take the filtered walk and agree as well.
TEST_F(NavigationTest, StepsOverLeafEdgesKeepRangesRecordNumbersAndBookmarks) {
  Main.Database->StartTransaction();
  Fill(1500);
  // The transaction groups the 1500 appends into a single commit.
  Main.Database->CommitTransaction(true, true);
  // Codes are 1..1500 in key order: the first code of each later leaf.
  std::vector<int32_t> leafStarts;
  TKuraIndexTree tree(Cursor->TableManager().IndexFile(), 0);
  TKuraIndexPosition at;
  int32_t code = 1;
  // Walks the primary index, where entries run in code order 1..1500; when Next moves to a new
  // page, the entry reached holds code + 1, the first code of that leaf.
  for (bool more = tree.First(at); more; ++code) {
    const int32_t page = at.Page;
    more = tree.Next(at);
    if (more && at.Page != page) leafStarts.push_back(code + 1);
  }
  // Two leaf starts are needed: e and f are the first codes of the second and third leaves, so e -
  // 1 is the last code of the first leaf.
  ASSERT_GE(leafStarts.size(), 2u);
  const int32_t e = leafStarts[0];
  const int32_t f = leafStarts[1];
  struct TCase {
    const char* Name;
    int32_t Begin, End;
    bool Exclusive;
    bool EvenOnly;  // a filter hides the odd codes
  };
  const TCase cases[] = {{"ends on a leaf's last key", 1, e - 1, false, false},
                         {"begins on a leaf's first key", e, f + 10, false, false},
                         {"over two leaf edges", e - 3, f + 3, false, false},
                         {"exclusive around a leaf edge", e - 1, f, true, false},
                         {"nothing between two neighbours", e - 1, e, true, false},
                         {"filtered over a leaf edge", e - 5, f + 5, false, true}};
  for (const TCase& c : cases) {
    // Range and filters are cleared first so each case starts from the whole table.
    Cursor->ClearRange();
    Cursor->ClearFilters();
    if (c.EvenOnly) Cursor->AddFilter(std::make_shared<EvenCodes>());
    TKuraCursorRange range;
    range.BeginKey = Key(*Cursor, c.Begin);
    range.EndKey = Key(*Cursor, c.End);
    range.BeginLength = range.EndLength = range.BeginKey.size();
    range.BeginExclusive = range.EndExclusive = c.Exclusive;
    Cursor->SetRange(range);
    std::vector<int32_t> expected;
    // The bool adds or takes away 1: exclusive e - 1..f expects e..f - 1, and exclusive e - 1..e
    // expects no rows.
    for (int32_t n = c.Begin + c.Exclusive; n <= c.End - c.Exclusive; ++n) {
      if (!c.EvenOnly || n % 2 == 0) expected.push_back(n);
    }
    EXPECT_EQ(Cursor->GetRecordCount(), int32_t(expected.size())) << c.Name;
    for (bool backward : {false, true}) {
      SCOPED_TRACE(std::string(c.Name) + (backward ? ", backward" : ", forward"));
      std::vector<int32_t> order = expected;
      if (backward) std::reverse(order.begin(), order.end());
      std::vector<uint8_t> record = Cursor->NewRecordBuffer();
      const auto step = [&] {
        return backward ? Cursor->GetPriorRecord(record) : Cursor->GetNextRecord(record);
      };
      backward ? Cursor->SetToEnd() : Cursor->SetToBegin();
      std::vector<std::vector<uint8_t>> bookmarks;
      for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_EQ(step(), 0);
        ASSERT_EQ(CodeIn(*Cursor, record), order[i]);
        // Walking backward, record numbers count down from the row count to 1.
        const size_t number = backward ? order.size() - i : i + 1;
        EXPECT_EQ(Cursor->GetRecordNumber(), int32_t(number));
        bookmarks.push_back(Cursor->GetBookmark());
      }
      // One more step after the last expected row must fail, so the range edge holds across
      // leaves.
      EXPECT_NE(step(), 0);
      for (size_t i = 0; i < order.size(); ++i) {
        // Each bookmark leads back to its row, and one step from there gives the next row in the
        // walk's direction, or fails on the last one.
        ASSERT_TRUE(Cursor->SetToBookmark(bookmarks[i]));
        EXPECT_EQ(CurrentCode(), order[i]);
        if (i + 1 < order.size()) {
          ASSERT_EQ(step(), 0);
          EXPECT_EQ(CodeIn(*Cursor, record), order[i + 1]);
        } else {
          EXPECT_NE(step(), 0);
        }
      }
    }
  }
}

TEST_F(NavigationTest, FilterHidesRecordsInEveryOrder) {
  Fill(40);
  Cursor->AddFilter(std::make_shared<EvenCodes>());
  // The filter must apply alike in positions 0 and 3 and in physical order: 20 of the 40 codes are
  // even.
  for (uint8_t pos : {uint8_t(0), uint8_t(3), TKuraCursor::PhysicalOrder}) {
    Cursor->SetIndexPos(pos);
    const std::vector<int32_t> codes = Codes(*Cursor);
    EXPECT_EQ(codes.size(), 20u);
    for (int32_t code : codes) EXPECT_EQ(code % 2, 0);
    EXPECT_EQ(Cursor->GetRecordCount(), 20);
    ASSERT_TRUE(Cursor->SetToRecordNumber(20));
    EXPECT_EQ(Cursor->GetRecordNumber(), 20);
  }
  // A record changed so that it leaves the filter is skipped and uncounted.
  Cursor->SetIndexPos(0);
  auto other = Main.Open();
  std::vector<uint8_t> record = other->NewRecordBuffer();
  ASSERT_TRUE(other->SetToKey(Key(*other, 10)));
  ASSERT_EQ(other->GetCurrentRecord(record), 0);
  // The second read, with true, locks the record for editing before it is modified.
  ASSERT_EQ(other->GetCurrentRecord(record, true), 0);
  // Changing code 10 to 41, an odd code not in use, moves the record out of the filter.
  other->Fields().PutField(record, 1, TKuraValue::Integer(41));
  other->ModifyRecord(record);
  // This cursor's count drops to 19 without any refresh, and the walk no longer shows code 10.
  EXPECT_EQ(Cursor->GetRecordCount(), 19);
  const std::vector<int32_t> codes = Codes(*Cursor);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), 10), 0);
}

}  // namespace
}  // namespace kura
