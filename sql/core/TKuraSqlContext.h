// TKuraSqlContext: what one prepared statement works with: its database,
// the parser (lexer) and verifier set up for SQL, the plan being written
// and the callbacks the caller hooked for this execution.
//
// Owned by the statement manager; a statement object keeps a reference for
// its whole life. Used by one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/expr/TKuraExprVerifier.h"
#include "sql/core/TKuraSqlCustomFunctions.h"
#include "sql/core/TKuraSqlParser.h"
#include "sql/core/TKuraSqlPlan.h"

namespace kura {

class TKuraDatabaseManager;

struct TKuraSqlEvents {
  std::function<void(int percent)> OnProgress;
  std::function<void(const std::string& line)> OnLog;
  // Asked before data that no longer fits is dropped; false stops.
  std::function<bool()> OnDataLost;
};

class TKuraSqlContext {
 public:
  explicit TKuraSqlContext(TKuraDatabaseManager& database)
      : FDatabase(database), FFunctions(database) {
    FParser.SetCustomFunctions(&FFunctions);
  }
  TKuraSqlContext(const TKuraSqlContext&) = delete;
  TKuraSqlContext& operator=(const TKuraSqlContext&) = delete;

  TKuraDatabaseManager& Database() const { return FDatabase; }
  TKuraSqlParser& Parser() { return FParser; }
  TKuraExprVerifier& Verifier() { return FVerifier; }
  TKuraSqlPlan& Plan() { return FPlan; }
  bool GeneratePlan() const { return FGeneratePlan; }
  void SetGeneratePlan(bool value) { FGeneratePlan = value; }
  // Whether the caller asked for a live SELECT result (decided at prepare).
  bool WantLiveResult() const { return FWantLiveResult; }
  void SetWantLiveResult(bool value) { FWantLiveResult = value; }
  TKuraSqlEvents& Events() { return FEvents; }

  // The database's name as errors report it.
  std::string ErrorDatabaseName() const;
  // Error 11950: "SQL execution error - <message>".
  [[noreturn]] void ExecuteError(const std::string& message) const;

 private:
  TKuraDatabaseManager& FDatabase;
  TKuraSqlCustomFunctions FFunctions;  // the parser's custom function names
  TKuraSqlParser FParser;
  TKuraExprVerifier FVerifier;
  TKuraSqlPlan FPlan;
  bool FGeneratePlan = false;
  bool FWantLiveResult = false;
  TKuraSqlEvents FEvents;
};

}  // namespace kura
