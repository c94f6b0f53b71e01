/*
 * Connects the engine's function table to the expression parser's lookup interface. A lookup
 * copies a definition's name, result type, subtype and parameter count into the parser's
 * signature. A call forwards the name and arguments to the engine's handler.
 */
#include "sql/core/TKuraSqlCustomFunctions.h"

#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineManager.h"

namespace kura {

bool TKuraSqlCustomFunctions::FindFunction(const std::string& name, TSignature& signature) const {
  const TKuraFunctionDefinition* definition = FDatabase.Engine().GetFunctionDefinitionByName(name);
  // For an unknown name it returns false and leaves the signature untouched, so the parser does
  // not treat the name as a custom function.
  if (definition == nullptr) return false;
  signature.Name = definition->FunctionName;
  signature.ResultType = definition->ResultType;
  signature.ResultSubType = definition->ResultSubType;
  signature.ParamCount = definition->ParamCount;
  return true;
}

TKuraValue TKuraSqlCustomFunctions::CallFunction(const std::string& name,
                                                 const std::vector<TKuraValue>& params) {
  return FDatabase.Engine().CustomFunction(name, params);
}

}  // namespace kura
