// TKuraExprPreparer: turns a verified filter tree into the form a filter
// evaluates and optimises.
//
//   1. Constant folding: every subtree without a column reference (and
//      without aggregates or sub-selects) is evaluated once and replaced by
//      a constant node that keeps the subtree in FParamExpToken, so that
//      Refold can recompute parameters and functions such as CURRENT_DATE.
//      A numeric constant compared with a numeric column of another type is
//      converted to the column's type when the value fits exactly; otherwise
//      it keeps its value and is marked FInvalidValue.
//   2. A comparison (or LIKE, IN, BETWEEN) whose operands are all wrapped in
//      UPPER(...), or all in LOWER(...), is marked case-insensitive.
//   3. "=" / "<>" with a non-NULL string constant on the right becomes an
//      etCOMPARE node when the filter is case-insensitive or the constant
//      ends in a run of '*' with no other '*'. Unless partial comparison is
//      off, the trailing '*' are removed and only the remaining characters
//      compare (a prefix match); a constant of '*' only makes both sides
//      TRUE, so "=" passes every record and "<>" none.
//   4. LIKE / NOT LIKE whose pattern's only wildcard is a trailing run of
//      '%' (no '_') become "=" / "<>" prefix comparisons the same way; a
//      pattern of '%' only becomes TRUE.
#pragma once

#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprToken.h"

namespace kura {

class TKuraExprPreparer {
 public:
  using TPtr = TKuraExprToken::TPtr;

  TKuraExprPreparer(TKuraExprEvaluator& evaluator, bool caseInsensitive, bool noPartialCompare)
      : FEvaluator(evaluator),
        FCaseInsensitive(caseInsensitive),
        FNoPartialCompare(noPartialCompare) {}

  void Prepare(TPtr& tree);
  // Re-evaluates the folded constants; true when any value changed.
  bool Refold(TKuraExprToken& tree);

 private:
  bool Fold(TPtr& node);  // returns whether the subtree reads a column
  void FoldInto(TPtr& node);
  void ConvertToColumnType(TKuraExprToken& constant, const TKuraExprToken& column);
  void Rewrite(TPtr& node);
  void MarkCaseInsensitive(TKuraExprToken& node);
  void PrepareCompare(TPtr& node);
  void PrepareLike(TPtr& node);
  // The prefix comparison of `left` with `prefix` (partial, case by option).
  void MakePrefixCompare(TPtr& node, TKuraExprOperator op, std::string prefix);
  void MakeTrue(TPtr& node, TKuraExprOperator op);

  TKuraExprEvaluator& FEvaluator;
  bool FCaseInsensitive;
  bool FNoPartialCompare;
};

}  // namespace kura
