// Differential test: for random tables (random indexes of both case
// sensitivities, descending and composite ones, NULLs everywhere, byte
// order and a locale) and random filters, the set a filter builds with its
// indexes equals the set of plain record-by-record evaluation, and stays
// equal while records are inserted, changed and deleted.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/error/EKuraEngineError.h"
#include "engine/filter/TKuraFilter.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraLiteralText.h"
#include "tests/support/TestTable.h"

namespace kura::test {
namespace {

// 1 ID integer, 2 Done boolean, 3 Name string(8), 4 Due date, 5 Amount
// float, 6 Qty smallint, 7 Big largeint.
enum : int16_t { kID = 1, kDone, kName, kDue, kAmount, kQty, kBig };
// Indexed by field position, with an empty entry at 0 so that kColumns[kID] is "ID".
const char* const kColumns[] = {"", "ID", "Done", "Name", "Due", "Amount", "Qty", "Big"};
const char* const kNames[] = {"a",  "ab",  "Ab",   "AB",     "abc", "b", "B", "ba",
                              "bb", "x y", "日本", "日本語", "é",   "É", "zz"};
// Holds both -0.0 and 0.0, which compare equal but differ in sign, alongside ordinary values.
const double kAmounts[] = {-2.5, -1, -0.0, 0.0, 0.5, 1, 2.5};

class TRandomTable {
 public:
  // One seed fixes the whole run's table, records and filters, since every choice draws from
  // FRandom in a set order.
  explicit TRandomTable(uint32_t seed) : FRandom(seed) {}

  TKuraTableCreateParams Params(uint32_t locale) {
    TKuraTableCreateParams params;
    params.LocaleID = locale;
    params.Fields = {Field("ID", dtInteger),  Field("Done", dtBoolean), Field("Name", dtString, 8),
                     Field("Due", dtDate),    Field("Amount", dtFloat), Field("Qty", dtSmallInt),
                     Field("Big", dtLargeInt)};
    int number = 0;
    // Each field gets a case-sensitive index with a 55% chance, and Name may also get a
    // case-insensitive one. 30% of indexes gain a second key field, which is dropped when it
    // repeats the first. Indexes are named I1, I2 and so on in order.
    for (int16_t field = kID; field <= kBig; ++field) {
      for (bool caseInsensitive : {false, true}) {
        // On the case-insensitive pass for any field but Name, || stops before Chance, so no
        // number is drawn.
        if ((caseInsensitive && field != kName) || Chance(45)) continue;
        std::vector<int16_t> keys = {field};
        if (Chance(30)) keys.push_back(int16_t(kID + int(FRandom() % 7)));
        if (keys.size() == 2 && keys[1] == field) keys.pop_back();
        const std::string name = "I" + std::to_string(++number);
        TKuraIndexDefinition index = Index(
            name.c_str(), keys, {.CaseInsensitive = caseInsensitive, .Descending = Chance(30)});
        index.KeyCompressionType = uint8_t(FRandom() % 4);
        index.NoKeyStatistics = Chance(15);
        params.Secondary.push_back(index);
      }
    }
    return params;
  }

  // Each field is left NULL with a 15% chance. ID spans -5..30, Due the 21 days from 2024-01-01,
  // and Qty and Big -3..3.
  std::vector<uint8_t> Record(TTestTable& table) {
    std::vector<uint8_t> record = table.NewRecord();
    const TKuraRecordFields& f = table.Fields();
    const auto put = [&](int16_t pos, TKuraValue value) {
      if (!Chance(15)) f.PutField(record, size_t(pos), value);
    };
    put(kID, TKuraValue::Integer(int32_t(FRandom() % 36) - 5));
    put(kDone, TKuraValue::Boolean(Chance(50)));
    put(kName, TKuraValue::String(Pick(kNames)));
    put(kDue, TKuraValue::Date(Day0() + int32_t(FRandom() % 21)));
    put(kAmount, TKuraValue::Float(Pick(kAmounts)));
    put(kQty, TKuraValue::SmallInt(int16_t(int(FRandom() % 7) - 3)));
    put(kBig, TKuraValue::LargeInt(int64_t(FRandom() % 7) - 3));
    return record;
  }

