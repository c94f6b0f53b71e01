/*
 * Holds the AND terms a scan tests on each row. Compile pairs each term tree with a record matcher
 * when a field layout is given. Passes tries each term's matcher on the record image, or else the
 * evaluator. CollectTerms flattens nested ANDs into the list Compile takes.
 */
#include "sql/select/TKuraScanCondition.h"

namespace kura {

void TKuraScanCondition::Compile(const std::vector<TKuraExprToken*>& terms,
                                 const TKuraRecordFields* fields, TKuraExprEvaluator& evaluator) {
  FTerms.clear();
  FEvaluator = &evaluator;
  for (TKuraExprToken* tree : terms) {
    // A null tree is skipped and adds no test to the row.
    if (tree == nullptr) continue;
    TTerm term;
    term.Tree = tree;
    if (fields) term.Matcher = TKuraRecordMatcher::Compile(*tree, *fields, evaluator);
    FTerms.push_back(std::move(term));
  }
}

void TKuraScanCondition::Clear() {
  FTerms.clear();
}

bool TKuraScanCondition::Passes(const uint8_t* record) const {
  for (const TTerm& term : FTerms) {
    // A term with no matcher goes through the evaluator, which reads the current joined row and
    // ignores `record`.
    const bool holds =
        term.Matcher ? term.Matcher->Matches(record) : FEvaluator->EvaluateCondition(*term.Tree);
    if (!holds) return false;
  }
  return true;
}

size_t TKuraScanCondition::CompiledCount() const {
  size_t count = 0;
  for (const TTerm& term : FTerms) count += term.Matcher ? 1 : 0;
  return count;
}

void TKuraScanCondition::CollectTerms(TKuraExprToken& node,
                                      std::vector<TKuraExprToken*>& terms) {
  if (node.FTokenType == etBINARY && node.FTokenOperator == eoAND && node.FLeftExpToken &&
      node.FRightExpToken) {
    CollectTerms(*node.FLeftExpToken, terms);
    CollectTerms(*node.FRightExpToken, terms);
    return;
  }
  terms.push_back(&node);
}

}  // namespace kura
