/*
 * Runs filter expressions over seven fixed records the way a cursor would. Each filter is parsed
 * with filter error info and verified as a filter. It is then prepared by TKuraExprPreparer under
 * the case and partial-compare options, and evaluated once per record with the row's values
 * swapped in. Passing reports the records that pass as their concatenated Count values, such as
 * "146". Further tests check the filter error code and positions, which date literals a filter
 * accepts, and how a constant folded from a parameter is recomputed after the parameter changes.
 */
#include <gtest/gtest.h>

#include "ExprTestSupport.h"
#include "engine/expr/TKuraExprPreparer.h"

namespace kura::test {
namespace {

// The records a filter runs over: a name, a done flag and a small count.
struct Rec {
  const char* Name;  // nullptr = NULL
  int Done;          // -1 = NULL
  // Counts are 1 to 7, one digit each, so the string Passing builds reads unambiguously.
  int16_t Count;
};

const Rec kRecords[] = {
    {"ab", 1, 1}, {"AB", 0, 2},    {"abc", -1, 3},  {"ab*", 1, 4},
    {"b", 0, 5},  {nullptr, 1, 6}, {"Ab%x", -1, 7},
};

struct Options {
  bool CaseInsensitive = false;
  bool NoPartialCompare = false;
};

// The records (by Count) that pass the filter, preparing it as a cursor does.
std::string Passing(const std::string& filter, Options options = {}) {
  // A fresh row per call with placeholder values. Qty mirrors Count under a name a filter accepts
  // unbracketed, since a bare Count is refused.
  TMemoryRecord row;
  row.Add("Name", dtString, sbNone, 10, TKuraValue::Null(dtString));
  row.Add("Done", dtBoolean, sbNone, 0, TKuraValue::Null(dtBoolean));
  row.Add("Count", dtSmallInt, sbNone, 0, TKuraValue::SmallInt(0));
  row.Add("Qty", dtSmallInt, sbNone, 0, TKuraValue::SmallInt(0));
  TKuraExprParser parser;
  parser.SetErrorInfo(KURA_INVALIDFILTER, "db", "t", "filter expression");
  parser.SetExpression(filter, 1, 1);
  parser.NextToken();
  TKuraExprToken::TPtr tree = parser.ParseExpression1(pmAllowExtPredicates);
  TKuraExprVerifier verifier;
  verifier.SetErrorInfo(KURA_INVALIDFILTER, "db", "t", "filter expression");
  verifier.SetRecord(&row);
  verifier.VerifyFilter(tree);
  TKuraExprEvaluator evaluator(&row);
  // Preparation runs after verification and before any record is evaluated, and its flags change
  // string equality. With defaults, Name = 'ab*' passes 1, 3 and 4 as a case-sensitive prefix
  // match. CaseInsensitive adds 2 and 7, while NoPartialCompare leaves only 4, whose name is
  // literally ab*.
  TKuraExprPreparer(evaluator, options.CaseInsensitive, options.NoPartialCompare).Prepare(tree);
  std::string passing;
  for (const Rec& r : kRecords) {
    row.Set("Name", r.Name ? TKuraValue::String(r.Name) : TKuraValue::Null(dtString));
    row.Set("Done", r.Done < 0 ? TKuraValue::Null(dtBoolean) : TKuraValue::Boolean(r.Done != 0));
    row.Set("Count", TKuraValue::SmallInt(r.Count));
    row.Set("Qty", TKuraValue::SmallInt(r.Count));
    // The row is refilled in place and the same prepared tree is reused for every record.
    if (evaluator.EvaluateCondition(*tree)) passing += std::to_string(r.Count);
  }
  return passing;
}

struct FilterCase {
  const char* Filter;
  Options With;
  const char* Passing;
};

// A NULL Done fails both [Done]=False and [Done], yet NOT [Done] passes it (records 3 and 7). Qty
// = 70000 matches nothing, and Name = '**' matches all seven, the NULL name included.
TEST(Filter, RecordsPassingEachFilter) {
  const Options ci{true, false};
  const Options exact{false, true};
  const FilterCase cases[] = {
      {"[Done]=False", {}, "25"},
      {"[Done]", {}, "146"},
      {"NOT [Done]", {}, "2357"},
      {"Done AND Qty > 1", {}, "46"},
      {"Qty", {}, "1234567"},  // an integer column means Qty = TRUE
      {"Name = ''", {}, "6"},
      {"Name <> ''", {}, "123457"},
      {"Name = 'ab*'", {}, "134"},
      {"Name = 'ab*'", ci, "12347"},
      {"Name = 'ab*'", exact, "4"},
      {"Name <> 'ab*'", {}, "2567"},
      {"Name = '**'", {}, "1234567"},
      {"Name <> '***'", {}, ""},
      {"Name = 'ab'", ci, "12"},
      {"Name = 'a*b'", {}, ""},  // an inner '*' is an ordinary character
      {"Name LIKE 'ab%'", {}, "134"},
      {"Name NOT LIKE 'ab%'", {}, "2567"},
      {"Name LIKE '%'", {}, "1234567"},
      {"Name LIKE 'a%b'", {}, "1"},
      {"Name LIKE 'A_\\%%' ESCAPE '\\'", {}, "7"},
      {"UPPER(Name) = UPPER('ab')", {}, "12"},
      {"Name NOT IN ('ab', 'b')", {}, "23467"},
      {"Qty = 70000", {}, ""},
      {"Qty < 70000", {}, "1234567"},
      {"Qty IN (2, 2.5, 70000)", {}, "2"},
      {"[Done]=False xyz", {}, "25"},
      {"[Count] > 6", {}, "7"},  // COUNT is an aggregate name: bracket the column
  };
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    EXPECT_EQ(Passing(c.Filter, c.With), c.Passing);
  }
}

TEST(Filter, ErrorsAreFilterErrorsWithPositions) {
  struct ErrorCase {
    const char* Filter;
    const char* Message;
    int32_t Column;
  };
  const ErrorCase cases[] = {
      {"Name", "filter expression must be a boolean expression", 1},
      {"Count > 1", "Invalid expression Count found  in filter expression", 1},
      {"Qty + 1", "filter expression must be a boolean expression", 1},
      {"Nme = 'x'", "Expected column name but instead found Nme in filter expression", 1},
      {"Done = 'x'",
       "Expected Boolean, SmallInt, Word, AutoInc, Integer or LargeInt expression but "
       "instead found 'x' in filter expression",
       8},
      {"Name = 'a' AND", "Missing expression in filter expression", 15},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    try {
      Passing(c.Filter);
      // Records a failure only when Passing returns without throwing.
      ADD_FAILURE() << "no error";
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), KURA_INVALIDFILTER);
      EXPECT_EQ(e.ErrorMessage(), c.Message);
      EXPECT_EQ(e.ErrorLine(), 1);
      EXPECT_EQ(e.ErrorColumn(), c.Column);
      EXPECT_EQ(e.ErrorTableName(), "t");
      // what() carries the table set through SetErrorInfo ahead of the message.
      EXPECT_NE(std::string(e.what()).find("Filter error for the table 't' - "), std::string::npos);
    }
  }
}

