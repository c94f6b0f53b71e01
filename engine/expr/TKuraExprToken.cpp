/*
 * Deep copies expression nodes and sets their values. Copy builds the new node, copies the
 * attributes and then the value, and recursively copies each owned subtree (left, right, folded
 * source and arguments). It then points the copy's direct operands and arguments back at the copy.
 * The copy's own parent is left null for the caller to set.
 */
#include "engine/expr/TKuraExprToken.h"

namespace kura {

TKuraExprToken::TPtr TKuraExprToken::Copy() const {
  auto copy = std::make_unique<TKuraExprToken>(FTokenType, FTokenOperator);
  copy->CopyAttributes(*this);
  copy->CopyValue(*this);
  if (FLeftExpToken) copy->FLeftExpToken = FLeftExpToken->Copy();
  if (FRightExpToken) copy->FRightExpToken = FRightExpToken->Copy();
  if (FParamExpToken) copy->FParamExpToken = FParamExpToken->Copy();
  for (const TPtr& arg : FArgumentExpTokens) copy->FArgumentExpTokens.push_back(arg->Copy());
  // The copied FParamExpToken is not relinked here, so its FUpperExpToken stays null.
  for (TKuraExprToken* child : {copy->FLeftExpToken.get(), copy->FRightExpToken.get()}) {
    if (child) child->FUpperExpToken = copy.get();
  }
  for (TPtr& arg : copy->FArgumentExpTokens) arg->FUpperExpToken = copy.get();
  return copy;
}

void TKuraExprToken::CopyValue(const TKuraExprToken& from) {
  FValue = from.FValue;
  FInvalidValue = from.FInvalidValue;
}

// Copies everything except the operands, the parent, the value and FValueSet, so a copied marker
// starts without a value set.
void TKuraExprToken::CopyAttributes(const TKuraExprToken& from) {
  FTokenLiteral = from.FTokenLiteral;
  FTokenType = from.FTokenType;
  FTokenOperator = from.FTokenOperator;
  FLevel = from.FLevel;
  FFieldName = from.FFieldName;
  FFieldNumber = from.FFieldNumber;
  FSourceAlias = from.FSourceAlias;
  FIsParameter = from.FIsParameter;
  FPartialLength = from.FPartialLength;
  FCaseInsensitive = from.FCaseInsensitive;
  FDescending = from.FDescending;
  FDistinct = from.FDistinct;
  FCustomFunctions = from.FCustomFunctions;
  FDataType = from.FDataType;
  FSubType = from.FSubType;
  FDataSize = from.FDataSize;
  FDataDecimals = from.FDataDecimals;
  FLine = from.FLine;
  FColumn = from.FColumn;
  FTextStart = from.FTextStart;
  FHeight = from.FHeight;
}

void TKuraExprToken::SetValue(TKuraValue value) {
  FValue = std::move(value);
}

void TKuraExprToken::SetNull() {
  // The NULL carries the node's declared type, so that type must be set first, as SetupParameter
  // does before calling this.
  FValue = TKuraValue::Null(FDataType, FSubType, FDataSize);
}

}  // namespace kura
