// TKuraResultTable: the canned result of a SELECT: a table created for the
// statement (temporary in the session's temporary-table location, or the
// INTO table of the statement's database, overwritten when it exists),
// filled row by row and handed out as the result cursor.
//
// The rows are appended in result order and the table keeps its automatic
// primary index on the record ID, so the primary index order is the result
// order. A temporary table is deleted when the result closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/format/TKuraFieldDefinition.h"
#include "sql/select/KuraSelectValues.h"

namespace kura {

class TKuraCursor;
class TKuraDatabaseManager;
class TKuraSqlTarget;
class TKuraSqlTempDatabase;

class TKuraResultTable {
 public:
  explicit TKuraResultTable(TKuraDatabaseManager& database);
  ~TKuraResultTable();
  TKuraResultTable(const TKuraResultTable&) = delete;
  TKuraResultTable& operator=(const TKuraResultTable&) = delete;

  void Create(std::vector<TKuraFieldDefinition> fields, const std::string& intoName,
              uint32_t localeID);
  // The first FieldCount values of `row`.
  void Append(const TKuraResultRow& row);
  // Builds the indexes of rows written directly and positions the result
  // before its first row.
  void Finish();
  TKuraCursor* Cursor() const { return FCursor.get(); }
  const std::string& TableName() const { return FTableName; }
  void Close();

 private:
  TKuraDatabaseManager& FDatabase;
  std::unique_ptr<TKuraSqlTempDatabase> FTemp;
  std::unique_ptr<TKuraSqlTarget> FTarget;
  std::unique_ptr<TKuraCursor> FCursor;
  std::vector<uint8_t> FRecord;
  std::string FTableName;
  bool FTemporary = false;
  bool FPendingIndexes = false;  // rows written past the indexes
};

}  // namespace kura
