/*
 * Runs the shell's SQL statements and dot-commands. RunScript walks a whole text at once. FeedLine
 * appends each line to FPending and walks it with final false, so an unfinished statement stays
 * buffered while FPendingStart carries line and column across calls. Walk alternates SkipBlanks,
 * single-line dot-commands and statements cut by the splitter. Both kinds run inside Guarded,
 * which turns any exception into an error line through Report. Report sets FFailed and, without
 * KeepGoing, FStopped, which ends this and every later Walk loop.
 */
#include "tools/kura/TKuraShell.h"

#include <chrono>
#include <cstdio>

#include "engine/cursor/EKuraAbort.h"
#include "engine/error/EKuraEngineError.h"
#include "sql/core/KuraSqlKinds.h"
#include "sql/statement/TKuraStatementManager.h"
#include "tools/kura/TKuraInterrupt.h"
#include "tools/kura/TKuraResultPrinter.h"

namespace kura {

namespace {

// Only these statement kinds print a row count with --changes; any other non-SELECT statement
// prints nothing.
bool ReportsChanges(uint8_t kind) {
  return kind == skInsert || kind == skUpdate || kind == skDelete || kind == skEmptyTable;
}

std::string Position(int32_t line, int32_t column) {
  return " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
}

}  // namespace

TKuraShell::TKuraShell(TKuraDatabaseManager& database, const TKuraShellSettings& settings,
                       std::ostream& out, std::ostream& err)
    : FDatabase(database), FSettings(settings), FOut(out), FErr(err) {}

// With final true, a last statement without ';' and a last dot-command without a line break still
// run. FFailed is never reset, so a failure from an earlier FeedLine also makes this return false.
bool TKuraShell::RunScript(std::string_view script) {
  Walk(script, TKuraScriptPosition{}, true);
  return !FFailed;
}

void TKuraShell::FeedLine(std::string_view line) {
  // The line break is put back so Advance counts the line and a buffered dot-command finds its
  // end.
  FPending.append(line);
  FPending += '\n';
  const TKuraScriptPosition rest = Walk(FPending, FPendingStart, false);
  // The run prefix is dropped, so offsets start again at 0, while Line and Column are kept so that
  // later errors still name positions in the whole input.
  FPending.erase(0, rest.Offset);
  FPendingStart = {0, rest.Line, rest.Column};
}

void TKuraShell::DiscardPending() {
  // Line and column move over the discarded text, so positions of later input still count those
  // lines.
  const TKuraScriptPosition end = Advance(FPending, FPendingStart, FPending.size());
  FPending.clear();
  FPendingStart = {0, end.Line, end.Column};
}

TKuraScriptPosition TKuraShell::Walk(std::string_view text, TKuraScriptPosition pos, bool final) {
  const TKuraScriptSplitter splitter(text);
  while (!FStopped) {
    pos = SkipBlanks(text, pos);
    if (pos.Offset >= text.size()) break;
    // A dot-command. In interactive mode, a command line whose '\n' has not arrived yet waits for
    // more input.
    if (text[pos.Offset] == '.') {
      size_t end = text.find('\n', pos.Offset);
      if (end == std::string_view::npos && !final) break;
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(pos.Offset, end - pos.Offset);
      // The CR of a CR LF ending is cut so the command never sees it.
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      RunCommand(line, pos.Line);
      // min keeps pos inside text when the command was the last line without a break.
      pos = Advance(text, pos, std::min(end + 1, text.size()));
      continue;
    }
    // Interactive mode: an unfinished statement ends the loop, and its start is returned so it
    // stays in FPending.
    if (!final && !Finished(text, pos)) break;
    const TKuraScriptStatement statement = splitter.Extract(pos, false);
    // An empty statement (";;") runs nothing, but its Next still moves past the ';'.
    if (!statement.IsEmpty) RunStatement(statement);
    if (statement.Next.Offset <= pos.Offset) break;  // no progress: nothing more to cut
    pos = statement.Next;
  }
  return pos;
}

// Blanks (bytes below 33), "--" comments and closed "/* */" comments.
TKuraScriptPosition TKuraShell::SkipBlanks(std::string_view text, TKuraScriptPosition pos) {
  size_t i = pos.Offset;
  while (i < text.size()) {
    // Space, tab, CR, LF and every other control byte count as blanks.
    if (static_cast<unsigned char>(text[i]) < 33) {
      ++i;
    } else if (text.substr(i, 2) == "--") {
      const size_t end = text.find('\n', i);
      // The '\n' itself is left for the next pass, which skips it as a blank.
      i = end == std::string_view::npos ? text.size() : end;
    } else if (text.substr(i, 2) == "/*") {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string_view::npos) break;
      i = end + 2;
    } else {
      break;
    }
  }
  return Advance(text, pos, i);
}

