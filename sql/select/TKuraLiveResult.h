// TKuraLiveResult: a SELECT answered by its source table's own cursor
// instead of a canned result table.
//
// Open lays the query's WHERE condition over the source cursor as one of
// the cursor's filters, selects the index that gives the ORDER BY (the
// primary index without one) and positions before the first row. The
// cursor is then the result: rows read through it are the table's rows,
// and a write through it changes the table (a row changed so that it no
// longer passes the condition leaves the view, as under any filter).
//
// The WHERE filter: the cursor's own expression filter over the
// condition's text when the text stands on its own (so the filter layer
// may answer it from indexes and record sets); a condition with
// parameters, table qualifiers or custom functions is evaluated from the
// statement's verified tree instead (TKuraWhereFilter), as is a text the
// filter layer refuses although the SQL verifier accepted it.
//
// Columns: which result column shows which table field, in select-list
// order ({result name, field position}); `*` maps every field. The cursor
// itself keeps the table's layout; a dataset builds its fields from this
// map.
//
// The source cursor is marked as the result set; when the table is opened
// shared, its table manager's client count is raised for as long as the
// result is open. (The cursor's own result-set option is not set: it
// changes how record hashes are computed, and writes through a live result
// must hash as the table's own records do.)
//
// Close takes the filter off, lowers the client count and leaves the
// cursor to the statement, which closes it with its source tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/core/TKuraSqlStatement.h"

namespace kura {

class TKuraCursor;
class TKuraExprToken;
class TKuraSelectQuery;

class TKuraLiveResult {
 public:
  TKuraLiveResult() = default;
  ~TKuraLiveResult();
  TKuraLiveResult(const TKuraLiveResult&) = delete;
  TKuraLiveResult& operator=(const TKuraLiveResult&) = delete;

  void Open(const TKuraSelectQuery& query, uint8_t indexPos);
  void Close() noexcept;
  bool IsOpen() const { return FCursor != nullptr; }
  TKuraCursor* Cursor() const { return FCursor; }
  const std::vector<TKuraResultColumn>& Columns() const { return FColumns; }
  // The cursor's handle of the WHERE filter (0: no WHERE).
  uint32_t FilterHandle() const { return FFilter; }
  // Whether the source cursor serves as the result (from Open to Close).
  bool IsResultSet() const { return FIsResultSet; }

  // Whether the cursor's expression filter can take `condition` as text.
  static bool TextFilterable(const TKuraExprToken& condition);

 private:
  void MarkResultSet();
  void ApplyWhere(TKuraExprToken& condition);

  TKuraCursor* FCursor = nullptr;
  bool FIsResultSet = false;
  bool FClient = false;  // the table's client count was raised
  uint32_t FFilter = 0;  // the cursor's handle of the WHERE filter, 0 = none
  std::vector<TKuraResultColumn> FColumns;
};

}  // namespace kura
