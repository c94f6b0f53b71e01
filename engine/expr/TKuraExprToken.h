// TKuraExprToken: one node of an expression tree.
//
// A node owns its operands: unary and binary nodes use FLeftExpToken and
// FRightExpToken, predicates (etEXTBINARY) and functions (etFUNC) the ordered
// FArgumentExpTokens. FUpperExpToken is the (non-owning) parent, set by the
// verifier. A folded constant keeps the subtree it came from in
// FParamExpToken.
//
// FValue holds the node's current value as a TKuraValue: the record encoding
// of its type, strings and blobs as their contents. FDataType, FSubType,
// FDataSize and FDataDecimals are the node's declared result type, which the
// verifier fills in; evaluation leaves values of exactly that type.
//
// Trees are not shared between threads; evaluation writes into the nodes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/expr/KuraExprTypes.h"
#include "engine/types/TKuraValue.h"

namespace kura {

class IKuraCustomFunctions;
class TKuraExprValueSet;

class TKuraExprToken {
 public:
  using TPtr = std::unique_ptr<TKuraExprToken>;

  TKuraExprToken(TKuraExprTokenType type, TKuraExprOperator op)
      : FTokenType(type), FTokenOperator(op) {}

  // A deep copy (operands, value and attributes; the parent is left null).
  TPtr Copy() const;
  void CopyValue(const TKuraExprToken& from);
  void CopyAttributes(const TKuraExprToken& from);

  void SetValue(TKuraValue value);
  void SetNull();
  bool IsBoolean() const { return FDataType == 4; }
  // SUM, RUNSUM, MIN, MAX, AVG, COUNT, STDDEV or LIST over the group.
  bool IsAggregate() const {
    return FTokenType == etFUNC &&
           ((FTokenOperator >= eoSUM && FTokenOperator <= eoSTDDEV) || FTokenOperator == eoLIST);
  }
  // [NOT] IN (SELECT ...) or [NOT] EXISTS (SELECT ...).
  bool IsSubQuery() const {
    return FTokenOperator == eoSUBIN || FTokenOperator == eoNOTSUBIN ||
           FTokenOperator == eoSUBEXISTS || FTokenOperator == eoNOTSUBEXISTS;
  }
  size_t ArgumentCount() const { return FArgumentExpTokens.size(); }
  TKuraExprToken& Argument(size_t i) const { return *FArgumentExpTokens[i]; }
  void AddArgument(TPtr arg) { FArgumentExpTokens.push_back(std::move(arg)); }

  std::string FTokenLiteral;
  TKuraExprTokenType FTokenType;
  TKuraExprOperator FTokenOperator;
  int32_t FLevel = 0;
  std::string FFieldName;
  int16_t FFieldNumber = 0;
  std::string FSourceAlias;
  bool FIsParameter = false;
  TKuraValue FValue;  // FValue.IsNull is the node's FIsNull
  bool FInvalidValue = false;
  int32_t FPartialLength = 0;
  bool FCaseInsensitive = false;
  bool FDescending = false;
  bool FDistinct = false;  // an aggregate over the distinct values of its argument
  IKuraCustomFunctions* FCustomFunctions = nullptr;  // eoCUSTOMFUNC: not owned
  uint8_t FDataType = 0;
  uint8_t FSubType = 0;
  uint32_t FDataSize = 0;
  uint8_t FDataDecimals = 0;
  int32_t FLine = 0;
  int32_t FColumn = 0;
  uint32_t FTextStart = 0;  // byte offset of the node's text in the parsed source
  uint32_t FHeight = 1;     // levels of the subtree (the parser bounds it)
  TKuraExprToken* FUpperExpToken = nullptr;
  TPtr FLeftExpToken;
  TPtr FRightExpToken;
  TPtr FParamExpToken;
  std::vector<TPtr> FArgumentExpTokens;
  // An IN sub-query's marker: its values sorted for lookups, built by the
  // evaluator on first use and dropped when the values change (never
  // copied).
  std::shared_ptr<TKuraExprValueSet> FValueSet;
};

}  // namespace kura
