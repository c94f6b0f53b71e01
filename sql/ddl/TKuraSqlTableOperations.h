// TKuraSqlTableOperations: the table-level work of the data definition
// statements that the table manager does not offer as one call, done on a
// table the caller opened exclusively.
//
//   AddSecondaryIndex  the definition is added and its tree built from every
//                      live record in physical order; a duplicate key in a
//                      unique index abandons the build and raises 9729; the
//                      index file is then restored from a copy taken in the
//                      temporary-table location before the build.
//   DeleteIndex        a secondary index by slot; slot 0 puts the automatic
//                      primary index on the record ID back and builds it.
//   OptimizeTable      the table rebuilt in the temporary-table location in
//                      the order of an index and put in the old one's place.
//   UpgradeTable       an older table version rebuilt as the current one
//                      (the table must not be open); false when it already
//                      is current.
// Both flush the table before they return, so the files are complete when
// the statement ends.
#pragma once

#include <string>
#include <vector>

#include "engine/format/TKuraFieldDefinition.h"
#include "engine/format/TKuraIndexDefinition.h"
#include "engine/table/TKuraMaintenanceEvents.h"
#include "sql/core/TKuraSqlContext.h"

namespace kura {

class TKuraTableManager;
class TKuraDatabaseManager;

class TKuraSqlTableOperations {
 public:
  static const std::vector<TKuraFieldDefinition>& Fields(TKuraTableManager& table);
  static void AddSecondaryIndex(TKuraDatabaseManager& database, TKuraTableManager& table,
                                const TKuraIndexDefinition& definition,
                                const TKuraSqlEvents& events);
  static void DeleteIndex(TKuraTableManager& table, size_t slot);
  static void OptimizeTable(TKuraTableManager& table, TKuraDatabaseManager& database,
                            const std::string& indexName, bool suppressBackups,
                            const TKuraSqlEvents& events);
  static bool UpgradeTable(TKuraDatabaseManager& database, const std::string& tableName,
                           const TKuraSqlEvents& events);
  static TKuraMaintenanceEvents MaintenanceEvents(const TKuraSqlEvents& events);
  // True when slot 0 is the automatic primary index on the record ID.
  static bool HasAutoPrimaryIndex(TKuraTableManager& table);
};

}  // namespace kura
