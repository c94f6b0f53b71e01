// TKuraSourcePlan: the plan sections that say how a statement's rows were
// found: its tables, the order and keys of its joins, the parts of WHERE
// that filters and index ranges answered, and the rest evaluated on every
// row. SELECT, UPDATE and DELETE write them after their scan, from what
// the row source (TKuraRowSource) did in it:
//
//   "Tables Involved"                  each table, its records, how it is read
//   "Optimized Join Ordering" or       the order the tables are joined in and
//   "Join Ordering" (NOJOINOPTIMIZE)   how each join finds its rows
//   "Join Execution"                   whether costs are weighed
//   "WHERE Clause Execution (Optimized Only)"           filters and ranges
//   "WHERE Clause Execution (Optimized and Un-Optimized)"  ... and a scan
//   "Scan Expression Execution"        the condition left for every row
//
// The sub-queries' section ("Sub-Query Execution") belongs to the
// statement, which knows its sub-queries; it asks Use() for each.
#pragma once

#include <string>

#include "sql/select/TKuraJoinOptions.h"

namespace kura {

class TKuraRowSource;
class TKuraSourceTable;
class TKuraSqlPlan;
class TKuraSubSelectFilter;
class TKuraExprToken;
struct TKuraJoinStep;

class TKuraSourcePlan {
 public:
  TKuraSourcePlan(TKuraSqlPlan& plan, const TKuraRowSource& source, TKuraJoinOptions options);

  void WriteTables();
  void WriteJoins();
  void WriteWhere();
  void WriteScan();

  // The filter a sub-query (by its marker) became, or null.
  const TKuraSubSelectFilter* FilterOf(const TKuraExprToken& marker) const;
  // "alias.column" of a row-source column number.
  std::string ColumnName(int16_t fieldNumber) const;
  // How the table reads its rows, e.g. "in physical record order".
  std::string ReadOrder(size_t table) const;
  // "its primary index" or "its index <name>".
  static std::string IndexPhrase(const TKuraSourceTable& table, size_t slot);

 private:
  std::string JoinLine(const TKuraJoinStep& step) const;
  std::string FilterVerdict(const TKuraSubSelectFilter& filter) const;

  TKuraSqlPlan& FPlan;
  const TKuraRowSource& FSource;
  TKuraJoinOptions FOptions;
};

}  // namespace kura
