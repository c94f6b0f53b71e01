// Ranges and key searches over real index trees: duplicates, a
// case-insensitive text index, a two-field index, a descending index, at
// both ends of the key order; under byte order and under a locale.
#include <gtest/gtest.h>

#include <set>

#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/search/TKuraKeySearch.h"
#include "engine/search/TKuraRange.h"
#include "engine/search/TKuraSearchKey.h"
#include "tests/support/TestTable.h"

namespace kura::test {
namespace {

// Positions in the index file: 0 is the primary, so the secondary indexes start at 1 in the order
// Params lists them.
constexpr size_t kByName = 1;     // Name, case-insensitive, not unique
constexpr size_t kByNameNum = 2;  // Name, Num, not unique
constexpr size_t kByNum = 3;      // Num, unique
constexpr size_t kByNumDesc = 4;  // Num descending, unique

struct TRow {
  const char* Name;  // null: NULL
  // Because 0 stands for NULL, no row stores the number 0, and row 9 has a NULL Num.
  int32_t Num;       // 0: NULL
};

// Slot n holds kRows[n - 1].
const TRow kRows[] = {{"apple", 10},   {"Apple", 20},  {"APPLE", 30},
                      {"apricot", 40}, {"banana", 50}, {"Banana", 60},
                      {"cherry", 70},  {nullptr, 80},  {"apple", 0}};

// The parameter is a locale ID: 0 is plain byte order, and another ID is skipped when that locale
// is not available.
class KeySearchTest : public ::testing::TestWithParam<uint32_t> {
 protected:
  static TKuraTableCreateParams Params(uint32_t locale) {
    TKuraTableCreateParams params;
    params.LocaleID = locale;
    params.Fields = {Field("Name", dtString, 20), Field("Num", dtInteger)};
    params.Secondary = {Index("ByName", {1}, {.CaseInsensitive = true}), Index("ByNameNum", {1, 2}),
                        Index("ByNum", {2}, {.Unique = true}),
                        Index("ByNumDesc", {2}, {.Unique = true, .Descending = true})};
    return params;
  }

  // Each row goes into the data file, and its key is inserted straight into every tree, primary
  // included, under the slot InsertRecord returned. That is why the loop runs up to and including
  // IndexCount.
  void SetUp() override {
    if (GetParam() != 0 && !KuraIsLocaleAvailable(GetParam())) GTEST_SKIP();
    Table = std::make_unique<TTestTable>(Params(GetParam()));
    TKuraIndexFile& index = Table->Table->IndexFile();
    ASSERT_EQ(index.IndexCount(), 4);  // secondary indexes; position 0 is the primary
    for (const TRow& row : kRows) {
      std::vector<uint8_t> record = Image(row);
      const uint32_t slot = Table->Table->DataFile().InsertRecord(record);
      for (size_t pos = 0; pos <= index.IndexCount(); ++pos) {
        TKuraIndexTree(index, pos).InsertKey(Key(pos, record).data(), int32_t(slot));
      }
    }
  }

  // A NULL Name or Num is simply not put, so it stays NULL in the fresh record.
  std::vector<uint8_t> Image(const TRow& row) const {
    std::vector<uint8_t> record = Table->NewRecord();
    if (row.Name) Table->Fields().PutField(record, 1, TKuraValue::String(row.Name));
    if (row.Num) Table->Fields().PutField(record, 2, TKuraValue::Integer(row.Num));
    return record;
  }
  const TKuraKeyLayout& Layout(size_t pos) const { return Table->Table->IndexFile().Layout(pos); }
  std::vector<uint8_t> Key(size_t pos, std::span<const uint8_t> record) const {
    return TKuraSearchKey::FromRecord(Layout(pos), record);
  }
  std::vector<uint8_t> Key(size_t pos, const TRow& row) const { return Key(pos, Image(row)); }

  TKuraIndexTree Tree(size_t pos) const { return TKuraIndexTree(Table->Table->IndexFile(), pos); }

