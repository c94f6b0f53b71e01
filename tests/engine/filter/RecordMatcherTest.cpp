// The compiled record test against the general evaluator: for a table of
// filter expressions over every column kind the matcher reads (integers of
// each width, boolean, string, date, time, timestamp, float), records that
// hold NULLs, empty and non-empty strings, -0.0, extremes and mixed case,
// under both filter options and in byte order and a locale, the compiled
// form passes exactly the records the evaluator passes — and the set a
// filter builds by scanning agrees as well.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/filter/TKuraFilter.h"
#include "engine/filter/TKuraRecordMatcher.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraLiteralText.h"
#include "tests/support/TestTable.h"

namespace kura::test {
namespace {

// Field numbers in declaration order, matching Params: ID is 1 and Big is 10.
enum : int16_t { kID = 1, kDone, kName, kDue, kAt, kClock, kAmount, kQty, kW, kBig };

// One column of each kind the matcher reads; only the locale varies between the test runs.
TKuraTableCreateParams Params(uint32_t locale) {
  TKuraTableCreateParams params;
  params.LocaleID = locale;
  params.Fields = {Field("ID", dtInteger),   Field("Done", dtBoolean), Field("Name", dtString, 10),
                   Field("Due", dtDate),     Field("At", dtTimestamp), Field("Clock", dtTime),
                   Field("Amount", dtFloat), Field("Qty", dtSmallInt), Field("W", dtWord),
                   Field("Big", dtLargeInt)};
  return params;
}

// The value starts at 0 and the parser's return value is ignored, as in the two helpers below.
int32_t Day(const char* text) {
  int32_t day = 0;
  KuraParseDate(text, day);
  return day;
}

double Stamp(const char* text) {
  double stamp = 0;
  KuraParseTimestamp(text, stamp);
  return stamp;
}

int32_t Clock(const char* text) {
  int32_t msecs = 0;
  KuraParseTime(text, msecs);
  return msecs;
}

// Column values by kind; a missing value is NULL. Record i takes value
// i mod (count) of each column, the counts being pairwise different so that
// the combinations vary.
std::vector<std::vector<std::optional<TKuraValue>>> Columns() {
  using V = std::optional<TKuraValue>;
  // Each list starts with an empty optional, so index 0 of every column is NULL and the record for
  // i = 0 is NULL throughout. For i = 7 the picks are 7 mod 6 = 1 for ID, giving -5, 7 mod 3 = 1
  // for Done, giving true, and 7 mod 9 = 7 for Name, giving 'é'. The float list holds both zero
  // signs and 0.1 + 0.2, which is not the double nearest 0.3, so 'Amount = 0.3' checks exact
  // comparison.
  return {
      {V(), TKuraValue::Integer(-5), TKuraValue::Integer(0), TKuraValue::Integer(3),
       TKuraValue::Integer(5), TKuraValue::Integer(2147483647)},
      {V(), TKuraValue::Boolean(true), TKuraValue::Boolean(false)},
      {V(), TKuraValue::String("a"), TKuraValue::String("ab"), TKuraValue::String("Ab"),
       TKuraValue::String("AB"), TKuraValue::String("abc"), TKuraValue::String("b"),
       TKuraValue::String("é"), TKuraValue::String("日本")},
      {V(), TKuraValue::Date(Day("2024-01-03")), TKuraValue::Date(Day("2024-01-05")),
       TKuraValue::Date(Day("2024-01-09"))},
      {V(), TKuraValue::Timestamp(Stamp("2024-01-05 00:00:00")),
       TKuraValue::Timestamp(Stamp("2024-01-05 12:30:00")),
       TKuraValue::Timestamp(Stamp("2024-01-04 23:59:59.999")),
       TKuraValue::Timestamp(Stamp("2024-02-01 08:00:00")),
       TKuraValue::Timestamp(Stamp("2023-12-31 10:00:00")), TKuraValue::Timestamp(0.0)},
      {V(), TKuraValue::Time(Clock("00:00")), TKuraValue::Time(Clock("12:00")),
       TKuraValue::Time(Clock("23:59:59.999"))},
      {V(), TKuraValue::Float(-2.5), TKuraValue::Float(-0.0), TKuraValue::Float(0.0),
       TKuraValue::Float(0.5), TKuraValue::Float(1), TKuraValue::Float(2.5),
       TKuraValue::Float(1e300), TKuraValue::Float(0.1 + 0.2)},
      {V(), TKuraValue::SmallInt(-32768), TKuraValue::SmallInt(-1), TKuraValue::SmallInt(0),
       TKuraValue::SmallInt(7), TKuraValue::SmallInt(32767)},
      {V(), TKuraValue::Word(0), TKuraValue::Word(1), TKuraValue::Word(65535)},
      {V(), TKuraValue::LargeInt(-3), TKuraValue::LargeInt(3000000000LL),
       TKuraValue::LargeInt(INT64_MAX), TKuraValue::LargeInt(0), TKuraValue::LargeInt(1),
       TKuraValue::LargeInt(-9000000000LL)},
  };
}

class TMatcherTable {
 public:
  // Inserts 120 generated records, then one more whose only set field is an empty Name, and
  // finally deletes record 7 so the scan meets a slot that is not live.
  explicit TMatcherTable(uint32_t locale) : Table(Params(locale)) {
    const auto columns = Columns();
    for (size_t i = 0; i < 120; ++i) {
      std::vector<uint8_t> record = Table.NewRecord();
      for (size_t c = 0; c < columns.size(); ++c) {
        const auto& value = columns[c][i % columns[c].size()];
        if (value) Table.Fields().PutField(record, c + 1, *value);
      }
      Table.Insert(record);
    }
    // A string present but empty (indicator set, no characters): the
    // evaluator reads it as '' that is not NULL.
    std::vector<uint8_t> record = Table.NewRecord();
    // Only the byte at Name's offset is set; every other field stays as CreateRecord left it.
    record[Table.Fields().Field(kName).Offset] = 1;
    Table.Insert(record);
    Table.Delete(7);  // a free slot among the records scanned
  }

