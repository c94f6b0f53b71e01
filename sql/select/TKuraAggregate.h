// TKuraAggregate: one aggregate function of a grouped query (COUNT, SUM,
// RUNSUM, MIN, MAX, AVG, STDDEV, LIST), lifted out of the expression it
// stood in. Extract replaces each aggregate node of a verified tree by a
// column reference numbered `base` + its index in the list, so that the
// rest of the expression is computed from the group's values afterwards.
//
// Each group keeps one TKuraAggregateState per aggregate:
//
//   | function   | value of a group                                         |
//   |------------|----------------------------------------------------------|
//   | COUNT(*)   | rows of the group                                        |
//   | COUNT(x)   | rows with x not NULL                                     |
//   | SUM, AVG   | sum / mean of the non-NULL x; NULL when there is none    |
//   | RUNSUM     | SUM plus the SUM of every group produced before it       |
//   | MIN, MAX   | least / greatest non-NULL x; NULL when there is none     |
//   | STDDEV     | sample standard deviation; NULL below two values         |
//   | LIST       | the non-NULL x joined with the separator (", ")          |
//
// With DISTINCT (COUNT(DISTINCT x), SUM(DISTINCT x), ...) each non-NULL
// value counts once per group: equal meaning the same stored bytes, as for
// DISTINCT rows.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprToken.h"

namespace kura {

class TKuraRowSource;

struct TKuraAggregateState {
  int64_t Count = 0;
  double Sum = 0;
  double SumSquares = 0;
  TKuraValue Extreme;
  std::string List;
  std::unordered_set<std::string> Seen;  // the values met, for DISTINCT
};

class TKuraAggregate {
 public:
  explicit TKuraAggregate(TKuraExprToken::TPtr node) : FNode(std::move(node)) {}

  static bool IsAggregate(const TKuraExprToken& node);
  static bool ContainsAggregate(const TKuraExprToken& node);
  // True when a column is read outside every aggregate of the tree.
  static bool ReadsColumnOutsideAggregates(const TKuraExprToken& node);
  static void Extract(TKuraExprToken::TPtr& tree, std::vector<TKuraAggregate>& list, int16_t base);

  const TKuraExprToken& Node() const { return *FNode; }
  // Adds the current row of `source` to `state`.
  void Accumulate(TKuraRowSource& source, const TKuraExprEvaluator& evaluator,
                  TKuraAggregateState& state);
  // The group's value; `runningSum` carries RUNSUM from group to group.
  TKuraValue Result(const TKuraAggregateState& state, double& runningSum) const;

 private:
  TKuraExprToken::TPtr FNode;
};

}  // namespace kura
