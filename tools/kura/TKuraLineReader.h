// TKuraLineReader: reads the shell's input a line at a time. On a terminal
// through libedit (line editing; history kept in ~/.kura_history, without
// the lines TKuraHistoryFilter keeps out), else
// plain reads of standard input. A Ctrl-C at the prompt comes back as
// TResult::Interrupted so the shell can drop the unfinished statement.
#pragma once

#include <memory>
#include <string>

namespace kura {

class TKuraLineReader {
 public:
  enum class TResult { Line, Interrupted, End };

  explicit TKuraLineReader(bool terminal);
  ~TKuraLineReader();
  TKuraLineReader(const TKuraLineReader&) = delete;
  TKuraLineReader& operator=(const TKuraLineReader&) = delete;

  TResult Read(const char* prompt, std::string& line);

 private:
  struct TEditor;
  TResult ReadPlain(std::string& line);

  std::unique_ptr<TEditor> FEditor;
};

}  // namespace kura
