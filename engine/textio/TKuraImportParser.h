// TKuraImportParser: the tokenizer of delimited import text. It reads one
// text portion at a time (SetText); line numbers run on across portions.
//
// Tokens (Kind):
//
//   | kind            | token                                             |
//   |-----------------|---------------------------------------------------|
//   | 0               | end of the text portion                           |
//   | 10, 13          | a line feed or a carriage return                  |
//   | the delimiter   | the delimiter                                     |
//   | 1               | an unquoted value: everything up to the next CR,  |
//   |                 | LF, delimiter or the end (trailing blanks kept);  |
//   |                 | a doubled " or ' in it stands for one             |
//   | 3 / 4           | a value quoted with ' / with "; the quote written |
//   |                 | twice stands for one, the first single quote ends |
//   |                 | it                                                |
//
// Blanks (spaces only) before a token are skipped, unless the delimiter is
// itself a blank. A quoted value still open at the end of its line is the
// expected-token error with the quote character. A NUL byte is not text:
// it is reported as an invalid expression on its line instead of ending the
// portion early and dropping the rest of the file.
//
// Errors: 11309 for the table, the message followed by " in import data",
// with the line (from 1) and column (from 1) of the offending token in the
// error's context.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kura {

class TKuraImportParser {
 public:
  static constexpr char TokenEnd = 0;
  static constexpr char TokenValue = 1;
  static constexpr char TokenSingleQuoted = 3;
  static constexpr char TokenDoubleQuoted = 4;
  static constexpr char TokenLF = 10;
  static constexpr char TokenCR = 13;

  TKuraImportParser(char fieldDelimiter, std::string tableName);

  // The next portion; the line count goes on from the previous one.
  void SetText(std::string_view text);
  char NextToken();

  char Token() const { return FToken; }
  // The value text (quotes removed, doubled quotes reduced).
  const std::string& TokenText() const { return FTokenText; }
  bool IsValue() const {
    return FToken == TokenValue || FToken == TokenSingleQuoted || FToken == TokenDoubleQuoted;
  }
  int32_t CurLine() const { return FCurLine; }
  int32_t TokenColumn() const { return int32_t(FTokenPtr - FLinePtr) + 1; }
  char FieldDelimiter() const { return FFieldDelimiter; }

  // 11309 "<message> in import data" at the current token.
  [[noreturn]] void Error(const std::string& message) const;
  // "Expected <what> but instead found <token text>", or "Missing <what>" at
  // the end of the portion.
  [[noreturn]] void Expected(char what) const;
  // "Invalid expression <text> found "; with the common suffix the message
  // reads "... found  in import data" (two blanks, one from each part).
  [[noreturn]] void InvalidExpression(const std::string& text) const;

 private:
  void SkipBlanks();
  void ReadUnquoted();
  void ReadQuoted(char quote);

  char FFieldDelimiter;
  std::string FErrorTableName;
  std::string_view FExpression;
  size_t FPtr = 0;
  size_t FTokenPtr = 0;
  char FToken = TokenEnd;
  std::string FTokenText;
  int32_t FCurLine = 1;
  size_t FLinePtr = 0;
  bool FLineEndPending = false;
};

// The text with each byte that is not part of well-formed UTF-8 replaced by
// '?', for messages.
std::string KuraPrintableUtf8(std::string_view text);
// True when the whole text is well-formed UTF-8.
bool KuraIsValidUtf8(std::string_view text);

}  // namespace kura
