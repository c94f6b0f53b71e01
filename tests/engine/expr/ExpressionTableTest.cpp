/*
 * Checks the expression engine end to end against a table of expressions evaluated over one fixed
 * in-memory row. Row() builds that row once. Each case goes through Evaluate from ExprTestSupport,
 * which parses, verifies and evaluates it as an SQL expression, and the test compares the value's
 * text and result type name. A second table pairs malformed or ill-typed expressions with the
 * exact message, line and column of their KURA_SQLPARSE error. The remaining tests check that very
 * deep expressions are refused and that IN and parameters depend on the parse options.
 */
#include <gtest/gtest.h>

#include "ExprTestSupport.h"
#include "engine/types/KuraDateTime.h"

namespace kura::test {
namespace {

// A function-local static is built once, on the first call, and shared by every test in the file;
// no test changes its values.
TMemoryRecord& Row() {
  static TMemoryRecord row = [] {
    TMemoryRecord r(1041);
    TKuraBcd price;
    // "12.34" is parsed at 2 decimals; the success flag of FromString is not checked.
    TKuraBcd::FromString("12.34", 2, price);
    // Five characters (four 3-byte UTF-8 kanji plus a space) make 13 bytes. So CAST to VARCHAR(6)
    // keeps two characters, VARCHAR(5) keeps one, and VARCHAR(2) keeps none and gives NULL, while
    // LENGTH counts 5.
    r.Add("Name", dtString, sbNone, 30, TKuraValue::String("山田 太郎"));
    // The literal % and _ in this value are what the LIKE cases with ESCAPE match against.
    r.Add("Code", dtString, sbNone, 10, TKuraValue::String("ab%c_d"));
    // A NULL string compares as '', so Empty = '' is True. Yet Empty LIKE '%' is False and Empty +
    // Empty stays NULL.
    r.Add("Empty", dtString, sbNone, 10, TKuraValue::Null(dtString));
    r.Add("Done", dtBoolean, sbNone, 0, TKuraValue::Boolean(true));
    r.Add("NullDone", dtBoolean, sbNone, 0, TKuraValue::Null(dtBoolean));
    // 7 drives most arithmetic cases. For example, 7 × 306783379 = 2147483653 exceeds 2147483647
    // and gives NULL, while 7 × 306783378 = 2147483646 fits.
    r.Add("N", dtInteger, sbNone, 0, TKuraValue::Integer(7));
    r.Add("NullInt", dtInteger, sbNone, 0, TKuraValue::Null(dtInteger));
    // INT64_MAX, so Big + 1, Big * 2 and -(-Big - 1) leave the LargeInt range and give NULL, while
    // Big - 1 still fits.
    r.Add("Big", dtLargeInt, sbNone, 0, TKuraValue::LargeInt(INT64_MAX));
    // -Small evaluates to an Integer 3, while ABS(Small) keeps the SmallInt type.
    r.Add("Small", dtSmallInt, sbNone, 0, TKuraValue::SmallInt(-3));
    r.Add("F", dtFloat, sbNone, 0, TKuraValue::Float(2.5));
    // The decimals argument gives both field and value a scale of 2, so BCD results print two
    // places: 24.68 for Price * 2 and 12.00 for TRUNC(Price).
    r.Add("Price", dtBCD, sbNone, 0, TKuraValue::Bcd(price), 2);
    r.Add("D", dtDate, sbNone, 0, TKuraValue::Date(Day("2020-12-31")));
    // Three days after D, so D2 - D gives 3.
    r.Add("D2", dtDate, sbNone, 0, TKuraValue::Date(Day("2021-01-03")));
    // (13 × 60 + 45) × 60 + 30 = 49530 seconds, and × 1000 + 250 gives 49530250 ms, i.e.
    // 13:45:30.250. Adding 37000000 reaches 86530250, which wraps past one day (86400000) to
    // 00:02:10.250.
    r.Add("T", dtTime, sbNone, 0, TKuraValue::Time(((13 * 60 + 45) * 60 + 30) * 1000 + 250));
    // Midnight of 2021-01-03 plus 8 × 3600000 ms is 08:00. Less D at midnight of 2020-12-31, that
    // is 3 × 86400000 + 28800000 = 288000000. Going back one millisecond more than 8 hours lands
    // on 2021-01-02 23:59:59.999.
    r.Add("TS", dtTimestamp, sbNone, 0,
          TKuraValue::Timestamp(KuraMakeTimestamp(Day("2021-01-03"), 8 * 3600000)));
    // A memo of five characters, so LENGTH(Memo) is 5 and Memo + '!' gives a String.
    r.Add("Memo", dtBlob, sbMemo, 0, TKuraValue::Blob("メモの本文", sbMemo));
    // A graphic blob, which the comparison operators refuse, as the Pic = Pic error case shows.
    r.Add("Pic", dtBlob, sbGraphic, 0, TKuraValue::Blob("\x89PNG", sbGraphic));
    return r;
  }();
  return row;
}

struct Case {
  const char* Expression;
  const char* Text;  // value, "NULL", or (for errors) the message
  const char* Type;  // result type name, or "error"
};

// Each row: an expression, its value as text and its result type.
const Case kCases[] = {
    // Literals and constants.
    {"#65", "A", "String"},
    {"''", "NULL", "String"},
    {"'it''s'", "it's", "String"},
    {"2147483647", "2147483647", "Integer"},
    {"2147483648", "2147483648", "LargeInt"},
    {"99999999999999999999", "1e+20", "Float"},
    {"1.5E-3", "0.0015", "Float"},
    {"TRUE", "True", "Boolean"},
    {"NULL", "NULL", "NULL"},
    // NULL semantics of the comparisons.
    {"NullInt = NULL", "True", "Boolean"},
    {"NullInt <> NULL", "False", "Boolean"},
    {"NullInt = 1", "False", "Boolean"},
    {"NullInt <> 1", "True", "Boolean"},
    {"NullInt < 1", "False", "Boolean"},
    {"NullInt >= NULL", "True", "Boolean"},
    {"NullInt <= 1", "False", "Boolean"},
    {"Empty < 'a'", "True", "Boolean"},  // a NULL string orders as ''
    {"Empty >= ''", "True", "Boolean"},
    {"Empty = ''", "True", "Boolean"},
    {"Name <> ''", "True", "Boolean"},
    {"NullInt IS NULL", "True", "Boolean"},
    {"N IS NOT NULL", "True", "Boolean"},
    {"NullInt NOT IN (1, 2)", "True", "Boolean"},
    {"N IN (1, 7)", "True", "Boolean"},
    {"NullInt IN (1, NULL)", "True", "Boolean"},
    {"N BETWEEN 7 AND 8", "True", "Boolean"},
    {"N NOT BETWEEN 1 AND 6", "True", "Boolean"},
    {"N >< 7", "False", "Boolean"},
    {"Done = 1", "True", "Boolean"},
    {"N = TRUE", "True", "Boolean"},
    {"NullDone AND TRUE", "False", "Boolean"},
    {"NOT (NullDone = TRUE)", "True", "Boolean"},
    {"NullDone OR (N = 7)", "True", "Boolean"},
    // Arithmetic and its NULLs.
    {"N + NullInt", "NULL", "Integer"},
    {"N * 2 - 1", "13", "Integer"},
    {"7 / 2", "3", "Integer"},
    {"-7 / 2", "-3", "Integer"},
    {"7.0 / 2", "3.5", "Float"},
    {"N / 0", "NULL", "Integer"},
    {"F / 0", "NULL", "Float"},
    {"N MOD 4", "3", "Integer"},
    {"MOD(N, 0)", "NULL", "Integer"},
    // An integer result outside its type has no value: never a wrapped one.
    {"2147483647 + 1", "NULL", "Integer"},
    {"2147483647 + 0", "2147483647", "Integer"},
    {"-2147483647 - 1", "-2147483648", "Integer"},
    {"-2147483647 - 2", "NULL", "Integer"},
    {"N * 306783379", "NULL", "Integer"},
    {"N * 306783378", "2147483646", "Integer"},
    {"Big + 1", "NULL", "LargeInt"},
    {"Big - 1", "9223372036854775806", "LargeInt"},
    {"Big * 2", "NULL", "LargeInt"},
    {"-Big - 2", "NULL", "LargeInt"},
    {"-(-Big - 1)", "NULL", "LargeInt"},
    {"(-Big - 1) / -1", "NULL", "LargeInt"},
    {"(-Big - 1) MOD -1", "0", "LargeInt"},
    {"Price * 2", "24.68", "BCD"},
    {"Price + 0.005", "12.345", "Float"},
    {"Price + N", "19.34", "BCD"},
    {"Price / 3", "4.11", "BCD"},
    {"-Small", "3", "Integer"},
    {"'ab' + 'cd'", "abcd", "String"},
    {"'ab' || Empty", "ab", "String"},
    {"Empty + Empty", "NULL", "String"},
    // Dates and times.
    {"D + 1", "2021-01-01", "Date"},
    {"D2 - D", "3", "Integer"},
    {"D - 737790", "NULL", "Date"},  // before 0001-01-01
    {"T + 37000000", "00:02:10.250", "Time"},
    {"TS - 28800001", "2021-01-02 23:59:59.999", "Timestamp"},
    {"TS - CAST(D AS TIMESTAMP)", "288000000", "LargeInt"},
    {"D = '2020-12-31'", "True", "Boolean"},
    {"D < TS", "True", "Boolean"},
    {"CAST('2021-01-03' AS DATE) = TS", "False", "Boolean"},
    {"CAST(TS AS DATE) = '2021-01-03'", "True", "Boolean"},
    {"T > '1:00 PM'", "True", "Boolean"},
    {"TS = '2021-01-03 08:00'", "True", "Boolean"},
    {"D IN ('2020-12-30', '2020-12-31')", "True", "Boolean"},
    {"D BETWEEN '2020-1-1' AND '2020-12-31'", "True", "Boolean"},
    {"EXTRACT(WEEK FROM D)", "53", "Integer"},
    {"EXTRACT(WEEK FROM D2)", "53", "Integer"},
    {"EXTRACT(WEEK FROM D2 + 1)", "1", "Integer"},
    {"EXTRACT(WEEK FROM CAST('2019-12-30' AS DATE))", "1", "Integer"},
    {"EXTRACT(DAYOFWEEK FROM D2)", "7", "Integer"},
    {"EXTRACT(DAYOFYEAR FROM D)", "366", "Integer"},
    {"EXTRACT(HOUR FROM D)", "0", "Integer"},
    {"EXTRACT(YEAR FROM T)", "0", "Integer"},
    {"EXTRACT(MSECOND FROM T)", "250", "Integer"},
    {"EXTRACT(MINUTE, TS)", "0", "Integer"},
    {"EXTRACT(DAY FROM CAST(NULL AS DATE))", "NULL", "Integer"},
    {"HOURSFROMMSECS(90000000)", "1", "Integer"},
    {"DAYSFROMMSECS(90000000)", "1", "Integer"},
    {"YEARSFROMMSECS(31536000000 * 2 + 5)", "2", "Integer"},
    {"MSECSFROMMSECS(1234.9)", "234", "Integer"},
    // CAST: failures give NULL.
    {"CAST('abc' AS INTEGER)", "NULL", "Integer"},
    {"CAST('31/12/2020' AS DATE)", "NULL", "Date"},
    {"CAST('12' AS SMALLINT) + 1", "13", "Integer"},
    {"CAST(N AS VARCHAR(10))", "7", "String"},
    {"CAST(Name AS VARCHAR(6))", "山田", "String"},  // sizes are bytes
    {"CAST(Name AS VARCHAR(5))", "山", "String"},    // never half a character
    {"CAST(Name AS VARCHAR(2))", "NULL", "String"},
    {"CAST(F AS INTEGER)", "2", "Integer"},
    {"CAST(-2.5 AS INTEGER)", "-2", "Integer"},
    {"CAST(Done AS VARCHAR(5))", "True", "String"},
    {"CAST('true' AS BOOLEAN)", "True", "Boolean"},
    {"CAST(Price AS VARCHAR(20))", "12.34", "String"},
    {"CAST(1.005 AS DECIMAL(10, 2))", "1.01", "BCD"},
    {"CAST(D AS TIME)", "NULL", "Time"},
    {"CAST(TS AS TIME)", "08:00:00", "Time"},
    {"CAST(70000 AS SMALLINT)", "4464", "SmallInt"},
    // Text functions count characters.
    {"LENGTH(Name)", "5", "Integer"},
    {"LENGTH(Empty)", "0", "Integer"},
    {"LEFT(Name FOR 2)", "山田", "String"},
    {"LEFT(Name FOR 99)", "山田 太郎", "String"},
    {"LEFT(Name, 0)", "NULL", "String"},
    {"RIGHT(Name FOR 2)", "太郎", "String"},
    {"RIGHT(Name FOR 6)", "NULL", "String"},
    {"SUBSTRING(Name FROM 4 FOR 1)", "太", "String"},
    {"SUBSTRING(Name FROM -3 FOR 2)", "山田", "String"},
    {"SUBSTRING(Name FROM 9)", "NULL", "String"},
    {"POS('太郎' IN Name)", "4", "Integer"},
    {"POSITION('x' IN Name)", "0", "Integer"},
    {"POS('a' IN Empty)", "0", "Integer"},
    {"OCCURS('aa' IN 'aaaaa')", "2", "Integer"},
    {"REPLACE('aa' WITH 'b' IN 'aaaaa')", "bba", "String"},
    {"REPLACE('a', 'b', 'Abc')", "Abc", "String"},
    {"REPEAT('ab' FOR 3)", "ababab", "String"},
    {"REPEAT('ab' FOR -1)", "NULL", "String"},
    {"LENGTH(REPEAT('ab' FOR 999999999))", "1048576", "Integer"},  // capped at 1 MiB
    {"CONCAT('a' WITH 'b')", "ab", "String"},
    {"UPPER('abcä')", "ABCÄ", "String"},
    {"LOWER(Empty)", "NULL", "String"},
    {"TRIM(LEADING '*' FROM '**a**')", "a**", "String"},
    {"TRIM(BOTH '*x' FROM '**a**')", "a", "String"},
    {"TRIM(TRAILING '*', '**a**')", "**a", "String"},
    {"ALLTRIM('  a b  ')", "a b", "String"},
    {"RTRIM('   ')", "NULL", "String"},
    {"Memo + '!'", "メモの本文!", "String"},
    {"LENGTH(Memo)", "5", "Integer"},
    // LIKE: wildcards, escapes and multi-byte characters.
    {"Name LIKE '山_ %'", "True", "Boolean"},
    {"Name LIKE '%太郎'", "True", "Boolean"},
    {"Name LIKE '山田'", "False", "Boolean"},
    {"Name LIKE '____太郎'", "False", "Boolean"},
    {"Name LIKE '___太郎'", "True", "Boolean"},
    {"Code LIKE 'ab\\%c\\_d' ESCAPE '\\'", "True", "Boolean"},
    {"Code LIKE 'ab\\%%' ESCAPE '\\'", "True", "Boolean"},
    {"Code LIKE 'abx%' ESCAPE 'x'", "False", "Boolean"},
    {"Code LIKE 'a%c%d'", "True", "Boolean"},
    {"Code LIKE 'A%'", "False", "Boolean"},
    {"Empty LIKE '%'", "False", "Boolean"},
    {"Empty NOT LIKE 'a%'", "True", "Boolean"},
    {"Memo LIKE '%本%'", "True", "Boolean"},
    // Numbers.
    {"ABS(Small)", "3", "SmallInt"},
    {"ABS(-2.5)", "2.5", "Float"},
    {"SIGN(Small)", "-1", "Integer"},
    {"SIGN(NullInt)", "NULL", "Integer"},
    {"ROUND(2.675 TO 2)", "2.68", "Float"},
    {"ROUND(-2.5)", "-3", "Float"},
    {"ROUND(Price, 1)", "12.30", "BCD"},
    {"ROUND(N)", "7", "Integer"},
    {"TRUNCATE(-2.79 TO 1)", "-2.7", "Float"},
    {"TRUNC(Price)", "12.00", "BCD"},
    {"CEILING(2.1)", "3", "LargeInt"},
    {"FLOOR(-2.1)", "-3", "LargeInt"},
    {"SQRT(-1)", "NULL", "Float"},
    {"LOG(0)", "NULL", "Float"},
    {"ACOS(2)", "NULL", "Float"},
    {"EXP(1000)", "NULL", "Float"},
    {"POWER(2 TO 10)", "1024", "Float"},
    {"POWER(NullInt TO 2)", "NULL", "Float"},
    {"DEGREES(PI)", "180", "Float"},
    {"ATAN2(1, 1) * 4 = PI()", "True", "Boolean"},
    {"RAND(RANGE 1)", "0", "Float"},
    // Choices.
    {"IF(N > 5 THEN 'big' ELSE 'small')", "big", "String"},
    {"IF(Name LIKE '山%', 1, 2)", "1", "Integer"},
    {"IF(NullDone THEN 1 ELSE 2)", "2", "Integer"},
    {"IFNULL(NullInt THEN 'none' ELSE 'some')", "none", "String"},
    {"NULLIF(N, 7)", "NULL", "Integer"},
    {"NULLIF(NullInt, NULL)", "NULL", "Integer"},
    {"NULLIF(N, 8)", "7", "Integer"},
    {"COALESCE(NullInt, NULL, N, 1)", "7", "Integer"},
    {"COALESCE(NULL, F, 1)", "2.5", "Float"},
    {"COALESCE(NULL, 3, F)", "3", "Integer"},
    {"COALESCE(NullInt, 1.5)", "1", "Integer"},
    {"CASE N WHEN 1 THEN 'one' WHEN 7 THEN 'seven' ELSE 'other' END", "seven", "String"},
    {"CASE WHEN N < 0 THEN 'neg' WHEN Done THEN 'done' END", "done", "String"},
    {"CASE NullInt WHEN 1 THEN 'one' END", "NULL", "String"},
    // Others.
    {"LASTAUTOINC(todolist)", "41", "Integer"},
    {"IDENT_CURRENT(other)", "0", "Integer"},
    {"LENGTH(CURRENT_GUID)", "38", "Integer"},
    {"CURRENT_DATE = CAST(CURRENT_TIMESTAMP AS DATE)", "True", "Boolean"},
    {"TEXTSEARCH('山田 太*' IN Name)", "True", "Boolean"},
    {"TEXTSEARCH('山田 次郎' IN Name)", "False", "Boolean"},
    {"TEXTOCCURS('a* b' IN 'ab ac b x')", "3", "Word"},
    // Grammar: one comparison only; trailing text is not examined.
    {"1 = 1 = 2", "True", "Boolean"},
    {"N = 7 xyz", "True", "Boolean"},
    {"N != 1", "7", "Integer"},  // '!' is no operator: the expression is N
    {"[n] + \"N\"", "14", "Integer"},
    {"[ N ]", "7", "Integer"},
};

// Each row runs under SCOPED_TRACE, so a failure names its expression and the loop goes on with
// the rest. A string value whose text is "NULL" could not be told apart from a null here, since
// ValueText prints both alike.
TEST(ExpressionTable, ValuesTypesAndNulls) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.Expression);
    const TEvalResult r = Evaluate(c.Expression, Row());
    EXPECT_EQ(r.Text, c.Text);
    EXPECT_EQ(r.Type, c.Type);
  }
}

