/*
 * DELETE built on the shared data manipulation base: Parse reads target, joins and WHERE, Prepare
 * opens and prepares them, Execute deletes the candidates inside the transaction.
 */
#include "sql/dml/TKuraDeleteStatement.h"

#include "sql/dml/TKuraDmlProgress.h"

namespace kura {

void TKuraDeleteStatement::Parse() {
  TKuraSqlParser& p = Parser();
  p.ExpectSymbol("FROM");
  int openParens = 0;
  while (p.SkipToken('(')) ++openParens;
  ParseTarget({"EXCLUSIVE", "LEFT", "RIGHT", "INNER", "JOIN", "WHERE", "COMMIT", "NOJOINOPTIMIZE",
               "JOINOPTIMIZECOSTS", "NOWHEREJOINS", "FULL"});
  ParseJoins(openParens);
  ParseWhere();
  ParseOptions(true);
  p.ParseEndOfStatement();
}

void TKuraDeleteStatement::Prepare() {
  OpenTarget();
  PrepareWhere();
}

void TKuraDeleteStatement::Execute() {
  RunInTransaction([this](TKuraDmlTransaction& transaction) {
    const std::vector<uint32_t> rows = Candidates();
    TKuraDmlProgress progress(Context().Events(), int64_t(rows.size()));
    std::vector<uint8_t> record = Target().NewRecordBuffer();
    for (uint32_t n : rows) {
      progress.Step();
      // A row that cannot be locked or no longer qualifies is skipped and not counted.
      if (!LockCandidate(n, record)) continue;
      try {
        Target().DeleteRecord(record);
      } catch (...) {
        // Cancels the pending record before the error propagates.
        Target().CancelRecord();
        throw;
      }
      transaction.RowDone();
    }
    progress.Done();
  });
}

}  // namespace kura
