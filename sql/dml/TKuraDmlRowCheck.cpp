#include "sql/dml/TKuraDmlRowCheck.h"

#include <vector>

namespace kura {
namespace {

// The AND terms of a condition, left to right (the evaluator's order).
void CollectTerms(TKuraExprToken& node, std::vector<TKuraExprToken*>& terms) {
  if (node.FTokenType == etBINARY && node.FTokenOperator == eoAND && node.FLeftExpToken &&
      node.FRightExpToken) {
    CollectTerms(*node.FLeftExpToken, terms);
    CollectTerms(*node.FRightExpToken, terms);
    return;
  }
  terms.push_back(&node);
}

}  // namespace

TKuraDmlRowCheck::~TKuraDmlRowCheck() {
  Disarm();
}

void TKuraDmlRowCheck::Disarm() noexcept {
  FCondition.Clear();
  FFolder.Restore();
  FWhere.reset();
}

void TKuraDmlRowCheck::Arm(const TKuraExprToken* where, const TKuraRecordFields& fields,
                           TKuraExprEvaluator& evaluator) {
  Disarm();
  if (where == nullptr) return;
  FWhere = where->Copy();
  FFolder.Fold(FWhere, evaluator);
  std::vector<TKuraExprToken*> terms;
  CollectTerms(*FWhere, terms);
  FCondition.Compile(terms, &fields, evaluator);
}

bool TKuraDmlRowCheck::Passes(std::span<const uint8_t> record) const {
  return FCondition.Passes(record.data());
}

}  // namespace kura
