// TKuraSelectPlan: the plan sections of one SELECT block, written after it
// produced its rows (so they tell what the run did):
//
//   "Result Set Generation"   live or canned, the kind of rows, duplicate removal,
//                             grouping, the order of the rows, merging,
//                             HAVING
//   the row source's sections (TKuraSourcePlan): tables, joins, WHERE
//                             filters and ranges, the scan expression
//   "Sub-Query Execution"     each IN (SELECT ...): run once before the
//                             scan, whether its values became a filter or
//                             are tested per row, then its own plan between
//                             lines of '-' ("Sub-query", its text, its
//                             sections)
//
// A live result is the source cursor itself: its rows come in the order of
// the index it was set to, and WHERE is the cursor's filter, optimized as
// far as the filter layer answers it from indexes (the WHERE sections say
// how far).
//
// The statement writes the header and footer around them and, for UNION,
// INTERSECT and EXCEPT, each merged block's sections under its own
// "<merge kind> query" sub-header.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kura {

class TKuraLiveResult;
class TKuraSelectQuery;
class TKuraSourcePlan;
class TKuraSourceTable;
class TKuraSqlPlan;
class TKuraSubSelect;

class TKuraSelectPlan {
 public:
  TKuraSelectPlan(TKuraSqlPlan& plan, const TKuraSelectQuery& query);

  // `merged`: other blocks are merged into this one's rows.
  void Write(bool merged);
  // A live result: the source table's cursor in the index of the ORDER BY
  // (or the primary index), WHERE as the cursor's filter.
  void WriteLive(const TKuraLiveResult& live);

  // "Sub-Query Execution" for `subSelects` of a statement whose rows
  // `source` found; those from `havingFrom` on stand in HAVING.
  static void WriteSubQueries(TKuraSqlPlan& plan,
                              const std::vector<std::unique_ptr<TKuraSubSelect>>& subSelects,
                              size_t havingFrom, const TKuraSourcePlan& source);

 private:
  void WriteResult(bool merged);
  void WriteRows();
  void WriteOrder();
  std::string SourceOrder() const;
  std::string IndexOrder(size_t slot, const TKuraSourceTable& master) const;

  TKuraSqlPlan& FPlan;
  const TKuraSelectQuery& FQuery;
};

}  // namespace kura
