/*
 * Checks the expression lexer token by token and the script splitter statement by statement. Scan
 * runs a lexer to tkEnd and records each token's kind, text and start position, so one EXPECT_EQ
 * compares a whole sequence. Lexing errors are checked for code, message, line and column. The
 * splitter tests cover statement texts and named parameters rewritten to '?'. They also check that
 * a statement's StartLine and StartColumn, handed back to the parser, make its error positions
 * count from the start of the script.
 */
#include <gtest/gtest.h>

#include "ExprTestSupport.h"
#include "engine/expr/TKuraScriptSplitter.h"

namespace kura::test {
namespace {

// One token as Scan records it; the defaulted == and the << below let EXPECT_EQ compare vectors of
// these and print them readably.
struct TokenSeen {
  int Kind;
  std::string Value;
  int32_t Line;
  int32_t Column;
  bool operator==(const TokenSeen&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TokenSeen& t) {
  return os << "{" << t.Kind << ", '" << t.Value << "', " << t.Line << ":" << t.Column << "}";
}

// Line and column give the position of the text's first character. CurLine and CurColumn, read
// after each NextToken, give that token's start, e.g. "select" at 1:1. The tkEnd token itself is
// not recorded.
std::vector<TokenSeen> Scan(std::string_view text, int32_t line = 1, int32_t column = 1) {
  TKuraExprLexer lexer;
  lexer.SetErrorInfo(KURA_SQLPARSE, "", "", "SQL statement");
  lexer.SetExpression(text, line, column);
  std::vector<TokenSeen> tokens;
  while (lexer.NextToken() != TKuraExprLexer::tkEnd) {
    tokens.push_back({lexer.Token(), lexer.TokenAsString(), lexer.CurLine(), lexer.CurColumn()});
  }
  return tokens;
}

TEST(Lexer, TokenKindsValuesAndPositions) {
  // Line 2 starts after CR LF, line 3 after CR, line 4 after LF; the block
  // comment's CR LF makes the last line 6. "[a]b]" is the name a, then b
  // and ']'. Columns count characters, not bytes.
  const std::string text =
      "select * from\r\n  [a]b] 'it''s'\r\"a\"\"b\" #65 12-2 1.5E-3 .5e+2\n"
      "名前_1$ <> /* x\r\ny */ -- rest\n1.2.3 3E .";
  // Kinds as this data shows them: 1 a bare name, 2 a bracketed name, 3 a single-quoted string, 4
  // a double-quoted name, 5 a '#' token, 6 an integer, 7 any other number, even "1.2.3" and "3E".
  // Punctuation comes back as its own character code, and "<>" as two tokens. "名前_1$" fills
  // columns 1 to 5, so '<' is at 7.
  const std::vector<TokenSeen> expected = {
      {1, "select", 1, 1},  {'*', "*", 1, 8},    {1, "from", 1, 10},   {2, "a", 2, 3},
      {1, "b", 2, 6},       {']', "]", 2, 7},    {3, "it's", 2, 9},    {4, "a\"b", 3, 1},
      {5, "#65", 3, 8},     {6, "12", 3, 12},    {'-', "-", 3, 14},    {6, "2", 3, 15},
      {7, "1.5E-3", 3, 17}, {7, ".5e+2", 3, 24}, {1, "名前_1$", 4, 1}, {'<', "<", 4, 7},
      {'>', ">", 4, 8},     {7, "1.2.3", 6, 1},  {7, "3E", 6, 7},      {'.', ".", 6, 10},
  };
  EXPECT_EQ(Scan(text), expected);
}

TEST(Lexer, ColumnOffsetAppliesToTheFirstLineOnly) {
  // After the LF the line goes from 3 to 4 and the column restarts at 1, so the starting column 5
  // shifts only the first line.
  const std::vector<TokenSeen> got = Scan("a\nb", 3, 5);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (TokenSeen{1, "a", 3, 5}));
  EXPECT_EQ(got[1], (TokenSeen{1, "b", 4, 1}));
}

// CheckTokenSymbol matches a bare name without regard to case, so SeLeCt passes. The double-quoted
// SELECT still counts as a symbol token but fails the check, and [select] fails it too though its
// text is "select".
TEST(Lexer, KeywordsAreIdentifiersOnly) {
  TKuraExprLexer lexer;
  lexer.SetExpression("\"SELECT\" SeLeCt [select]");
  lexer.NextToken();
  EXPECT_FALSE(lexer.CheckTokenSymbol("SELECT"));
  EXPECT_TRUE(lexer.TokenIsSymbol());
  lexer.NextToken();
  EXPECT_TRUE(lexer.CheckTokenSymbol("select"));
  lexer.NextToken();
  EXPECT_FALSE(lexer.CheckTokenSymbol("SELECT"));
  EXPECT_EQ(lexer.TokenAsString(), "select");
}

struct LexError {
  const char* Text;
  const char* Message;
  int32_t Line;
  int32_t Column;
};

TEST(Lexer, UnterminatedTokensAreSyntaxErrors) {
  const LexError cases[] = {
      {"a = 'abc\r\nb'", "Missing ' in SQL statement", 1, 9},
      {"\"abc", "Missing \" in SQL statement", 1, 5},
      {"x\n  [abc", "Missing ] in SQL statement", 2, 7},
      {"/* never closed\n", "Missing / in SQL statement", 2, 1},
      {"a /* ends in star *", "Missing / in SQL statement", 1, 20},
  };
  for (const LexError& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      Scan(c.Text);
      ADD_FAILURE() << "no error";
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), KURA_SQLPARSE);
      EXPECT_EQ(e.ErrorMessage(), c.Message);
      EXPECT_EQ(e.ErrorLine(), c.Line);
      EXPECT_EQ(e.ErrorColumn(), c.Column);
      EXPECT_NE(std::string(e.what()).find("SQL parsing error - "), std::string::npos);
    }
  }
}

