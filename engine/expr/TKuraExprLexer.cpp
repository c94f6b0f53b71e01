/*
 * Turns the text given to SetExpression into tokens on demand: each NextToken call skips blanks
 * and comments, records where the token starts (byte offset, line, line start, column offset) and
 * scans one token, leaving FPtr just past it. The parser drives it through the Check, Skip and
 * ErrorIf helpers, and reads the current token back with TokenAsString or TokenLiteralString. Mark
 * calls remember positions, so statement or expression text can be cut out later and errors can
 * point at an earlier token. Every error path ends in RaiseSyntaxError, which does not return.
 */
#include "engine/expr/TKuraExprLexer.h"

#include "engine/error/TKuraErrorState.h"
#include "engine/types/KuraUtf8.h"

namespace kura {
namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
// Bytes 128..254 let UTF-8 lead and continuation bytes form identifiers; byte 255 is excluded and
// so becomes a one-byte punctuation token.
bool IsHighByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 128 && b <= 254;
}
bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || IsHighByte(c);
}
bool IsIdentPart(char c) {
  return IsIdentStart(c) || IsDigit(c) || c == '!' || c == '$' || c == '@';
}
// Only ASCII letters are folded, so keywords match in any case while multi-byte characters compare
// byte for byte.
char AsciiUpper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

// The character a token kind stands for in messages.
std::string KindText(int kind) {
  // Kinds 8..255 are punctuation tokens whose kind is the byte itself, so the message shows that
  // character; the quoted kinds show their closing delimiter, which ScanQuoted reports as missing.
  if (kind > 7 && kind < 256) return std::string(1, static_cast<char>(kind));
  switch (kind) {
    case TKuraExprLexer::tkString:
      return "'";
    case TKuraExprLexer::tkQuotedName:
      return "\"";
    case TKuraExprLexer::tkBracketName:
      return "]";
    default:
      return "token";
  }
}

}  // namespace

void TKuraExprLexer::SetErrorInfo(uint16_t errorCode, std::string dbName, std::string tableName,
                                  std::string context) {
  FErrorCode = errorCode;
  FErrorDBName = std::move(dbName);
  FErrorTableName = std::move(tableName);
  FErrorContext = std::move(context);
}

// Every saved position returns to 0, so earlier marks and the saved token cannot point into the
// old text; only the first line uses the caller's offsets, since SkipLineBreak resets columns to
// 1.
void TKuraExprLexer::SetExpression(std::string_view text, int32_t lineOffset,
                                   int32_t columnOffset) {
  FExpression.assign(text);
  FPtr = FTokenPtr = FSaveTokenPtr = FSaveTokenEnd = FStringPtr = 0;
  FStatementPtr = FExpressionPtr = FLastPtr = FLinePtr = FTokenLinePtr = FSaveLinePtr = 0;
  FToken = tkEnd;
  FCurLine = FTokenLine = FCurSaveTokenLine = lineOffset;
  FColumnOffset = FTokenColumnOffset = FSaveColumnOffset = columnOffset;
}

// CR LF is consumed as one break, so "a\r\nb" counts one line; FLinePtr becomes the new line's
// start, from which ColumnOf counts.
bool TKuraExprLexer::SkipLineBreak() {
  const char c = At(FPtr);
  if (c != '\r' && c != '\n') return false;
  ++FPtr;
  if (c == '\r' && At(FPtr) == '\n') ++FPtr;
  ++FCurLine;
  FColumnOffset = 1;
  FLinePtr = FPtr;
  return true;
}

void TKuraExprLexer::SkipBlockComment() {
  FPtr += 2;
  for (;;) {
    const char c = At(FPtr);
    if (c == '\0' && FPtr >= FExpression.size()) {
      FTokenPtr = FPtr;
      FTokenLine = FCurLine;
      FTokenLinePtr = FLinePtr;
      FTokenColumnOffset = FColumnOffset;
      ExpectedTokenError('/');
    }
    if (c == '*' && At(FPtr + 1) == '/') {
      FPtr += 2;
      return;
    }
    if (!SkipLineBreak()) ++FPtr;
  }
}

