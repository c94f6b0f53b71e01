/*
 * Lifts aggregate calls out of expression trees and computes their per-group values. Extract swaps
 * each outermost aggregate subtree for a field node numbered after its place in the list, and the
 * list keeps the aggregate node. For every row of a group, Accumulate folds the aggregate's
 * argument into that group's TKuraAggregateState. Result then turns the state into the group's
 * value; RUNSUM also uses a running total that the caller carries from group to group.
 */
#include "sql/select/TKuraAggregate.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "sql/select/KuraSelectValues.h"
#include "sql/select/TKuraRowSource.h"

namespace kura {
namespace {

using TPtr = TKuraExprToken::TPtr;

// Visits left, right, then the arguments. Children are passed by reference, so a visitor such as
// Extract may replace them.
template <class TVisit>
void ForEachChild(TKuraExprToken& node, TVisit&& visit) {
  if (node.FLeftExpToken) visit(node.FLeftExpToken);
  if (node.FRightExpToken) visit(node.FRightExpToken);
  for (TPtr& arg : node.FArgumentExpTokens) visit(arg);
}

bool AnyChild(const TKuraExprToken& node, bool (*test)(const TKuraExprToken&)) {
  bool found = false;
  // Once a child has matched, the test is not called for later children.
  ForEachChild(const_cast<TKuraExprToken&>(node),
               [&](TPtr& child) { found = found || test(*child); });
  return found;
}

}  // namespace

bool TKuraAggregate::IsAggregate(const TKuraExprToken& node) {
  return node.IsAggregate();
}

bool TKuraAggregate::ContainsAggregate(const TKuraExprToken& node) {
  return IsAggregate(node) || AnyChild(node, &ContainsAggregate);
}

bool TKuraAggregate::ReadsColumnOutsideAggregates(const TKuraExprToken& node) {
  // Stopping at an aggregate means columns read inside it do not count: SUM(x) + y is true, SUM(x)
  // + 1 is false.
  if (IsAggregate(node)) return false;
  if (node.FTokenType == etFIELD) return true;
  return AnyChild(node, &ReadsColumnOutsideAggregates);
}

void TKuraAggregate::Extract(TPtr& tree, std::vector<TKuraAggregate>& list, int16_t base) {
  // Extract does not descend into an aggregate's own arguments, so the outermost aggregate is the
  // one lifted.
  if (!IsAggregate(*tree)) {
    ForEachChild(*tree, [&](TPtr& child) { Extract(child, list, base); });
    return;
  }
  TPtr field = std::make_unique<TKuraExprToken>(etFIELD, eoFIELD);
  field->CopyAttributes(*tree);
  field->FTokenType = etFIELD;
  field->FTokenOperator = eoFIELD;
  field->FTokenLiteral = tree->FTokenLiteral;
  field->FFieldName = tree->FTokenLiteral;
  // With base 5, the first aggregate lifted becomes field 5 and the second field 6.
  field->FFieldNumber = int16_t(base + int16_t(list.size()));
  field->FLine = tree->FLine;
  field->FColumn = tree->FColumn;
  field->FUpperExpToken = tree->FUpperExpToken;
  // std::exchange puts the field node into the tree and moves the aggregate subtree into the new
  // list entry.
  list.emplace_back(std::exchange(tree, std::move(field)));
}

void TKuraAggregate::Accumulate(TKuraRowSource& source, const TKuraExprEvaluator& evaluator,
                                TKuraAggregateState& state) {
  TKuraExprToken& arg = FNode->Argument(0);
  // COUNT(*) counts every row without evaluating anything.
  if (FNode->FTokenOperator == eoCOUNT && arg.FTokenType == etFIELD && arg.FFieldName == "*") {
    ++state.Count;
    return;
  }
  source.Evaluate(arg);
  const TKuraValue& value = arg.FValue;
  if (value.IsNull) return;
  // A value already seen in this group returns before it is counted, so Count holds distinct
  // non-NULL values.
  if (FNode->FDistinct && !state.Seen.insert(KuraRowKey({value}, 1)).second) return;
  ++state.Count;
  switch (FNode->FTokenOperator) {
    case eoMIN:
    case eoMAX: {
      // The first value is taken as it is. Because the comparison is strict, a later equal value
      // does not replace it.
      const bool first = state.Count == 1;
      const int order = first ? 0 : evaluator.CompareValues(value, state.Extreme);
      if (first || (FNode->FTokenOperator == eoMIN ? order < 0 : order > 0)) state.Extreme = value;
      return;
    }
    case eoLIST:
      // From the second value on, a separator goes before each value. It is argument 1, evaluated
      // on this row, or ", " when that argument is absent or NULL.
      if (state.Count > 1) {
        if (FNode->ArgumentCount() > 1) source.Evaluate(FNode->Argument(1));
        const bool ownSeparator = FNode->ArgumentCount() > 1 && !FNode->Argument(1).FValue.IsNull;
        state.List += ownSeparator ? std::string(FNode->Argument(1).FValue.Text()) : ", ";
      }
      state.List += value.DataType == dtString || value.DataType == dtBlob ? value.Text() : "";
      return;
    case eoCOUNT:
      return;
    default: {
      // SUM, AVG, RUNSUM and STDDEV all accumulate a double sum and sum of squares.
      const double d = value.AsDouble();
      state.Sum += d;
      state.SumSquares += d * d;
      return;
    }
  }
}

TKuraValue TKuraAggregate::Result(const TKuraAggregateState& state, double& runningSum) const {
  const TKuraExprToken& n = *FNode;
  const TKuraValue null = TKuraValue::Null(n.FDataType, n.FSubType, n.FDataSize);
  switch (n.FTokenOperator) {
    case eoCOUNT:
      // The count is returned narrowed to int32_t.
      return TKuraValue::Integer(int32_t(state.Count));
    case eoMIN:
    case eoMAX:
      return state.Count == 0 ? null : state.Extreme;
    case eoLIST:
      return state.Count == 0 ? null : TKuraValue::Blob(state.List, sbMemo);
    case eoAVG:
      return state.Count == 0 ? null : TKuraValue::Float(state.Sum / double(state.Count));
    case eoRUNSUM:
      // The running total grows even for an empty group, where Sum is 0. Example: group sums 3,
      // none, 4 give 3, NULL, 7.
      runningSum += state.Sum;
      return state.Count == 0 ? null : TKuraValue::Float(runningSum);
    case eoSTDDEV: {
      if (state.Count < 2) return null;
      const double c = double(state.Count);
      // Sample variance with divisor c - 1. Values 2 and 4 give (20 - 36 / 2) / 1 = 2, so the
      // result is about 1.414. The max guards against rounding below zero.
      const double variance = (state.SumSquares - state.Sum * state.Sum / c) / (c - 1);
      return TKuraValue::Float(std::sqrt(std::max(0.0, variance)));
    }
    default:
      return state.Count == 0 ? null : TKuraValue::Float(state.Sum);
  }
}

}  // namespace kura
