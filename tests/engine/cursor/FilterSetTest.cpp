// Filters answered from record sets inside the cursor: the records a
// cursor shows with optimised filters equal those a record-by-record
// filter shows, in both directions and with equal counts and record
// numbers, also while records are added, changed and deleted through the
// filtered cursor; handles, the filter limit and keeping counts current.
#include <gtest/gtest.h>

#include <random>

#include "engine/cursor/TKuraCursorFilter.h"
#include "tests/engine/cursor/CursorFixture.h"

namespace kura::test {
namespace {

// Record-by-record reference: the same expression, evaluated per record.
class TPlainFilter : public IKuraCursorFilter {
 public:
  // Prepares the expression once against the table. AcceptRecord then evaluates it on the given
  // record bytes and record number, with no record set behind it. This gives the reference view
  // that the optimised cursor must reproduce.
  TPlainFilter(std::string_view text, TKuraTableManager& table) { FFilter.Prepare(text, table); }
  bool AcceptRecord(TKuraCursor&, uint32_t n, std::span<const uint8_t> record) override {
    return FFilter.Accepts(record, n);
  }

 private:
  TKuraFilter FFilter;
};

//   | field    | type      | values                                  |
//   |----------|-----------|-----------------------------------------|
//   | 1 Code   | integer   | unique, primary                         |
//   | 2 Name   | string(8) | a few words differing in case; NULL     |
//   | 3 Amount | integer   | -3..3; NULL                             |
//   | 4 Done   | boolean   | true, false; NULL                       |
// Secondary indexes are drawn per seed (case-insensitive, descending, or
// none for a field), so the same filter runs with and without them.
class TRandomCase {
 public:
  // Every draw made by Params, Fill, Filter, Next and Chance comes from this one generator, so a
  // seed reproduces a whole case. Adding or reordering a single draw changes every case that
  // follows it.
  explicit TRandomCase(uint32_t seed) : FRandom(seed) {}

  // Code is always the unique primary key. Each secondary index, and some of its flags, is
  // included only when its own draw passes, so the number of draws consumed here varies with the
  // seed.
  TKuraTableCreateParams Params() {
    TKuraTableCreateParams params;
    params.Fields = {FieldDef("Code", dtInteger), FieldDef("Name", dtString, 8),
                     FieldDef("Amount", dtInteger), FieldDef("Done", dtBoolean)};
    params.Primary = IndexDef("", 1, true);
    if (Chance(60)) params.Secondary.push_back(IndexDef("ByName", 2, false, Chance(50)));
    if (Chance(40)) params.Secondary.push_back(IndexDef("ByNameCI", 2, false, true));
    if (Chance(60)) params.Secondary.push_back(IndexDef("ByAmount", 3, false, false, Chance(30)));
    if (Chance(50)) params.Secondary.push_back(IndexDef("ByDone", 4));
    return params;
  }

  // InitRecord resets the buffer first, and each of fields 2 to 4 is written with 85% chance. A
  // field that is not written keeps whatever InitRecord left, which the table above lists as NULL.
  void Fill(TKuraCursor& cursor, std::span<uint8_t> record, int32_t code) {
    cursor.InitRecord(record);
    const TKuraRecordFields& fields = cursor.Fields();
    fields.PutField(record, 1, TKuraValue::Integer(code));
    // These names differ only in case or by a prefix. Case-sensitive and case-insensitive
    // comparisons, and the pattern atoms, therefore split them differently.
    static const char* const kNames[] = {"ab", "Ab", "abc", "b", "B", "ba", "AB"};
    if (Chance(85)) fields.PutField(record, 2, TKuraValue::String(kNames[FRandom() % 7]));
    // FRandom() % 7 gives 0..6; subtracting 3 gives -3..3. For example, a draw of 5 stores 2.
    if (Chance(85)) fields.PutField(record, 3, TKuraValue::Integer(int32_t(FRandom() % 7) - 3));
    if (Chance(85)) fields.PutField(record, 4, TKuraValue::Boolean(Chance(50)));
  }