// A "--" comment stops before its line break, which the next pass then counts through
// SkipLineBreak.
void TKuraExprLexer::SkipBlanksAndComments() {
  for (;;) {
    const char c = At(FPtr);
    if (FPtr < FExpression.size() && static_cast<unsigned char>(c) >= 1 &&
        static_cast<unsigned char>(c) <= 32) {
      if (!SkipLineBreak()) ++FPtr;
    } else if (c == '-' && At(FPtr + 1) == '-') {
      while (FPtr < FExpression.size() && At(FPtr) != '\r' && At(FPtr) != '\n') ++FPtr;
    } else if (c == '/' && At(FPtr + 1) == '*') {
      SkipBlockComment();
    } else {
      return;
    }
  }
}

// FLastPtr is taken before blanks are skipped, so it marks the end of the previous token;
// statement, expression and node literals end there and never carry trailing blanks or comments.
int TKuraExprLexer::NextToken() {
  FLastPtr = FPtr;
  SkipBlanksAndComments();
  FTokenPtr = FPtr;
  FTokenLine = FCurLine;
  FTokenLinePtr = FLinePtr;
  FTokenColumnOffset = FColumnOffset;
  const char c = At(FPtr);
  if (FPtr >= FExpression.size() || c == '\0') {
    // An embedded NUL ends the text as the terminator would.
    FToken = tkEnd;
  } else if (IsIdentStart(c)) {
    ScanIdentifier();
  } else if (c == '#') {
    ++FPtr;
    while (IsDigit(At(FPtr))) ++FPtr;
    FToken = tkCharCode;
  } else if (c == '\'') {
    ScanQuoted('\'', tkString);
  } else if (c == '"') {
    ScanQuoted('"', tkQuotedName);
  } else if (c == '[') {
    ScanQuoted(']', tkBracketName);
  } else if (IsDigit(c)) {
    ScanNumber();
  } else if (c == '.' && IsDigit(At(FPtr + 1))) {
    // A '.' not followed by a digit falls to the punctuation branch, so "t.name" yields '.' as its
    // own token while ".5" is one float.
    ScanFraction();
  } else {
    // Operators such as "<=" arrive as two one-byte tokens and are joined by the parser.
    ++FPtr;
    FToken = static_cast<unsigned char>(c);
  }
  return FToken;
}

void TKuraExprLexer::ScanIdentifier() {
  ++FPtr;
  while (FPtr < FExpression.size() && IsIdentPart(At(FPtr))) ++FPtr;
  FToken = tkIdentifier;
}

// Entered at the opening delimiter. On a missing close, FTokenPtr moves to the break or end so
// AtLineEnd holds and the message reads "Missing ' in ..." at that column.
void TKuraExprLexer::ScanQuoted(char close, int kind) {
  ++FPtr;
  for (;;) {
    const char c = At(FPtr);
    if (FPtr >= FExpression.size() || c == '\0' || c == '\r' || c == '\n') {
      // Report the missing delimiter where the line ends.
      FTokenPtr = FPtr;
      ExpectedTokenError(kind);
    }
    ++FPtr;
    if (c != close) continue;
    // In 'it''s' the quote after "it'" is consumed and scanning goes on to the final quote; ']'
    // has no such escape, so "[a]]" ends at the first ']'.
    if (close != ']' && At(FPtr) == close) {
      ++FPtr;  // a doubled quote stays inside
      continue;
    }
    break;
  }
  FStringPtr = FPtr;
  FToken = kind;
}

