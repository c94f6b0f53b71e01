/*
 * Rebuilds a table by creating a fresh temporary table, copying records into it and swapping its
 * files in for the old ones. Optimize and Alter check the table with CheckTable, choose a field
 * map and a record order, then call BuildAndReplace, which runs BuildTable and then ReplaceFiles
 * on FTable. Copy runs BuildTable in the target's database and moves the result onto a target
 * manager. A half-built table is discarded whenever a later step throws.
 */
#include "engine/table/TKuraTableRebuilder.h"

#include <ctime>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/index/TKuraTextIndexer.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraProgressSteps.h"
#include "engine/table/TKuraRecordCopier.h"

namespace kura {

namespace {

// Local time as "YYYY-MM-DD HH:MM:SS"; the 19 characters and the terminator fit in the 32-byte
// buffer.
std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

}  // namespace

TKuraTableRebuilder::TKuraTableRebuilder(TKuraTableManager& table, IKuraTableDatabase& tempDatabase,
                                         std::string tempName, TKuraMaintenanceEvents events)
    : FTable(table),
      FTempDatabase(tempDatabase),
      FTempName(std::move(tempName)),
      FEvents(std::move(events)) {}

std::string TKuraTableRebuilder::StartedLine(const std::string& operation,
                                             const std::string& table) {
  return operation + " of table " + table + " started at " + Now();
}

void TKuraTableRebuilder::CheckTable() const {
  // The checks run in this order, so a closed table reports not-found even when it is also shared
  // or read-only. A read-only database blocks the rebuild just as a read-only table does.
  const TKuraErrorContext context{.TableName = FTable.ErrorTableName()};
  if (!FTable.IsOpen()) KuraRaise(KURA_OSENOENT, context);
  if (!FTable.Exclusive()) KuraRaise(KURA_NEEDEXCLACCESS, context);
  if (FTable.ReadOnly() || FTable.Database().ReadOnly()) KuraRaise(KURA_OSEACCES, context);
}

void TKuraTableRebuilder::Optimize(const std::string& indexName, bool suppressBackups) {
  CheckTable();
  FEvents.Log(StartedLine("Optimization", FTable.TableName()));
  // Slot 0 is used when no index name is given; otherwise IndexExists supplies the slot, and a
  // negative result means no such index.
  size_t slot = 0;
  if (!indexName.empty()) {
    const int found = FTable.IndexFile().IndexExists(indexName);
    if (found < 0) {
      KuraRaise(KURA_INVALIDINDEXNAME,
                {.TableName = FTable.ErrorTableName(), .IndexName = indexName});
    }
    slot = size_t(found);
  }
  const std::vector<uint32_t> order = TKuraRecordCopier::IndexOrder(FTable, slot);
  const TKuraTableCreateParams params = FTable.DescribeTable();
  BuildAndReplace(params, TKuraRecordCopier::SameFields(params.Fields.size()), order,
                  suppressBackups);
  FEvents.Log("Optimization of table " + FTable.TableName() + " completed");
}

void TKuraTableRebuilder::Alter(TKuraTableCreateParams structure, bool suppressBackups) {
  CheckTable();
  FEvents.Log(StartedLine("Restructure", FTable.TableName()));
  // The map is built before structure is moved on, because AlterFieldMap clears each FieldNum in
  // place. Records are then copied in physical order rather than key order.
  const std::vector<size_t> fieldMap = AlterFieldMap(structure);
  BuildAndReplace(std::move(structure), fieldMap, TKuraRecordCopier::PhysicalOrder(FTable),
                  suppressBackups);
  FEvents.Log("Restructure of table " + FTable.TableName() + " completed");
}

// New field i takes the old field whose number it carries; the numbers
// are then cleared (the new table numbers its fields by position).
std::vector<size_t> TKuraTableRebuilder::AlterFieldMap(TKuraTableCreateParams& structure) const {
  const TKuraDataFileHeader& header = FTable.DataFile().FileHeader();
  std::vector<size_t> map;
  for (TKuraFieldDefinition& field : structure.Fields) {
    size_t source = 0;
    // FieldNum 0 maps to source 0, a field with no old values; any other number must exist in the
    // old data header. Example: new fields numbered {3, 0, 1} give the map {3, 0, 1} and leave all
    // three FieldNum values at 0.
    if (field.FieldNum != 0) {
      if (header.GetFieldDefinitionByNumber(field.FieldNum) == nullptr) {
        KuraRaise(KURA_INVALIDFLDTYPE,
                  {.TableName = FTable.ErrorTableName(), .FieldName = field.FieldName});
      }
      source = size_t(field.FieldNum);
    }
    map.push_back(source);
    field.FieldNum = 0;
  }
  return map;
}

void TKuraTableRebuilder::Copy(IKuraTableDatabase& targetDatabase, const std::string& targetName,
                               bool overwrite) {
  // Copy needs only an open source; unlike Optimize and Alter it neither demands exclusive access
  // nor writes to the source.
  if (!FTable.IsOpen()) KuraRaise(KURA_OSENOENT, {.TableName = FTable.ErrorTableName()});
  TKuraTableManager target(targetDatabase, targetName);
  if (targetDatabase.ReadOnly()) KuraRaise(KURA_OSEACCES, {.TableName = targetName});
  if (!overwrite &&
      targetDatabase.Registry().FileExists(target.DataFileName(), targetDatabase.InMemory())) {
    KuraRaise(KURA_TABLEEXISTS, {.TableName = targetName});
  }
  FEvents.Log(StartedLine("Copy", FTable.TableName()));
  // The temporary table is created in the target's database rather than FTempDatabase.
  TKuraTableManager fresh(targetDatabase, FTempName, {}, true);
  const TKuraTableCreateParams params = FTable.DescribeTable();
  BuildTable(FTable, fresh, params, TKuraRecordCopier::SameFields(params.Fields.size()),
             TKuraRecordCopier::PhysicalOrder(FTable), FEvents);
  try {
    // The false here keeps no backup of an overwritten target; if the swap throws, the fresh table
    // is discarded.
    target.ReplaceFiles(fresh, false);
  } catch (...) {
    fresh.DiscardTable();
    throw;
  }
}

void TKuraTableRebuilder::BuildAndReplace(TKuraTableCreateParams params,
                                          const std::vector<size_t>& fieldMap,
                                          const std::vector<uint32_t>& order,
                                          bool suppressBackups) {
  // BuildTable leaves fresh closed and FTable's files untouched, so a failure there leaves the old
  // table as it was.
  TKuraTableManager fresh(FTempDatabase, FTempName, {}, true);
  BuildTable(FTable, fresh, std::move(params), fieldMap, order, FEvents);
  FEvents.Log("Replacing table files");
  try {
    // The second argument asks for backups, so it is the inverse of suppressBackups.
    FTable.ReplaceFiles(fresh, !suppressBackups);
  } catch (...) {
    fresh.DiscardTable();
    throw;
  }
}

void TKuraTableRebuilder::BuildTable(TKuraTableManager& source, TKuraTableManager& target,
                                     TKuraTableCreateParams params,
                                     const std::vector<size_t>& fieldMap,
                                     const std::vector<uint32_t>& order,
                                     const TKuraMaintenanceEvents& events) {
  // The caller's params are overridden: the target's own temporary flag wins, Overwrite is off,
  // and the table is opened explicitly below once exclusive access is set.
  params.Temporary = target.Temporary();
  params.Overwrite = false;
  params.OpenAfterCreate = false;
  // Settings given with the new structure were stored by CreateTable;
  // otherwise an unchanged full-text index keeps the old ones.
  const bool keepText =
      !params.TextIndexParams && params.TextIndexFields == source.DescribeTable().TextIndexFields;
  target.CreateTable(std::move(params));
  try {
    target.SetExclusive(true);
    target.OpenTable(false, true);
    // The old full-text parameters are copied only when the new table still has full-text fields.
    if (keepText && !target.DescribeTable().TextIndexFields.empty()) {
      TKuraTextIndexer::WriteParams(target.IndexFile(),
                                    TKuraTextIndexer::ReadParams(source.IndexFile()));
    }
    events.Log("Copying records");
    TKuraRecordCopier copier(source, target, fieldMap, events);
    copier.Copy(order);
    copier.CarryCounters();
    events.Log("Rebuilding indexes");
    TKuraIndexRebuilder rebuilder(target);
    // The callback answers true only for a key violation that events.DataLost accepts; any other
    // error answers false.
    rebuilder.OnViolation = [&](uint32_t, const EKuraEngineError& e) {
      return e.ErrorCode() == KURA_KEYVIOL && events.DataLost("Duplicate key", 0);
    };
    rebuilder.Rebuild();
    // Any throw up to the close discards the half-built target and rethrows, so Finish is reached
    // only on success.
    target.FlushBuffers(true, true);
    target.CloseTable(false, false);
  } catch (...) {
    target.DiscardTable();
    throw;
  }
  TKuraProgressSteps(events, 1).Finish();
}

}  // namespace kura
