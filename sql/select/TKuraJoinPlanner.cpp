/*
 * Orders the row source's tables and decides how each later table finds its rows. Plan surveys
 * each table's record count and WHERE-bounded estimate, collects column equalities between tables
 * as edges, and splits the tables into runs at outer joins. It then orders each run, with a chosen
 * driver followed by greedy additions in the first run and greedy additions alone in later ones.
 * BuildSteps turns the order into steps: it places each ON term, picks each step's key equality
 * and decides index lookup from a running row estimate. FTables and FEdges must be filled by
 * Survey and CollectEdges before any ordering reads them.
 */
#include "sql/select/TKuraJoinPlanner.h"

#include <algorithm>

#include "engine/expr/TKuraExprToken.h"
#include "sql/select/TKuraMasterRange.h"
#include "sql/select/TKuraRowSource.h"

namespace kura {
namespace {

constexpr double kProbeReads = 3;  // records' worth of work per index lookup

// Flattens a tree of binary ANDs into its conjuncts, left to right, so (a AND b) AND c gives a, b,
// c. An AND node missing a child is kept whole as one term, and a null node adds nothing.
void AndTerms(TKuraExprToken* node, std::vector<TKuraExprToken*>& terms) {
  if (node == nullptr) return;
  if (node->FTokenType == etBINARY && node->FTokenOperator == eoAND && node->FLeftExpToken &&
      node->FRightExpToken) {
    AndTerms(node->FLeftExpToken.get(), terms);
    AndTerms(node->FRightExpToken.get(), terms);
    return;
  }
  terms.push_back(node);
}

// Collects every positive field number the term refers to, through both operands and all
// arguments. Duplicates stay; PlaceTerms only takes the maximum position, so they do no harm.
void NamedFields(const TKuraExprToken& node, std::vector<int16_t>& fields) {
  if (node.FTokenType == etFIELD && node.FFieldNumber > 0) fields.push_back(node.FFieldNumber);
  for (const TKuraExprToken* child : {node.FLeftExpToken.get(), node.FRightExpToken.get()}) {
    if (child != nullptr) NamedFields(*child, fields);
  }
  for (const TKuraExprToken::TPtr& argument : node.FArgumentExpTokens) {
    NamedFields(*argument, fields);
  }
}

bool IsOuter(TKuraJoinType type) {
  return type == jtLeftOuter || type == jtRightOuter;
}

}  // namespace

TKuraJoinPlanner::TKuraJoinPlanner(const TKuraRowSource& source, TKuraJoinOptions options,
                                   bool optimize)
    : FSource(source), FOptions(options), FOptimize(optimize && !options.NoJoinOptimize) {}

std::vector<TKuraJoinStep> TKuraJoinPlanner::Plan() {
  // One table: nothing to order, and no key range to estimate twice.
  if (FSource.TableCount() < 2) FOptimize = false;
  Survey();
  CollectEdges();
  // A new run starts at the first table, at every outer-join target and right after one, so each
  // outer target is a run of its own: A, B INNER, C LEFT OUTER, D INNER gives runs {A,B}, {C},
  // {D}.
  std::vector<std::vector<size_t>> runs;
  for (size_t i = 0; i < FSource.TableCount(); ++i) {
    const bool outer = IsOuter(FSource.Table(i).JoinType());
    const bool newRun = runs.empty() || outer || IsOuter(FSource.Table(runs.back()[0]).JoinType());
    if (newRun) runs.emplace_back();
    runs.back().push_back(i);
  }
  std::vector<size_t> order;
  for (const std::vector<size_t>& run : runs) {
    // Earlier runs hold exactly the lower-numbered tables, so run.front() is also the position
    // where this run begins in the final order, and PlaceTerms uses it as a position.
    for (size_t t : run) FTables[t].RunStart = run.front();
    const std::vector<size_t> ordered = OrderRun(run, order);
    order.insert(order.end(), ordered.begin(), ordered.end());
  }
  BuildSteps(order);
  return std::move(FSteps);
}

// Record counts and, for the tables that may drive, what the WHERE
// condition's index bounds and the sub-query filters leave of them.
void TKuraJoinPlanner::Survey() {
  FTables.assign(FSource.TableCount(), {});
  // With any RIGHT OUTER join in the statement, no table gets a key-range estimate, so Rows stays
  // the record count and Rank reflects only sub-query filters.
  bool rightOuter = false;
  for (size_t i = 0; i < FSource.TableCount(); ++i) {
    rightOuter = rightOuter || FSource.Table(i).JoinType() == jtRightOuter;
  }
  for (size_t i = 0; i < FSource.TableCount(); ++i) {
    TKuraSourceTable& table = FSource.Table(i);
    TTable& t = FTables[i];
    t.Records = table.RecordCount();
    t.Rows = t.Records;
    for (const auto& filter : FSource.SubSelectFilters()) {
      t.Filtered = t.Filtered ||
                   (&filter->Table() == &table && filter->Use() == TKuraSubSelectFilter::suFilter);
    }
    // A sub-query filter on this table ranks it like an indexed range.
    if (t.Filtered) t.Rank = 1;
    const bool inner = table.JoinType() == jtNone || table.JoinType() == jtInner;
    if (!FOptimize || rightOuter || !inner) continue;
    const auto choice = TKuraMasterRange::Find(table.Cursor(), FSource.Where(), table.FieldBase());
    if (!choice) continue;
    // The key range is set only long enough to count the records inside it and is then cleared
    // again; that count becomes Rows.
    table.SetKeyRange(choice->IndexPos, choice->Range);
    t.Rows = table.RecordCount();
    table.ClearKeyRange();
    t.Rank = TKuraMasterRange::IsEquality(choice->Range) ? 2 : 1;
  }
}

// Equalities between columns of two tables that a hash or an index can
// serve: from the AND terms of the inner joins' ON conditions and, unless
// NOWHEREJOINS, of WHERE.
void TKuraJoinPlanner::CollectEdges() {
  FEdges.clear();
  const auto add = [&](TKuraExprToken* term, bool fromWhere) {
    int16_t a = 0;
    int16_t b = 0;
    if (FSource.EquiJoinColumns(*term, a, b)) FEdges.push_back({term, {a, b}, fromWhere});
  };
  // Only explicit INNER JOIN targets contribute ON terms. Outer-join ON conditions never become
  // edges, and comma joins get theirs from WHERE.
  for (size_t i = 1; i < FSource.TableCount(); ++i) {
    if (FSource.Table(i).JoinType() != jtInner) continue;
    std::vector<TKuraExprToken*> terms;
    AndTerms(FSource.Table(i).JoinTokens().get(), terms);
    for (TKuraExprToken* term : terms) add(term, false);
  }
  if (FOptions.NoWhereJoins) return;
  std::vector<TKuraExprToken*> terms;
  AndTerms(FSource.Where(), terms);
  for (TKuraExprToken* term : terms) add(term, true);
}

std::vector<size_t> TKuraJoinPlanner::OrderRun(const std::vector<size_t>& run,
                                               std::vector<size_t>& order) {
  // Without optimization every run keeps its written order. A one-table run after the first has
  // nothing to reorder, while a one-table first run still goes through ChooseDriver.
  if (!FOptimize || (run.size() == 1 && !order.empty())) return run;
  std::vector<size_t> joined = order;
  std::vector<size_t> rest = run;
  if (order.empty()) {
    const size_t driver = ChooseDriver(run, order);
    joined.push_back(driver);
    rest.erase(std::find(rest.begin(), rest.end(), driver));
  }
  // The first run starts from the driver's rows; later runs restart from one outer row rather than
  // carrying over the earlier runs' estimate.
  double outer = order.empty() ? double(FTables[joined.front()].Rows) : 1;
  int indexed = 0;
  Greedy(joined, rest, outer, indexed);
  // Returns only the tables appended after the earlier runs.
  return {joined.begin() + long(order.size()), joined.end()};
}

size_t TKuraJoinPlanner::ChooseDriver(const std::vector<size_t>& run,
                                      const std::vector<size_t>& before) {
  size_t best = run.front();
  double bestCost = 0;
  int bestIndexed = -1;
  for (size_t d : run) {
    std::vector<size_t> order = before;
    order.push_back(d);
    std::vector<size_t> rest;
    for (size_t t : run) {
      if (t != d) rest.push_back(t);
    }
    double outer = double(FTables[d].Rows);
    int indexed = 0;
    const double cost = outer + Greedy(order, rest, outer, indexed);
    // The first candidate always wins. With costs, a later one must be strictly cheaper; without
    // costs, it needs a higher Rank, or an equal Rank and more tables reached by index. Ties
    // therefore keep the table written earlier.
    const bool better = bestIndexed < 0 ||
                        (FOptions.JoinOptimizeCosts ? cost < bestCost
                                                    : FTables[d].Rank > FTables[best].Rank ||
                                                          (FTables[d].Rank == FTables[best].Rank &&
                                                           indexed > bestIndexed));
    if (!better) continue;
    best = d;
    bestCost = cost;
    bestIndexed = indexed;
  }
  const TTable& t = FTables[best];
  if (FOptions.JoinOptimizeCosts) {
    FDriverReason =
        "the cheapest start: about " + std::to_string(int64_t(bestCost)) + " records read in all";
  } else if (t.Rank == 2) {
    FDriverReason = "an index finds the one value its WHERE condition asks of a column";
  } else if (t.Rank == 1) {
    FDriverReason = "an index answers part of its WHERE condition";
  } else if (bestIndexed > 0) {
    FDriverReason = "no WHERE condition narrows any table by an index, and from it " +
                    std::to_string(bestIndexed) +
                    " of the other tables are reached through "
                    "their indexes";
  } else {
    FDriverReason = "no WHERE condition narrows any table by an index; it is written first";
  }
  return best;
}

double TKuraJoinPlanner::Greedy(std::vector<size_t>& order, std::vector<size_t> rest,
                                double& outerRows, int& indexed) const {
  double total = 0;
  // Each round appends the remaining table that ranks best against the tables already ordered, and
  // that table's row estimate becomes the outer rows for the next round.
  while (!rest.empty()) {
    size_t best = 0;
    TReach bestReach;
    double bestCost = 0;
    double bestOuter = 0;
    for (size_t k = 0; k < rest.size(); ++k) {
      const size_t t = rest[k];
      const TReach reach = Reach(t, order);
      // Each candidate is costed on its own copy, so only the chosen table's estimate is kept.
      double outer = outerRows;
      const double cost = StepCost(t, reach, outer);
      const size_t b = rest[best];
      // Without costs, an index reach beats a hash reach, which beats none; then the better Rank
      // wins. Candidates are scanned in rest's order, which stays the written order, so ties go to
      // the earliest table.
      const bool better =
          k == 0 || (FOptions.JoinOptimizeCosts
                         ? cost < bestCost
                         : reach.Kind > bestReach.Kind ||
                               (reach.Kind == bestReach.Kind && FTables[t].Rank > FTables[b].Rank));
      if (!better) continue;
      best = k;
      bestReach = reach;
      bestCost = cost;
      bestOuter = outer;
    }
    order.push_back(rest[best]);
    rest.erase(rest.begin() + long(best));
    total += bestCost;
    outerRows = bestOuter;
    if (bestReach.Kind == 2) ++indexed;
  }
  return total;
}

bool TKuraJoinPlanner::Joined(size_t table, const std::vector<size_t>& joined) const {
  return std::find(joined.begin(), joined.end(), table) != joined.end();
}

int TKuraJoinPlanner::IndexLedBy(size_t table, int16_t field) const {
  TKuraSourceTable& source = FSource.Table(table);
  // Field numbers are global across the source, and subtracting the table's FieldBase gives the
  // column within its cursor. A negative result is treated as no index.
  return TKuraMasterRange::IndexForField(source.Cursor(), int16_t(field - source.FieldBase()));
}

TKuraJoinPlanner::TReach TKuraJoinPlanner::Reach(size_t table,
                                                 const std::vector<size_t>& joined) const {
  TReach best;
  for (const TEdge& edge : FEdges) {
    // Each edge is tried both ways round, so an equality written in either direction can reach
    // this table.
    for (int side = 0; side < 2; ++side) {
      const int16_t inner = edge.Field[side];
      const int16_t outer = edge.Field[1 - side];
      if (FSource.TableOf(inner) != table || !Joined(FSource.TableOf(outer), joined)) continue;
      const int index = IndexLedBy(table, inner);
      const int kind = index >= 0 ? 2 : 1;
      // Only a strictly better kind replaces the best, so among equal reaches the first edge in
      // FEdges (ON terms before WHERE terms) is kept.
      if (kind > best.Kind) best = {kind, &edge, inner, outer, index};
    }
  }
  return best;
}

// Records' worth of work to join `table` to `outerRows` rows, and the
// rows after it (a key join multiplies them by the table's records per
// record of the table it meets, at least 1).
double TKuraJoinPlanner::StepCost(size_t table, const TReach& reach, double& outerRows) const {
  const double records = double(FTables[table].Records);
  // With no equality, the table is read once, each outer row is tried against every record, and
  // the estimate multiplies by its WHERE-bounded rows. For example, 10 outer rows and 1000 records
  // cost 1000 + 10000 = 11000.
  if (reach.Kind == 0) {
    const double cost = records + outerRows * records;
    outerRows *= std::max<double>(1, double(FTables[table].Rows));
    return cost;
  }
  // This is the table on the other side of the equality, counted as at least 1 record so the
  // division below never divides by zero.
  const double other = double(std::max<int64_t>(1, FTables[FSource.TableOf(reach.Outer)].Records));
  // An index costs three reads per outer row, capped at reading the whole table; a hash reads the
  // records once; both add one per outer row. For 50 outer rows, 2000 records and 500 on the other
  // side: index min(150, 2000) + 50 = 200, hash 2050, and the outer rows become 50 × 4 = 200.
  const double cost =
      (reach.Kind == 2 ? std::min(outerRows * kProbeReads, records) : records) + outerRows;
  outerRows *= std::max(1.0, records / other);
  return cost;
}

void TKuraJoinPlanner::BuildSteps(const std::vector<size_t>& order) {
  FSteps.assign(order.size(), {});
  // Maps each table's FROM index to its place in the order; order lists every table once.
  std::vector<size_t> position(order.size());
  for (size_t p = 0; p < order.size(); ++p) {
    FSteps[p].Table = order[p];
    position[order[p]] = p;
  }
  PlaceTerms(FSteps, position);
  for (size_t p = 1; p < FSteps.size(); ++p) {
    ChooseKey(FSteps[p], {order.begin(), order.begin() + long(p)});
  }
  ChooseAccess(FSteps);
}

void TKuraJoinPlanner::PlaceTerms(std::vector<TKuraJoinStep>& steps,
                                  const std::vector<size_t>& position) const {
  for (size_t t = 1; t < FSource.TableCount(); ++t) {
    TKuraExprToken* on = FSource.Table(t).JoinTokens().get();
    if (on == nullptr) continue;
    if (IsOuter(FSource.Table(t).JoinType())) {
      // An outer join's ON condition stays whole at its target's step.
      steps[position[t]].Terms.push_back(on);
      continue;
    }
    std::vector<TKuraExprToken*> terms;
    AndTerms(on, terms);
    for (TKuraExprToken* term : terms) {
      std::vector<int16_t> fields;
      NamedFields(*term, fields);
      // A term goes to the latest step among the tables it names, but never before its own run's
      // start, so a term naming no column is tested at the run's first step.
      size_t at = FTables[t].RunStart;
      for (int16_t field : fields) at = std::max(at, position[FSource.TableOf(field)]);
      steps[at].Terms.push_back(term);
    }
  }
}

// The equality that finds the step's rows: from its own terms (an outer
// join's: from the AND terms of its ON condition), else, for inner and
// comma joins, from WHERE; one whose column leads an index first.
void TKuraJoinPlanner::ChooseKey(TKuraJoinStep& step, const std::vector<size_t>& joined) const {
  const TKuraJoinType type = FSource.Table(step.Table).JoinType();
  std::vector<TKuraExprToken*> own;
  // The step's terms are split again here, so an outer join's ON condition also offers its AND
  // terms as keys.
  for (TKuraExprToken* term : step.Terms) AndTerms(term, own);
  std::vector<std::pair<TKuraExprToken*, bool>> candidates;
  for (TKuraExprToken* term : own) candidates.emplace_back(term, false);
  if (!IsOuter(type) && !FOptions.NoWhereJoins) {
    std::vector<TKuraExprToken*> where;
    AndTerms(FSource.Where(), where);
    for (TKuraExprToken* term : where) candidates.emplace_back(term, true);
  }
  for (const auto& [term, fromWhere] : candidates) {
    int16_t a = 0;
    int16_t b = 0;
    if (!FSource.EquiJoinColumns(*term, a, b)) continue;
    // Normalizes the pair so that a is this step's column and b the earlier one.
    if (FSource.TableOf(b) == step.Table) std::swap(a, b);
    if (FSource.TableOf(a) != step.Table || !Joined(FSource.TableOf(b), joined)) continue;
    const int index = IndexLedBy(step.Table, a);
    // Once a key is set, only a candidate with an index replaces one without. So the first indexed
    // equality wins, else the first of any, with own terms tried before WHERE's.
    if (step.KeyField != 0 && (step.IndexPos >= 0 || index < 0)) continue;
    step.KeyField = a;
    step.OuterField = b;
    step.KeyFromWhere = fromWhere;
    step.IndexPos = index;
    // KeyDecides holds only when the key is the step's single own term: not part of a split AND
    // and not taken from WHERE.
    step.KeyDecides = !fromWhere && step.Terms.size() == 1 && step.Terms.front() == term;
  }
}

// Index lookups where the outer rows are few against the table's records.
void TKuraJoinPlanner::ChooseAccess(std::vector<TKuraJoinStep>& steps) const {
  // Estimates are recomputed along the final order, starting from the driver's WHERE-bounded rows.
  double outer = double(FTables[steps.front().Table].Rows);
  steps.front().Rows = FTables[steps.front().Table].Rows;
  for (size_t p = 1; p < steps.size(); ++p) {
    TKuraJoinStep& step = steps[p];
    const TTable& t = FTables[step.Table];
    // Lookup needs an index key, no sub-query filter, no RIGHT OUTER target, and fewer probe reads
    // than records. For example, 100 outer rows give 300 reads, below 1000 records, so the index
    // is used; 400 rows give 1200 reads, so it is not.
    step.Lookup = step.IndexPos >= 0 && !t.Filtered &&
                  FSource.Table(step.Table).JoinType() != jtRightOuter &&
                  outer * kProbeReads < double(t.Records);
    TReach reach;
    // The reach is rebuilt from the chosen key, so the estimate follows the equality ChooseKey
    // actually picked.
    reach.Kind = step.KeyField == 0 ? 0 : (step.IndexPos >= 0 ? 2 : 1);
    reach.Outer = step.OuterField;
    StepCost(step.Table, reach, outer);
    // Rows is the running estimate after this step, clamped below the int64 maximum (about
    // 9.22e18) before conversion.
    step.Rows = int64_t(std::min<double>(outer, 9e18));
  }
}

}  // namespace kura