// Scanning is permissive: any run of digits, dots and E is one float token, and ParseNumber's
// conversion decides whether it is valid. A sign counts only right after E, so "1e+5" is one float
// but "1-2" is integer 1 followed by '-'.
void TKuraExprLexer::ScanNumber() {
  FToken = tkInteger;
  ++FPtr;
  for (;;) {
    const char c = At(FPtr);
    if (IsDigit(c)) {
      ++FPtr;
    } else if (c == '.' || c == 'E' || c == 'e') {
      FToken = tkFloat;
      ++FPtr;
    } else if ((c == '+' || c == '-') && (At(FPtr - 1) == 'E' || At(FPtr - 1) == 'e')) {
      FToken = tkFloat;
      ++FPtr;
    } else {
      return;
    }
  }
}

void TKuraExprLexer::ScanFraction() {
  FToken = tkFloat;
  ++FPtr;
  for (;;) {
    const char c = At(FPtr);
    if (IsDigit(c) || c == 'E' || c == 'e') {
      ++FPtr;
    } else if ((c == '+' || c == '-') && (At(FPtr - 1) == 'E' || At(FPtr - 1) == 'e')) {
      ++FPtr;
    } else {
      return;
    }
  }
}

// Only bare identifiers match, so [AND] or "AND" is never taken as the keyword; the raw text is
// compared ignoring ASCII case.
bool TKuraExprLexer::CheckTokenSymbol(std::string_view word) const {
  return FToken == tkIdentifier &&
         EqualNoCase(std::string_view(FExpression).substr(FTokenPtr, FPtr - FTokenPtr), word);
}

bool TKuraExprLexer::CheckTokenString(std::string_view text) const {
  return FToken == tkString && EqualNoCase(TokenAsString(), text);
}

bool TKuraExprLexer::TokenIsSymbol() const {
  return FToken == tkIdentifier || FToken == tkBracketName || FToken == tkQuotedName;
}

bool TKuraExprLexer::SkipToken(int kind) {
  if (FToken != kind) return false;
  NextToken();
  return true;
}

void TKuraExprLexer::ErrorIfNotToken(int kind) {
  if (FToken != kind) ExpectedTokenError(kind);
}

void TKuraExprLexer::ErrorIfNotSymbol(std::string_view word) {
  if (!CheckTokenSymbol(word)) ExpectedExpressionError(word);
}

void TKuraExprLexer::ErrorIfNotSkipToken(int kind) {
  ErrorIfNotToken(kind);
  NextToken();
}

// Delimiters are cut off, then a doubled quote collapses to one: 'it''s' gives it's. A doubled '"'
// collapses except in string literals, where it stays two characters.
std::string TKuraExprLexer::TokenAsString() const {
  std::string_view raw = std::string_view(FExpression).substr(FTokenPtr, FPtr - FTokenPtr);
  const bool delimited = FToken == tkBracketName || FToken == tkString || FToken == tkQuotedName;
  if (delimited && raw.size() >= 2) raw = raw.substr(1, raw.size() - 2);
  std::string value;
  value.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    const bool reducible = c == '\'' || (c == '"' && FToken != tkString);
    value += c;
    if (reducible && i + 1 < raw.size() && raw[i + 1] == c) ++i;
  }
  return value;
}

std::string TKuraExprLexer::TokenLiteralString() const {
  return FExpression.substr(FTokenPtr, FPtr - FTokenPtr);
}

std::string TKuraExprLexer::SaveTokenLiteralString() const {
  return FExpression.substr(FSaveTokenPtr, FSaveTokenEnd - FSaveTokenPtr);
}

// Lets a later error be reported at this token with atSavedToken set, after the parser has moved
// on.
void TKuraExprLexer::MarkSaveToken() {
  FSaveTokenPtr = FTokenPtr;
  FSaveTokenEnd = FPtr;
  FCurSaveTokenLine = FTokenLine;
  FSaveLinePtr = FTokenLinePtr;
  FSaveColumnOffset = FTokenColumnOffset;
}

