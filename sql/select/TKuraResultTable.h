// TKuraResultTable: the canned result of a SELECT: a table created for the
// statement (temporary in the session's temporary-table location, or the
// INTO table of the statement's database, overwritten when it exists),
// filled row by row and handed out as the result cursor.
//
// Indexes (TKuraResultIndexes): the primary index is the caller's (the
// ordering index of an ORDER BY that no source index serves, or a grouped
// result's grouping key, each made unique by the record ID), else the
// automatic index on the record ID; either way its order is the result
// order, and the result cursor reads through it. Secondary indexes
// ("GroupBy", "Distinct") come with the caller's definitions. An index
// gets an index page large enough for three of its keys; an index whose
// key is too large for any page is left out (a primary one leaves the
// automatic index; the rows are in order either way).
//
// Filling, for a table without blob columns and without a cipher (the
// usual case): each row's record image is made once in a block of
// records and its prefix set (live, slot number, record ID = slot); before
// a block is written, the record hashes of its slots are computed on their
// final bytes (several slots per pass) and each index's key of each slot
// is kept. Full blocks go to the data file in one write each, past the
// cache (the table is new and ours alone, so no cached block can hold
// those slots). Finish sorts each index's keys by the index's own
// comparison when they are not in order already (the primary keys
// normally are: rows come in result order) and bulk-loads every tree
// (TKuraBulkLoader), so no key costs a descent. The kept keys of one index
// stay within the staging budget (TKuraResultSpill::Budget): a result
// ordered on wide columns, drained past that budget, would otherwise hold
// its ordering keys in memory, a key per row. When they reach it, they go
// into the tree at once (the first batch bulk-loaded, later ones inserted
// in key order) and gathering starts again. An index keyed on the record
// ID alone (the automatic one) gathers nothing while the IDs run on by
// one, as they do in a new table: its keys are made from the IDs at the
// bulk load (TIndexKeys::IDRun). A table with blob columns goes
// through the cursor, which writes blob blocks and maintains the indexes
// itself.
//
// Durability: an INTO table is flushed at Finish like any table written by
// a statement: its slots, then its headers, synced when the session forces
// flushes (the slots written past the cache are synced before the header
// that counts them). A temporary result is never synced.
//
// Where a temporary result lives: when the caller's estimate of its rows
// times the record length stays within MemoryLimit, in the session's
// in-memory database (no file is created, written or synced); otherwise,
// or when the caller asked to keep it on disk (KeepOnDisk: a result of
// unknown size, past the staging budget), in the session's temporary-table
// location on disk.
//
// Handing the result out: Cursor() is the result cursor, positioned before
// the first row after Finish; Database() and TableName() name the table it
// is open on (a component may open its own cursor on that table while the
// result is open).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/format/TKuraFieldDefinition.h"
#include "engine/format/TKuraIndexDefinition.h"
#include "sql/select/KuraSelectValues.h"

