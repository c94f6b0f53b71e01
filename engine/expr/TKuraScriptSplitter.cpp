/*
 * Cuts an SQL script into statements and rewrites named parameters as positional '?' marks.
 * Extract() drives a TScan cursor over the script, handing it to helpers that copy blanks,
 * comments and quoted text verbatim, or read a parameter and emit '?' in its place. TScan::Take()
 * is the only way bytes are consumed, so line and column stay right wherever scanning stops.
 * SplitAll() chains Extract() calls through each statement's Next position.
 */
#include "engine/expr/TKuraScriptSplitter.h"

#include "engine/types/KuraDataTypes.h"

namespace kura {
namespace {

// Any byte below 33, control bytes included, counts as a blank.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) < 33;
}

// Bytes 128-254 are accepted so that UTF-8 multibyte characters can appear in unquoted names.
bool IsNameChar(char c) {
  const auto b = static_cast<unsigned char>(c);
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '!' || c == '$' || c == '@' || (b >= 128 && b <= 254);
}

// UTF-8 continuation bytes have the form 10xxxxxx.
bool IsContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

}  // namespace

// Scan state: position, line and column, and the statement being built.
struct TKuraScriptSplitter::TScan {
  std::string_view Script;
  size_t Pos = 0;
  int32_t Line = 1;
  int32_t Column = 1;
  TKuraScriptStatement* Out = nullptr;

  bool AtEnd() const { return Pos >= Script.size(); }
  char At(size_t i) const { return i < Script.size() ? Script[i] : '\0'; }

  // Consumes one byte, copying it when `copy`; keeps line and column.
  void Take(bool copy = true) {
    const char c = Script[Pos++];
    if (copy) Out->Text += c;
    // A CR directly followed by LF advances nothing; the LF advances the line, so "\r\n" counts as
    // one break. A lone CR is a break by itself.
    if (c == '\n' || (c == '\r' && At(Pos) != '\n')) {
      ++Line;
      Column = 1;
    } else if (c != '\r' && !IsContinuationByte(c)) {
      ++Column;
    }
  }
};

void TKuraScriptSplitter::CopyBlanksAndComments(TScan& scan) const {
  while (!scan.AtEnd()) {
    const char c = scan.At(scan.Pos);
    if (IsBlank(c)) {
      scan.Take();
    } else if (c == '-' && scan.At(scan.Pos + 1) == '-') {
      // Stops before the line break, which the outer loop then takes as a blank, keeping the line
      // count right.
      while (!scan.AtEnd() && scan.At(scan.Pos) != '\r' && scan.At(scan.Pos) != '\n') {
        scan.Take();
      }
    } else if (c == '/' && scan.At(scan.Pos + 1) == '*') {
      scan.Take();
      scan.Take();
      while (!scan.AtEnd() && !(scan.At(scan.Pos) == '*' && scan.At(scan.Pos + 1) == '/')) {
        scan.Take();
      }
      if (!scan.AtEnd()) {
        scan.Take();
        scan.Take();
      }
    } else {
      return;
    }
  }
}

void TKuraScriptSplitter::CopyQuoted(TScan& scan, char close) const {
  // Copies the opening quote or '['.
  scan.Take();
  while (!scan.AtEnd()) {
    const char c = scan.At(scan.Pos);
    scan.Take();
    if (c != close) continue;
    // For quotes, a doubled close such as the '' in 'it''s' is copied and scanning continues. For
    // brackets the first ']' always closes.
    if (close != ']' && scan.At(scan.Pos) == close) {
      scan.Take();
      continue;
    }
    return;
  }
}

std::string TKuraScriptSplitter::ReadName(TScan& scan) const {
  std::string name;
  const char c = scan.At(scan.Pos);
  if (c == '"') {
    scan.Take(false);
    while (!scan.AtEnd()) {
      const char d = scan.At(scan.Pos);
      scan.Take(false);
      // A doubled "" inside a quoted name yields one '"', so "a""b" reads as a"b. None of the
      // name's bytes go to the output.
      if (d == '"' && scan.At(scan.Pos) != '"') break;
      if (d == '"') scan.Take(false);
      name += d;
    }
  } else if (c == '[') {
    scan.Take(false);
    while (!scan.AtEnd() && scan.At(scan.Pos) != ']') {
      name += scan.At(scan.Pos);
      scan.Take(false);
    }
    if (!scan.AtEnd()) scan.Take(false);
  } else {
    // May read nothing, e.g. ": x" gives an empty name.
    while (!scan.AtEnd() && IsNameChar(scan.At(scan.Pos))) {
      name += scan.At(scan.Pos);
      scan.Take(false);
    }
  }
  return name;
}