  // Nests AND, OR and NOT up to depth 3. Picks 0-1 give AND, 2-3 a parenthesized OR, 4 a NOT and
  // the rest an atom. Depth 3 always ends in an atom, so a filter holds at most eight atoms.
  std::string Filter(int depth = 0) {
    const int pick = int(FRandom() % 10);
    if (depth < 3 && pick < 2) return Filter(depth + 1) + " AND " + Filter(depth + 1);
    if (depth < 3 && pick < 4) return "(" + Filter(depth + 1) + " OR " + Filter(depth + 1) + ")";
    if (depth < 3 && pick < 5) return "NOT (" + Filter(depth + 1) + ")";
    return Atom();
  }

  // Next(n) needs n above 0. Its callers pass the physical record count, which is at least 120
  // after the inserts.
  bool Chance(int percent) { return int(FRandom() % 100) < percent; }
  uint32_t Next(uint32_t n) { return uint32_t(FRandom() % n); }

 private:
  template <typename T, size_t N>
  T Pick(const T (&items)[N]) {
    return items[FRandom() % N];
  }
  static int32_t Day0() {
    int32_t day = 0;
    KuraParseDate("2024-01-01", day);
    return day;
  }

  // Constants reach one step past the record ranges on each side, so comparisons also meet values
  // no record holds. ID runs -6..31 against -5..30, Due days 1..22 against 1..21, and Qty and Big
  // -4..4 against -3..3.
  std::string Constant(int16_t field) {
    switch (field) {
      case kID:
        return std::to_string(int(FRandom() % 38) - 6);
      case kDone:
        return Chance(50) ? "TRUE" : "FALSE";
      case kName: {
        // Text ending in * asks for a prefix match, as the 'ap*' cases in FilterLevelTest show.
        // The last entry is the empty string.
        const char* const prefixes[] = {"'a*'", "'A*'", "'ab*'", "'日*'", "'b*'", "''"};
        if (Chance(20)) return Pick(prefixes);
        return std::string("'") + Pick(kNames) + "'";
      }
      case kDue:
        return "'2024-01-" + std::to_string(1 + FRandom() % 22) + "'";
      case kAmount: {
        const char* const amounts[] = {"-2.5", "-1", "0", "0.5", "1", "2.5", "-0.0", "0.7"};
        return Pick(amounts);
      }
      default:
        return std::to_string(int(FRandom() % 9) - 4);
    }
  }

  // Draws one of seven fields and one of eight forms, three of which fall to the default
  // comparison. Done swaps BETWEEN for a bare [Done] and ordered operators for = and <>. Only Name
  // gets the UPPER/LOWER and LIKE forms.
  std::string Atom() {
    const int16_t field = int16_t(kID + FRandom() % 7);
    const std::string column = std::string("[") + kColumns[field] + "]";
    const char* const ops[] = {"=", "<>", "<", "<=", ">", ">="};
    switch (FRandom() % 8) {
      case 0:
        return column + (Chance(50) ? " IS NULL" : " IS NOT NULL");
      case 1: {
        std::string list = Constant(field);
        for (uint32_t i = FRandom() % 3; i > 0; --i) list += ", " + Constant(field);
        return column + (Chance(50) ? " NOT IN (" : " IN (") + list + ")";
      }
      case 2:
        if (field == kDone) return "[Done]";
        return column + (Chance(40) ? " NOT BETWEEN " : " BETWEEN ") + Constant(field) + " AND " +
               Constant(field);
      case 3:
        if (field != kName) return column + " = " + Constant(field);
        return std::string(Chance(50) ? "UPPER" : "LOWER") + "(Name) " + Pick(ops) + " " +
               (Chance(50) ? "UPPER(" : "LOWER(") + Constant(kName) + ")";
      case 4:
        if (field != kName) return column + " <> " + Constant(field);
        return std::string("Name ") + (Chance(50) ? "LIKE" : "NOT LIKE") +
               (Chance(50) ? " 'a%'" : " '%b'");
      default:
        if (field == kDone) return column + (Chance(50) ? " = " : " <> ") + Constant(field);
        return column + " " + Pick(ops) + " " + Constant(field);
    }
  }

