// TKuraStatementManager: one prepared statement of one database, the
// interface the query component uses.
//
//   PrepareStatement(text, line, column)
//     The lexer gets the text with the position where it starts in the
//     script (so errors report script lines and columns), error code 11949,
//     the database's name and the context "SQL statement"; the verifier
//     likewise. Then the query manager parses (only the first statement of
//     the text: nothing after its ';' is looked at) and prepares.
//     Afterwards StatementType, TableName and ParametersCount are set. A
//     failure leaves the manager unprepared.
//   ExecuteStatement(generatePlan)
//     Runs the prepared statement; RowsAffected, ExecutionTime and, when
//     asked, PlanText describe the run. A failure leaves it prepared.
//
// Owns its context (lexer, verifier, plan) and query manager. Used by one
// thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/TKuraValue.h"
#include "sql/core/TKuraSqlContext.h"
#include "sql/statement/TKuraQueryManager.h"

namespace kura {

class TKuraDatabaseManager;
class TKuraCursor;

class TKuraStatementManager {
 public:
  explicit TKuraStatementManager(TKuraDatabaseManager& database);
  ~TKuraStatementManager();
  TKuraStatementManager(const TKuraStatementManager&) = delete;
  TKuraStatementManager& operator=(const TKuraStatementManager&) = delete;

  void PrepareStatement(std::string_view sqlText, int32_t sqlLineOffset = 1,
                        int32_t sqlColumnOffset = 1);
  // The parse half of PrepareStatement: the syntax is checked and the kind
  // known, but no table or database is touched; the manager stays
  // unprepared.
  void ParseStatement(std::string_view sqlText, int32_t sqlLineOffset = 1,
                      int32_t sqlColumnOffset = 1);
  void ExecuteStatement(bool generatePlan = false);
  // Frees the query manager and parameters; the manager is unprepared.
  void Reset();

  bool Prepared() const { return FPrepared; }
  uint8_t StatementType() const { return FStatementType; }
  const std::string& TableName() const { return FTableName; }
  size_t ParametersCount() const { return FParametersCount; }
  // Gives the i-th '?' parameter (0-based, text order) its value.
  void SetParameterValue(size_t index, const TKuraValue& value);
  int64_t RowsAffected() const { return FRowsAffected; }
  double ExecutionTime() const { return FExecutionTime; }
  std::string PlanText() const;
  TKuraCursor* ResultCursor() const;
  // What a SELECT is asked for (an updatable result, a row limit, -1 none);
  // every other kind runs "live" without a limit. The wish is read at
  // PrepareStatement, which decides between a live and a canned result.
  void SetWantLiveResult(bool value) { FWantLiveResult = value; }
  bool WantLiveResult() const { return FWantLiveResult; }
  void SetMaxNumOfRows(int32_t value) { FMaxNumOfRows = value; }
  int32_t MaxNumOfRows() const { return FMaxNumOfRows; }
  // After a SELECT: whether ResultCursor is the source table's own cursor
  // (edits through it change the table), and then the result columns as
  // {name, field position of that table}; empty for a canned result, whose
  // cursor's fields are the columns.
  bool ResultIsLive() const;
  std::vector<TKuraResultColumn> ResultColumns() const;

  TKuraSqlEvents& Events() { return FContext->Events(); }
  TKuraDatabaseManager& Database() const { return FDatabase; }
  [[noreturn]] void ExecuteError(const std::string& message) const;

 private:
  TKuraDatabaseManager& FDatabase;
  std::unique_ptr<TKuraSqlContext> FContext;
  std::unique_ptr<TKuraQueryManager> FQueryManager;
  bool FPrepared = false;
  uint8_t FStatementType = skUnknown;
  std::string FTableName;
  size_t FParametersCount = 0;
  int64_t FRowsAffected = 0;
  double FExecutionTime = 0;
  bool FWantLiveResult = false;
  int32_t FMaxNumOfRows = -1;
  bool FPlanGenerated = false;
};

}  // namespace kura
