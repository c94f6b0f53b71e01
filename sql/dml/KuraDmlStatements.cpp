/*
 * Creates the INSERT, UPDATE or DELETE statement object for a data manipulation kind, bound to the
 * context.
 */
#include "sql/dml/KuraDmlStatements.h"

#include "sql/dml/TKuraDeleteStatement.h"
#include "sql/dml/TKuraInsertStatement.h"
#include "sql/dml/TKuraUpdateStatement.h"

namespace kura {

std::unique_ptr<TKuraSqlStatement> KuraNewDmlStatement(TKuraSqlContext& context, uint8_t kind) {
  switch (kind) {
    case skInsert:
      return std::make_unique<TKuraInsertStatement>(context);
    case skUpdate:
      return std::make_unique<TKuraUpdateStatement>(context);
    case skDelete:
      return std::make_unique<TKuraDeleteStatement>(context);
    default:
      // Any other kind gives null, which the caller has to check.
      return nullptr;
  }
}

}  // namespace kura