// The NUL cuts the text after "a": "b" is never seen, and further NextToken calls keep returning
// tkEnd.
TEST(Lexer, NulEndsTheTextWithoutMoving) {
  TKuraExprLexer lexer;
  lexer.SetExpression(std::string_view("a\0b", 3));
  EXPECT_EQ(lexer.NextToken(), TKuraExprLexer::tkIdentifier);
  EXPECT_EQ(lexer.NextToken(), TKuraExprLexer::tkEnd);
  EXPECT_EQ(lexer.NextToken(), TKuraExprLexer::tkEnd);
}

std::vector<std::string> Statements(std::string_view script) {
  std::vector<std::string> texts;
  for (const TKuraScriptStatement& s : TKuraScriptSplitter(script).SplitAll(true)) {
    texts.push_back(s.Text);
  }
  return texts;
}

TEST(ScriptSplitter, StatementsEndAtSemicolonsOutsideQuotesAndComments) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Statements("CREATE INDEX a ON t (x);CREATE INDEX b ON t (y);"),
            (V{"CREATE INDEX a ON t (x)", "CREATE INDEX b ON t (y)"}));
  // Semicolons inside quotes, brackets and either kind of comment do not split. The ending ';' is
  // dropped, and what follows it, here a trailing comment, stays with the statement before.
  EXPECT_EQ(Statements("a 'x;y' \"p;q\" [r;s] -- c;d\r\n/* e;f */ b; -- last\r\n"),
            (V{"a 'x;y' \"p;q\" [r;s] -- c;d\r\n/* e;f */ b -- last\r\n"}));
  EXPECT_EQ(Statements("a;\r\n/* only a comment */"), (V{"a\r\n/* only a comment */"}));
  EXPECT_EQ(Statements(""), V{});
  EXPECT_EQ(Statements("  -- nothing\r\n /* at all */ "), V{});
  EXPECT_EQ(Statements("'unclosed; still quoted"), (V{"'unclosed; still quoted"}));
}