  // Below depth 2, a filter joins two sub-filters with 45% chance, so a filter holds at most four
  // atoms. An example is "(([Amount] = 1 AND [Done]) OR [Name] IS NULL)". NOT is prefixed to a
  // joined pair with 15% chance.
  std::string Filter(int depth = 0) {
    if (depth < 2 && Chance(45)) {
      const char* const joins[] = {" AND ", " OR "};
      std::string text = "(" + Filter(depth + 1) + joins[FRandom() % 2] + Filter(depth + 1) + ")";
      return Chance(15) ? "NOT " + text : text;
    }
    return Atom();
  }

  // The bound must be non-zero. Each caller passes either 3, a count already checked above zero,
  // or IndexCount() + 1.
  uint32_t Next(uint32_t bound) { return FRandom() % bound; }
  bool Chance(uint32_t percent) { return FRandom() % 100 < percent; }

 private:
  // The operator, amount and name are drawn before the switch whether or not the chosen case uses
  // them, so each atom consumes the same leading draws. Amounts span -4..4, one beyond the stored
  // -3..3 at each end, so some comparisons pass every non-NULL record or none. The names 'a*' and
  // 'c' exercise patterns and values no record holds.
  std::string Atom() {
    const char* const ops[] = {"=", "<>", "<", "<=", ">", ">="};
    const std::string op = ops[FRandom() % 6];
    const std::string amount = std::to_string(int(FRandom() % 9) - 4);
    const char* const names[] = {"'ab'", "'Ab'", "'b'", "'a*'", "'AB*'", "'c'"};
    const std::string name = names[FRandom() % 6];
    switch (FRandom() % 8) {
      case 0:
        return "[Amount] " + op + " " + amount;
      case 1:
        return "[Name] " + op + " " + name;
      case 2:
        return "UPPER([Name]) " + op + " UPPER(" + name + ")";
      case 3:
        return Chance(50) ? "[Done]" : std::string("[Done] = ") + (Chance(50) ? "TRUE" : "FALSE");
      case 4:
        return "[Amount]" + std::string(Chance(30) ? " NOT" : "") + " IN (" + amount + ", 1)";
      case 5:
        // When the drawn amount is below -1, the range is empty. For example, "BETWEEN -1 AND -3"
        // matches nothing.
        return "[Amount]" + std::string(Chance(30) ? " NOT" : "") + " BETWEEN -1 AND " + amount;
      case 6:
        return std::string("[Amount] IS ") + (Chance(50) ? "NULL" : "NOT NULL");
      default:
        // Reached only for switch value 7, so NULL tests on Name are one eighth of atoms.
        return "[Name] IS NULL";
    }
  }

  std::mt19937 FRandom;
};

class FilterSetTest : public CursorTest {
 protected:
  // Visible codes both ways, count and each record's number agree.
  static void ExpectSameView(TKuraCursor& optimised, TKuraCursor& plain, const std::string& what) {
    // The plain cursor's forward order is the reference. An ASSERT mismatch there ends this helper
    // before the other checks run.
    SCOPED_TRACE(what);
    const std::vector<int32_t> forward = Codes(plain);
    ASSERT_EQ(Codes(optimised), forward);
    EXPECT_EQ(Codes(optimised, true), Codes(plain, true));
    EXPECT_EQ(optimised.GetRecordCount(), int32_t(forward.size()));
    EXPECT_EQ(plain.GetRecordCount(), int32_t(forward.size()));
    // Samples about five record numbers, which are 1-based. For 12 records the step is 1 + 12/5 =
    // 3, so record numbers 1, 4, 7 and 10 are checked. An empty view skips the loop.
    for (size_t i = 0; i < forward.size(); i += 1 + forward.size() / 5) {
      ASSERT_TRUE(optimised.SetToRecordNumber(int32_t(i + 1)));
      EXPECT_EQ(CodeIn(optimised, optimised.CurrentRecord()), forward[i]);
      EXPECT_EQ(optimised.GetRecordNumber(), int32_t(i + 1));
    }
  }

