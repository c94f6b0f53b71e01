/*
 * Parses and runs START TRANSACTION, COMMIT and ROLLBACK in one class chosen by Kind(): START
 * takes an optional WITH list of tables, and COMMIT and ROLLBACK accept WORK, with only COMMIT
 * taking FLUSH. Execute checks the database's transaction state before it starts, rolls back or
 * commits.
 */
#include "sql/statement/TKuraTransactionStatement.h"

#include "engine/manager/TKuraDatabaseManager.h"

namespace kura {

void TKuraTransactionStatement::Parse() {
  TKuraSqlParser& p = Parser();
  if (Kind() == skStartTransaction) {
    if (p.SkipSymbol("WITH")) {
      do {
        FTables.push_back(p.ParseTableName());
      } while (p.SkipToken(','));
    }
  } else {
    p.SkipSymbol("WORK");
    if (Kind() == skCommit) FFlush = p.SkipSymbol("FLUSH");
  }
  p.ParseEndOfStatement();
}

void TKuraTransactionStatement::Execute() {
  TKuraDatabaseManager& database = Context().Database();
  const std::string suffix = " for " + database.Name() + " database";
  if (Kind() == skStartTransaction) {
    if (database.InTransaction()) ExecuteError("Transaction already in progress" + suffix);
    database.StartTransaction(FTables);
    return;
  }
  if (!database.InTransaction()) ExecuteError("No transaction in progress" + suffix);
  if (Kind() == skRollback) {
    database.RollbackTransaction();
  } else {
    database.CommitTransaction(FFlush, true);
  }
}

}  // namespace kura
