// TKuraFunctionDefinition: one custom function as the engine's function
// table holds it (filled from the engine's Functions at activation).
//
//   FunctionName      up to 128 characters
//   ResultType/Sub    data type codes
//   ParamCount        number of parameters used
//   ParamDefinitions  64 (data type, subtype) pairs
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace kura {

struct TKuraFunctionDefinition {
  static constexpr size_t MaxNameLength = 128;
  static constexpr size_t MaxParams = 64;

  std::string FunctionName;
  uint8_t ResultType = 0;
  uint8_t ResultSubType = 0;
  uint8_t ParamCount = 0;
  std::array<std::pair<uint8_t, uint8_t>, MaxParams> ParamDefinitions{};
};

}  // namespace kura