  // Positions the cursor on a random visible record; false when none.
  static bool PickRecord(TKuraCursor& cursor, TRandomCase& random) {
    const int32_t count = cursor.GetRecordCount();
    if (count == 0) return false;
    // Maps a draw of 0..count-1 to record number 1..count.
    return cursor.SetToRecordNumber(int32_t(random.Next(uint32_t(count))) + 1);
  }
};

class FilterSetDifferentialTest : public FilterSetTest,
                                  public ::testing::WithParamInterface<uint32_t> {};

// Both cursors are open on the same table, and every edit goes through the optimised one. The
// plain cursor therefore sees the same records while evaluating each of them per record.
TEST_P(FilterSetDifferentialTest, OptimisedViewEqualsRecordByRecordViewThroughEdits) {
  TRandomCase random(GetParam());
  Main.Database->CreateTable("d", random.Params());
  auto optimised = Main.Open("d");
  auto plain = Main.Open("d");
  std::vector<uint8_t> record = optimised->NewRecordBuffer();
  int32_t nextCode = 1;
  for (; nextCode <= 120; ++nextCode) {
    random.Fill(*optimised, record, nextCode);
    optimised->AppendRecord(record);
  }
  // The order is drawn from 0 to IndexCount() inclusive. It is PhysicalOrder instead with 20%
  // chance.
  const size_t indexes = optimised->TableManager().IndexFile().IndexCount() + 1;
  for (int round = 0; round < 4; ++round) {
    const std::string text = random.Filter();
    const uint8_t order =
        random.Chance(20) ? TKuraCursor::PhysicalOrder : uint8_t(random.Next(uint32_t(indexes)));
    // Clearing filters each round keeps the previous round's filters from narrowing this round's
    // view.
    optimised->ClearFilters();
    plain->ClearFilters();
    optimised->SetIndexPos(order);
    plain->SetIndexPos(order);
    const bool second = random.Chance(30);
    const uint32_t handle = optimised->AddFilter(text);
    // When used, "[Code] > 10" is added to both cursors, so both views must keep only records
    // passing both filters. On the optimised cursor it is activated before the main filter.
    if (second) optimised->ActivateFilter(optimised->AddFilter("[Code] > 10", {}, true));
    optimised->ActivateFilter(handle);
    plain->AddFilter(std::make_shared<TPlainFilter>(text, plain->TableManager()));
    if (second) {
      plain->AddFilter(std::make_shared<TPlainFilter>("[Code] > 10", plain->TableManager()));
    }
    // Whenever the plain side filters anything, the optimised cursor must have built a record set.
    // FAIL ends the test here.
    if (plain->FiltersInEffect() && optimised->FilterBitmap() == nullptr) FAIL() << "no set";
    const std::string what = text + " order " + std::to_string(order);
    ExpectSameView(*optimised, *plain, what);
    // Action 0 appends a fresh code, action 1 rewrites a picked record, and action 2 deletes one.
    // With an empty view, PickRecord returns false and that step changes nothing.
    for (int step = 0; step < 25; ++step) {
      const uint32_t action = random.Next(3);
      if (action == 0) {
        random.Fill(*optimised, record, nextCode++);
        optimised->AppendRecord(record);
      } else if (PickRecord(*optimised, random)) {
        if (action == 1) {
          ASSERT_EQ(optimised->GetCurrentRecord(record), 0);
          // The read with true locks the record before it is modified. Fill then reuses the
          // record's own code, so the primary key stays unique.
          ASSERT_EQ(optimised->GetCurrentRecord(record, true), 0);
          random.Fill(*optimised, record, CodeIn(*optimised, record));
          optimised->ModifyRecord(record);
        } else {
          ASSERT_EQ(optimised->GetCurrentRecord(record), 0);
          optimised->DeleteRecord(record);
        }
      }
      ExpectSameView(*optimised, *plain, what + " step " + std::to_string(step));
      // An ASSERT failing inside ExpectSameView returns only from that helper. This check stops
      // the test instead of continuing from a broken view.
      if (HasFatalFailure()) return;
    }
  }
}

// Range is end-exclusive, so seeds 1 to 12 run.
INSTANTIATE_TEST_SUITE_P(Seeds, FilterSetDifferentialTest, ::testing::Range(1u, 13u));

TEST_F(FilterSetTest, HandlesNameFiltersAndTheLimitIsSixtyFour) {
  // Amount is code % 3. "[Code] < 6" keeps codes 1 to 5, "[Amount] = 1" keeps 1, 4, 7 and 10, and
  // together they keep 1 and 4.
  for (int32_t code = 1; code <= 10; ++code) Append({code, "n", code % 3, ""});
  const uint32_t odd = Cursor->AddFilter("[Code] < 6");
  EXPECT_EQ(Cursor->GetRecordCount(), 10) << "added filters start inactive";
  Cursor->ActivateFilter(odd);
  EXPECT_EQ(Cursor->GetRecordCount(), 5);
  const uint32_t amount = Cursor->AddFilter("[Amount] = 1");
  Cursor->ActivateFilter(amount);
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{1, 4}));
  Cursor->DeactivateFilter(odd);
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{1, 4, 7, 10}));
  Cursor->DropFilter(amount);
  EXPECT_EQ(Cursor->GetRecordCount(), 10);
  EXPECT_EQ(CodeOf([&] { Cursor->DropFilter(amount); }), KURA_NOSUCHFILTER);
  EXPECT_EQ(CodeOf([&] { Cursor->AddFilter("[Nope] = 1"); }), KURA_INVALIDFILTER);
  // With odd still held and amount dropped, this loop brings the total to MaxFilters filters, so
  // the next add must fail.
  for (size_t i = 1; i < TKuraCursor::MaxFilters; ++i) Cursor->AddFilter("[Code] > 0");
  EXPECT_EQ(CodeOf([&] { Cursor->AddFilter("[Code] > 0"); }), KURA_INTERNALLIMIT);
  Cursor->DropFilter(odd);
  EXPECT_NE(Cursor->AddFilter("[Code] > 0"), 0u) << "a dropped filter frees its handle";
}

