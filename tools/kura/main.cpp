// kura: the SQL shell of the Kura table engine. See TKuraShellOptions.h
// for the command line and TKuraShell.h for how input runs.
//
// Exit status: 0 when every statement and command succeeded, 1 when any
// failed (also with --keep-going), 2 for a wrong command line.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorInfo.h"
#include "tools/kura/TKuraInterrupt.h"
#include "tools/kura/TKuraLineReader.h"
#include "tools/kura/TKuraShell.h"
#include "tools/kura/TKuraShellDatabase.h"

namespace {

using namespace kura;

// Reads the whole file byte for byte into text and returns false only when it cannot be opened,
// leaving text unchanged in that case.
bool ReadFile(const std::string& name, std::string& text) {
  std::ifstream in(name, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void Interactive(TKuraShell& shell) {
  TKuraLineReader reader(true);
  std::string line;
  std::cout << "kura shell; .help lists the commands, Ctrl-D ends\n";
  while (true) {
    // The continuation prompt shows while the shell still holds an unfinished statement from
    // earlier lines.
    const char* prompt = shell.HasPending() ? "   ...> " : "kura> ";
    const TKuraLineReader::TResult result = reader.Read(prompt, line);
    if (result == TKuraLineReader::TResult::End) break;
    // An interrupt drops the pending partial statement and starts a fresh prompt instead of ending
    // the session.
    if (result == TKuraLineReader::TResult::Interrupted) {
      shell.DiscardPending();
      continue;
    }
    shell.FeedLine(line);
    // Flushing after each line makes a statement's output appear before the next prompt is
    // printed.
    std::cout.flush();
  }
}

int Run(const TKuraShellOptions& options) {
  TKuraShellDatabase database(options.Memory ? std::string() : options.Directory);
  // The session is interactive only with no command, no script file and a terminal on standard
  // input.
  const bool terminal = !options.Command && options.ScriptFile.empty() && isatty(STDIN_FILENO);
  TKuraShellSettings settings{options.Tsv, options.Blobs, options.Changes,
                              options.KeepGoing || terminal};
  TKuraShell shell(database.Database(), settings, std::cout, std::cerr);
  shell.Toggles().Timer = options.Timer;
  shell.Toggles().Plan = options.Plan;
  if (terminal) {
    Interactive(shell);
  } else {
    std::string script;
    if (options.Command) {
      script = *options.Command;
    } else if (!options.ScriptFile.empty()) {
      if (!ReadFile(options.ScriptFile, script)) {
        std::cerr << "ERROR: cannot read " << options.ScriptFile << '\n';
        return 1;
      }
    } else {
      // Piped input is read to its end before any of it runs, so it runs as one script.
      std::ostringstream all;
      all << std::cin.rdbuf();
      script = all.str();
    }
    shell.RunScript(script);
  }
  std::cout.flush();
  // Exit status 1 when any statement or command failed, otherwise 0.
  return shell.Failed() ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const TKuraShellOptions options =
      TKuraShellOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (options.Help) {
    std::cout << TKuraShellOptions::Usage();
    return 0;
  }
  if (!options.Error.empty()) {
    std::cerr << "kura: " << options.Error << '\n' << TKuraShellOptions::Usage();
    return 2;
  }
  TKuraInterrupt::Install();
  try {
    return Run(options);
  } catch (const EKuraEngineError& e) {
    std::cerr << "ERROR " << e.ErrorCode() << ": " << KuraErrorMessage(e.Info()) << '\n';
  } catch (const std::exception& e) {
    std::cerr << "ERROR: " << e.what() << '\n';
  }
  return 1;
}
