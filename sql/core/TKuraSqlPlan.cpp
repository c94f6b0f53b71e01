/*
 * Collects plan lines. Add and AddText wrap every line at Width. The frame lines of Header,
 * SubHeader, Footer and SubFooter are pushed directly and are never wrapped. Text joins all lines
 * with CR LF.
 */
#include "sql/core/TKuraSqlPlan.h"

#include <algorithm>
#include <cstdio>

namespace kura {

void TKuraSqlPlan::Add(const std::string& line) {
  std::string rest = line;
  while (rest.size() > Width) {
    // rfind searches from index Width, so a blank at index 80 still yields an 80-character line.
    // With no blank, or only one at index 0, the line is cut hard at 80. Example: 70 characters, a
    // blank, then 29 more gives a 70-character line, the blank is skipped, and the remaining 29
    // characters follow.
    size_t cut = rest.rfind(' ', Width);
    if (cut == std::string::npos || cut == 0) cut = Width;
    FLines.push_back(rest.substr(0, cut));
    size_t next = cut;
    while (next < rest.size() && rest[next] == ' ') ++next;
    rest.erase(0, next);
  }
  // The remainder is always pushed, so Add("") adds one empty line.
  FLines.push_back(rest);
}

void TKuraSqlPlan::AddText(const std::string& text) {
  size_t start = 0;
  // The `<=` test lets text ending in a newline produce an empty last line: "a\n" gives "a" and
  // "". Empty text gives one empty line. CR LF counts as one break, while a lone CR or LF each
  // count as one.
  while (start <= text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    Add(text.substr(start, end - start));
    if (end == text.size()) break;
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
}

void TKuraSqlPlan::Section(const std::string& title) {
  Add(title);
  // The dashes match the title's length, capped at Width.
  Add(std::string(std::min(title.size(), Width), '-'));
  Add("");
}

void TKuraSqlPlan::Expression(const std::string& expression, const std::string& verdict) {
  Add("The expression:");
  Add("");
  AddText(expression);
  Add("");
  Add(verdict);
  Add("");
}

void TKuraSqlPlan::Header(const std::string& statementText) {
  std::string text = statementText;
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  FLines.push_back(std::string(Width, '='));
  FLines.push_back("SQL statement (Executed with 4.50 Build 5)");
  FLines.push_back(std::string(Width, '='));
  FLines.push_back("");
  AddText(text);
  FLines.push_back("");
}

void TKuraSqlPlan::SubHeader(const std::string& caption, const std::string& statementText) {
  FLines.push_back(std::string(Width, '-'));
  FLines.push_back(caption);
  FLines.push_back(std::string(Width, '-'));
  FLines.push_back("");
  AddText(statementText);
  FLines.push_back("");
}

void TKuraSqlPlan::Footer(int64_t rowsAffected, double seconds) {
  char time[32];
  // The seconds are printed with three decimals, so 0.5 appears as "0.500".
  std::snprintf(time, sizeof time, "%.3f", seconds);
  FLines.push_back(std::string(Width, '='));
  // The summary goes through Add and wraps if it is long, unlike the '=' lines around it.
  Add(">>>>> " + std::to_string(rowsAffected) + " rows affected in " + time + " seconds");
  FLines.push_back(std::string(Width, '='));
}

void TKuraSqlPlan::SubFooter() {
  FLines.push_back(std::string(Width, '-'));
  FLines.push_back("");
}

std::string TKuraSqlPlan::Text() const {
  std::string text;
  for (size_t i = 0; i < FLines.size(); ++i) {
    if (i > 0) text += "\r\n";
    text += FLines[i];
  }
  return text;
}

}  // namespace kura