// Each :name becomes '?' and adds one parameter even when the name repeats. Quoted and bracketed
// names are unescaped. A ::type suffix leaves the text and sets DataType, which is dtUnknown for
// an unknown name. ':z' inside a string is left alone.
TEST(ScriptSplitter, NamedParametersBecomePositional) {
  const TKuraScriptStatement s = TKuraScriptSplitter(
                                     "WHERE a=:x AND b=:x AND c=:\"q\"\"n\" AND d=:[b c]::DATE "
                                     "AND e = a : b AND f=:y::nonsense AND g=':z'")
                                     .Extract({}, true);
  EXPECT_EQ(s.Text, "WHERE a=? AND b=? AND c=? AND d=? AND e = a ? b AND f=? AND g=':z'");
  ASSERT_EQ(s.Parameters.size(), 5u);
  EXPECT_EQ(s.Parameters[0].Name, "x");
  EXPECT_EQ(s.Parameters[1].Name, "x");
  EXPECT_EQ(s.Parameters[2].Name, "q\"n");
  EXPECT_EQ(s.Parameters[3].Name, "b c");
  EXPECT_EQ(s.Parameters[3].DataType, dtDate);
  EXPECT_EQ(s.Parameters[4].Name, "y");
  EXPECT_EQ(s.Parameters[4].DataType, dtUnknown);
  // With false as the second argument no parameters are collected.
  EXPECT_TRUE(TKuraScriptSplitter("a=:x").Extract({}, false).Parameters.empty());
  const TKuraScriptParameter money = TKuraScriptSplitter::ParameterType("money");
  EXPECT_EQ(money.DataType, dtFloat);
  EXPECT_EQ(money.SubType, sbMoney);
}

// A statement that starts in column 5 of line 3 reports errors in script
// coordinates: the lexer is given the statement's start line and column.
TEST(ScriptSplitter, ErrorPositionsAreScriptPositions) {
  const std::string script =
      "SELECT 1;\r\n"
      "-- comment line\r\n"
      "x;  N = 'x' AND\r\n"
      "  N > 'y'";
  const auto statements = TKuraScriptSplitter(script).SplitAll(false);
  ASSERT_EQ(statements.size(), 3u);
  const TKuraScriptStatement& third = statements[2];
  // The blanks after "x;" belong to the second statement.
  EXPECT_EQ(third.Text, "N = 'x' AND\r\n  N > 'y'");
  // The third statement starts at 3:5 because "x;" fills columns 1 and 2 and two blanks fill 3 and
  // 4.
  EXPECT_EQ(third.StartLine, 3);
  EXPECT_EQ(third.StartColumn, 5);
  TMemoryRecord row;
  row.Add("N", dtInteger, sbNone, 0, TKuraValue::Integer(1));
  TKuraExprParser parser;
  parser.SetErrorInfo(KURA_SQLPARSE, "db", "", "SQL statement");
  parser.SetExpression(third.Text, third.StartLine, third.StartColumn);
  parser.NextToken();
  auto tree = parser.ParseExpression1(pmAllowExtPredicates);
  TKuraExprVerifier verifier;
  verifier.SetErrorInfo(KURA_SQLPARSE, "db", "", "SQL statement");
  verifier.SetRecord(&row);
  try {
    verifier.VerifyExpression(tree, false, false, true);
    ADD_FAILURE() << "no error";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(e.ErrorLine(), 3);
    EXPECT_EQ(e.ErrorColumn(), 9);  // the 'x' of "N = 'x'"
  }
  // An error on the statement's second line counts columns from 1.
  parser.SetExpression(" N = 1 AND\r\n  N > ", 3, 4);
  parser.NextToken();
  try {
    parser.ParseExpression1(pmAllowExtPredicates);
    ADD_FAILURE() << "no error";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(e.ErrorMessage(), "Missing expression in SQL statement");
    EXPECT_EQ(e.ErrorLine(), 4);
    EXPECT_EQ(e.ErrorColumn(), 7);
  }
}

TEST(ScriptSplitter, NextStatementPositionFollowsLinesAndCharacters) {
  // 日本 takes columns 1 and 2 however many bytes it has; "b" starts at 2:3 after two blanks, and
  // "c" at 2:5 after "b;".
  const auto statements = TKuraScriptSplitter("日本;\n  b;c").SplitAll(false);
  ASSERT_EQ(statements.size(), 3u);
  EXPECT_EQ(statements[1].StartLine, 2);
  EXPECT_EQ(statements[0].Text, "日本\n  ");
  EXPECT_EQ(statements[1].StartColumn, 3);
  EXPECT_EQ(statements[1].Text, "b");
  EXPECT_EQ(statements[2].StartLine, 2);
  EXPECT_EQ(statements[2].StartColumn, 5);
}

}  // namespace
}  // namespace kura::test
