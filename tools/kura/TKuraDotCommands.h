// TKuraDotCommands: the shell's own commands, one line each, starting with
// '.':
//
//   .tables                         every table of the database
//   .schema [TABLE]                 CREATE TABLE / CREATE INDEX texts; what
//                                   they cannot carry (an encrypted table's
//                                   password, ...) as notes on the error
//                                   stream
//   .password PASSWORD              adds a password to the session's list,
//                                   so its encrypted tables open
//   .indexes TABLE                  the indexes and their key fields
//   .verify TABLE / .repair TABLE   the verifier's log; a damaged table
//                                   fails .verify
//   .optimize TABLE                 rebuilds the table in key order
//   .backup FILE [TABLE ...]        all tables when none is named
//   .restore FILE [TABLE ...]       all tables of the backup when none named
//   .export TABLE FILE [csv|tsv] [headers]
//   .import TABLE FILE [csv|tsv] [headers]
//   .timer on|off, .plan on|off, .help
//
// Arguments are separated by blanks; an argument may be written in double
// quotes (a doubled quote inside). A command that fails throws:
// EKuraEngineError from the engine, TKuraShellError for the shell's own
// complaints (unknown command, wrong arguments, damaged table).
#pragma once

#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace kura {

class TKuraDatabaseManager;

class TKuraShellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TKuraShellToggles {
  bool Timer = false;
  bool Plan = false;
};

class TKuraDotCommands {
 public:
  TKuraDotCommands(TKuraDatabaseManager& database, TKuraShellToggles& toggles, std::ostream& out,
                   std::ostream& err)
      : FDatabase(database), FToggles(toggles), FOut(out), FErr(err) {}

  void Run(std::string_view line);

  static std::vector<std::string> SplitArguments(std::string_view line);
  static const char* Help();

 private:
  using TArgs = std::vector<std::string>;

  void Tables();
  void Schema(const TArgs& args);
  void Indexes(const TArgs& args);
  void Verify(const TArgs& args, bool verifyOnly);
  void Optimize(const TArgs& args);
  void Backup(const TArgs& args);
  void Restore(const TArgs& args);
  void Transfer(const TArgs& args, bool isImport);
  void Toggle(const TArgs& args, bool& value);
  std::vector<std::string> TableNames();
  static void Need(const TArgs& args, size_t least, size_t most, const char* usage);

  TKuraDatabaseManager& FDatabase;
  TKuraShellToggles& FToggles;
  std::ostream& FOut;
  std::ostream& FErr;
};

}  // namespace kura
