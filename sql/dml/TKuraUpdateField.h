// TKuraUpdateField: one target column of an INSERT or UPDATE, resolved
// against the target table at prepare.
#pragma once

#include <cstdint>
#include <string>

#include "engine/expr/TKuraExprToken.h"

namespace kura {

struct TKuraUpdateField {
  std::string FFieldName;
  uint16_t FFieldNum = 0;  // 1-based field position in the target
  std::string FAliasName;  // the table qualifier as written, else empty
  uint8_t FDataType = 0;
  uint8_t FSubType = 0;
  uint16_t FDataSize = 0;
  uint8_t FDataDecimals = 0;
  std::string FExpressionLiteral;
  // The column reference as parsed; null for the implicit all-columns list.
  TKuraExprToken::TPtr FExpressionTokens;
};

}  // namespace kura
