/*
 * Runs EMPTY, VERIFY, REPAIR, DROP, RENAME, OPTIMIZE and UPGRADE TABLE. Parse reads the clauses
 * into fields, Prepare resolves the written name to a database and bare table name, and Execute
 * branches on the kind to one private operation or one database or table-operations call. The
 * private operations open the table exclusively through TKuraSqlOpenTable.
 */
#include "sql/ddl/TKuraTableStatement.h"

#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraTableVerifier.h"
#include "sql/ddl/TKuraSqlOpenTable.h"
#include "sql/ddl/TKuraSqlTableOperations.h"

namespace kura {

void TKuraTableStatement::Parse() {
  TKuraSqlParser& p = Parser();
  FOnlyIfExists = p.SkipIfExists();
  FResultTableName = p.ParseTableName();
  switch (Kind()) {
    case skOptimizeTable:
      if (p.SkipSymbol("ON")) FIndexName = p.ParseName("index name");
      FNoBackups = p.SkipSymbol("NOBACKUP");
      break;
    case skRepairTable:
      FForceIndexRebuild = p.SkipSymbol("FORCEINDEXREBUILD");
      break;
    case skRenameTable:
      p.ExpectSymbol("TO");
      FNewTableName = p.ParseTableName();
      break;
    default:
      break;
  }
  p.ParseEndOfStatement();
}

void TKuraTableStatement::Prepare() {
  // Kept for the statement's life, so a folder database opened for the target stays open through
  // Execute.
  FTarget = std::make_unique<TKuraSqlTarget>(Context().Database(), FResultTableName);
}

void TKuraTableStatement::Execute() {
  // Set first, so the IF EXISTS skip below reports 0 rows.
  SetRowsAffected(0);
  TKuraDatabaseManager& database = FTarget->Database();
  if (FOnlyIfExists && !database.TableExists(FTarget->TableName())) return;
  switch (Kind()) {
    case skEmptyTable:
      EmptyTable();
      break;
    case skVerifyTable:
    case skRepairTable:
      VerifyTable(Kind() == skVerifyTable);
      break;
    case skDropTable:
      database.DeleteTable(FTarget->TableName());
      break;
    case skRenameTable:
      RenameTable();
      break;
    case skOptimizeTable:
      OptimizeTable();
      break;
    case skUpgradeTable:
      TKuraSqlTableOperations::UpgradeTable(database, FTarget->TableName(), Context().Events());
      break;
    default:
      // Any other kind ends in an execute error naming it.
      ExecuteError(std::string(KuraSqlKindName(Kind())) + " is not supported by this engine yet");
  }
}

void TKuraTableStatement::EmptyTable() {
  TKuraSqlOpenTable open(FTarget->Database(), FTarget->TableName(), true);
  // Counted before emptying, since afterwards the data file holds no records.
  SetRowsAffected(open.Table().DataFile().GetRecordCount());
  open.Table().EmptyTable();
  open.Close();
}

void TKuraTableStatement::VerifyTable(bool verifyOnly) {
  TKuraSqlOpenTable open(FTarget->Database(), FTarget->TableName(), true);
  const TKuraSqlEvents& events = Context().Events();
  // Log lines are dropped when no OnLog handler is set.
  TKuraRepairLog::TWriter writer = [&events](const std::string& line) {
    if (events.OnLog) events.OnLog(line);
  };
  TKuraTableVerifier(open.Table(), writer, verifyOnly).Run();
  // Only REPAIR with FORCEINDEXREBUILD gets here, after the verifier's own repair has run.
  if (!verifyOnly && FForceIndexRebuild) {
    // Sound-looking trees are rebuilt too; a record the repair left has
    // keys that fit, so no record is lost here.
    writer("Rebuilding indexes");
    TKuraIndexRebuilder(open.Table()).Rebuild();
    open.Table().FlushBuffers(true);
  }
  open.Close();
}

void TKuraTableStatement::OptimizeTable() {
  TKuraSqlOpenTable open(FTarget->Database(), FTarget->TableName(), true);
  SetRowsAffected(open.Table().DataFile().GetRecordCount());
  TKuraSqlTableOperations::OptimizeTable(open.Table(), FTarget->Database(), FIndexName, FNoBackups,
                                         Context().Events());
  open.Close();
}

void TKuraTableStatement::RenameTable() {
  // The new name is resolved on its own, so a path moves the table into another database, which
  // stays open only for this call.
  TKuraSqlTarget target(Context().Database(), FNewTableName);
  FTarget->Database().RenameTable(FTarget->TableName(), target.Database(), false,
                                  target.TableName());
}

std::string TKuraTableStatement::TableName() const {
  // The name as written until Prepare, then the bare table name.
  return FTarget ? FTarget->TableName() : FResultTableName;
}

}  // namespace kura
