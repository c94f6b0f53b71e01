// TKuraExprLexer: the token scanner shared by filter expressions and SQL
// statements. TKuraExprParser builds the expression grammar on top of it.
//
// The lexer works on a private NUL-terminated copy of the text. Positions are
// byte offsets into that copy; lines and columns are 1-based, a column
// counting UTF-8 characters. The first line's columns start at the caller's
// column offset (a statement may begin in the middle of a script line),
// every later line's at 1.
//
// Token kinds (Token()):
//
//   | Kind | Token                                                         |
//   |------|---------------------------------------------------------------|
//   | 0    | end of text (repeats; the position does not move)             |
//   | 1    | identifier: [A-Za-z_\x80-\xFE][A-Za-z0-9_!$@\x80-\xFE]*       |
//   | 2    | [name]   (ends at the first ']', no escape)                   |
//   | 3    | 'string' ('' inside stands for ')                             |
//   | 4    | "name"   ("" inside stands for ")                             |
//   | 5    | # followed by digits (possibly none)                          |
//   | 6    | integer number                                                |
//   | 7    | floating-point number (digits with '.', E, e, sign after E)   |
//   | else | one punctuation character; the kind is its byte value          |
//
// Blanks are bytes 1..32; CR, LF and CR LF are one line break each. "--"
// comments run to the end of the line, "/* */" comments may span lines.
// Quoted tokens never span lines: a NUL, CR or LF before the closing
// delimiter is a syntax error.
//
// Syntax errors raise the error code given by the owner (11949 for SQL,
// 10051 for filters) with the message, line and column of the current (or
// remembered) token; see ExpectedTokenError and friends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kura {

class TKuraExprLexer {
 public:
  enum : int {
    tkEnd = 0,
    tkIdentifier = 1,
    tkBracketName = 2,
    tkString = 3,
    tkQuotedName = 4,
    tkCharCode = 5,
    tkInteger = 6,
    tkFloat = 7,
  };

  virtual ~TKuraExprLexer() = default;

  void SetErrorInfo(uint16_t errorCode, std::string dbName, std::string tableName,
                    std::string context);
  void SetErrorContext(std::string context) { FErrorContext = std::move(context); }
  const std::string& ErrorContext() const { return FErrorContext; }
  uint16_t ErrorCode() const { return FErrorCode; }

  // Copies the text and resets every position; nothing is scanned yet.
  void SetExpression(std::string_view text, int32_t lineOffset = 1, int32_t columnOffset = 1);
  int NextToken();

  int Token() const { return FToken; }
  bool CheckToken(int kind) const { return FToken == kind; }
  bool CheckTokenSymbol(std::string_view word) const;
  bool CheckTokenString(std::string_view text) const;
  bool TokenIsSymbol() const;
  bool TokenIsString() const { return FToken == tkString; }
  bool SkipToken(int kind);
  void ErrorIfNotToken(int kind);
  void ErrorIfNotSymbol(std::string_view word);
  void ErrorIfNotSkipToken(int kind);

  std::string TokenAsString() const;
  std::string TokenLiteralString() const;
  std::string SaveTokenLiteralString() const;
  void MarkStatement() { FStatementPtr = FTokenPtr; }
  void MarkExpression() { FExpressionPtr = FTokenPtr; }
  void MarkSaveToken();
  std::string StatementAsString() const;
  std::string ExpressionAsString() const;

  int32_t CurLine() const { return FTokenLine; }
  int32_t CurColumn() const;
  int32_t CurSaveTokenLine() const { return FCurSaveTokenLine; }
  int32_t CurSaveTokenColumn() const;

  // "Missing c in <context>" at the end of text or a line break, otherwise
  // "Expected c but instead found <raw token> in <context>".
  [[noreturn]] void ExpectedTokenError(int kind, bool atSavedToken = false) const;
  // "Expected <what> but instead found <raw token> in <context>", or
  // "Missing <what> in <context>" at the end of text.
  [[noreturn]] void ExpectedExpressionError(std::string_view what, bool atSavedToken = false) const;
  // "Invalid expression <raw token> found  in <context>".
  [[noreturn]] void InvalidExpressionError(bool atSavedToken = false) const;
  [[noreturn]] void RaiseSyntaxError(const std::string& message, int32_t line,
                                     int32_t column) const;

 protected:
  char At(size_t pos) const { return pos < FExpression.size() ? FExpression[pos] : '\0'; }
  size_t TokenStart() const { return FTokenPtr; }
  size_t ScanPos() const { return FPtr; }
  size_t LastPos() const { return FLastPtr; }
  std::string_view Text() const { return FExpression; }

 private:
  void SkipBlanksAndComments();
  bool SkipLineBreak();
  void SkipBlockComment();
  void ScanIdentifier();
  void ScanQuoted(char close, int kind);
  void ScanNumber();
  void ScanFraction();
  int32_t ColumnOf(size_t pos, size_t lineStart, int32_t columnOffset) const;
  std::string RawToken(bool atSavedToken) const;
  bool AtLineEnd(bool atSavedToken) const;

  uint16_t FErrorCode = 0;
  std::string FErrorDBName;
  std::string FErrorTableName;
  std::string FErrorContext = "SQL statement";
  std::string FExpression;  // private copy; NUL past the end
  size_t FPtr = 0;
  size_t FTokenPtr = 0;
  size_t FSaveTokenPtr = 0;
  size_t FSaveTokenEnd = 0;
  int FToken = tkEnd;
  size_t FStringPtr = 0;
  size_t FStatementPtr = 0;
  size_t FExpressionPtr = 0;
  size_t FLastPtr = 0;
  int32_t FCurLine = 1;
  size_t FLinePtr = 0;
  int32_t FColumnOffset = 1;
  // Line, line start and column offset of the current token.
  int32_t FTokenLine = 1;
  size_t FTokenLinePtr = 0;
  int32_t FTokenColumnOffset = 1;
  int32_t FCurSaveTokenLine = 1;
  size_t FSaveLinePtr = 0;
  int32_t FSaveColumnOffset = 1;
};

}  // namespace kura
