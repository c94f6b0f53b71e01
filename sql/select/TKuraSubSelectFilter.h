// TKuraSubSelectFilter: a `column IN (SELECT ...)` of a WHERE condition
// turned into a filter of the column's source table, so that the table's
// indexes answer it instead of every row being tested against the
// sub-query's values.
//
// When it applies (the row source decides, see TKuraRowSource):
//   - the predicate is one of the top-level AND terms of WHERE (so a row
//     failing it fails WHERE), it is IN, not NOT IN, and its tested operand
//     is a plain column of one source table;
//   - that table is never replaced by a row of NULLs (neither LEFT OUTER
//     joined nor before a RIGHT OUTER join): leaving rows out of it then
//     only drops joined rows that WHERE would drop.
//
// Install builds, after the sub-query ran, the filter tree
//
//   column IN (v1, v2, ...)      the sub-query's distinct values
//
// with each value in the column's own type: a value of another integer
// type is converted when it converts exactly, and dropped when it cannot
// (no stored value can equal it); a NULL stays (NULL = NULL holds here);
// any other type mismatch (strings of another kind among them) keeps the
// predicate a scan expression, as does a column of a type no index
// answers (BCD, bytes, blobs) and a tree the filter's verifier refuses. The tree
// is classified by the engine's filter (TKuraFilter): when an index led by
// the column answers it (olFull, or olPartial with the candidates
// verified), the filter goes onto the table's cursor and is activated, and
// the cursor's set of passing physical records is what the table reads.
// Without such an index it stays a scan expression: building its set
// would read every record, as the scan does anyway.
//
// A sub-query without values (or with none of the column's type range)
// lets no record through: no filter is needed, the table has no rows.
//
// Remove takes the filter off again (after every scan; the next run's
// values may differ); what Install found stays readable for the plan.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/expr/TKuraExprToken.h"
#include "engine/filter/KuraOptimizeLevel.h"

namespace kura {

class TKuraCursorFilter;
class TKuraSourceTable;

class TKuraSubSelectFilter {
 public:
  // `predicate`: the IN (SELECT ...) node (tested column, marker with the
  // values); `field`: the column's number within `table`.
  TKuraSubSelectFilter(TKuraSourceTable& table, const TKuraExprToken& predicate, int16_t field);
  ~TKuraSubSelectFilter();
  TKuraSubSelectFilter(const TKuraSubSelectFilter&) = delete;
  TKuraSubSelectFilter& operator=(const TKuraSubSelectFilter&) = delete;

  enum TUse : uint8_t {
    suScan,    // stays a scan expression
    suFilter,  // a filter on the table's cursor answers it
    suNoRows,  // no record can pass it
  };
  // Builds and activates the filter from the sub-query's current values.
  TUse Install();
  void Remove();

  const TKuraExprToken& Predicate() const { return FPredicate; }
  const TKuraSourceTable& Table() const { return FTable; }
  const std::string& ColumnName() const { return FColumnName; }
  // After Install: whether it is a filter, through which index, and the
  // number of values and of records it let through.
  TUse Use() const { return FUse; }
  int IndexSlot() const { return FIndexSlot; }
  TKuraOptimizeLevel Level() const { return FLevel; }
  size_t ValueCount() const { return FValueCount; }
  uint32_t RecordCount() const { return FRecordCount; }

 private:
  TKuraExprToken::TPtr BuildTree();
  bool AddValue(TKuraExprToken& in, const TKuraExprToken& token) const;

  TKuraSourceTable& FTable;
  const TKuraExprToken& FPredicate;
  int16_t FField;
  std::string FColumnName;
  uint8_t FDataType = 0;
  uint8_t FSubType = 0;
  std::shared_ptr<TKuraCursorFilter> FFilter;
  uint32_t FHandle = 0;
  TUse FUse = suScan;
  int FIndexSlot = -1;
  TKuraOptimizeLevel FLevel = olNone;
  size_t FValueCount = 0;
  uint32_t FRecordCount = 0;
};

}  // namespace kura