void TKuraScriptSplitter::ReadParameter(TScan& scan, bool createParameters) const {
  scan.Take(false);  // ':'
  const std::string name = ReadName(scan);
  std::string typeName;
  if (scan.At(scan.Pos) == ':' && scan.At(scan.Pos + 1) == ':') {
    scan.Take(false);
    scan.Take(false);
    while (!scan.AtEnd() && IsNameChar(scan.At(scan.Pos))) {
      typeName += scan.At(scan.Pos);
      scan.Take(false);
    }
  }
  // The '?' is emitted even when the name is empty.
  scan.Out->Text += '?';
  scan.Out->IsEmpty = false;
  // Each occurrence is recorded, so a repeated name gives a repeated parameter in order of
  // appearance.
  if (createParameters && !name.empty()) {
    TKuraScriptParameter parameter = ParameterType(typeName);
    parameter.Name = name;
    scan.Out->Parameters.push_back(std::move(parameter));
  }
}

TKuraScriptStatement TKuraScriptSplitter::Extract(const TKuraScriptPosition& from,
                                                  bool createParameters) const {
  TKuraScriptStatement statement;
  statement.StartLine = from.Line;
  statement.StartColumn = from.Column;
  // Starting from the caller's line and column keeps positions script-wide rather than
  // statement-relative.
  TScan scan{FScript, from.Offset, from.Line, from.Column, &statement};
  while (!scan.AtEnd()) {
    CopyBlanksAndComments(scan);
    if (scan.AtEnd()) break;
    const char c = scan.At(scan.Pos);
    // A ';' inside quotes never reaches here, because CopyQuoted consumed it.
    if (c == ';') {
      scan.Take(false);
      // Blanks and comments after ';' belong to this statement, so Next points at the next
      // statement's first token.
      CopyBlanksAndComments(scan);
      break;
    }
    statement.IsEmpty = false;
    if (c == '\'' || c == '"' || c == '[') {
      CopyQuoted(scan, c == '[' ? ']' : c);
    } else if (c == ':') {
      ReadParameter(scan, createParameters);
    } else {
      scan.Take();
    }
  }
  statement.Next = {scan.Pos, scan.Line, scan.Column};
  return statement;
}

std::vector<TKuraScriptStatement> TKuraScriptSplitter::SplitAll(bool createParameters) const {
  std::vector<TKuraScriptStatement> statements;
  TKuraScriptPosition position;
  while (position.Offset < FScript.size()) {
    TKuraScriptStatement statement = Extract(position, createParameters);
    // An empty statement, such as a lone ';' or trailing comments only, ends the split; statements
    // after it are not returned.
    if (statement.IsEmpty) break;
    position = statement.Next;
    statements.push_back(std::move(statement));
  }
  return statements;
}

TKuraScriptParameter TKuraScriptSplitter::ParameterType(std::string_view typeName) {
  struct TEntry {
    const char* Name;
    uint8_t DataType;
    uint8_t SubType;
  };
  static constexpr TEntry kTypes[] = {
      {"SMALLINT", dtSmallInt, sbNone},
      {"WORD", dtWord, sbNone},
      {"INTEGER", dtInteger, sbNone},
      {"INT", dtInteger, sbNone},
      {"LARGEINT", dtLargeInt, sbNone},
      {"AUTOINC", dtInteger, sbAutoInc},
      {"DECIMAL", dtBCD, sbNone},
      {"NUMERIC", dtBCD, sbNone},
      {"FLOAT", dtFloat, sbNone},
      {"MONEY", dtFloat, sbMoney},
      {"CHARACTER", dtString, sbFixedChar},
      {"CHAR", dtString, sbFixedChar},
      {"VARCHAR", dtString, sbNone},
      {"WIDECHAR", dtString, sbWideChar},
      {"GUID", dtString, sbGuid},
      {"BYTES", dtBytes, sbNone},
      {"BINARY", dtBytes, sbNone},
      {"VARBYTES", dtVarBytes, sbNone},
      {"VARBINARY", dtVarBytes, sbNone},
      {"DATE", dtDate, sbNone},
      {"TIME", dtTime, sbNone},
      {"TIMESTAMP", dtTimestamp, sbNone},
      {"BOOLEAN", dtBoolean, sbNone},
      {"BOOL", dtBoolean, sbNone},
      {"BIT", dtBoolean, sbNone},
      {"LONGVARBINARY", dtBlob, sbNone},
      {"BLOB", dtBlob, sbNone},
      {"LONGVARCHAR", dtBlob, sbMemo},
      {"MEMO", dtBlob, sbMemo},
      {"GRAPHIC", dtBlob, sbGraphic},
  };
  std::string upper;
  // Only ASCII letters are uppercased, making the match case-insensitive for the names in the
  // table.
  for (char c : typeName) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  for (const TEntry& e : kTypes) {
    // The name is left empty; ReadParameter fills it in.
    if (upper == e.Name) return {"", e.DataType, e.SubType};
  }
  // An empty or unknown type name gives DataType and SubType 0.
  return {};
}

}  // namespace kura
