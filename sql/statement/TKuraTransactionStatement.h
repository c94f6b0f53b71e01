// TKuraTransactionStatement: START TRANSACTION, ROLLBACK and COMMIT.
//
//   START TRANSACTION [WITH table [, table ...]]   restricted to the tables
//   ROLLBACK [WORK]
//   COMMIT [WORK] [FLUSH]                           FLUSH: OS buffers too
//
// Execution errors (11950): "Transaction already in progress for <db>
// database" for a second START, "No transaction in progress for <db>
// database" for ROLLBACK or COMMIT without one.
#pragma once

#include <string>
#include <vector>

#include "sql/core/TKuraSqlStatement.h"

namespace kura {

class TKuraTransactionStatement : public TKuraSqlStatement {
 public:
  TKuraTransactionStatement(TKuraSqlContext& context, uint8_t kind)
      : TKuraSqlStatement(context, kind) {}

  void Parse() override;
  void Execute() override;
  const std::vector<std::string>& Tables() const { return FTables; }
  bool Flush() const { return FFlush; }

 private:
  std::vector<std::string> FTables;
  bool FFlush = false;
};

}  // namespace kura