TEST(Filter, DateLiteralInSystemFormatIsRejected) {
  TMemoryRecord row;
  row.Add("Due", dtDate, sbNone, 0, TKuraValue::Date(Day("2010-01-05")));
  EXPECT_EQ(Evaluate("Due = '2010-01-05'", row, true).Text, "True");
  // The filter accepts the ISO form but refuses a day/month/year string, raising
  // KURA_INVALIDFILTER with the literal quoted.
  const TEvalResult r = Evaluate("Due = '05/01/2010'", row, true);
  EXPECT_EQ(r.Code, KURA_INVALIDFILTER);
  EXPECT_EQ(r.Text, "'05/01/2010' is not a valid date");
}

TEST(Filter, FoldedConstantsKeepTheirSourceAndRefold) {
  TMemoryRecord row;
  row.Add("N", dtInteger, sbNone, 0, TKuraValue::Integer(3));
  TKuraExprParser parser;
  parser.SetErrorInfo(KURA_SQLPARSE, "", "", "SQL statement");
  parser.SetExpression("N = ? + 1", 1, 1);
  parser.NextToken();
  auto tree = parser.ParseExpression1(pmAllowParameters);
  ASSERT_EQ(parser.Parameters().size(), 1u);
  TKuraExprToken* parameter = parser.Parameters()[0];
  TKuraExprVerifier verifier;
  verifier.SetErrorInfo(KURA_SQLPARSE, "", "", "SQL statement");
  verifier.SetRecord(&row);
  verifier.VerifyExpression(tree, true, false, true);
  // Verification types the ? from its sibling operand 1, making it an Integer.
  EXPECT_EQ(parameter->FDataType, dtInteger);  // typed from the other operand
  TKuraExprEvaluator evaluator(&row);
  TKuraExprPreparer preparer(evaluator, false, false);
  preparer.Prepare(tree);
  // The preparer folded ? + 1 into a constant but kept a link back to the parameter through
  // FParamExpToken, which is what lets Refold recompute it.
  ASSERT_EQ(tree->FRightExpToken->FTokenType, etCONST);
  ASSERT_TRUE(tree->FRightExpToken->FParamExpToken);
  EXPECT_FALSE(evaluator.EvaluateCondition(*tree));  // NULL + 1 is NULL
  // Binding 2 makes the folded value 3, equal to N. Refold returns true when it recomputed, and
  // false on the second call because nothing changed.
  parameter->SetValue(TKuraValue::Integer(2));
  EXPECT_TRUE(preparer.Refold(*tree));
  EXPECT_TRUE(evaluator.EvaluateCondition(*tree));
  EXPECT_FALSE(preparer.Refold(*tree));
}

}  // namespace
}  // namespace kura::test
