// TKuraSqlCustomFunctions: the engine's custom functions (its function
// table and handler) for the expressions of SQL statements: the parser of
// every statement context looks names up here, the evaluator calls the
// engine's handler through it.
#pragma once

#include "engine/expr/IKuraCustomFunctions.h"

namespace kura {

class TKuraDatabaseManager;

class TKuraSqlCustomFunctions : public IKuraCustomFunctions {
 public:
  explicit TKuraSqlCustomFunctions(TKuraDatabaseManager& database) : FDatabase(database) {}

  bool FindFunction(const std::string& name, TSignature& signature) const override;
  TKuraValue CallFunction(const std::string& name, const std::vector<TKuraValue>& params) override;

 private:
  TKuraDatabaseManager& FDatabase;
};

}  // namespace kura
