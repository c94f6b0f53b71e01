/*
 * Copies, folds and compiles a WHERE condition once in Arm, then tests record images with it in
 * Passes.
 */
#include "sql/dml/TKuraDmlRowCheck.h"

#include <vector>

namespace kura {
TKuraDmlRowCheck::~TKuraDmlRowCheck() {
  Disarm();
}

void TKuraDmlRowCheck::Disarm() noexcept {
  // The compiled form and the folder are cleared before the copy is freed, since both point into
  // it.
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
  TKuraScanCondition::CollectTerms(*FWhere, terms);
  FCondition.Compile(terms, &fields, evaluator);
}

bool TKuraDmlRowCheck::Passes(std::span<const uint8_t> record) const {
  return FCondition.Passes(record.data());
}

}  // namespace kura
