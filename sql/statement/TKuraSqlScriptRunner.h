// TKuraSqlScriptRunner: runs an SQL script statement by statement, the way
// the query component does without an error handler.
//
// The script is cut by TKuraScriptSplitter (';' ends a statement outside
// quotes, brackets and comments); each statement is prepared with the line
// and column where it starts, so errors name positions in the script, and
// then executed. Running stops at the end or at a statement that is only
// blanks and comments. The first failure stops the script: a transaction
// this script started is rolled back and the error goes on unchanged.
#pragma once

#include <cstdint>
#include <string_view>

namespace kura {

class TKuraDatabaseManager;

class TKuraSqlScriptRunner {
 public:
  explicit TKuraSqlScriptRunner(TKuraDatabaseManager& database) : FDatabase(database) {}

  // The rows affected by all statements together.
  int64_t Run(std::string_view script);
  size_t StatementsRun() const { return FStatementsRun; }

 private:
  TKuraDatabaseManager& FDatabase;
  size_t FStatementsRun = 0;
};

}  // namespace kura
