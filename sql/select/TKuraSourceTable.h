// TKuraSourceTable: one table of a FROM clause: its name, correlation name,
// how it joins the tables before it, and its open cursor.
//
// The first table (the master) is read in physical order, one record at a
// time, straight from the data file of the cursor's table (see ReadNext; a
// whole-table read takes its uncached slots in runs past the block cache,
// TKuraScanRun, and reads each such slot where it lies in the run, with no
// copy of its own). Every later table is
// joined by nested loops and is read once into memory (record images with their physical record
// numbers), so each outer row costs no further table reads.
//
// While the row source walks the joined rows, Current() is the record image
// of the table's current row (valid until the next ReadNext, SetToBegin,
// Load or Close); IsNull() is set while an outer join supplies a row of
// NULLs for it (the image is then zeroed, every null indicator 0).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/cursor/TKuraCursor.h"
#include "engine/expr/TKuraExprToken.h"
#include "engine/records/TKuraScanRun.h"

namespace kura {

class TKuraDatabaseManager;
class TKuraDataFile;
class TKuraRecordBlobs;
class TKuraRecordExprRecord;
class TKuraRecordFields;
class TKuraSqlTarget;

enum TKuraJoinType : uint8_t { jtNone, jtInner, jtLeftOuter, jtRightOuter, jtFullOuter };

class TKuraSourceTable {
 public:
  TKuraSourceTable(std::string tableName, std::string aliasName, TKuraJoinType joinType);
  ~TKuraSourceTable();
  TKuraSourceTable(const TKuraSourceTable&) = delete;
  TKuraSourceTable& operator=(const TKuraSourceTable&) = delete;

  const std::string& TableName() const { return FTableName; }
  const std::string& AliasName() const { return FAliasName; }
  TKuraJoinType JoinType() const { return FJoinType; }
  // The ON condition (null for the master table and comma joins).
  TKuraExprToken::TPtr& JoinTokens() { return FJoinTokens; }

  // Opens the table shared and read-only through `database` (a name with a
  // path names another database, as in data definition).
  void Open(TKuraDatabaseManager& database);
  void Close();
  bool IsOpen() const { return FCursor != nullptr; }
  TKuraCursor& Cursor() const { return *FCursor; }
  const TKuraRecordFields& Fields() const;
  uint32_t LocaleID() const;

  // Reads every live record into memory (the inner tables of a join).
  void Load();
  // Reads into memory only the records whose keys in the index at
  // `indexPos` lie in `range`, in physical record order (an inner table
  // reached through an index: one such read per outer row); a null range
  // reads none. The key range stays set until ClearKeyRange.
  void LoadRange(uint8_t indexPos, const TKuraCursorRange* range);
  size_t LoadedCount() const { return FRows.size(); }
  void SelectLoaded(size_t i);

  // Streams the table: SetToBegin, then ReadNext until it returns false.
  // When the cursor has a set of passing records (an active filter, see
  // TKuraSubSelectFilter; with a key range set, both together), the stream
  // is that set's records in physical order; otherwise with a key range
  // set it is the range's records in index order (through the cursor),
  // else every record in physical order.
  void SetKeyRange(uint8_t indexPos, const TKuraCursorRange& range);
  void ClearKeyRange();
  bool HasKeyRange() const { return FKeyRange; }
  void SetToBegin();
  bool ReadNext();
  int32_t RecordCount() const;

  void SetNullRow();
  bool IsNull() const { return FIsNull; }
  std::span<const uint8_t> Current() const { return FCurrent; }
  uint32_t CurrentRecordNumber() const { return FCurrentNumber; }
  // The table's values of the current row as the expression layer reads them.
  const TKuraRecordExprRecord& Values() const { return *FValues; }

  // The first global field number of this table in the row source.
  int16_t FieldBase() const { return FFieldBase; }
  void SetFieldBase(int16_t base) { FFieldBase = base; }

 private:
  bool ReadNextInRange();
  // The next slot to read at or after FNextSlot (0: none left).
  uint32_t NextSlot(uint32_t used) const;
  std::span<const uint8_t> ReadSlot(TKuraDataFile& data, uint32_t slot);
  void KeepCurrentOutsideRun();
  void SetCurrent(std::span<const uint8_t> image, uint32_t number, bool isNull);

  std::string FTableName;
  std::string FAliasName;
  TKuraJoinType FJoinType;
  TKuraExprToken::TPtr FJoinTokens;
  std::unique_ptr<TKuraSqlTarget> FTarget;
  std::unique_ptr<TKuraCursor> FCursor;
  std::unique_ptr<TKuraRecordBlobs> FBlobs;
  std::unique_ptr<TKuraRecordExprRecord> FValues;
  std::vector<uint8_t> FStream;  // the image ReadNext fills
  std::vector<uint8_t> FNullRow;
  std::vector<std::vector<uint8_t>> FRows;
  std::vector<uint32_t> FRowNumbers;
  TKuraScanRun FRun;                  // whole-table reads past the cache
  std::span<const uint8_t> FCurrent;  // FStream, a loaded row, FNullRow or a slot of FRun
  uint32_t FCurrentNumber = 0;
  uint32_t FNextSlot = 1;  // the slot ReadNext looks at first
  // Set by SetToBegin: the cursor's set of passing records (null: none),
  // and whether it is dense enough for reading ahead.
  const TKuraSparseBitmap* FCandidates = nullptr;
  bool FReadAhead = true;
  bool FKeyRange = false;
  bool FIsNull = false;
  int16_t FFieldBase = 0;
};

}  // namespace kura