TEST_F(FilterSetTest, LevelsCombineOverActiveFilters) {
  EXPECT_EQ(Cursor->FilterOptimizeLevel(), olNone);
  Cursor->ActivateFilter(Cursor->AddFilter("[Amount] = 1"));  // descending index on Amount
  EXPECT_EQ(Cursor->FilterOptimizeLevel(), olFull);
  Cursor->ActivateFilter(Cursor->AddFilter("[Amount] = 1 AND [Code] > 2"));
  EXPECT_EQ(Cursor->FilterOptimizeLevel(), olFull);
  // A comparison on "[Code] + 1" inside an OR makes this filter only partly answerable. One such
  // active filter lowers the combined level, and deactivating it restores olFull.
  const uint32_t plain = Cursor->AddFilter("[Amount] = 1 OR [Code] + 1 = 3");
  Cursor->ActivateFilter(plain);
  EXPECT_EQ(Cursor->FilterOptimizeLevel(), olPartial);
  Cursor->DeactivateFilter(plain);
  EXPECT_EQ(Cursor->FilterOptimizeLevel(), olFull);
}

TEST_F(FilterSetTest, DeletingAPassingRecordLowersTheCountWithoutRebuilding) {
  for (int32_t code = 1; code <= 20; ++code) Append({code, "n", code % 2, ""});
  // With "+ 0", the filter is read record by record. Building its set reads each of the 20 records
  // once, and the odd codes pass.
  const uint32_t handle = Cursor->AddFilter("[Amount] + 0 = 1");  // read record by record
  Cursor->ActivateFilter(handle);
  ASSERT_EQ(Cursor->GetRecordCount(), 10);
  ASSERT_NE(Cursor->FilterBitmap(), nullptr);
  TKuraFilter& filter = Cursor->ExpressionFilter(handle)->Filter();
  ASSERT_EQ(filter.RecordsRead(), 20u);
  ASSERT_TRUE(Cursor->SetToRecordNumber(3));
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  ASSERT_EQ(Cursor->GetCurrentRecord(record), 0);
  // Record number 3 is code 5. Deleting it must lower the count to 9 in place.
  Cursor->DeleteRecord(record);
  EXPECT_EQ(Cursor->GetRecordCount(), 9);
  Append({21, "n", 1, ""});
  EXPECT_EQ(Cursor->GetRecordCount(), 10);
  EXPECT_EQ(Cursor->GetRecordNumber(), 10) << "on the record just added";
  // Code 22 has Amount 2 and fails the filter, so the count stays at 10 and 22 is absent from the
  // codes below.
  Append({22, "n", 2, ""});
  EXPECT_EQ(Cursor->GetRecordCount(), 10);
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{1, 3, 7, 9, 11, 13, 15, 17, 19, 21}));
  EXPECT_EQ(filter.RecordsRead(), 20u) << "the set was kept, not built again";
}

