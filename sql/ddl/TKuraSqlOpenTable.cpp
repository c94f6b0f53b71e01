/*
 * Opens a table through its database for one statement step and closes it at most once, either
 * through Close or in the destructor.
 */
#include "sql/ddl/TKuraSqlOpenTable.h"

#include "engine/manager/TKuraDatabaseManager.h"

namespace kura {

TKuraSqlOpenTable::TKuraSqlOpenTable(TKuraDatabaseManager& database, const std::string& tableName,
                                     bool exclusive)
    : FDatabase(database),
      FTable(
          &database.OpenTable(tableName, tableName, true, false, false, false, false, exclusive)) {}

TKuraSqlOpenTable::~TKuraSqlOpenTable() {
  try {
    Close();
  } catch (...) {
    // A statement that already failed keeps its own error.
  }
}

void TKuraSqlOpenTable::Close() {
  if (FTable == nullptr) return;
  TKuraTableManager* table = FTable;
  // The pointer is cleared before CloseTable, so a close that throws is not tried again by the
  // destructor.
  FTable = nullptr;
  FDatabase.CloseTable(*table);
}

}  // namespace kura