struct ErrorCase {
  const char* Expression;
  const char* Message;
  int32_t Line;
  int32_t Column;
};

const ErrorCase kErrors[] = {
    {"Nope = 1", "Expected column name but instead found Nope in SQL statement", 1, 1},
    {"N = 'x'",
     "Expected Boolean, SmallInt, Word, AutoInc, Integer, LargeInt, Currency, Float or "
     "BCD expression but instead found 'x' in SQL statement",
     1, 5},
    {"Name > 1",
     "Expected FixedChar, GUID, String or Memo expression but instead found 1 in SQL "
     "statement",
     1, 8},
    {"Done < TRUE",
     "Expected FixedChar, GUID, String, Bytes, VarBytes, SmallInt, Word, AutoInc, "
     "Integer, LargeInt, Currency, Float, BCD, Date, Time, Timestamp or Memo "
     "expression but instead found Done in SQL statement",
     1, 1},
    {"Pic = Pic",
     "Expected FixedChar, GUID, String, Bytes, VarBytes, Boolean, SmallInt, Word, "
     "AutoInc, Integer, LargeInt, Currency, Float, BCD, Date, Time, Timestamp or "
     "Memo expression but instead found Pic in SQL statement",
     1, 1},
    {"D = '31/12/2020'", "'31/12/2020' is not a valid date", 1, 5},
    {"T = '25:00'", "'25:00' is not a valid time", 1, 5},
    {"TS = 'noon'", "'noon' is not a valid date and time", 1, 6},
    {"D = T", "Expected Date or Timestamp expression but instead found T in SQL statement", 1, 5},
    {"N AND Done", "Expected Boolean expression but instead found N in SQL statement", 1, 1},
    {"#256", "Expected character constant but instead found #256 in SQL statement", 1, 1},
    {"#", "Expected character constant but instead found # in SQL statement", 1, 1},
    {"1.2.3", "Expected numeric expression but instead found 1.2.3 in SQL statement", 1, 1},
    {"3E", "Expected numeric expression but instead found 3E in SQL statement", 1, 1},
    {"N =< 1", "Expected expression but instead found < in SQL statement", 1, 4},
    {"N == 1", "Expected expression but instead found = in SQL statement", 1, 4},
    {"(N = 1", "Missing ) in SQL statement", 1, 7},
    {"N +", "Missing expression in SQL statement", 1, 4},
    {"LEFT(Name 2)", "Expected FOR but instead found 2 in SQL statement", 1, 11},
    {"CAST(N AS STRING)", "Expected SQL data type but instead found STRING in SQL statement", 1,
     11},
    {"SUM(N)", "Invalid expression SUM found  in SQL statement", 1, 1},
    {"t.N", "Invalid expression . found  in SQL statement", 1, 2},
    {"LENGTH(N)",
     "Expected FixedChar, GUID, String or Memo expression but instead found N in "
     "SQL statement",
     1, 8},
    {"'abc", "Missing ' in SQL statement", 1, 5},
    {"N = 1 /* open", "Missing / in SQL statement", 1, 14},
};