  int32_t SlotAt(TKuraIndexTree& tree, const TKuraIndexPosition& position) const {
    std::vector<uint8_t> key;
    int32_t slot = 0;
    tree.ReadEntry(position, key, slot);
    return slot;
  }
  // Slots of the range's entries from its first to its last, in key order.
  std::vector<int32_t> Walk(size_t pos, const TKuraRange& range) const {
    // Steps with Next from FirstInRange until the position equals LastInRange's, and checks that
    // RangeOrdinals counts the same number of entries. An empty range returns at once.
    TKuraIndexTree tree = Tree(pos);
    TKuraKeySearch search(tree);
    TKuraIndexPosition at;
    TKuraIndexPosition last;
    std::vector<int32_t> slots;
    if (!search.FirstInRange(range, at)) return slots;
    EXPECT_TRUE(search.LastInRange(range, last));
    while (true) {
      slots.push_back(SlotAt(tree, at));
      if (at.Page == last.Page && at.Entry == last.Entry) break;
      if (!tree.Next(at)) {
        ADD_FAILURE() << "walked off the end before the last entry in range";
        break;
      }
    }
    const TKuraRangeOrdinals ordinals = search.RangeOrdinals(range);
    EXPECT_EQ(ordinals.Count(), int64_t(slots.size()));
    return slots;
  }
  // The field counts say how many leading fields of each bound take part; with 1 on the two-field
  // index, Num plays no part.
  TKuraRange Range(size_t pos, const TRow& start, size_t startFields, const TRow& end,
                   size_t endFields) const {
    return TKuraRange::Make(Layout(pos), Key(pos, start), startFields, Key(pos, end), endFields);
  }

