/*
 * Replaces constant subtrees of an expression tree with constant nodes evaluated once, and can
 * undo the change. Walk works bottom-up and reports whether a subtree must stay. Below a subtree
 * that stays, it folds the largest constant children; Fold folds the root itself when nothing in
 * the tree must stay. FoldInto parks the original subtree under the new node and records the slot,
 * so Restore can move each subtree back.
 */
#include "sql/select/TKuraConstantFolder.h"

#include <exception>

#include "engine/expr/TKuraExprEvaluator.h"

namespace kura {
namespace {

using TPtr = TKuraExprToken::TPtr;

}  // namespace

bool TKuraConstantFolder::Volatile(const TKuraExprToken& node) {
  switch (node.FTokenOperator) {
    case eoRAND:
    case eoCURDATE:
    case eoCURTIME:
    case eoCURTIMESTAMP:
    case eoCURGUID:
    case eoLASTAUTOINC:
    case eoIDENTCURRENT:
    case eoCUSTOMFUNC:
      return true;
    default:
      return false;
  }
}

// Operators and functions only: a constant is one already, a field or a
// parameter is read, and the structural nodes belong to their parents.
bool TKuraConstantFolder::Foldable(const TKuraExprToken& node) {
  switch (node.FTokenType) {
    case etUNARY:
    case etBINARY:
    case etCOMPARE:
    case etEXTBINARY:
    case etFUNC:
      return node.FTokenOperator != eoCASEOPTION && node.FTokenOperator != eoCASERESULT &&
             node.FTokenOperator != eoTUPLE;
    default:
      return false;
  }
}

void TKuraConstantFolder::Fold(TPtr& tree, TKuraExprEvaluator& evaluator) {
  if (!tree) return;
  // The evaluator is kept for FoldInto, which Walk reaches without it as a parameter.
  FEvaluator = &evaluator;
  if (!Walk(tree) && Foldable(*tree)) FoldInto(tree);
}

bool TKuraConstantFolder::Walk(TPtr& node) {
  // The children of these nodes are not walked, so constant parts inside an aggregate's argument
  // or a sub-query stay unfolded.
  if (node->FTokenType == etFIELD || node->IsAggregate() || node->IsSubQuery() || Volatile(*node)) {
    return true;
  }
  // A constant does not force its parent to stay, but it is not Foldable itself, so it is never
  // wrapped again.
  if (node->FTokenType == etCONST) return false;  // a parameter's value holds for the scan
  std::vector<TPtr*> children;
  if (node->FLeftExpToken) children.push_back(&node->FLeftExpToken);
  if (node->FRightExpToken) children.push_back(&node->FRightExpToken);
  for (TPtr& argument : node->FArgumentExpTokens) children.push_back(&argument);
  std::vector<bool> stays(children.size());
  bool any = false;
  for (size_t i = 0; i < children.size(); ++i) {
    stays[i] = Walk(*children[i]);
    any = any || stays[i];
  }
  // Deferring to the caller means the largest constant subtree is evaluated once, not each of its
  // parts. Example: in (1 + 2) * x the product stays because of x, and only 1 + 2 is folded.
  if (!any && Foldable(*node)) return false;  // the caller folds this whole subtree
  for (size_t i = 0; i < children.size(); ++i) {
    // This also covers a parent that cannot be folded, such as an IN tuple: in (1 + 1, 2) the 1 +
    // 1 is folded.
    if (!stays[i] && Foldable(**children[i])) FoldInto(*children[i]);
  }
  return true;
}

void TKuraConstantFolder::FoldInto(TPtr& node) {
  try {
    FEvaluator->Evaluate(*node);
  } catch (const std::exception&) {
    // A failed subtree is not recorded in FFolded, so Restore leaves it alone.
    return;  // evaluated per row instead, failing as it did
  }
  auto constant = std::make_unique<TKuraExprToken>(etCONST, eoCONST);
  constant->CopyAttributes(*node);
  constant->FTokenType = etCONST;
  constant->FTokenOperator = eoCONST;
  constant->FIsParameter = false;
  constant->CopyValue(*node);
  constant->FUpperExpToken = node->FUpperExpToken;
  // FFolded holds the address of the tree's slot, which is why the tree must keep its shape until
  // Restore.
  constant->FParamExpToken = std::move(node);
  node = std::move(constant);
  FFolded.push_back(&node);
}

void TKuraConstantFolder::Restore() noexcept {
  for (auto it = FFolded.rbegin(); it != FFolded.rend(); ++it) {
    TPtr& slot = **it;
    // The slot gets back the original subtree that its constant holds.
    slot = std::move(slot->FParamExpToken);
  }
  FFolded.clear();
}

}  // namespace kura
