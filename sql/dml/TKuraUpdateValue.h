// TKuraUpdateValue: one value of an INSERT or UPDATE, in the order of the
// target columns.
#pragma once

#include <string>

#include "engine/expr/TKuraExprToken.h"

namespace kura {

struct TKuraUpdateValue {
  std::string FExpressionLiteral;
  TKuraExprToken::TPtr FExpressionTokens;
};

}  // namespace kura