// Evaluate is called without the filter flag, so every error carries KURA_SQLPARSE. The compared
// text is the bare ErrorMessage, without the prefix that what() adds.
TEST(ExpressionTable, ErrorsWithTheirPositions) {
  for (const ErrorCase& c : kErrors) {
    SCOPED_TRACE(c.Expression);
    const TEvalResult r = Evaluate(c.Expression, Row());
    EXPECT_EQ(r.Type, "error");
    EXPECT_EQ(r.Code, KURA_SQLPARSE);
    EXPECT_EQ(r.Text, c.Message);
    EXPECT_EQ(r.Line, c.Line);
    EXPECT_EQ(r.Column, c.Column);
  }
}

// Three 5000-deep shapes (a chain of additions, nested opening parentheses and stacked unary
// minus) must each end in a KURA_SQLPARSE error instead of exhausting the stack.
TEST(ExpressionTable, DeepExpressionsAreRefusedNotOverflowingTheStack) {
  std::string chain = "1";
  for (int i = 0; i < 5000; ++i) chain += "+1";
  EXPECT_EQ(Evaluate(chain, Row()).Code, KURA_SQLPARSE);
  EXPECT_EQ(Evaluate(std::string(5000, '(') + "1", Row()).Code, KURA_SQLPARSE);
  EXPECT_EQ(Evaluate(std::string(5000, '-') + "1", Row()).Code, KURA_SQLPARSE);
  std::string fine = "1";
  // A chain of 500 additions is still accepted and evaluates to 1 + 500 = 501, so the depth limit
  // lies above it.
  for (int i = 0; i < 500; ++i) fine += "+1";
  EXPECT_EQ(Evaluate(fine, Row()).Text, "501");
}

TEST(ExpressionTable, PredicatesNeedTheirParseOption) {
  // Passing 0 replaces the default pmAllowExtPredicates rather than adding to it, so IN is refused
  // at its own column, 3.
  const TEvalResult r = Evaluate("N IN (1, 2)", Row(), false, 0);
  EXPECT_EQ(r.Text, "Invalid expression IN found  in SQL statement");
  EXPECT_EQ(r.Column, 3);
  // Without pmAllowParameters, a ? is not an expression at all.
  const TEvalResult q = Evaluate("N = ?", Row(), false, 0);
  EXPECT_EQ(q.Text, "Expected expression but instead found ? in SQL statement");
  // With the option, a parameter that was never given a value evaluates to NULL.
  EXPECT_EQ(Evaluate("?", Row(), false, pmAllowParameters).Text, "NULL");
}

}  // namespace
}  // namespace kura::test
