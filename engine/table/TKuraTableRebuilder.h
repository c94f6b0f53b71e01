// TKuraTableRebuilder: the maintenance operations that build a table anew
// and put it in the old one's place: OPTIMIZE, ALTER (restructure), COPY.
//
// Order of work (each step only after the one before succeeded):
//   1. the new table is created under `tempName` in `tempDatabase` (the
//      temporary-table location), from the old table's description or the
//      new structure, with the full-text parameters given with the new
//      structure, else the old ones when the full-text fields stay the same
//   2. it is opened exclusively; the old live records are appended field by
//      field (TKuraRecordCopier), record IDs kept, blobs copied into new
//      chains; free slots and unused blob blocks stay behind
//   3. the old last record ID and auto-increment value are carried over,
//      every index is rebuilt from the new records (TKuraIndexRebuilder),
//      the new table is flushed and closed
//   4. the new files replace the old ones (TKuraTableManager::ReplaceFiles),
//      the old ones kept under the backup names unless suppressed
// Any failure up to step 4 deletes the new table and leaves the old files
// as they were; step 4 itself puts them back when it fails.
//
// Log lines: "<Operation> of table <name> started at <time>", then the
// steps ("Copying records", "Rebuilding indexes", "Replacing table files"),
// and "<Operation> of table <name> completed".
//
// The table must be open exclusively (10253 otherwise) and writable.
#pragma once

#include <string>
#include <vector>

#include "engine/table/TKuraMaintenanceEvents.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

class TKuraTableRebuilder {
 public:
  TKuraTableRebuilder(TKuraTableManager& table, IKuraTableDatabase& tempDatabase,
                      std::string tempName, TKuraMaintenanceEvents events);

  // Records are copied in the key order of the index named `indexName`
  // (empty: the primary index; 10022 when there is no such index).
  void Optimize(const std::string& indexName, bool suppressBackups);
  // `structure` is the new table. Its field i takes the values of the old
  // field numbered structure.Fields[i].FieldNum (0: a new, null field);
  // index key fields name positions in the new field list. A value or
  // record that cannot be carried over asks OnDataLost.
  void Alter(TKuraTableCreateParams structure, bool suppressBackups);
  // A copy of the table named `targetName` in `targetDatabase` (13060 when
  // it exists, unless `overwrite`); the table itself is not changed. The
  // copy is built under the temporary name in the target's database.
  void Copy(IKuraTableDatabase& targetDatabase, const std::string& targetName, bool overwrite);

  // Shared with the upgrade: builds the new table from `source` and
  // returns it closed (steps 1 to 3).
  static void BuildTable(TKuraTableManager& source, TKuraTableManager& target,
                         TKuraTableCreateParams params, const std::vector<size_t>& fieldMap,
                         const std::vector<uint32_t>& order, const TKuraMaintenanceEvents& events);
  static std::string StartedLine(const std::string& operation, const std::string& table);

 private:
  void CheckTable() const;
  void BuildAndReplace(TKuraTableCreateParams params, const std::vector<size_t>& fieldMap,
                       const std::vector<uint32_t>& order, bool suppressBackups);
  std::vector<size_t> AlterFieldMap(TKuraTableCreateParams& structure) const;

  TKuraTableManager& FTable;
  IKuraTableDatabase& FTempDatabase;
  std::string FTempName;
  TKuraMaintenanceEvents FEvents;
};

}  // namespace kura
