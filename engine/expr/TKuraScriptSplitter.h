// TKuraScriptSplitter: cuts an SQL script into statements for one-by-one
// preparation and turns named parameters into positional ones.
//
// Extract() scans from a position and returns the next statement:
//   - runs of blanks (bytes below 33) and comments ("--" to the line end,
//     "/* */") are copied;
//   - '...' and "..." are copied whole (a doubled quote does not close; the
//     end of text does), [...] through the next ']';
//   - ':' starts a named parameter: a "quoted" name ("" = "), a [bracketed]
//     name or a run of name characters (letters, digits, _ ! $ @, bytes
//     128-254), optionally followed by "::" and a type name. The whole
//     construct becomes a single '?' in the output, even with an empty name;
//     a non-empty name is reported as a parameter (a repeated name twice);
//   - ';' ends the statement: it is not copied, the blanks and comments
//     after it are, and the next statement starts after them.
// The statement's start line and column are those of the position given;
// line breaks (CR, LF, CR LF) anywhere advance the line, and columns count
// UTF-8 characters. The statement text with the start line and column is
// what the lexer is given, so its error positions are positions in the
// whole script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kura {

struct TKuraScriptPosition {
  size_t Offset = 0;  // byte offset into the script
  int32_t Line = 1;
  int32_t Column = 1;
};

// A named parameter and the data type named after "::" (dtUnknown when none
// or not known).
struct TKuraScriptParameter {
  std::string Name;
  uint8_t DataType = 0;
  uint8_t SubType = 0;
};

struct TKuraScriptStatement {
  std::string Text;
  int32_t StartLine = 1;
  int32_t StartColumn = 1;
  TKuraScriptPosition Next;
  bool IsEmpty = true;  // only blanks and comments
  std::vector<TKuraScriptParameter> Parameters;
};

class TKuraScriptSplitter {
 public:
  explicit TKuraScriptSplitter(std::string_view script) : FScript(script) {}

  TKuraScriptStatement Extract(const TKuraScriptPosition& from, bool createParameters) const;
  // Every statement up to the end or up to a statement that is empty.
  std::vector<TKuraScriptStatement> SplitAll(bool createParameters) const;

  // The (DataType, SubType) of a parameter type name; (0, 0) when unknown.
  static TKuraScriptParameter ParameterType(std::string_view typeName);

 private:
  struct TScan;
  void CopyBlanksAndComments(TScan& scan) const;
  void CopyQuoted(TScan& scan, char close) const;
  void ReadParameter(TScan& scan, bool createParameters) const;
  std::string ReadName(TScan& scan) const;

  std::string_view FScript;
};

}  // namespace kura
