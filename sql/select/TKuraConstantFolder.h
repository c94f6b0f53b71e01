// TKuraConstantFolder: evaluates once per scan the parts of a statement's
// conditions that no row can change, so that a row costs only what
// depends on it, and so that a bound such as
//
//   Start BETWEEN CAST('2024-03-01 00:00' AS TIMESTAMP) AND CAST(...)
//
// is a constant the master range and the join planner can use.
//
// A subtree is folded when it reads no column, holds no aggregate and no
// sub-query, and calls nothing whose value may differ from one row to the
// next (RAND, the current date and time, a new GUID, the last
// auto-increment value, custom functions). It is replaced by a constant
// node of the same type, literal and position, which keeps the subtree in
// FParamExpToken; Restore puts every subtree back. A statement folds at the
// start of each scan and restores first, so parameters bound anew between
// executions are read again. CASE options and IN tuples are never folded as
// such (their parents read them structurally); their operands may be.
//
// A subtree whose evaluation fails is left in place: it is then evaluated
// per row as before, and fails (or not, when no row comes) as before.
//
// The folder keeps the slots of the replaced subtrees: the trees must
// outlive it (or be restored first) and keep their shape meanwhile; one
// thread.
#pragma once

#include <vector>

#include "engine/expr/TKuraExprToken.h"

namespace kura {

class TKuraExprEvaluator;

class TKuraConstantFolder {
 public:
  TKuraConstantFolder() = default;
  ~TKuraConstantFolder() { Restore(); }
  TKuraConstantFolder(const TKuraConstantFolder&) = delete;
  TKuraConstantFolder& operator=(const TKuraConstantFolder&) = delete;

  // Folds the constant subtrees of `tree` (a null tree is left alone),
  // evaluating them with `evaluator`.
  void Fold(TKuraExprToken::TPtr& tree, TKuraExprEvaluator& evaluator);
  // Puts every folded subtree back, latest first.
  void Restore() noexcept;
  size_t FoldedCount() const { return FFolded.size(); }

  // Whether the node's value may differ between rows although it reads no
  // column.
  static bool Volatile(const TKuraExprToken& node);

 private:
  // Returns whether the subtree must stay (it reads a column, an
  // aggregate, a sub-query or something volatile); folds the constant
  // parts below a subtree that stays.
  bool Walk(TKuraExprToken::TPtr& node);
  static bool Foldable(const TKuraExprToken& node);
  void FoldInto(TKuraExprToken::TPtr& node);

  TKuraExprEvaluator* FEvaluator = nullptr;
  std::vector<TKuraExprToken::TPtr*> FFolded;
};

}  // namespace kura
