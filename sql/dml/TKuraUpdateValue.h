// TKuraUpdateValue: one value of an INSERT or UPDATE, in the order of the
// target columns. For INSERT with a SELECT the value is a column of the
// query's rows; its tree is then a constant of that column's type, used to
// check the value against its target column.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expr/TKuraExprToken.h"

namespace kura {

struct TKuraUpdateValue {
  std::string FExpressionLiteral;
  TKuraExprToken::TPtr FExpressionTokens;
  int32_t FResultColumn = -1;  // the query's column, else -1
};

}  // namespace kura
