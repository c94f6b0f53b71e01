// TKuraResultField, TKuraOrderByField, TKuraGroupByField: the parsed
// pieces of a SELECT's select list, ORDER BY and GROUP BY.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expr/TKuraExprToken.h"
#include "engine/format/TKuraFieldDefinition.h"

namespace kura {

struct TKuraResultField {
  TKuraExprToken::TPtr ExpressionTokens;
  std::string ResultName;  // AS name, else the generated name
  bool AutoResultName = true;
  bool IsPlainColumn = false;       // a column reference: its definition is copied
  TKuraFieldDefinition Definition;  // the result column (name, type, size)
  int32_t Line = 0;
  int32_t Column = 0;
};

struct TKuraOrderByField {
  TKuraExprToken::TPtr ExpressionTokens;  // null for a column number
  int32_t ColumnNumber = 0;               // 1-based as written, 0 none
  bool Descending = false;
  int32_t ResultIndex = -1;  // result column it sorts on, else a hidden key
  int32_t Line = 0;
  int32_t Column = 0;
};

struct TKuraGroupByField {
  TKuraExprToken::TPtr ExpressionTokens;  // null for a column number
  int32_t ColumnNumber = 0;
  int32_t ResultIndex = -1;  // result column holding its value, else a hidden column
  int32_t Line = 0;
  int32_t Column = 0;
};

}  // namespace kura
