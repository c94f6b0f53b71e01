/*
 * Checks and cleans UTF-8 for messages, and tokenizes delimited import text one portion at a time.
 * SetText must come first: NextToken then skips blanks, marks where the token starts and hands
 * values to ReadUnquoted or ReadQuoted. All of these share the scan position FPtr, the line start
 * FLinePtr and the line count FCurLine. A value that needs more text returns TokenMore without
 * moving FPtr, so the same bytes are read again later. Errors go through Unclosed, Expected and
 * InvalidExpression to Error, which raises with the token's line and column.
 */
#include "engine/textio/TKuraImportParser.h"

#include <algorithm>

#include "engine/error/TKuraErrorState.h"

namespace kura {
namespace {

// Length of the well-formed UTF-8 sequence at `pos`, 0 when there is none.
size_t SequenceLength(std::string_view text, size_t pos) {
  // The cast to unsigned makes comparisons such as `lead < 0x80` work where char is signed.
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  const uint8_t lead = byte(pos);
  if (lead < 0x80) return 1;
  // Lead bytes 0x80 to 0xC1 give 0: continuation bytes and the two-byte leads that could only be
  // overlong. For example, 0xC3 gives 2 and 0xE2 gives 3.
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  // Leads above 0xF4 and sequences cut off by the end of the text give 0.
  if (length == 0 || lead > 0xF4 || pos + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(pos + i) & 0xC0) != 0x80) return 0;
  }
  const uint8_t second = byte(pos + 1);
  if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
  if (lead == 0xED && second >= 0xA0) return 0;  // surrogates
  if (lead == 0xF0 && second < 0x90) return 0;   // overlong
  if (lead == 0xF4 && second >= 0x90) return 0;  // above U+10FFFF
  return length;
}

}  // namespace

