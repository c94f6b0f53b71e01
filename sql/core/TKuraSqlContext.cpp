/*
 * Raises a statement's SQL execution errors with the database's proper name attached, so the
 * caller's message and the database both appear in the error.
 */
#include "sql/core/TKuraSqlContext.h"

#include "engine/error/TKuraErrorState.h"
#include "engine/manager/TKuraDatabaseManager.h"

namespace kura {

std::string TKuraSqlContext::ErrorDatabaseName() const {
  return FDatabase.ProperDatabaseName();
}

void TKuraSqlContext::ExecuteError(const std::string& message) const {
  KuraRaise(KURA_SQLEXEC, {.DatabaseName = ErrorDatabaseName(), .Message = message});
}

}  // namespace kura