TEST_F(FilterSetTest, NoPassingRecordLeavesTheCursorEmpty) {
  // Amounts are 1 to 5, so "> 100" passes no record.
  for (int32_t code = 1; code <= 5; ++code) Append({code, "n", code, ""});
  Cursor->ActivateFilter(Cursor->AddFilter("[Amount] > 100"));
  Cursor->SetToBegin();
  EXPECT_EQ(Cursor->GetNextRecord(), KURA_EOF);
  EXPECT_TRUE(Cursor->Bof() && Cursor->Eof());
  EXPECT_EQ(Cursor->GetRecordCount(), 0);
  EXPECT_EQ(Cursor->GetRecordNumber(), 0);
}

TEST_F(FilterSetTest, FilterWithRangeCombinesIntoOneSet) {
  for (int32_t code = 1; code <= 30; ++code) Append({code, "n", code % 3, ""});
  TKuraCursorRange range;
  // The range keys bound the primary order to codes 5 through 20. The filter then keeps multiples
  // of 3 within it, giving 6, 9, 12, 15 and 18.
  range.BeginKey = Key(*Cursor, 5);
  range.BeginLength = range.BeginKey.size();
  range.EndKey = Key(*Cursor, 20);
  range.EndLength = range.EndKey.size();
  Cursor->SetRange(range);
  Cursor->ActivateFilter(Cursor->AddFilter("[Amount] = 0"));
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{6, 9, 12, 15, 18}));
  EXPECT_EQ(Cursor->GetRecordCount(), 5);
  // The values given here are overwritten by the GetCurrentRecord reads below.
  std::vector<uint8_t> record = Record(*Cursor, {25, "n", 0, ""});
  ASSERT_TRUE(Cursor->SetToRecordNumber(2));
  EXPECT_EQ(Cursor->GetRecordNumber(), 2);
  ASSERT_EQ(Cursor->GetCurrentRecord(record), 0);
  ASSERT_EQ(Cursor->GetCurrentRecord(record, true), 0);
  // Record number 2 is code 9. Setting its Amount to 1 fails the filter, leaving four records.
  Cursor->Fields().PutField(record, 3, TKuraValue::Integer(1));
  Cursor->ModifyRecord(record);
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{6, 12, 15, 18}));
  EXPECT_EQ(Cursor->GetRecordCount(), 4);
}

TEST_F(FilterSetTest, FewPassingRecordsNumberedFromTheKeyList) {
  // Amount equals the code here, so "ByAmountDesc" shows passing records by descending code.
  for (int32_t code = 1; code <= 300; ++code) Append({code, "n" + std::to_string(code), code, ""});
  Cursor->SetIndexName("ByAmountDesc");
  Cursor->ActivateFilter(Cursor->AddFilter("[Code] <= 3"));
  EXPECT_TRUE(Cursor->FilterKeysInUse()) << "3 of 300 pass: at most 1 %";
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{3, 2, 1}));
  ASSERT_TRUE(Cursor->SetToRecordNumber(2));
  EXPECT_EQ(CurrentCode(), 2);
  EXPECT_EQ(Cursor->GetRecordNumber(), 2);
  // Code 301 fails "[Code] <= 3". It is appended only so that the count later reaches 301.
  Append({301, "x", 2, ""});
  std::vector<uint8_t> record = Cursor->NewRecordBuffer();
  ASSERT_TRUE(Cursor->SetToRecordNumber(1));
  ASSERT_EQ(Cursor->GetCurrentRecord(record), 0);
  ASSERT_EQ(Cursor->GetCurrentRecord(record, true), 0);
  // Record number 1 is code 3. An Amount of -5 moves it to the end of the descending order, and
  // the cursor follows it to record number 3.
  Cursor->Fields().PutField(record, 3, TKuraValue::Integer(-5));
  Cursor->ModifyRecord(record);
  EXPECT_EQ(Codes(*Cursor), (std::vector<int32_t>{2, 1, 3}));
  EXPECT_EQ(Cursor->GetRecordNumber(), 3);
  Cursor->ClearFilters();
  Cursor->ActivateFilter(Cursor->AddFilter("[Code] <= 4"));
  // 4 of 301 is about 1.33%, above the 1% the key list is used for.
  EXPECT_FALSE(Cursor->FilterKeysInUse()) << "4 of 301 pass: above 1 %";
}

}  // namespace
}  // namespace kura::test
