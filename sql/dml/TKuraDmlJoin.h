// TKuraDmlJoin: the further tables of an UPDATE or DELETE (joins and
// comma-separated tables after the target) and the target rows they select.
//
//   DELETE FROM t [JOIN u ON ... | LEFT JOIN ... | RIGHT JOIN ... | , u] ...
//   UPDATE t SET ... FROM t [joins and commas as above] ...
//
// The tables form one row source (TKuraRowSource) whose first table is the
// target, read through a cursor of its own; so the target's columns keep
// their own field numbers there, and WHERE, ON and SET expressions may
// name a column of any of the tables.
//
// Scan hands out the target row of each joined row (in the row source's
// order) that passes WHERE; a row of NULLs standing for the target (RIGHT
// OUTER JOIN) selects nothing. UPDATE asks for every combination: each one
// updates its target row again with the values computed on it, so the last
// combination's values stand and every one counts as a row affected.
// DELETE asks for each target row once (a second delete of the same row
// would only fail). The caller computes its values there, before any row
// changes.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_set>

#include "sql/core/TKuraSqlContext.h"
#include "sql/select/TKuraRowSource.h"

namespace kura {

class TKuraDmlJoin {
 public:
  TKuraDmlJoin(TKuraSqlContext& context, const std::string& targetName,
               const std::string& targetAlias);

  // After the first table: joins and ", table" entries until neither
  // follows; `openParens` opened before the first table, each to be closed
  // after a join. False when there was no further table.
  bool Parse(int openParens);
  bool Empty() const { return FSource.TableCount() < 2; }

  void Open();
  // Verifies the ON conditions and `where` against the open tables;
  // `where` (may be null) then belongs to the row source.
  void Prepare(TKuraExprToken::TPtr where);
  TKuraRowSource& Source() { return FSource; }
  // `row(n)` for each passing combination (`everyCombination`) or for each
  // selected target row once; n is the target's physical record number.
  void Scan(const std::function<void(uint32_t)>& row, bool everyCombination);

 private:
  TKuraSqlContext& FContext;
  TKuraRowSource FSource;
};

}  // namespace kura
