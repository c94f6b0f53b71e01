// TKuraImportParser: the tokenizer of delimited import text. It reads one
// text portion at a time (SetText); line numbers run on across portions.
//
// Tokens (Kind):
//
//   | kind            | token                                             |
//   |-----------------|---------------------------------------------------|
//   | 0               | end of the text portion                           |
//   | 2               | more text needed: a portion that is not the last  |
//   |                 | ends inside this token (see below)                |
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
// itself a blank. A NUL byte is not text: it is reported as an invalid
// expression on its line instead of ending the portion early and dropping
// the rest of the file.
//
// Line breaks inside quotes: a quoted value may hold CR and LF (multi-line
// texts and memos are written that way) when its closing quote is followed,
// after blanks, by the delimiter, a line end or the end of the text. A quote
// that is not closed like that is the expected-token error with the quote
// character at the first line break inside it, so a broken file fails at
// the line where its quote was left open. Line numbers count physical lines;
// a token's line and column are those of its first character.
//
// Portions: the importer passes each portion with `final` false while more
// of the file follows. Any token that would need a byte beyond such a
// portion (a value, a quoted value, or a CR running into its end, or the end
// itself) is TokenMore; the importer then parses that line again with more
// text, after SetCurLine.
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
  static constexpr char TokenMore = 2;
  static constexpr char TokenSingleQuoted = 3;
  static constexpr char TokenDoubleQuoted = 4;
  static constexpr char TokenLF = 10;
  static constexpr char TokenCR = 13;

  TKuraImportParser(char fieldDelimiter, std::string tableName);

  // The next portion; the line count goes on from the previous one.
  void SetText(std::string_view text, bool final = true);
  // The line number of the next token (when a line is parsed again).
  void SetCurLine(int32_t line);
  char NextToken();

  char Token() const { return FToken; }
  // The value text (quotes removed, doubled quotes reduced).
  const std::string& TokenText() const { return FTokenText; }
  bool IsValue() const {
    return FToken == TokenValue || FToken == TokenSingleQuoted || FToken == TokenDoubleQuoted;
  }
  int32_t CurLine() const { return FCurLine; }
  int32_t TokenLine() const { return FTokenLine; }
  int32_t TokenColumn() const { return FTokenColumn; }
  // The scan position in the current portion.
  size_t Position() const { return FPtr; }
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
  void StartToken();
  void NewLineAt(size_t pos);
  void ReadUnquoted();
  void ReadQuoted(char quote);
  bool ClosedForGood(size_t pos) const;
  [[noreturn]] void Unclosed(char quote, size_t at);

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
  bool FFinal = true;
  int32_t FTokenLine = 1;
  int32_t FTokenColumn = 1;
};

// The text with each byte that is not part of well-formed UTF-8 replaced by
// '?', for messages.
std::string KuraPrintableUtf8(std::string_view text);
// True when the whole text is well-formed UTF-8.
bool KuraIsValidUtf8(std::string_view text);

}  // namespace kura