// Moves `pos` to byte `to`: CR, LF and CR LF end lines, columns count
// UTF-8 characters.
TKuraScriptPosition TKuraShell::Advance(std::string_view text, TKuraScriptPosition pos, size_t to) {
  // Example: from column 1, "ab\r\nc" with to 5 adds one line and ends at column 2. A UTF-8
  // continuation byte (10xxxxxx) adds no column, so a two-byte character counts once.
  for (size_t i = pos.Offset; i < to; ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < to && text[i + 1] == '\n') ++i;
      ++pos.Line;
      pos.Column = 1;
    } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      ++pos.Column;
    }
  }
  pos.Offset = to;
  return pos;
}

bool TKuraShell::Finished(std::string_view text, const TKuraScriptPosition& from) {
  // The sentinel goes after a line break so that a trailing "--" comment cannot hide it. A
  // finished statement stops at its own ';', leaving Next before the probe's end; an open one
  // swallows the sentinel and Next reaches the end.
  const std::string probe = std::string(text) + "\n;";
  return TKuraScriptSplitter(probe).Extract(from, false).Next.Offset < probe.size();
}

template <class TAction>
void TKuraShell::Guarded(int32_t line, int32_t column, TAction&& action) {
  try {
    action();
  } catch (const EKuraEngineError& e) {
    const std::string message = KuraErrorMessage(e.Info());
    std::string text = "ERROR " + std::to_string(e.ErrorCode()) + ": " + message;
    // Messages that already name " at line " get no second position. Otherwise the error's own
    // line, when it has one, wins over the statement start.
    if (message.find(" at line ") == std::string::npos) {
      text += e.ErrorLine() > 0 ? Position(e.ErrorLine(), e.ErrorColumn()) : Position(line, column);
    }
    Report(text);
  } catch (const EKuraAbort&) {
    Report("ERROR: interrupted" + Position(line, column));
  } catch (const TKuraShellError& e) {
    Report(std::string("ERROR: ") + e.what() + Position(line, column));
  } catch (const std::exception& e) {
    Report(std::string("ERROR: ") + e.what() + Position(line, column));
  }
}

void TKuraShell::Report(const std::string& text) {
  // out is flushed first, so results printed before the error appear ahead of it when both streams
  // share one terminal.
  FOut.flush();
  FErr << text << '\n';
  FErr.flush();
  FFailed = true;
  if (!FSettings.KeepGoing) FStopped = true;
}

void TKuraShell::RunCommand(std::string_view line, int32_t lineNumber) {
  Guarded(lineNumber, 1, [&] {
    TKuraInterrupt::Clear();
    TKuraDotCommands(FDatabase, FToggles, FOut, FErr).Run(line);
  });
}

void TKuraShell::RunStatement(const TKuraScriptStatement& statement) {
  Guarded(statement.StartLine, statement.StartColumn, [&] {
    TKuraInterrupt::Clear();
    const auto start = std::chrono::steady_clock::now();
    TKuraStatementManager manager(FDatabase);
    manager.Events().OnProgress = [](int) { TKuraInterrupt::Check(); };
    manager.Events().OnLog = [this](const std::string& line) { FOut << line << '\n'; };
    // A SELECT that its source table's cursor can answer is read straight
    // from the table, however large, instead of being copied first.
    manager.SetWantLiveResult(true);
    manager.PrepareStatement(statement.Text, statement.StartLine, statement.StartColumn);
    // The shell gives no values for parameter markers, so such a statement fails after preparing
    // and before it executes.
    if (manager.ParametersCount() > 0) throw TKuraShellError("the shell has no parameter values");
    manager.ExecuteStatement(FToggles.Plan);
    if (manager.StatementType() == skSelect) {
      // A SELECT that yields no cursor prints nothing.
      if (TKuraCursor* cursor = manager.ResultCursor())
        TKuraResultPrinter(FOut, FSettings.Tsv, FSettings.Blobs)
            .Print(*cursor, manager.ResultColumns());
    } else if (FSettings.Changes && ReportsChanges(manager.StatementType())) {
      FOut << "Rows affected: " << manager.RowsAffected() << '\n';
    }
    if (FToggles.Plan) {
      const std::string plan = manager.PlanText();
      // A line break is added only when the plan text lacks a final one.
      FOut << plan << (plan.empty() || plan.back() == '\n' ? "" : "\n");
    }
    if (FToggles.Timer) {
      // The time covers preparing, executing and printing, since start is taken before
      // PrepareStatement.
      const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
      char text[64];
      std::snprintf(text, sizeof text, "Time: %.3f s\n", took.count());
      FOut << text;
    }
  });
}

}  // namespace kura
