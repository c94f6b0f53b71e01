// TKuraResultTable: the canned result of a SELECT: a table created for the
// statement (temporary in the session's temporary-table location, or the
// INTO table of the statement's database, overwritten when it exists),
// filled row by row and handed out as the result cursor.
//
// The rows are appended in result order. The primary index is the
// statement's ordering index when it gives one (an ORDER BY that no source
// index serves: the ORDER BY columns, then the record ID), else the
// automatic index on the record ID; either way the primary index order is
// the result order, and the result cursor reads through it. An ordering
// index gets an index page large enough for three of its keys; a key too
// large for any page leaves the automatic index (the rows are in order
// either way). A temporary table is deleted when the result closes.
//
// Where a temporary result lives: when the caller's estimate of its rows
// times the record length stays within MemoryLimit, in the session's
// in-memory database (no file is created, written or synced); otherwise in
// the session's temporary-table location on disk. Either way a temporary
// result is never synced to disk: it is private to this statement and gone
// when the result closes, so there is nothing to make durable. Its buffers
// are sized for the whole result (up to BufferLimit), so building its index
// reads the rows from memory.
//
// Handing the result out: Cursor() is the result cursor, positioned before
// the first row after Finish; Database() and TableName() name the table it
// is open on (a component may open its own cursor on that table while the
// result is open).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/format/TKuraFieldDefinition.h"
#include "engine/format/TKuraIndexDefinition.h"
#include "sql/select/KuraSelectValues.h"

namespace kura {

class TKuraCursor;
class TKuraDatabaseManager;
class TKuraIndexTree;
class TKuraKeyBuilder;
class TKuraSqlTarget;
class TKuraSqlTempDatabase;

class TKuraResultTable {
 public:
  explicit TKuraResultTable(TKuraDatabaseManager& database);
  ~TKuraResultTable();
  TKuraResultTable(const TKuraResultTable&) = delete;
  TKuraResultTable& operator=(const TKuraResultTable&) = delete;

  static constexpr uint64_t MemoryLimit = 64ull << 20;
  static constexpr uint64_t BufferLimit = 16ull << 20;

  // `expectedRows`: how many rows will be appended (0: unknown, kept on
  // disk unless small by the record length alone).
  void Create(std::vector<TKuraFieldDefinition> fields, const std::string& intoName,
              uint32_t localeID, uint64_t expectedRows = 0,
              const std::optional<TKuraIndexDefinition>& ordering = std::nullopt);
  // The first FieldCount values of `row`.
  void Append(const TKuraResultRow& row);
  // Builds the indexes of rows written directly and positions the result
  // before its first row.
  void Finish();
  TKuraCursor* Cursor() const { return FCursor.get(); }
  const std::string& TableName() const { return FTableName; }
  // The database the result table is in (null before Create).
  TKuraDatabaseManager* Database() const { return FResultDatabase; }
  bool InMemory() const { return FMemory != nullptr; }
  void Close();

 private:
  void OpenMemoryDatabase();
  void CloseMemoryDatabase() noexcept;
  void SizeBuffers(uint64_t expectedRows);
  void PrepareDirectKeys();

  TKuraDatabaseManager& FDatabase;
  std::unique_ptr<TKuraSqlTempDatabase> FTemp;
  TKuraDatabaseManager* FMemory = nullptr;  // the in-memory database, opened by us
  TKuraDatabaseManager* FResultDatabase = nullptr;
  std::unique_ptr<TKuraSqlTarget> FTarget;
  std::unique_ptr<TKuraCursor> FCursor;
  std::vector<uint8_t> FRecord;
  std::string FTableName;
  bool FTemporary = false;
  // Rows written straight into the data file (no blob columns): the
  // primary index gets their keys as they come when it is the only index
  // (FPrimary set), else every index is built in Finish (FPendingIndexes).
  std::unique_ptr<TKuraIndexTree> FPrimary;
  std::unique_ptr<TKuraKeyBuilder> FPrimaryKeys;
  std::vector<uint8_t> FKey;
  bool FDirectRows = false;
  bool FPendingIndexes = false;
};

}  // namespace kura