// Empty text is valid.
bool KuraIsValidUtf8(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    size_t length = SequenceLength(text, pos);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string KuraPrintableUtf8(std::string_view text) {
  std::string out;
  for (size_t pos = 0; pos < text.size();) {
    size_t length = SequenceLength(text, pos);
    // A single byte below 0x20, such as a tab, CR or LF, is also written as '?' so a message stays
    // on one line.
    bool control = length == 1 && static_cast<uint8_t>(text[pos]) < 0x20;
    out.append(length == 0 || control ? std::string_view("?") : text.substr(pos, length));
    // A bad byte moves on by one, so each bad byte becomes one '?': "A\xFFB" gives "A?B".
    pos += length == 0 ? 1 : length;
  }
  return out;
}

TKuraImportParser::TKuraImportParser(char fieldDelimiter, std::string tableName)
    : FFieldDelimiter(fieldDelimiter), FErrorTableName(std::move(tableName)) {}

// Only a view is kept, so the caller's buffer must outlive the tokens read from it. FCurLine and
// FLineEndPending are not reset, so the line count goes on.
void TKuraImportParser::SetText(std::string_view text, bool final) {
  FExpression = text;
  FFinal = final;
  FPtr = 0;
  FTokenPtr = 0;
  FLinePtr = 0;
  FToken = TokenEnd;
}

// Clearing the pending line end stops a line that is parsed again from counting its previous LF a
// second time.
void TKuraImportParser::SetCurLine(int32_t line) {
  FCurLine = line;
  FLineEndPending = false;
}

void TKuraImportParser::SkipBlanks() {
  // When the delimiter is a blank, every space is a delimiter, and skipping them would lose empty
  // fields.
  if (FFieldDelimiter == ' ') return;
  while (FPtr < FExpression.size() && FExpression[FPtr] == ' ') ++FPtr;
}

void TKuraImportParser::StartToken() {
  FTokenPtr = FPtr;
  FTokenLine = FCurLine;
  // The column counts from 1 after FLinePtr: with FLinePtr 10 and FPtr 14 the column is 5.
  FTokenColumn = int32_t(FPtr - FLinePtr) + 1;
  FTokenText.clear();
}

void TKuraImportParser::NewLineAt(size_t pos) {
  ++FCurLine;
  FLinePtr = pos;
}

char TKuraImportParser::NextToken() {
  // The count moves on only at the next token, so an LF token is reported on the line it ends.
  if (FLineEndPending) {
    FLineEndPending = false;
    NewLineAt(FPtr);
  }
  SkipBlanks();
  StartToken();
  if (FPtr >= FExpression.size()) return FToken = FFinal ? TokenEnd : TokenMore;
  const char c = FExpression[FPtr];
  if (c == '\0') InvalidExpression(KuraPrintableUtf8(FExpression.substr(FPtr, 1)));
  // A CR at the end of a non-final portion may be the first half of a CR LF pair, so it waits for
  // more text.
  if (c == '\r' && !FFinal && FPtr + 1 >= FExpression.size()) return FToken = TokenMore;
  if (c == '\r' || c == '\n' || c == FFieldDelimiter) {
    ++FPtr;
    FTokenText.assign(1, c);
    // Only LF starts a new line; a lone CR is not counted.
    FLineEndPending = c == '\n';
    return FToken = c;
  }
  if (c == '"' || c == '\'') {
    ReadQuoted(c);
  } else {
    ReadUnquoted();
  }
  return FToken;
}

void TKuraImportParser::ReadUnquoted() {
  FToken = TokenValue;
  while (FPtr < FExpression.size()) {
    const char c = FExpression[FPtr];
    // The terminator is not consumed, so NextToken returns it, or reports the NUL, next.
    if (c == '\0' || c == '\r' || c == '\n' || c == FFieldDelimiter) return;
    FTokenText.push_back(c);
    // A doubled quote is pushed once and skipped as two bytes: a""b gives a"b.
    const bool doubled =
        (c == '"' || c == '\'') && FPtr + 1 < FExpression.size() && FExpression[FPtr + 1] == c;
    FPtr += doubled ? 2 : 1;
  }
  if (!FFinal) FToken = TokenMore;
}

// After the closing quote of a value with line breaks: blanks, then the
// delimiter, a line end or the end of the text.
bool TKuraImportParser::ClosedForGood(size_t pos) const {
  while (pos < FExpression.size() && FExpression[pos] == ' ' && FFieldDelimiter != ' ') ++pos;
  if (pos >= FExpression.size()) return true;
  const char c = FExpression[pos];
  return c == FFieldDelimiter || c == '\r' || c == '\n';
}

void TKuraImportParser::ReadQuoted(char quote) {
  constexpr size_t none = std::string_view::npos;
  size_t pos = FPtr + 1, firstBreak = none;
  std::string text;
  for (;;) {
    // FPtr has not moved yet, so the whole quoted value is read again with more text.
    if (pos >= FExpression.size() && !FFinal) return void(FToken = TokenMore);
    const char c = pos < FExpression.size() ? FExpression[pos] : '\0';
    // std::min picks the first line break when there was one, else the end of the text or the NUL.
    if (pos >= FExpression.size() || c == '\0') return Unclosed(quote, std::min(pos, firstBreak));
    ++pos;
    if ((c == '\r' || c == '\n') && firstBreak == none) firstBreak = pos - 1;
    if (c != quote) {
      text.push_back(c);
    } else if (pos >= FExpression.size() && !FFinal) {
      return void(FToken = TokenMore);  // closing, or the first of a doubled quote?
    } else if (pos < FExpression.size() && FExpression[pos] == quote) {
      text.push_back(c);
      ++pos;
    } else {
      break;
    }
  }
  // The check on what follows applies only to quoted values that span a line break.
  if (firstBreak != none) {
    size_t after = pos;
    while (after < FExpression.size() && FExpression[after] == ' ' && FFieldDelimiter != ' ') {
      ++after;
    }
    // Blanks that run to the end of a non-final portion don't yet show what comes after them.
    if (after >= FExpression.size() && !FFinal) return void(FToken = TokenMore);
    if (!ClosedForGood(pos)) Unclosed(quote, firstBreak);
    // Each LF inside the value moves the line count and line start on, so later tokens get
    // physical line numbers and columns.
    for (size_t i = FPtr; i < pos; ++i) {
      if (FExpression[i] == '\n') NewLineAt(i + 1);
    }
  }
  // FPtr moves only here, after all checks have passed, so an error or TokenMore leaves it at the
  // opening quote.
  FToken = quote == '\'' ? TokenSingleQuoted : TokenDoubleQuoted;
  FPtr = pos;
  FTokenText = std::move(text);
}

// A quote left open: the expected-token error at `at` (the first line break
// inside the value, a NUL, or the end of the text), on the token's line.
void TKuraImportParser::Unclosed(char quote, size_t at) {
  // FLinePtr and FTokenLine have not moved for breaks inside the value, so the column is counted
  // on the line where the quote opened.
  FTokenColumn = int32_t(at - FLinePtr) + 1;
  FTokenPtr = at;
  // At the end of the text the token text is empty, and Expected then reports "Missing".
  FTokenText = at < FExpression.size() ? std::string(1, FExpression[at]) : "";
  Expected(quote);
}

void TKuraImportParser::Error(const std::string& message) const {
  KuraRaise(KURA_IMPORTERROR, {.TableName = FErrorTableName,
                               .Message = message + " in import data",
                               .Line = FTokenLine,
                               .Column = FTokenColumn});
}

void TKuraImportParser::Expected(char what) const {
  // Error does not return, so the second message is built only when the token lies inside the
  // portion.
  if (FTokenPtr >= FExpression.size()) Error(std::string("Missing ") + what);
  Error(std::string("Expected ") + what + " but instead found " + KuraPrintableUtf8(FTokenText));
}

void TKuraImportParser::InvalidExpression(const std::string& text) const {
  Error("Invalid expression " + KuraPrintableUtf8(text) + " found ");
}

}  // namespace kura
