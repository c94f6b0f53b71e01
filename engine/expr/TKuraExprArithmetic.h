// TKuraExprArithmetic: + - * / MOD on non-NULL values, producing the result
// type the verifier gave the node.
//
//   | Result          | Rule                                                 |
//   |-----------------|------------------------------------------------------|
//   | String          | concatenation (only +)                               |
//   | Integer/LargeInt| exact (128-bit) arithmetic; a result outside the     |
//   |                 | result type's range is undefined; / truncates toward |
//   |                 | zero                                                 |
//   | Float           | IEEE double                                          |
//   | BCD             | exact at the result scale (* rounds half away from   |
//   |                 | zero to it); / through long double                   |
//   | Date            | day number +- days                                   |
//   | Time            | ms +- ms, wrapping around midnight                   |
//   | Timestamp       | ms +- ms                                             |
//   | Integer (diff)  | Date - Date in days, Time - Time in ms               |
//   | LargeInt (diff) | Timestamp - Timestamp in ms                          |
//
// Calculate returns false when the result is undefined (the evaluator makes
// it NULL): division or MOD by zero, an integer outside its result type, a
// non-finite float, a date outside the valid range, BCD overflow.
#pragma once

#include "engine/expr/KuraExprTypes.h"
#include "engine/types/TKuraValue.h"

namespace kura {

class TKuraExprArithmetic {
 public:
  struct TResultType {
    uint8_t DataType;
    uint8_t SubType;
    uint8_t Decimals;
  };

  static bool Calculate(TKuraExprOperator op, const TKuraValue& a, const TKuraValue& b,
                        const TResultType& result, TKuraValue& out);
  static bool Negate(const TKuraValue& a, const TResultType& result, TKuraValue& out);

  // Helpers shared with the functions.
  static bool IsIntegral(uint8_t dataType);  // boolean or integer types
  static bool ToBcd(const TKuraValue& v, TKuraBcd& out);
  static bool MakeInteger(__int128 value, const TResultType& result, TKuraValue& out);
  static bool MakeFloat(double value, const TResultType& result, TKuraValue& out);

 private:
  static bool Integers(TKuraExprOperator op, int64_t a, int64_t b, const TResultType& r,
                       TKuraValue& out);
  static bool Floats(TKuraExprOperator op, double a, double b, const TResultType& r,
                     TKuraValue& out);
  static bool Bcds(TKuraExprOperator op, const TKuraValue& a, const TKuraValue& b,
                   const TResultType& r, TKuraValue& out);
  static bool DateTimes(TKuraExprOperator op, const TKuraValue& a, const TKuraValue& b,
                        const TResultType& r, TKuraValue& out);
};

}  // namespace kura
