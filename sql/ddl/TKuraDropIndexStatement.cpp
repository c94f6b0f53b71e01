/*
 * Runs DROP INDEX on a table that may live in another database. Parse stores the IF EXISTS flag
 * and the table and index names, and Prepare resolves the table name through TKuraSqlTarget.
 * Execute opens the table exclusively, then deletes slot 0 for PRIMARY or the slot the index file
 * reports for the name.
 */
#include "sql/ddl/TKuraDropIndexStatement.h"

#include "engine/error/TKuraErrorState.h"
#include "engine/format/KuraNameRules.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "sql/ddl/TKuraSqlOpenTable.h"
#include "sql/ddl/TKuraSqlTableOperations.h"

namespace kura {

void TKuraDropIndexStatement::Parse() {
  TKuraSqlParser& p = Parser();
  FOnlyIfExists = p.SkipIfExists();
  FResultTableName = p.ParseTableName();
  p.ErrorIfNotSkipToken('.');
  FIndexName = p.ParseName("index name");
  p.ParseEndOfStatement();
}

void TKuraDropIndexStatement::Prepare() {
  FTarget = std::make_unique<TKuraSqlTarget>(Context().Database(), FResultTableName);
}

void TKuraDropIndexStatement::Execute() {
  TKuraDatabaseManager& database = FTarget->Database();
  // With IF EXISTS, a missing table ends the statement quietly; without it, the open below reports
  // the error.
  if (FOnlyIfExists && !database.TableExists(FTarget->TableName())) return;
  TKuraSqlOpenTable open(database, FTarget->TableName(), true);
  TKuraTableManager& table = open.Table();
  if (KuraSameName(FIndexName, "PRIMARY")) {
    if (FOnlyIfExists && TKuraSqlTableOperations::HasAutoPrimaryIndex(table)) return;
    TKuraSqlTableOperations::DeleteIndex(table, 0);
  } else {
    // A negative slot means the table has no index of that name.
    const int slot = table.IndexFile().IndexExists(FIndexName);
    if (slot < 0 && FOnlyIfExists) return;
    if (slot < 0) {
      KuraRaise(KURA_INVALIDINDEXNAME,
                {.TableName = table.ErrorTableName(), .IndexName = FIndexName});
    }
    TKuraSqlTableOperations::DeleteIndex(table, static_cast<size_t>(slot));
  }
  // Closing here lets a close failure reach the caller, which the destructor would swallow.
  open.Close();
}

// Before Prepare has run, the name as parsed is returned.
std::string TKuraDropIndexStatement::TableName() const {
  return FTarget ? FTarget->TableName() : FResultTableName;
}

}  // namespace kura
