// TKuraDeleteStatement: DELETE FROM table [[AS] name] [EXCLUSIVE]
// [WHERE condition] [COMMIT ...] [NOJOINOPTIMIZE] [JOINOPTIMIZECOSTS]
// [NOWHEREJOINS].
//
// The candidates passing WHERE are collected first, then each is read
// with its lock, checked again and deleted, inside the statement's
// transaction frame. Further tables (joins, commas) need the query layer's
// row source; until it is there they end in execution error 11950.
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
