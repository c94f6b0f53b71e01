// IN (SELECT ...) answered from the sorted value set: for a table of value
// kinds (integers against floats and BCD, text byte-ordered and collated,
// with and without case, dates against timestamps, booleans, bytes, NULLs
// in the set and in the row, mixed kinds) every row value must get the
// answer of the '=' test against each value in turn, for IN and NOT IN.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprValueSet.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/TKuraBcd.h"
#include "tests/engine/expr/ExprTestSupport.h"

namespace kura::test {
namespace {

using TValues = std::vector<TKuraValue>;

TKuraValue Int(int32_t v) {
  return TKuraValue::Integer(v);
}
TKuraValue Big(int64_t v) {
  return TKuraValue::LargeInt(v);
}
TKuraValue Dbl(double v) {
  return TKuraValue::Float(v);
}
TKuraValue Str(const char* v) {
  return TKuraValue::String(v);
}
TKuraValue Bcd(int64_t v, uint8_t scale) {
  return TKuraValue::Bcd(TKuraBcd::FromInt(v, scale));
}
TKuraValue Stamp(const char* day, int32_t msecs) {
  return TKuraValue::Timestamp(KuraMakeTimestamp(Day(day), msecs));
}

// One row of the kind table. Locale goes to the record; the case names call 0 byte order and 1041
// collated. Set is given unsorted, so the value set must order it itself. Sorted says whether
// Contains should answer alone rather than leave the row to the linear test.
struct TCase {
  const char* Name;
  uint32_t Locale;
  bool CaseInsensitive;
  TValues Set;
  TValues Rows;
  bool Sorted;  // the rows are answered by the binary search, not linearly
};

// No case stores its answers, because each row is judged against Linear. A case therefore only
// picks values where a sorted lookup could go astray, such as -0.0 against 0.0, BCD against
// floats, or 2^53 + 1 against 2^53, which a double cannot tell apart.
std::vector<TCase> Cases() {
  const TKuraValue nullInt = TKuraValue::Null(dtInteger);
  const TKuraValue nullText = TKuraValue::Null(dtString);
  return {
      {"integers",
       0,
       false,
       {Int(7), Int(-3), Int(0), Int(1000000), Int(42)},
       {Int(7), Int(8), Int(-3), Int(-4), Int(1000000), Big(42), Dbl(7.0), Dbl(7.5), Bcd(0, 2),
        nullInt},
       true},
      {"integers and a NULL",
       0,
       false,
       {Int(2), nullInt, Int(9)},
       {Int(2), Int(3), nullInt, Dbl(9.0)},
       true},
      {"floats",
       0,
       false,
       {Dbl(1.5), Dbl(-0.0), Dbl(2.0), Dbl(1e300), Dbl(-2.25)},
       {Int(2), Dbl(0.0), Int(0), Dbl(1.5), Dbl(1.25), Dbl(-2.25), Dbl(1e300), Big(3)},
       true},
      {"BCD",
       0,
       false,
       {Bcd(150, 2), Bcd(-1, 0), Bcd(20000, 4)},
       {Dbl(1.5), Int(2), Int(-1), Bcd(15, 1), Bcd(151, 2), Int(1)},
       true},
      {"large integers beyond a double's precision",
       0,
       false,
       {Big(9007199254740993), Big(9007199254740992), Big(1)},
       {Big(9007199254740993), Big(9007199254740994), Dbl(9007199254740992.0), Int(1)},
       true},
      {"text in byte order",
       0,
       false,
       {Str("b"), Str("A"), Str("a"), Str("\xC3\xA9"), Str("")},
       {Str("a"), Str("B"), Str("b"), Str("\xC3\xA9"), Str(""), Str("ab"), nullText},
       true},
      {"text in byte order without case",
       0,
       true,
       {Str("b"), Str("A"), Str("c")},
       {Str("a"), Str("B"), Str("C"), Str("d")},
       true},
      {"text collated",
       1041,
       false,
       {Str("b"), Str("A"), Str("a"), Str("\xE3\x81\x82")},
       {Str("a"), Str("B"), Str("\xE3\x81\x82"), Str("\xE3\x82\xA2")},
       true},
      {"text collated without case",
       1041,
       true,
       {Str("Berg"), Str("apfel"), Str("Zoo")},
       {Str("berg"), Str("APFEL"), Str("zoo"), Str("zo")},
       true},
      {"text and a NULL in the set",
       0,
       false,
       {Str("x"), nullText},
       {Str("x"), Str(""), nullText},
       true},
      {"dates against timestamps",
       0,
       false,
       {TKuraValue::Date(Day("2024-02-29")), TKuraValue::Date(Day("1999-12-31")),
        TKuraValue::Date(Day("2025-01-01"))},
       {TKuraValue::Date(Day("2024-02-29")), TKuraValue::Date(Day("2024-03-01")),
        Stamp("1999-12-31", 0), Stamp("1999-12-31", 1000), TKuraValue::Null(dtDate)},
       true},
      {"timestamps against dates",
       0,
       false,
       {Stamp("2024-02-29", 0), Stamp("2024-02-29", 43200000), Stamp("2001-01-01", 1)},
       {TKuraValue::Date(Day("2024-02-29")), TKuraValue::Date(Day("2001-01-01")),
        Stamp("2024-02-29", 43200000)},
       true},
      {"booleans",
       0,
       false,
       {TKuraValue::Boolean(false)},
       {TKuraValue::Boolean(false), TKuraValue::Boolean(true)},
       true},
      {"bytes",
       0,
       false,
       {TKuraValue::Binary(std::string("\x00\x01", 2), dtBytes),
        TKuraValue::Binary("\xFF", dtBytes)},
       {TKuraValue::Binary(std::string("\x00\x01", 2), dtBytes),
        TKuraValue::Binary(std::string("\x00", 1), dtBytes), TKuraValue::Binary("\xFF", dtBytes)},
       true},
      // The row's kind differs from the set's: compared one by one.
      {"text row against integers",
       0,
       false,
       {Int(1), Int(10), Int(2)},
       {Str("10"), Str("2"), Str("x")},
       false},
      {"only NULLs", 0, false, {nullInt}, {nullInt, Int(0)}, true},
      {"empty set", 0, false, {}, {nullInt, Int(0)}, true},
  };
}

// The predicate `row IN (values)` as the statement leaves it: the tested
// constant, then the marker with the values below it.
TKuraExprToken::TPtr Predicate(TKuraExprOperator op, const TValues& set, bool caseInsensitive) {
  // Argument 0 is an empty constant that each test overwrites with the row value. Argument 1 is
  // the eoSUBIN marker, with one constant child per set value in the given order; the tests expect
  // its FValueSet to be filled after evaluation. IN and NOT IN differ only in the outer operator.
  auto node = std::make_unique<TKuraExprToken>(etEXTBINARY, op);
  node->FCaseInsensitive = caseInsensitive;
  node->AddArgument(std::make_unique<TKuraExprToken>(etCONST, eoCONST));
  auto marker = std::make_unique<TKuraExprToken>(etCONST, eoSUBIN);
  for (const TKuraValue& value : set) {
    auto item = std::make_unique<TKuraExprToken>(etCONST, eoCONST);
    item->FValue = value;
    marker->AddArgument(std::move(item));
  }
  node->AddArgument(std::move(marker));
  return node;
}

// The reference answer is true when CompareOperator's '=' holds against any set value. It is false
// for an empty set, since any_of then finds nothing.
bool Linear(const TKuraExprEvaluator& evaluator, const TValues& set, const TKuraValue& x, bool ci) {
  return std::any_of(set.begin(), set.end(), [&](const TKuraValue& v) {
    return evaluator.CompareOperator(eoEQ, x, v, ci);
  });
}

TEST(SubQueryValueSetTest, EveryKindGivesTheAnswerOfTheLinearTest) {
  for (const TCase& c : Cases()) {
    SCOPED_TRACE(c.Name);
    // The value set and Linear both go through this one evaluator, so both see the same record and
    // locale.
    TMemoryRecord record(c.Locale);
    TKuraExprEvaluator evaluator(&record);
    auto in = Predicate(eoSUBIN, c.Set, c.CaseInsensitive);
    auto notIn = Predicate(eoNOTSUBIN, c.Set, c.CaseInsensitive);
    for (const TKuraValue& x : c.Rows) {
      SCOPED_TRACE(ValueText(x));
      const bool expected = Linear(evaluator, c.Set, x, c.CaseInsensitive);
      // Both trees are reused for every row with only argument 0 replaced, so the set on the
      // marker must stay valid from row to row.
      in->Argument(0).FValue = x;
      notIn->Argument(0).FValue = x;
      EXPECT_EQ(evaluator.EvaluateCondition(*in), expected);
      // NOT IN must be the exact negation of IN, also for NULL rows and for sets holding NULL.
      EXPECT_EQ(evaluator.EvaluateCondition(*notIn), !expected);
      ASSERT_TRUE(in->Argument(1).FValueSet);
      // Contains gives a value when the sorted search settles the row. It gives none when the
      // row's kind differs from the set's, as in "text row against integers". has_value must match
      // Sorted.
      EXPECT_EQ(in->Argument(1).FValueSet->Contains(evaluator, x).has_value(), c.Sorted);
    }
  }
}

TEST(SubQueryValueSetTest, ManyShuffledValuesAreFoundAndTheirNeighboursAreNot) {
  TValues set;
  // The 1001 even numbers from -1000 to 1000 are shuffled with a fixed seed, so every run sees the
  // same order.
  for (int32_t v = -1000; v <= 1000; v += 2) set.push_back(Int(v));
  std::shuffle(set.begin(), set.end(), std::mt19937(7));
  TKuraExprEvaluator evaluator(nullptr);
  auto in = Predicate(eoSUBIN, set, false);
  // Probes every member, every odd neighbour, and -1002 and 1002 just outside the range. In C++ -3
  // % 2 is -1, so odd negatives fail the x % 2 == 0 test.
  for (int32_t x = -1002; x <= 1002; ++x) {
    in->Argument(0).FValue = Int(x);
    ASSERT_EQ(evaluator.EvaluateCondition(*in), x % 2 == 0 && x >= -1000 && x <= 1000) << x;
  }
}

TEST(SubQueryValueSetTest, NewValuesOrAnotherCollationRebuildTheSet) {
  // The set is case-insensitive, so "B" matches "b" under the byte-order record.
  auto in = Predicate(eoSUBIN, {Str("a"), Str("b")}, true);
  TMemoryRecord bytes(0);
  TKuraExprEvaluator byteOrder(&bytes);
  in->Argument(0).FValue = Str("B");
  EXPECT_TRUE(byteOrder.EvaluateCondition(*in));
  // The values change as when the sub-query runs again with more rows.
  auto more = std::make_unique<TKuraExprToken>(etCONST, eoCONST);
  more->FValue = Str("c");
  // Adding a third child to the marker must make the next evaluation see "c", so "C" is found.
  in->Argument(1).AddArgument(std::move(more));
  in->Argument(0).FValue = Str("C");
  EXPECT_TRUE(byteOrder.EvaluateCondition(*in));
  TMemoryRecord japanese(1041);
  TKuraExprEvaluator collated(&japanese);
  // A second evaluator with a collated record evaluates the same tree. BuiltFor then reports the
  // set as built for that evaluator, case-insensitive, with 3 values.
  EXPECT_TRUE(collated.EvaluateCondition(*in));
  EXPECT_TRUE(in->Argument(1).FValueSet->BuiltFor(collated, true, 3));
}

}  // namespace
}  // namespace kura::test