std::string TKuraExprLexer::StatementAsString() const {
  return FLastPtr > FStatementPtr ? FExpression.substr(FStatementPtr, FLastPtr - FStatementPtr)
                                  : std::string();
}

// Line break bytes are dropped with no replacement, so text split over two lines is joined
// directly.
std::string TKuraExprLexer::ExpressionAsString() const {
  std::string text;
  for (size_t i = FExpressionPtr; i < FLastPtr && i < FExpression.size(); ++i) {
    if (FExpression[i] != '\r' && FExpression[i] != '\n') text += FExpression[i];
  }
  return text;
}

// Counts UTF-8 characters, not bytes, from the line start: with offset 1, a token after "éa " (4
// bytes, 3 characters) is at column 4.
int32_t TKuraExprLexer::ColumnOf(size_t pos, size_t lineStart, int32_t columnOffset) const {
  const std::string_view line = std::string_view(FExpression).substr(lineStart, pos - lineStart);
  return static_cast<int32_t>(KuraUtf8Count(line)) + columnOffset;
}

int32_t TKuraExprLexer::CurColumn() const {
  return ColumnOf(FTokenPtr, FTokenLinePtr, FTokenColumnOffset);
}

int32_t TKuraExprLexer::CurSaveTokenColumn() const {
  return ColumnOf(FSaveTokenPtr, FSaveLinePtr, FSaveColumnOffset);
}

std::string TKuraExprLexer::RawToken(bool atSavedToken) const {
  return atSavedToken ? SaveTokenLiteralString() : TokenLiteralString();
}

// Also true where ScanQuoted or SkipBlockComment moved the token position to a line end or the end
// of text.
bool TKuraExprLexer::AtLineEnd(bool atSavedToken) const {
  const char c = At(atSavedToken ? FSaveTokenPtr : FTokenPtr);
  return c == '\0' || c == '\r' || c == '\n';
}

void TKuraExprLexer::RaiseSyntaxError(const std::string& message, int32_t line,
                                      int32_t column) const {
  KuraRaise(FErrorCode, {.DatabaseName = FErrorDBName,
                         .TableName = FErrorTableName,
                         .Message = message,
                         .Line = line,
                         .Column = column});
}

// The first RaiseSyntaxError does not return, so at a line end only the "Missing" message is
// raised.
void TKuraExprLexer::ExpectedTokenError(int kind, bool atSavedToken) const {
  const int32_t line = atSavedToken ? FCurSaveTokenLine : FTokenLine;
  const int32_t column = atSavedToken ? CurSaveTokenColumn() : CurColumn();
  if (AtLineEnd(atSavedToken)) {
    RaiseSyntaxError("Missing " + KindText(kind) + " in " + FErrorContext, line, column);
  }
  RaiseSyntaxError("Expected " + KindText(kind) + " but instead found " + RawToken(atSavedToken) +
                       " in " + FErrorContext,
                   line, column);
}

void TKuraExprLexer::ExpectedExpressionError(std::string_view what, bool atSavedToken) const {
  const int32_t line = atSavedToken ? FCurSaveTokenLine : FTokenLine;
  const int32_t column = atSavedToken ? CurSaveTokenColumn() : CurColumn();
  const std::string raw = RawToken(atSavedToken);
  if (raw.empty()) {
    RaiseSyntaxError("Missing " + std::string(what) + " in " + FErrorContext, line, column);
  }
  RaiseSyntaxError(
      "Expected " + std::string(what) + " but instead found " + raw + " in " + FErrorContext, line,
      column);
}

void TKuraExprLexer::InvalidExpressionError(bool atSavedToken) const {
  const int32_t line = atSavedToken ? FCurSaveTokenLine : FTokenLine;
  const int32_t column = atSavedToken ? CurSaveTokenColumn() : CurColumn();
  RaiseSyntaxError("Invalid expression " + RawToken(atSavedToken) + " found  in " + FErrorContext,
                   line, column);
}

}  // namespace kura
