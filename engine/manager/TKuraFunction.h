// TKuraFunction: one item of the engine's Functions collection: a custom
// function's name, result type and parameter types, as the application
// declares it. Activation turns each into a TKuraFunctionDefinition.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kura {

struct TKuraFunction {
  std::string Name;
  uint8_t ResultType = 0;  // 0: missing, refused at activation
  uint8_t ResultSubType = 0;
  std::vector<std::pair<uint8_t, uint8_t>> Params;  // (data type, subtype)
};

}  // namespace kura
