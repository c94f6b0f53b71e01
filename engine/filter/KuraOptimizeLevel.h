// KuraOptimizeLevel: how far an index answers a filter or one of its parts,
// and the rules that combine the levels of two parts.
//
//   olNone     the part is evaluated against records
//   olPartial  an index narrows the candidates; some records are evaluated
//   olFull     the index alone answers the part
//
//   | left \ right | AND: none  partial full | OR: none partial full |
//   |--------------|-------------------------|-----------------------|
//   | none         |      none  partial part |     none none    none |
//   | partial      |      part  partial part |     none partial part |
//   | full         |      part  partial full |     none partial full |
#pragma once

#include <cstdint>

namespace kura {

enum TKuraOptimizeLevel : uint8_t { olNone = 0, olPartial = 1, olFull = 2 };

constexpr TKuraOptimizeLevel EvaluateAndOptimizeLevels(TKuraOptimizeLevel left,
                                                       TKuraOptimizeLevel right) {
  if (left == olFull && right == olFull) return olFull;
  if (left == olNone && right == olNone) return olNone;
  return olPartial;
}

constexpr TKuraOptimizeLevel EvaluateOrOptimizeLevels(TKuraOptimizeLevel left,
                                                      TKuraOptimizeLevel right) {
  if (left == olNone || right == olNone) return olNone;
  if (left == olFull && right == olFull) return olFull;
  return olPartial;
}

}  // namespace kura
