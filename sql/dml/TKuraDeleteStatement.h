// TKuraDeleteStatement: DELETE FROM table [[AS] name] [EXCLUSIVE]
// [joins | , table ...] [WHERE condition] [COMMIT ...] [NOJOINOPTIMIZE]
// [JOINOPTIMIZECOSTS] [NOWHEREJOINS].
//
// The candidates passing WHERE are collected first, then each is read
// with its lock, checked again and deleted, inside the statement's
// transaction frame. Further tables only take part in the condition: the
// target rows their joined rows select are deleted, each once
// (TKuraDmlJoin).
#pragma once

#include "sql/dml/TKuraDmlStatement.h"

namespace kura {

class TKuraDeleteStatement : public TKuraDmlStatement {
 public:
  explicit TKuraDeleteStatement(TKuraSqlContext& context) : TKuraDmlStatement(context, skDelete) {}

  void Parse() override;
  void Prepare() override;
  void Execute() override;
};

}  // namespace kura