  TTestTable Table;
};

// Whether Compile is expected to return a matcher for the expression or a null pointer.
enum class TCompiled { Yes, No };

struct TCase {
  const char* Expression;
  TCompiled Compiled;
};

// Expressions marked No contain a part that is not a single column against a literal: arithmetic,
// two columns, a function call, a LIKE pattern with text after the %, or an integer column against
// a fractional literal; one such part makes a whole AND No. Expressions marked Yes still cover
// NULL literals, a boolean literal against an integer column, string literals holding *, and date
// literals against timestamp columns, where the matcher must follow the evaluator's conversions.
const TCase kCases[] = {
    {"ID = 5", TCompiled::Yes},
    {"ID <> 5", TCompiled::Yes},
    {"ID < 3", TCompiled::Yes},
    {"ID >= 3", TCompiled::Yes},
    {"ID > -5 AND ID <= 2147483647", TCompiled::Yes},
    {"ID IS NULL", TCompiled::Yes},
    {"ID IS NOT NULL", TCompiled::Yes},
    {"ID >= NULL", TCompiled::Yes},
    {"ID < NULL", TCompiled::Yes},
    {"ID = TRUE", TCompiled::Yes},
    {"ID IN (0, 5, 7)", TCompiled::Yes},
    {"ID NOT IN (0, 5)", TCompiled::Yes},
    {"ID BETWEEN 0 AND 5", TCompiled::Yes},
    {"ID NOT BETWEEN 0 AND 5", TCompiled::Yes},
    {"ID > 2.5", TCompiled::No},
    {"ID + 1 = 6", TCompiled::No},
    {"ID = Qty", TCompiled::No},
    {"[Done]", TCompiled::Yes},
    {"NOT [Done]", TCompiled::Yes},
    {"[Done] = FALSE", TCompiled::Yes},
    {"[Done] <> TRUE", TCompiled::Yes},
    {"[Done] = 1", TCompiled::Yes},
    {"Name = 'ab'", TCompiled::Yes},
    {"Name = 'AB'", TCompiled::Yes},
    {"Name <> 'ab'", TCompiled::Yes},
    {"Name = 'ab*'", TCompiled::Yes},
    {"Name <> 'Ab*'", TCompiled::Yes},
    {"Name = '***'", TCompiled::Yes},
    {"Name < 'b'", TCompiled::Yes},
    {"Name > 'a'", TCompiled::Yes},
    {"Name >= ''", TCompiled::Yes},
    {"Name <= ''", TCompiled::Yes},
    {"Name < ''", TCompiled::Yes},
    {"Name = ''", TCompiled::Yes},
    {"Name <> ''", TCompiled::Yes},
    {"Name IN ('a', 'AB', 'é')", TCompiled::Yes},
    {"Name NOT IN ('ab')", TCompiled::Yes},
    {"Name BETWEEN 'a' AND 'b'", TCompiled::Yes},
    {"Name LIKE 'ab%'", TCompiled::Yes},
    {"Name NOT LIKE 'a%'", TCompiled::Yes},
    {"Name LIKE 'a%b'", TCompiled::No},
    {"UPPER(Name) = UPPER('ab')", TCompiled::No},
    {"Name = '日本'", TCompiled::Yes},
    {"Due = '2024-01-05'", TCompiled::Yes},
    {"Due > '2024-01-03'", TCompiled::Yes},
    {"Due BETWEEN '2024-01-04' AND '2024-01-09'", TCompiled::Yes},
    {"Due IS NULL", TCompiled::Yes},
    {"Due <= CAST('2024-01-05 12:00' AS TIMESTAMP)", TCompiled::Yes},
    {"At > CAST('2024-01-05' AS DATE)", TCompiled::Yes},
    {"At >= '2024-01-05'", TCompiled::Yes},
    {"At < '2024-01-05 12:30'", TCompiled::Yes},
    {"At = '2024-01-05 12:30:00'", TCompiled::Yes},
    {"At IN ('2024-01-05', '2023-12-31 10:00')", TCompiled::Yes},
    {"Due < At", TCompiled::No},
    {"Clock >= '12:00'", TCompiled::Yes},
    {"Clock < '12:00 PM'", TCompiled::Yes},
    {"Amount = 0", TCompiled::Yes},
    {"Amount < 0", TCompiled::Yes},
    {"Amount > 1", TCompiled::Yes},
    {"Amount = 0.3", TCompiled::Yes},
    {"Amount BETWEEN -1 AND 2.5", TCompiled::Yes},
    {"Amount IN (0.5, 1)", TCompiled::Yes},
    {"Amount >= 1e300", TCompiled::Yes},
    {"Qty < 0", TCompiled::Yes},
    {"Qty = -32768 OR Qty = 32767", TCompiled::Yes},
    {"W > 100", TCompiled::Yes},
    {"W = 65535", TCompiled::Yes},
    {"Big >= 3000000000", TCompiled::Yes},
    {"Big < -3", TCompiled::Yes},
    {"Big = 9223372036854775807", TCompiled::Yes},
    {"ID > 3 AND (Name = 'ab' OR [Done])", TCompiled::Yes},
    {"NOT (Amount < 0 OR Qty IS NULL)", TCompiled::Yes},
    {"(ID = 5 OR Due IS NULL) AND NOT (W = 0) AND Big <> 1", TCompiled::Yes},
    {"ID = 5 AND Name LIKE 'a%b'", TCompiled::No},
};

struct TOptions {
  const char* Name;
  TKuraFilterOptions Options;
};

// Every expression runs under each of these three option sets; the empty braces give default
// options.
const TOptions kOptions[] = {
    {"plain", {}},
    {"case-insensitive", {.CaseInsensitive = true}},
    {"no partial compare", {.NoPartialCompare = true}},
};

// Parameterized by locale ID; each run builds its own table under that locale.
class RecordMatcherTest : public ::testing::TestWithParam<uint32_t> {};

// For each expression and option set, the filter's own evaluation of every live record is the
// reference: the compiled matcher, when there is one, must agree record by record, and the bitmap
// the filter builds by scanning must hold the same set.
TEST_P(RecordMatcherTest, CompiledTestsPassWhatTheEvaluatorPasses) {
  const uint32_t locale = GetParam();
  TMatcherTable fixture(locale);
  TTestTable& table = fixture.Table;
  for (const TCase& c : kCases) {
    for (const TOptions& o : kOptions) {
      SCOPED_TRACE(std::string(c.Expression) + " (" + o.Name + ")");
      TKuraFilter filter(o.Options);
      filter.Prepare(c.Expression, *table.Table);
      // The evaluator takes the collator for the run's locale, so compiled string comparisons use
      // that locale's ordering.
      const TKuraExprEvaluator evaluator(nullptr, KuraCollatorForLocale(locale));
      const auto matcher = TKuraRecordMatcher::Compile(*filter.Tree(), table.Fields(), evaluator);
      // A null matcher means the expression could not be compiled; the check holds both ways, so a
      // case marked No must also fail to compile.
      EXPECT_EQ(matcher != nullptr, c.Compiled == TCompiled::Yes);
      TKuraSparseBitmap expected(table.Physical());
      // Record numbers run from 1 to the physical count, which includes the deleted slot; Live
      // filters it out.
      for (uint32_t n = 1; n <= table.Physical(); ++n) {
        if (!table.Live(n)) continue;
        const std::vector<uint8_t> record = table.Read(n);
        const bool evaluated = filter.Accepts(record, n);
        if (evaluated) expected.SetBit(n);
        if (matcher) {
          EXPECT_EQ(matcher->Matches(record.data()), evaluated) << "record " << n;
        }
      }
      // Equal counts together with an intersection as large as the expected set mean both bitmaps
      // hold exactly the same records. With expected {2, 5} and built {2, 6}, both counts are 2
      // but the AND leaves {2}, a count of 1, so the second check fails.
      const TKuraSparseBitmap& built = filter.Evaluate();
      EXPECT_EQ(built.TotalBitsSet(), expected.TotalBitsSet());
      TKuraSparseBitmap both = built;
      both.AndBits(expected);
      EXPECT_EQ(both.TotalBitsSet(), expected.TotalBitsSet());
    }
  }
}

// Runs the whole suite once per locale ID, 0 and 1041, each with a freshly built table.
INSTANTIATE_TEST_SUITE_P(Locales, RecordMatcherTest, ::testing::Values(0u, 1041u));

}  // namespace
}  // namespace kura::test
