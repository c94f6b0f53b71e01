// TKuraHistoryFilter: decides which typed lines the interactive shell keeps in
// its history file (~/.kura_history). Passwords must never land there, so a
// line that may carry one stays out:
//   1. a .password command;
//   2. a line with the word ENCRYPTED (the ENCRYPTED WITH 'pw' clause of
//      CREATE TABLE, ALTER TABLE and SELECT);
//   3. a line that begins with WITH (the clause broken after ENCRYPTED).
// Blank lines stay out too. Words compare without regard to case.
#pragma once

#include <string>

namespace kura {

class TKuraHistoryFilter {
 public:
  static bool KeepsInHistory(const std::string& line);

 private:
  static bool ContainsWord(const std::string& upperText, const std::string& word);
};

}  // namespace kura
