/*
 * Adds the SQL helpers to the expression parser: keyword checks, names, integers, strings, clause
 * text, the statement end and sub-queries. A sub-query is read by a reader that a scope object
 * installs. Scopes nest: each one moves out the reader it replaces and puts it back when it is
 * destroyed, so leaving a clause also removes that clause's reader.
 */
#include "sql/core/TKuraSqlParser.h"

#include <limits>

namespace kura {

std::string TKuraSqlParser::TextSince(size_t offset) const {
  const size_t end = LastPos();
  // If nothing has been read past `offset` (LastPos at or before it), the result is empty, so
  // substr is never given a wrapped-around length.
  return end > offset ? std::string(Text().substr(offset, end - offset)) : std::string();
}

TKuraSqlParser::TSubSelectScope::TSubSelectScope(TKuraSqlParser& parser, TSubSelectReader reader)
    : FParser(parser), FPrevious(std::move(parser.FSubSelectReader)) {
  // The previous reader was moved into FPrevious first, so installing this one loses nothing, and
  // the destructor restores it.
  FParser.FSubSelectReader = std::move(reader);
}

TKuraSqlParser::TSubSelectScope::~TSubSelectScope() {
  FParser.FSubSelectReader = std::move(FPrevious);
}

TKuraSqlParser::TPtr TKuraSqlParser::ParseSubSelect(TKuraParseOptions options) {
  // With no reader installed, the base class handles the form.
  if (!FSubSelectReader) return TKuraExprParser::ParseSubSelect(options);
  // A copy: the sub-query installs readers of its own while it is read.
  TSubSelectReader reader = FSubSelectReader;
  // The position is taken before the reader consumes tokens. Afterwards TokenStart is the first
  // token past the sub-query, so the span covers e.g. "SELECT a FROM t " and the loop below trims
  // the trailing blanks.
  const size_t start = TokenStart();
  TPtr node = reader(options);
  // Its literal: the sub-query's text, for plans and messages.
  std::string_view text = Text().substr(start, TokenStart() - start);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                           text.back() == '\t')) {
    text.remove_suffix(1);
  }
  node->FTokenLiteral = std::string(text);
  return node;
}

bool TKuraSqlParser::SkipSymbol(std::string_view word) {
  if (!CheckTokenSymbol(word)) return false;
  NextToken();
  return true;
}

void TKuraSqlParser::ExpectSymbol(std::string_view word) {
  ErrorIfNotSymbol(word);
  NextToken();
}

bool TKuraSqlParser::SkipIfExists() {
  if (!SkipSymbol("IF")) return false;
  // Once IF has been consumed, the rest is required: "IF NOT" here fails on NOT, which is not
  // EXISTS.
  ExpectSymbol("EXISTS");
  return true;
}

bool TKuraSqlParser::SkipIfNotExists() {
  if (!SkipSymbol("IF")) return false;
  // "IF EXISTS" given where IF NOT EXISTS is expected fails here, because the next word is EXISTS
  // and not NOT.
  ExpectSymbol("NOT");
  ExpectSymbol("EXISTS");
  return true;
}

std::string TKuraSqlParser::ParseName(std::string_view what) {
  if (!TokenIsSymbol()) ExpectedExpressionError(what);
  std::string value = TokenAsString();
  NextToken();
  return value;
}

std::string TKuraSqlParser::ParseTableName() {
  std::string name = ParseName("table name");
  // Only one '\' is joined. For "a\b\c" the result is "a\b", and the second '\' is left as the
  // current token.
  if (CheckToken('\\')) {
    NextToken();
    name += '\\';
    name += ParseName("table name");
  }
  return name;
}

int64_t TKuraSqlParser::ParseInteger() {
  if (!CheckToken(tkInteger)) ExpectedExpressionError("Integer");
  const std::string digits = TokenLiteralString();
  int64_t value = 0;
  for (char c : digits) {
    // The check runs before the multiply: once value exceeds (max - 9) / 10, the expression value
    // * 10 + 9 could exceed the int64 maximum, so the number is rejected instead of wrapping.
    if (value > (std::numeric_limits<int64_t>::max() - 9) / 10) ExpectedExpressionError("Integer");
    value = value * 10 + (c - '0');
  }
  NextToken();
  return value;
}

std::string TKuraSqlParser::ParseString() {
  if (!CheckToken(tkString)) ExpectedExpressionError("String");
  std::string value = TokenAsString();
  NextToken();
  return value;
}

void TKuraSqlParser::ParseEndOfStatement() {
  // The ';' is not consumed; it stays the current token. The recorded text runs from the marked
  // start to the start of that token. An end before the start gives an empty string, and trailing
  // bytes up to ' ' (blanks, tabs, CR, LF) are dropped.
  if (!CheckToken(';') && !CheckToken(tkEnd)) ExpectedExpressionError("end of statement");
  const size_t end = TokenStart();
  std::string text(
      Text().substr(FStatementStart, end > FStatementStart ? end - FStatementStart : 0));
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  FStatementText = std::move(text);
}

}  // namespace kura
