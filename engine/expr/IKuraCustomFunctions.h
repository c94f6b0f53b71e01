// IKuraCustomFunctions: the functions an application adds to the
// expression language by name (the engine's function table with its
// handler). The parser asks FindFunction for a name none of the built-in
// functions has; the node it makes (etFUNC, eoCUSTOMFUNC, FFieldName = the
// name as defined) keeps a non-owning pointer to this object, which must
// outlive every tree parsed with it, and the evaluator calls CallFunction
// with the argument values on each evaluation.
//
// A custom name shadows a column of the same name.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/types/TKuraValue.h"

namespace kura {

class IKuraCustomFunctions {
 public:
  struct TSignature {
    std::string Name;  // as defined
    uint8_t ResultType = 0;
    uint8_t ResultSubType = 0;
    size_t ParamCount = 0;
  };

  virtual ~IKuraCustomFunctions() = default;
  // Looks `name` up without regard to case.
  virtual bool FindFunction(const std::string& name, TSignature& signature) const = 0;
  // The value for these arguments; engine errors pass through.
  virtual TKuraValue CallFunction(const std::string& name,
                                  const std::vector<TKuraValue>& params) = 0;
};

}  // namespace kura