  // The only source of randomness, so changing the order of any draw changes every later table and
  // filter for a seed.
  std::mt19937 FRandom;
};

// The records that pass by plain evaluation, one by one.
TKuraSparseBitmap Expected(TTestTable& table, TKuraFilter& filter) {
  TKuraSparseBitmap expected(table.Physical());
  for (uint32_t n = 1; n <= table.Physical(); ++n) {
    const std::vector<uint8_t> record = table.Read(n);
    if (record[0] == KuraRecordLive && filter.Accepts(record, n)) expected.SetBit(n);
  }
  return expected;
}

std::string Numbers(const TKuraSparseBitmap& bits) {
  std::string text;
  for (uint32_t n = 0; bits.NextBitSet(n);) text += std::to_string(n) + " ";
  return text;
}

// Comparing the lists as text ignores the two bitmaps' counts and prints both lists on failure.
void ExpectSame(const TKuraSparseBitmap& actual, const TKuraSparseBitmap& expected) {
  EXPECT_EQ(Numbers(actual), Numbers(expected));
}

class FilterDifferentialTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FilterDifferentialTest, IndexedSetsEqualRecordByRecordEvaluation) {
  const uint32_t seed = GetParam();
  TRandomTable random(seed);
  // Seeds 3, 7 and 11 build the table under locale 1041, and the rest under locale 0.
  const uint32_t locale = seed % 4 == 3 ? 1041 : 0;
  TTestTable table(random.Params(locale), "T", TKuraLockSettings());
  // The count is drawn once, giving 120 to 319 records. The 15 deletions that follow skip records
  // already gone, so fewer may happen.
  for (uint32_t i = 0, count = 120 + random.Next(200); i < count; ++i) {
    std::vector<uint8_t> record = random.Record(table);
    table.Insert(record);
  }
  for (uint32_t i = 0; i < 15; ++i) {
    const uint32_t n = 1 + random.Next(table.Physical());
    if (table.Live(n)) table.Delete(n);
  }

  struct TCase {
    std::string Text;
    std::unique_ptr<TKuraFilter> Filter;
  };
  std::vector<TCase> cases;
  for (int i = 0; i < 30; ++i) {
    const TKuraFilterOptions options{.CaseInsensitive = random.Chance(25),
                                     .NoPartialCompare = random.Chance(25),
                                     .Costs = random.Chance(75)};
    TCase c{random.Filter(), std::make_unique<TKuraFilter>(options)};
    SCOPED_TRACE(c.Text);
    // Each filter's first set is built and checked at once, then kept so that the later changes
    // must reach it.
    c.Filter->Prepare(c.Text, *table.Table);
    ExpectSame(c.Filter->Evaluate(), Expected(table, *c.Filter));
    cases.push_back(std::move(c));
  }

  // Changes reach the sets one record at a time.
  for (int step = 0; step < 40; ++step) {
    // 0 inserts, 1 modifies and 2 deletes. A picked record that is already deleted always leads to
    // an insert, so Delete only sees live records.
    const uint32_t what = random.Next(3);
    uint32_t n = 1 + random.Next(table.Physical());
    if (what == 0 || !table.Live(n)) {
      std::vector<uint8_t> record = random.Record(table);
      n = table.Insert(record);
      for (TCase& c : cases) c.Filter->UpdateRecord(n, table.Read(n));
    } else if (what == 1) {
      std::vector<uint8_t> record = table.Read(n);
      const std::vector<uint8_t> fresh = random.Record(table);
      // Only the field bytes are replaced; the header before FieldsOffset, with its live marker,
      // stays as stored.
      std::copy(fresh.begin() + TKuraRecord::FieldsOffset, fresh.end(),
                record.begin() + TKuraRecord::FieldsOffset);
      table.Modify(n, record);
      for (TCase& c : cases) c.Filter->UpdateRecord(n, table.Read(n));
    } else {
      table.Delete(n);
      for (TCase& c : cases) c.Filter->DeleteRecord(n);
    }
  }
  for (TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    const TKuraSparseBitmap expected = Expected(table, *c.Filter);
    // Both the set maintained through UpdateRecord and DeleteRecord and a fresh Evaluate must
    // equal plain evaluation.
    ExpectSame(c.Filter->Bitmap(), expected);
    ExpectSame(c.Filter->Evaluate(), expected);
  }
}

// Range excludes its end, so seeds 1 to 12 run.
INSTANTIATE_TEST_SUITE_P(Seeds, FilterDifferentialTest, ::testing::Range(1u, 13u));

}  // namespace
}  // namespace kura::test
