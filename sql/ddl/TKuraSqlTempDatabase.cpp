/*
 * Holds the temporary-table database open while the object lives, with its first free temporary
 * table name minus the temporary extension.
 */
#include "sql/ddl/TKuraSqlTempDatabase.h"

#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"

namespace kura {

TKuraSqlTempDatabase::TKuraSqlTempDatabase(TKuraDatabaseManager& database)
    : FTemp(database.OpenTempDatabase()) {
  // A throwing constructor runs no destructor, so the opened database is closed here before the
  // error goes on.
  try {
    FTempName = FTemp.GetTempTableName();
    const std::string& extension = FTemp.Extensions().DataTemp;
    if (FTempName.ends_with(extension)) FTempName.erase(FTempName.size() - extension.size());
  } catch (...) {
    FTemp.Session().CloseDatabase(FTemp);
    throw;
  }
}

TKuraSqlTempDatabase::~TKuraSqlTempDatabase() {
  FTemp.Session().CloseDatabase(FTemp);
}

}  // namespace kura
