/*
 * In terminal mode a TEditor holds the history path and readline is used. Otherwise FEditor stays
 * null and std::cin is read. History is loaded in the constructor and saved in the destructor only
 * when HOME gave a path.
 */
#include "tools/kura/TKuraLineReader.h"

#include <editline/readline.h>

#include <cstdlib>
#include <iostream>

#include "tools/kura/TKuraHistoryFilter.h"
#include "tools/kura/TKuraInterrupt.h"

namespace kura {

struct TKuraLineReader::TEditor {
  std::string HistoryFile;
};

TKuraLineReader::TKuraLineReader(bool terminal) {
  if (!terminal) return;
  FEditor = std::make_unique<TEditor>();
  if (const char* home = std::getenv("HOME"))
    FEditor->HistoryFile = std::string(home) + "/.kura_history";
  using_history();
  if (!FEditor->HistoryFile.empty()) read_history(FEditor->HistoryFile.c_str());
}

TKuraLineReader::~TKuraLineReader() {
  if (FEditor && !FEditor->HistoryFile.empty()) write_history(FEditor->HistoryFile.c_str());
}

TKuraLineReader::TResult TKuraLineReader::Read(const char* prompt, std::string& line) {
  if (!FEditor) return ReadPlain(line);
  // The flag is cleared before prompting, so an interrupt left over from an earlier statement is
  // not taken as a Ctrl-C at this prompt.
  TKuraInterrupt::Clear();
  char* text = readline(prompt);
  // A null result from readline means Ctrl-C when the flag is set, and end of input otherwise.
  if (text == nullptr) {
    if (!TKuraInterrupt::Pending()) return TResult::End;
    TKuraInterrupt::Clear();
    std::cout << '\n';
    return TResult::Interrupted;
  }
  line = text;
  std::free(text);
  if (TKuraHistoryFilter::KeepsInHistory(line)) add_history(line.c_str());
  return TResult::Line;
}

TKuraLineReader::TResult TKuraLineReader::ReadPlain(std::string& line) {
  // Resets the fail and end-of-file state an interrupted getline may have left, so that reading
  // can go on after a Ctrl-C.
  std::cin.clear();
  if (std::getline(std::cin, line)) return TResult::Line;
  if (TKuraInterrupt::Pending()) {
    TKuraInterrupt::Clear();
    return TResult::Interrupted;
  }
  return TResult::End;
}

}  // namespace kura
