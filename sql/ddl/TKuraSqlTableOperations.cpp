/*
 * Does index and table maintenance on a table the caller has open, feeding the index builder a
 * record source that walks the data file's live records. When records are present, adding a
 * secondary index first copies the index file into a temporary database and restores it from there
 * if the build throws. Optimizing and upgrading also work through a temporary database that is
 * dropped when the call returns. MaintenanceEvents adapts the statement's callbacks to the shape
 * the rebuilder and upgrader take.
 */
#include "sql/ddl/TKuraSqlTableOperations.h"

#include "engine/error/TKuraErrorState.h"
#include "engine/index/TKuraIndexBuilder.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/records/TKuraRecord.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/table/TKuraTableRebuilder.h"
#include "engine/table/TKuraTableUpgrader.h"
#include "sql/ddl/TKuraSqlTempDatabase.h"

namespace kura {
namespace {

// Every live record of the table, in physical order.
TKuraIndexBuilder::TRecordSource RecordsOf(TKuraTableManager& table) {
  // The lambda holds the table by reference, so it must run while the table is still open; it
  // reuses one record buffer, and record numbers run from 1 to PhysicalRecordsUsed.
  return [&table](const TKuraIndexBuilder::TRecordVisitor& visit) {
    TKuraDataFile& file = table.DataFile();
    std::vector<uint8_t> record = file.CreateRecord();
    for (uint32_t n = 1; n <= file.PhysicalRecordsUsed(); ++n) {
      file.ReadRecord(n, record);
      // Slots marked free are skipped, so deleted records get no keys.
      if (record[TKuraRecord::StatusOffset] != KuraRecordFree) visit(n, record);
    }
  };
}

uint32_t RecordCount(TKuraTableManager& table) {
  const int32_t count = table.DataFile().GetRecordCount();
  // A count of zero or below gives 0, so a negative value cannot wrap around, as -1 would to
  // 4294967295.
  return count > 0 ? uint32_t(count) : 0;
}

}  // namespace

const std::vector<TKuraFieldDefinition>& TKuraSqlTableOperations::Fields(TKuraTableManager& table) {
  return table.DataFile().FileHeader().FieldDefinitions();
}

void TKuraSqlTableOperations::AddSecondaryIndex(TKuraDatabaseManager& database,
                                                TKuraTableManager& table,
                                                const TKuraIndexDefinition& definition,
                                                const TKuraSqlEvents& events) {
  TKuraIndexBuilder builder(table.IndexFile());
  if (events.OnProgress) builder.OnProgress = events.OnProgress;
  // With no records, no backup is taken, because the builder reads nothing that could fail
  // partway.
  if (RecordCount(table) == 0) {
    // Nothing to build: a refused definition changes nothing.
    builder.AddSecondaryIndex(definition, RecordsOf(table), 0);
    table.FlushBuffers(true);
    return;
  }
  // The build frees and allocates pages as it goes: a copy of the index
  // file taken first is what a failed build is undone from.
  TKuraSqlTempDatabase backup(database);
  table.InternalBackupIndex(backup.Database());
  try {
    builder.AddSecondaryIndex(definition, RecordsOf(table), RecordCount(table));
    table.FlushBuffers(true);
  } catch (...) {
    // The index file is put back from the copy, and the original error is rethrown for the
    // statement.
    table.InternalRestoreIndex(backup.Database(), false, true);
    throw;
  }
  table.InternalRestoreIndex(backup.Database(), true, true);
}

void TKuraSqlTableOperations::DeleteIndex(TKuraTableManager& table, size_t slot) {
  TKuraIndexFile& index = table.IndexFile();
  index.DeleteIndex(slot);
  if (slot == TKuraIndexDefinition::PrimarySlot) {
    // Once slot 0 is deleted, it is rebuilt over every live record, so the primary index is never
    // left empty.
    TKuraIndexBuilder(index).BuildIndex(slot, RecordsOf(table), RecordCount(table));
  }
  table.FlushBuffers(true);
}

TKuraMaintenanceEvents TKuraSqlTableOperations::MaintenanceEvents(const TKuraSqlEvents& events) {
  TKuraMaintenanceEvents maintenance;
  maintenance.OnProgress = events.OnProgress;
  maintenance.OnLog = events.OnLog;
  if (events.OnDataLost) {
    // The wrapper drops the name and number arguments and holds `events` by reference, so `events`
    // must outlive the returned value, as it does in both callers here.
    maintenance.OnDataLost = [&events](const std::string&, uint32_t) {
      return events.OnDataLost();
    };
  }
  return maintenance;
}

void TKuraSqlTableOperations::OptimizeTable(TKuraTableManager& table,
                                            TKuraDatabaseManager& database,
                                            const std::string& indexName, bool suppressBackups,
                                            const TKuraSqlEvents& events) {
  TKuraSqlTempDatabase temp(database);
  // The rebuilder uses the temporary database and name while it runs, and `temp` goes away when
  // the call returns.
  TKuraTableRebuilder(table, temp.Database(), temp.TempName(), MaintenanceEvents(events))
      .Optimize(indexName, suppressBackups);
}

bool TKuraSqlTableOperations::UpgradeTable(TKuraDatabaseManager& database,
                                           const std::string& tableName,
                                           const TKuraSqlEvents& events) {
  // The upgrade works on the files directly: nobody may have the table open.
  if (const TKuraTableManager* open = database.FindTable(tableName)) {
    if (open->InUse() || open->InTransaction()) {
      KuraRaise(KURA_OSEACCES, {.TableName = open->ErrorTableName()});
    }
  }
  TKuraSqlTempDatabase temp(database);
  return TKuraTableUpgrader(database, tableName, temp.Database(), temp.TempName(),
                            MaintenanceEvents(events))
      .Upgrade();
}

bool TKuraSqlTableOperations::HasAutoPrimaryIndex(TKuraTableManager& table) {
  const TKuraIndexDefinition& primary = table.IndexFile().GetIndexDefinition(0);
  // A single key field of -1 marks a key on the record ID and not on a column.
  return primary.KeyFieldCount == 1 && primary.KeyFields[0] == -1;
}

}  // namespace kura
