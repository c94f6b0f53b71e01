// TKuraExprVerifier: resolves columns, checks operand types and gives every
// node of a parsed tree its result type. Children are verified before their
// parent; every node learns its parent.
//
// Comparison operand types (left -> accepted right):
//
//   | Left                           | =, <>                  | <, <=, >, >=   |
//   |--------------------------------|------------------------|----------------|
//   | String, FixedChar, GUID, Memo  | the same four          | the same four  |
//   | other blobs                    | nothing                | nothing        |
//   | Boolean                        | Boolean, integer types | not allowed    |
//   | integer types (AutoInc incl.)  | Boolean, numeric types | numeric types  |
//   | Float, BCD, Currency           | numeric types          | numeric types  |
//   | Date, Timestamp                | Date, Timestamp        | same           |
//   | Time                           | Time                   | Time           |
//   | Bytes, VarBytes                | Bytes, VarBytes        | same           |
//
// A NULL constant matches anything. A string constant facing a date, time or
// timestamp is converted to that type by the canonical literal formats. A
// '?' parameter takes the type of what it is compared or combined with.
//
// With TransformBooleans, a Boolean or integer column or constant directly
// under AND, OR, NOT or at the top becomes "operand = TRUE".
//
// Errors raise the verifier's error code (11949 SQL, 10051 filters) with the
// node's line and column:
//   "Expected <types> expression but instead found <text> in <context>"
//   "Expected column name but instead found <name> in <context>"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/expr/IKuraExprRecord.h"
#include "engine/expr/TKuraExprToken.h"

namespace kura {

class TKuraExprVerifier {
 public:
  using TPtr = TKuraExprToken::TPtr;

  void SetErrorInfo(uint16_t errorCode, std::string dbName, std::string tableName,
                    std::string context);
  void SetErrorContext(std::string context) { FErrorContext = std::move(context); }
  // The column resolver; null leaves columns unresolved (an error unless
  // unknown types are allowed).
  void SetRecord(const IKuraExprRecord* record) { FRecord = record; }

  void VerifyExpression(TPtr& tree, bool transformBooleans, bool allowUnknownTypes,
                        bool setupParameters);
  // A filter: verification with TransformBooleans, and the whole expression
  // must be Boolean ("filter expression must be a boolean expression").
  void VerifyFilter(TPtr& tree);

  [[noreturn]] void ExpectedTypesError(const TKuraExprToken& operand, uint32_t acceptedMask) const;
  [[noreturn]] void ExpectedTokenTypesError(const TKuraExprToken& at, std::string_view expected,
                                            std::string_view found) const;
  [[noreturn]] void GeneralError(const TKuraExprToken& at, const std::string& message) const;

 private:
  void Verify(TKuraExprToken& node, TKuraExprToken* parent, int depth);
  void VerifyField(TKuraExprToken& node);
  void VerifyUnary(TKuraExprToken& node);
  void VerifyBinary(TKuraExprToken& node);
  void VerifyComparison(TKuraExprToken& node, TKuraExprToken& left, TKuraExprToken& right,
                        bool ordering);
  void VerifyArithmetic(TKuraExprToken& node);
  void VerifyPredicate(TKuraExprToken& node);
  void VerifyFunction(TKuraExprToken& node);
  void VerifyStringFunction(TKuraExprToken& node);
  void VerifyNumericFunction(TKuraExprToken& node);
  void VerifyChoice(TKuraExprToken& node);
  void VerifyDateTimeLiteral(TKuraExprToken& literal, const TKuraExprToken& other);
  void SetupParameter(TKuraExprToken& node, const TKuraExprToken& like);
  void CheckTypes(const TKuraExprToken& operand, uint32_t acceptedMask) const;
  void TransformBoolean(TPtr& operand);

  uint16_t FErrorCode = 0;
  std::string FErrorDBName;
  std::string FErrorTableName;
  std::string FErrorContext = "SQL statement";
  const IKuraExprRecord* FRecord = nullptr;
  bool FTransformBooleans = false;
  bool FAllowUnknownTypes = false;
  bool FSetupParameters = false;
};

}  // namespace kura
