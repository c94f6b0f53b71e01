/*
 * Chooses the statement class for a data definition kind. CREATE TABLE, CREATE INDEX, ALTER TABLE
 * and DROP INDEX each have their own class. EXPORT and IMPORT share one class, and the remaining
 * table kinds share another; both shared classes are told which kind they are.
 */
#include "sql/ddl/KuraDdlStatements.h"

#include "sql/ddl/TKuraAlterTableStatement.h"
#include "sql/ddl/TKuraCreateIndexStatement.h"
#include "sql/ddl/TKuraCreateTableStatement.h"
#include "sql/ddl/TKuraDropIndexStatement.h"
#include "sql/ddl/TKuraTableStatement.h"
#include "sql/ddl/TKuraTransferStatement.h"

namespace kura {

std::unique_ptr<TKuraSqlStatement> KuraNewDdlStatement(TKuraSqlContext& context, uint8_t kind,
                                                       const std::string& leadWord) {
  switch (kind) {
    case skCreateTable:
      return std::make_unique<TKuraCreateTableStatement>(context);
    case skCreateIndex:
      // Only CREATE INDEX receives leadWord (INDEX, UNIQUE or NOCASE). Every other kind ignores
      // it.
      return std::make_unique<TKuraCreateIndexStatement>(context, leadWord);
    case skAlterTable:
      return std::make_unique<TKuraAlterTableStatement>(context);
    case skDropIndex:
      return std::make_unique<TKuraDropIndexStatement>(context);
    case skExportTable:
    case skImportTable:
      return std::make_unique<TKuraTransferStatement>(context, kind);
    case skEmptyTable:
    case skOptimizeTable:
    case skVerifyTable:
    case skRepairTable:
    case skUpgradeTable:
    case skDropTable:
    case skRenameTable:
      return std::make_unique<TKuraTableStatement>(context, kind);
    default:
      // Any other code, including 0, kinds 1 to 4 and 18 and above, gives null.
      return nullptr;
  }
}

}  // namespace kura