namespace kura {

class TKuraCursor;
class TKuraDatabaseManager;
class TKuraImageRows;
class TKuraIndexTree;
class TKuraKeyBuilder;
class TKuraRecordFields;
class TKuraSqlTarget;
class TKuraSqlTempDatabase;

struct TKuraResultIndexes {
  std::optional<TKuraIndexDefinition> Primary;  // none: the record ID
  std::vector<TKuraIndexDefinition> Secondary;
};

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
              uint32_t localeID, uint64_t expectedRows = 0, const TKuraResultIndexes& indexes = {});
  // The first FieldCount values of `row`.
  void Append(const TKuraResultRow& row);
  // Whether rows staged in `layout` (TKuraImageRows) go in as they are
  // (AppendImages copies their field bytes, from TKuraRecord::FieldsOffset
  // on): the rows are written past the cache and every field of the table
  // lies where `layout` puts it, with the same definition.
  bool TakesImages(const TKuraRecordFields& layout) const;
  // The first `count` staged rows in `order` (row order when empty): as
  // they are when the table takes them, else their values.
  void AppendImages(const TKuraImageRows& rows, const std::vector<uint32_t>& order, size_t count);
  // For the next Create: a temporary result goes to disk whatever its
  // expected rows.
  void KeepOnDisk(bool onDisk) { FKeepOnDisk = onDisk; }
  // Writes what is left, builds the indexes of rows written directly,
  // flushes an INTO table and positions the result before its first row.
  void Finish();
  TKuraCursor* Cursor() const { return FCursor.get(); }
  const std::string& TableName() const { return FTableName; }
  // The database the result table is in (null before Create).
  TKuraDatabaseManager* Database() const { return FResultDatabase; }
  bool InMemory() const { return FMemory != nullptr; }
  // The most key bytes one index kept at once for its bulk load.
  uint64_t KeyPeakBytes() const { return FKeyPeak; }
  void Close();

 private:
  // The keys one index gets, in row order, for the bulk load. Keys holds
  // the keys of rows FirstRow + 1 on; the batches before went into the
  // tree already (Loaded) when the keys passed the staging budget.
  struct TIndexKeys {
    size_t Slot = 0;
    std::unique_ptr<TKuraKeyBuilder> Builder;
    size_t KeySize = 0;
    std::vector<uint8_t> Keys;
    uint64_t FirstRow = 0;
    bool Loaded = false;
    // Whether every batch came in key order, each after the one before
    // (LastKey: the last key loaded): the tree then lists the rows in row
    // order, which is slot order.
    bool InRowOrder = true;
    std::vector<uint8_t> LastKey;
    // An index keyed on the record ID alone (the automatic index) keeps no
    // keys while the rows' IDs run on by one from the first row's: RunCount
    // rows from RunFirstID, whose keys are made again from their IDs when
    // the tree is loaded (in order: the IDs ascend). A row that breaks the
    // run turns the run's keys into kept ones, and the index gathers keys
    // from then on.
    bool IDRun = false;
    int32_t RunFirstID = 0;
    uint64_t RunCount = 0;
  };

  TKuraDatabaseManager& TargetDatabase(const std::string& intoName, bool inMemory);
  void OpenMemoryDatabase();
  void CloseMemoryDatabase() noexcept;
  void SizeBuffers(uint64_t expectedRows);
  void PrepareDirectRows(uint64_t expectedRows);
  void FillRecord(const TKuraResultRow& row, std::span<uint8_t> record);
  void AppendThroughCursor(const TKuraResultRow& row);
  void AppendDirect(const TKuraResultRow& row);
  void CopyImages(const TKuraImageRows& rows, const std::vector<uint32_t>& order, size_t count);
  std::span<uint8_t> NextDirectSlot();
  void FinishDirectSlot(std::span<uint8_t> record);
  void FinishBlock();
  void WriteBlock();
  void LoadIndexes();
  void LoadIndex(TIndexKeys& index);
  bool ExtendRun(TIndexKeys& index, std::span<const uint8_t> record);
  void KeepRunKeys(TIndexKeys& index);
  void LoadRun(TIndexKeys& index);
  void RunKey(const TIndexKeys& index, uint64_t i, std::vector<uint8_t>& scratch, uint8_t* key) const;

  TKuraDatabaseManager& FDatabase;
  std::unique_ptr<TKuraSqlTempDatabase> FTemp;
  TKuraDatabaseManager* FMemory = nullptr;  // the in-memory database, opened by us
  TKuraDatabaseManager* FResultDatabase = nullptr;
  std::unique_ptr<TKuraSqlTarget> FTarget;
  std::unique_ptr<TKuraCursor> FCursor;
  std::vector<uint8_t> FRecord;
  std::string FTableName;
  bool FTemporary = false;
  bool FKeepOnDisk = false;
  // Rows written straight into the data file (see the top): records not
  // yet written, from slot FBlockFirst on, and every index's keys.
  bool FDirect = false;
  bool FDirectRows = false;
  std::vector<uint8_t> FBlock;
  uint32_t FBlockFirst = 1;
  uint32_t FBlockCount = 0;
  uint32_t FBlockCapacity = 0;
  uint32_t FRowCount = 0;
  std::vector<TIndexKeys> FIndexKeys;
  uint64_t FKeyPeak = 0;
};

}  // namespace kura
