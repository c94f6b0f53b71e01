// TKuraShell: runs SQL scripts and dot-commands against one database and
// writes results to `out`, errors to `err`.
//
// A script is walked from its start: blanks and comments are passed over;
// a '.' where a statement would start (no statement starts with one)
// begins a dot-command that runs to the line end; anything else is the
// next statement, cut by TKuraScriptSplitter the way
// the query component cuts scripts (';' outside quotes, brackets and
// comments), prepared with the line and column where it starts so that
// errors name positions in the whole script. An empty statement (";;") is
// passed over instead of ending the script silently.
//
// Interactive input arrives a line at a time (FeedLine): the statements it
// completes run at once, an unfinished one waits for more lines. A
// statement counts as finished when the splitter ends it at a ';' of its
// own; this is tested by cutting the text with a sentinel ";" appended,
// which only an unfinished statement (no ';', an open quote or comment)
// swallows.
//
// Errors: "ERROR <code>: <message>" for engine errors, with the line and
// column appended when the message has none; "ERROR: <message>" for the
// shell's own; "ERROR: interrupted" when Ctrl-C stopped a statement. Every
// failure marks the run failed; without KeepGoing it also stops the run.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include "engine/expr/TKuraScriptSplitter.h"
#include "tools/kura/TKuraDotCommands.h"
#include "tools/kura/TKuraShellOptions.h"

namespace kura {

class TKuraDatabaseManager;

struct TKuraShellSettings {
  bool Tsv = false;
  TKuraBlobStyle Blobs = TKuraBlobStyle::Hex;
  bool Changes = false;
  bool KeepGoing = false;
};

class TKuraShell {
 public:
  TKuraShell(TKuraDatabaseManager& database, const TKuraShellSettings& settings, std::ostream& out,
             std::ostream& err);

  // Runs a whole script (the last statement needs no ';'). False when any
  // statement or command failed.
  bool RunScript(std::string_view script);
  // Interactive input: one line (without its line break).
  void FeedLine(std::string_view line);
  // Drops an unfinished statement (Ctrl-C at the prompt).
  void DiscardPending();
  bool HasPending() const { return !FPending.empty(); }

  bool Failed() const { return FFailed; }
  // A failure without KeepGoing: no more input is run.
  bool Stopped() const { return FStopped; }
  TKuraShellToggles& Toggles() { return FToggles; }

 private:
  // Runs what `text` holds from `from` on; with `final` false an unfinished
  // last statement is left. Returns where the unrun rest starts.
  TKuraScriptPosition Walk(std::string_view text, TKuraScriptPosition from, bool final);
  static TKuraScriptPosition SkipBlanks(std::string_view text, TKuraScriptPosition pos);
  static TKuraScriptPosition Advance(std::string_view text, TKuraScriptPosition pos, size_t to);
  static bool Finished(std::string_view text, const TKuraScriptPosition& from);
  void RunStatement(const TKuraScriptStatement& statement);
  void RunCommand(std::string_view line, int32_t lineNumber);
  template <class TAction>
  void Guarded(int32_t line, int32_t column, TAction&& action);
  void Report(const std::string& text);

  TKuraDatabaseManager& FDatabase;
  TKuraShellSettings FSettings;
  TKuraShellToggles FToggles;
  std::ostream& FOut;
  std::ostream& FErr;
  std::string FPending;
  TKuraScriptPosition FPendingStart;
  bool FFailed = false;
  bool FStopped = false;
};

}  // namespace kura
