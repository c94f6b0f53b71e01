// TKuraSqlPlan: the plan text a statement writes while it executes.
//
// Every line is word-wrapped at 80 columns (at the last blank that fits,
// else cut). The frame of a top-level statement:
//
//   ================================================================================
//   SQL statement (Executed with 4.50 Build 5)
//   ================================================================================
//   <empty>
//   <statement text, trailing blanks removed>
//   <empty>
//   ... lines of the statement kind ...
//   ================================================================================
//   >>>>> <rows> rows affected in <seconds> seconds
//   ================================================================================
//
// Between them each statement kind writes its sections: a title line, a
// line of '-' as long as the title, an empty line, then the section's
// lines, each group of lines followed by an empty line.
//
// Sub-queries and merge queries use lines of '-' with the caption
// "Sub-query" or "<merge kind> query", and end with a '-' line and an empty
// line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kura {

class TKuraSqlPlan {
 public:
  static constexpr size_t Width = 80;

  void Clear() { FLines.clear(); }
  void Add(const std::string& line);
  void AddText(const std::string& text);  // each line of a multi-line text

  // A section: its title, a line of '-' as long as the title, an empty line.
  void Section(const std::string& title);
  // "The expression:", empty, the expression, empty, then `verdict` and an
  // empty line.
  void Expression(const std::string& expression, const std::string& verdict);

  void Header(const std::string& statementText);
  void SubHeader(const std::string& caption, const std::string& statementText);
  void Footer(int64_t rowsAffected, double seconds);
  void SubFooter();

  const std::vector<std::string>& Lines() const { return FLines; }
  // The lines joined with CR LF.
  std::string Text() const;

 private:
  std::vector<std::string> FLines;
};

}  // namespace kura
