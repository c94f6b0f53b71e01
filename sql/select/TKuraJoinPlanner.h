// TKuraJoinPlanner: the order in which the row source (TKuraRowSource)
// joins its tables, and how each table after the first finds its rows.
//
// Segments. An outer join keeps its place: every table written before a
// LEFT or RIGHT OUTER join's target is joined before it, every table
// written after it is joined after it, so its source (the rows of the
// tables before it) and its target stay what was written. The tables
// between two outer joins (and before the first) are joined by INNER
// JOIN or a comma; within such a run the order is free, because their
// rows are the rows of the tables before the run combined with each
// combination of the run's rows that passes every ON condition of the
// run — a conjunction, whatever order its terms are tested in.
//
// Join conditions. An outer join's ON condition is tested whole when its
// target is joined. The ON conditions of a run's inner joins are split
// into their AND terms, and each term is tested as soon as every table it
// names is joined, but never before the first table of its own run (a
// term of a table after an outer join must not decide which rows of the
// outer join find a partner).
//
// Reaching a table. A table after the first is best reached through an
// equality term "its column = column of a table joined before it" that an
// index led by its column answers (the join filter is then fully
// optimised); next best through such an equality without an index (its
// rows are loaded once and hashed on the column); otherwise every loaded
// row is tried. Equalities come from the ON terms and, for inner and comma
// joins, from the top-level AND terms of WHERE (unless NOWHEREJOINS).
//
// Choosing the order (not with NOJOINOPTIMIZE, which keeps the written
// order; nor when the caller asks to keep it). Within the first run the
// driving table is chosen first:
//   - without costs, the table whose WHERE filters leave the fewest rows by
//     their optimisation: an indexed equality (a key range of one value)
//     before an indexed range or an index-answered sub-query filter,
//     before a scan; among equals the one from which the most tables of
//     the run are reached through indexes; then the one written first;
//   - with costs (JOINOPTIMIZECOSTS), for each candidate the whole run is
//     ordered and costed in records read: the driver's estimated rows (its
//     key range or filter count, else its record count), plus per later
//     table three reads per outer row through an index, or its record count
//     when loaded, times the outer rows when no equality finds its rows;
//     the cheapest wins, ties to the one written first.
// Then, and in every later run, the next table is the one best reached
// from the tables joined so far (index, then hash, then none); among
// equals without costs the one with the better WHERE filters, with costs
// the cheaper one; then the one written first.
//
// Reading a reached table. Through its index per outer row (a key range
// of the outer value; NULL meets NULL as in the hash) when the index can
// take the column's values as keys (integers, dates, times, timestamps),
// the table is neither a RIGHT OUTER target nor filtered by a sub-query,
// and the estimated outer rows times three are fewer than its records;
// otherwise loaded once (and hashed when an equality finds its rows).
//
// Row order of the result (without ORDER BY): the rows come in the order
// of the nested loops over the chosen order: the driving table in its read
// order (physical record order, or the order of the index whose key range
// is read), and for each row the matching rows of the next table in
// physical record order, and so on; the rows a RIGHT OUTER join adds for
// unmatched rows of its target come after all others, in its physical
// record order. The plan's join ordering lists the chosen order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "sql/select/TKuraJoinOptions.h"

namespace kura {

class TKuraExprToken;
class TKuraRowSource;

// One table of the chosen order.
struct TKuraJoinStep {
  size_t Table = 0;                    // its position in the FROM clause
  std::vector<TKuraExprToken*> Terms;  // the conditions tested when it is joined
  int16_t KeyField = 0;                // its column of the equality that finds its rows
  int16_t OuterField = 0;              // the earlier column it meets (0: no equality)
  bool KeyFromWhere = false;
  bool KeyDecides = false;  // Terms is that equality alone
  int IndexPos = -1;        // an index of it led by KeyField (-1: none)
  bool Lookup = false;      // its rows are read through that index per outer row
  int64_t Rows = 0;         // estimated rows it gives (first step: after WHERE)
};

class TKuraJoinPlanner {
 public:
  // `optimize`: the order may differ from the written one.
  TKuraJoinPlanner(const TKuraRowSource& source, TKuraJoinOptions options, bool optimize);
  std::vector<TKuraJoinStep> Plan();
  // Why the first table was chosen to drive (empty in written order).
  const std::string& DriverReason() const { return FDriverReason; }

 private:
  struct TTable {
    int64_t Records = 0;  // its record count (after sub-query filters)
    int64_t Rows = 0;     // estimated rows its WHERE bounds leave
    int Rank = 0;         // 2 indexed equality, 1 indexed range or filter, 0 scan
    bool Filtered = false;
    size_t RunStart = 0;  // the first position of its run
  };
  struct TEdge {
    TKuraExprToken* Term;
    int16_t Field[2];  // the two columns
    bool FromWhere;
  };
  struct TReach {
    int Kind = 0;  // 2 index, 1 hash, 0 none
    const TEdge* Edge = nullptr;
    int16_t Inner = 0;
    int16_t Outer = 0;
    int IndexPos = -1;
  };

  void Survey();
  void CollectEdges();
  std::vector<size_t> OrderRun(const std::vector<size_t>& run, std::vector<size_t>& order);
  size_t ChooseDriver(const std::vector<size_t>& run, const std::vector<size_t>& before);
  // Orders `rest` after `order`, from `outerRows` rows so far (updated);
  // returns its cost (records read) and counts the tables reached through
  // indexes.
  double Greedy(std::vector<size_t>& order, std::vector<size_t> rest, double& outerRows,
                int& indexed) const;
  TReach Reach(size_t table, const std::vector<size_t>& joined) const;
  double StepCost(size_t table, const TReach& reach, double& outerRows) const;
  bool Joined(size_t table, const std::vector<size_t>& joined) const;
  int IndexLedBy(size_t table, int16_t field) const;
  void BuildSteps(const std::vector<size_t>& order);
  void PlaceTerms(std::vector<TKuraJoinStep>& steps, const std::vector<size_t>& position) const;
  void ChooseKey(TKuraJoinStep& step, const std::vector<size_t>& joined) const;
  void ChooseAccess(std::vector<TKuraJoinStep>& steps) const;

  const TKuraRowSource& FSource;
  TKuraJoinOptions FOptions;
  bool FOptimize;
  std::vector<TTable> FTables;
  std::vector<TEdge> FEdges;
  std::vector<TKuraJoinStep> FSteps;
  std::string FDriverReason;
};

}  // namespace kura
