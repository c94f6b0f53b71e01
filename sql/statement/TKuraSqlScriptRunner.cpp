/*
 * Runs a script statement by statement, each through its own TKuraStatementManager on the one
 * database, adding up the rows affected. Any exception rolls back a transaction that this run
 * started and that is still open, then it is rethrown.
 */
#include "sql/statement/TKuraSqlScriptRunner.h"

#include "engine/expr/TKuraScriptSplitter.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "sql/statement/TKuraStatementManager.h"

namespace kura {

int64_t TKuraSqlScriptRunner::Run(std::string_view script) {
  FStatementsRun = 0;
  int64_t rows = 0;
  // START TRANSACTION sets this and COMMIT or ROLLBACK clears it, so a failure never rolls back a
  // transaction opened before Run.
  bool startedTransaction = false;
  try {
    for (const TKuraScriptStatement& statement : TKuraScriptSplitter(script).SplitAll(false)) {
      if (statement.IsEmpty) break;
      TKuraStatementManager manager(FDatabase);
      manager.PrepareStatement(statement.Text, statement.StartLine, statement.StartColumn);
      manager.ExecuteStatement();
      rows += manager.RowsAffected();
      ++FStatementsRun;
      if (manager.StatementType() == skStartTransaction) startedTransaction = true;
      if (manager.StatementType() == skCommit || manager.StatementType() == skRollback) {
        startedTransaction = false;
      }
    }
  } catch (...) {
    if (startedTransaction && FDatabase.InTransaction()) FDatabase.RollbackTransaction();
    throw;
  }
  return rows;
}

}  // namespace kura