  std::unique_ptr<TTestTable> Table;
};

std::set<int32_t> AsSet(const std::vector<int32_t>& slots) {
  return {slots.begin(), slots.end()};
}

// The Name index ignores case, so "apple", "Apple" and "APPLE" are one key value, and slot 9
// matches despite its NULL Num. A set is compared because the test does not fix the order among
// equal names.
TEST_P(KeySearchTest, EqualBoundsOnANonUniqueIndexCoverEveryCaseAndRecordID) {
  const TKuraRange range = Range(kByName, {"apple", 0}, 0, {"APPLE", 0}, 0);
  EXPECT_EQ(AsSet(Walk(kByName, range)), (std::set<int32_t>{1, 2, 3, 9}));
}

// Slots 1–6 and 9 are in range; cherry (slot 7) and the NULL name (slot 8) fall outside it.
TEST_P(KeySearchTest, RangeBetweenTwoValuesIncludesBothEnds) {
  const TKuraRange range = Range(kByName, {"apple", 0}, 1, {"banana", 0}, 1);
  EXPECT_EQ(AsSet(Walk(kByName, range)), (std::set<int32_t>{1, 2, 3, 4, 5, 6, 9}));
}

// An empty range yields no first or last entry, and its ordinals are zero for both the count and
// Begin.
TEST_P(KeySearchTest, StartAboveEndIsEmpty) {
  const TKuraRange range = Range(kByName, {"cherry", 0}, 1, {"apple", 0}, 1);
  EXPECT_TRUE(range.IsEmpty(Layout(kByName)));
  TKuraIndexTree tree = Tree(kByName);
  TKuraKeySearch search(tree);
  TKuraIndexPosition at;
  EXPECT_FALSE(search.FirstInRange(range, at));
  EXPECT_FALSE(search.LastInRange(range, at));
  EXPECT_EQ(search.RangeOrdinals(range).Count(), 0);
  EXPECT_EQ(search.RangeOrdinals(range).Begin, 0);
}

// This index is case-sensitive, so only the two lower-case "apple" rows match. Because the bounds
// use only Name, their Num values 12345 and 1 are ignored, and the NULL Num sorts before 10.
TEST_P(KeySearchTest, RangeOnTheFirstOfTwoFieldsTakesEverySecondValueNullsFirst) {
  const TKuraRange range = Range(kByNameNum, {"apple", 12345}, 1, {"apple", 1}, 1);
  EXPECT_EQ(Walk(kByNameNum, range), (std::vector<int32_t>{9, 1}));  // NULL Num, then 10
}

// A default range covers all nine entries, including slot 9's NULL Num, as ordinals 1 to 9.
TEST_P(KeySearchTest, NoRangeSpansTheWholeIndex) {
  TKuraIndexTree tree = Tree(kByNum);
  TKuraKeySearch search(tree);
  const TKuraRangeOrdinals ordinals = search.RangeOrdinals(TKuraRange());
  EXPECT_EQ(ordinals.Begin, 1);
  EXPECT_EQ(ordinals.End, 9);
}

// In descending order, 60 comes before 30, so that range runs 60, 50, 40, 30; the reversed bounds
// are empty.
TEST_P(KeySearchTest, DescendingIndexRangeRunsFromHighToLow) {
  EXPECT_EQ(Walk(kByNumDesc, Range(kByNumDesc, {"", 60}, 0, {"", 30}, 0)),
            (std::vector<int32_t>{6, 5, 4, 3}));
  EXPECT_TRUE(Range(kByNumDesc, {"", 30}, 0, {"", 60}, 0).IsEmpty(Layout(kByNumDesc)));
}

TEST_P(KeySearchTest, PartialTextSearchMatchesTheLeadingBytes) {
  TKuraIndexTree tree = Tree(kByName);
  TKuraKeySearch search(tree);
  const TKuraSearchKey ap = TKuraSearchKey::ForFind(Layout(kByName), Key(kByName, {"ap", 0}), 0, 2);
  // The compare length is one byte ahead of the text plus the two text bytes of "ap".
  EXPECT_EQ(ap.CompareLength, 1u + 2u);
  // From the found position the loop collects entries until their first 3 bytes stop matching;
  // this gives every apple in any case plus apricot.
  TKuraFindResult found = search.Find(ap);
  ASSERT_TRUE(found.Found);
  std::set<int32_t> matches;
  for (TKuraIndexPosition at = found.Position; at.Page != 0; tree.Next(at)) {
    if (Layout(kByName).Compare(search.KeyAt(at).data(), ap.Key.data(), ap.CompareLength) != 0) {
      break;
    }
    matches.insert(SlotAt(tree, at));
  }
  EXPECT_EQ(matches, (std::set<int32_t>{1, 2, 3, 4, 9}));

  // Locate on one field with a partial length is the same search.
  EXPECT_EQ(TKuraSearchKey::ForLocate(Layout(kByName), Key(kByName, {"ap", 0}), 1, 2).Key, ap.Key);
  // No name starts with "apx", so Find lands on the next greater key, neither found nor past the
  // end.
  const TKuraSearchKey apx =
      TKuraSearchKey::ForFind(Layout(kByName), Key(kByName, {"apx", 0}), 0, 3);
  found = search.Find(apx);
  EXPECT_FALSE(found.Found);
  EXPECT_FALSE(found.PastEnd);
  const int32_t next = SlotAt(tree, found.Position);
  EXPECT_TRUE(next == 5 || next == 6) << next;  // a banana, the next greater key
}

// A missing number positions on the next greater key. A number above all keys positions on the
// last entry, 80 in slot 8, and sets PastEnd. The NULL Num sorts first, so it is not last.
TEST_P(KeySearchTest, WholeKeySearchOnAUniqueIndexEndsOnTheNearestKey) {
  TKuraIndexTree tree = Tree(kByNum);
  TKuraKeySearch search(tree);
  const auto find = [&](int32_t num) {
    return search.Find(TKuraSearchKey::ForFind(Layout(kByNum), Key(kByNum, {"", num}), 1));
  };
  TKuraFindResult r = find(40);
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(SlotAt(tree, r.Position), 4);
  r = find(15);  // missing: the next greater key
  EXPECT_FALSE(r.Found);
  EXPECT_FALSE(r.PastEnd);
  EXPECT_EQ(SlotAt(tree, r.Position), 2);
  r = find(99);  // above every key: the last entry, flagged
  EXPECT_FALSE(r.Found);
  EXPECT_TRUE(r.PastEnd);
  EXPECT_EQ(SlotAt(tree, r.Position), 8);
}

TEST_P(KeySearchTest, CompareFindOnTheFirstOfTwoFieldsIgnoresTheSecond) {
  TKuraIndexTree tree = Tree(kByNameNum);
  TKuraKeySearch search(tree);
  const TKuraKeyLayout& layout = Layout(kByNameNum);
  // Comparing on Name alone finds the first "apple" in index order; with both fields, Num 999 must
  // match exactly and does not.
  TKuraFindResult r =
      search.Find(TKuraSearchKey::ForCompareFind(layout, Key(kByNameNum, {"apple", 999}), 1));
  EXPECT_TRUE(r.Found);
  EXPECT_EQ(SlotAt(tree, r.Position), 9);  // the first "apple": NULL Num
  r = search.Find(TKuraSearchKey::ForCompareFind(layout, Key(kByNameNum, {"apple", 999}), 2));
  EXPECT_FALSE(r.Found);  // a whole key must match exactly
}

// In this index 99 comes before 80, so SeekForward lands on slot 8. SeekBackward has nothing at or
// before it and leaves Page at 0. For 35, the order runs 40, 35, 30, so a backward seek gives 40
// and a forward seek gives 30.
TEST_P(KeySearchTest, NearestSearchAtBothEndsOfADescendingIndex) {
  TKuraIndexTree tree = Tree(kByNumDesc);
  TKuraKeySearch search(tree);
  const auto key = [&](int32_t num) { return Key(kByNumDesc, {"", num}); };
  TKuraIndexPosition at;
  ASSERT_TRUE(search.SeekForward(key(99).data(), at));  // 99 sorts before everything
  EXPECT_EQ(SlotAt(tree, at), 8);
  EXPECT_FALSE(search.SeekBackward(key(99).data(), at));
  EXPECT_EQ(at.Page, 0);

  ASSERT_TRUE(search.SeekBackward(key(35).data(), at));  // last not above 35 here: 40
  EXPECT_EQ(SlotAt(tree, at), 4);
  ASSERT_TRUE(search.SeekForward(key(35).data(), at));
  EXPECT_EQ(SlotAt(tree, at), 3);

  // The highest key of a descending field is its NULL, which sorts last.
  std::vector<uint8_t> highest(Layout(kByNumDesc).KeySize(), 0xEE);
  // The buffer starts as 0xEE so that Complete must write every byte; a Highest fill with no given
  // fields equals a key with NULL Num.
  TKuraSearchKey::Complete(Layout(kByNumDesc), highest, 0, TKuraKeyFill::Highest);
  EXPECT_EQ(highest, key(0));
  ASSERT_TRUE(search.SeekBackward(highest.data(), at));
  EXPECT_EQ(SlotAt(tree, at), 9);
  // The tree's last entry is the NULL Num too, so the highest fill and Last agree.
  ASSERT_TRUE(tree.Last(at));
  EXPECT_EQ(SlotAt(tree, at), 9);
}

TEST_P(KeySearchTest, BackwardSeekOverALeadingPartStopsAtTheLastMatch) {
  TKuraIndexTree tree = Tree(kByNameNum);
  TKuraKeySearch search(tree);
  const std::vector<uint8_t> key = Key(kByNameNum, {"Banana", 0});
  TKuraIndexPosition at;
  // The compare length is cut to the Name field, so the Num 0 in the key plays no part; the seek
  // ends on the last entry named "Banana", and the entry after it is a different slot.
  ASSERT_TRUE(
      search.SeekBackward(key.data(), at, TKuraSearchKey::LeadingLength(Layout(kByNameNum), 1)));
  EXPECT_EQ(SlotAt(tree, at), 6);
  ASSERT_TRUE(tree.Next(at));
  EXPECT_NE(SlotAt(tree, at), 6);
}

TEST_P(KeySearchTest, BackwardSeekOverATextPrefixEndsOnTheLastTextWithIt) {
  TKuraIndexTree tree = Tree(kByName);
  TKuraKeySearch search(tree);
  const std::vector<uint8_t> key = Key(kByName, {"ap", 0});
  TKuraIndexPosition at;
  // The length takes the first field's leading 2 text bytes, so every name beginning with "ap" in
  // any case matches.
  ASSERT_TRUE(
      search.SeekBackward(key.data(), at, TKuraSearchKey::LeadingLength(Layout(kByName), 0, 2)));
  EXPECT_EQ(SlotAt(tree, at), 4);  // APRICOT, after every APPLE
}

// Each test runs once under byte order (0) and once under locale 1033; the test name carries the
// ID.
INSTANTIATE_TEST_SUITE_P(Locales, KeySearchTest, ::testing::Values(0u, 1033u),
                         [](const auto& info) { return "Locale" + std::to_string(info.param); });

}  // namespace
}  // namespace kura::test
