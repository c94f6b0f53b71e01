#include "sql/dml/TKuraCompiledAssignment.h"

#include <cstring>

#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {
namespace {

// The value bytes of an integer type (KuraGetInt / KuraPutInt width).
uint16_t IntegerWidth(uint8_t dataType) {
  switch (dataType) {
    case dtSmallInt:
    case dtWord:
      return 2;
    case dtInteger:
      return 4;
    case dtLargeInt:
      return 8;
    default:
      return 0;
  }
}

// A stored integer column: its definition's size is its type's width.
bool IsIntegerColumn(const TKuraFieldDefinition& def) {
  return IntegerWidth(def.DataType) != 0 && def.DataSize == IntegerWidth(def.DataType);
}

bool IsIntegerLiteral(const TKuraExprToken& node) {
  return node.FTokenType == etCONST && !node.FIsParameter && !node.FValue.IsNull &&
         IntegerWidth(node.FValue.DataType) != 0 &&
         node.FValue.Bytes.size() >= IntegerWidth(node.FValue.DataType);
}

// A column of the records `fields` describes, by the number the verifier
// resolved; null when the node is no such column.
const TKuraFieldDefinition* TargetColumn(const TKuraExprToken& node,
                                         const TKuraRecordFields& fields) {
  if (node.FTokenType != etFIELD || node.FFieldNumber < 1 ||
      size_t(node.FFieldNumber) > fields.FieldCount()) {
    return nullptr;
  }
  return &fields.Field(size_t(node.FFieldNumber));
}

}  // namespace

std::optional<TKuraCompiledAssignment> TKuraCompiledAssignment::Compile(
    const TKuraUpdateField& field, const TKuraExprToken& value, const TKuraRecordFields& fields) {
  if (value.FTokenType != etBINARY ||
      (value.FTokenOperator != eoADD && value.FTokenOperator != eoSUB) || !value.FLeftExpToken ||
      !value.FRightExpToken) {
    return std::nullopt;
  }
  if (field.FFieldNum < 1 || field.FFieldNum > fields.FieldCount()) return std::nullopt;
  const TKuraFieldDefinition& target = fields.Field(field.FFieldNum);
  // The sum's type is the stored type: no conversion follows.
  if ((target.DataType != dtInteger && target.DataType != dtLargeInt) || !IsIntegerColumn(target) ||
      value.FDataType != target.DataType) {
    return std::nullopt;
  }
  const bool constantFirst = IsIntegerLiteral(*value.FLeftExpToken);
  const TKuraExprToken& constant = constantFirst ? *value.FLeftExpToken : *value.FRightExpToken;
  const TKuraExprToken& column = constantFirst ? *value.FRightExpToken : *value.FLeftExpToken;
  const TKuraFieldDefinition* source = TargetColumn(column, fields);
  if (!IsIntegerLiteral(constant) || source == nullptr || !IsIntegerColumn(*source)) {
    return std::nullopt;
  }
  TKuraCompiledAssignment compiled;
  compiled.FSourceOffset = source->Offset;
  compiled.FSourceType = source->DataType;
  compiled.FTargetOffset = target.Offset;
  compiled.FTargetType = target.DataType;
  compiled.FConstant = constant.FValue.AsInt64();
  compiled.FSubtract = value.FTokenOperator == eoSUB;
  compiled.FConstantFirst = constantFirst;
  return compiled;
}

void TKuraCompiledAssignment::Compute(std::span<const uint8_t> record) {
  const uint8_t* source = record.data() + FSourceOffset;
  FNull = source[0] == 0;
  if (FNull) return;
  const __int128 x = KuraGetInt(source + 1, FSourceType);
  const __int128 c = FConstant;
  const __int128 sum = !FSubtract ? x + c : FConstantFirst ? c - x : x - c;
  // A sum outside the target type has no value, as in the evaluator.
  FNull = !KuraIntegerFits(FTargetType, sum);
  FResult = FNull ? 0 : static_cast<int64_t>(sum);
}

void TKuraCompiledAssignment::Store(std::span<uint8_t> record) const {
  uint8_t* target = record.data() + FTargetOffset;
  const uint16_t width = IntegerWidth(FTargetType);
  std::memset(target, 0, width + 1u);
  if (FNull) return;
  target[0] = 1;
  KuraPutInt(target + 1, FTargetType, FResult);
}

}  // namespace kura
