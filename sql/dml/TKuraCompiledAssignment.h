// TKuraCompiledAssignment: one SET item of an UPDATE computed on the record
// image's bytes instead of through the evaluator, for the shapes where the
// two give the same bytes by construction:
//
//   column = column + constant     column = constant + column
//   column = column - constant     column = constant - column
//
// where the columns (the same or two) are SMALLINT, WORD, INTEGER or
// LARGEINT columns of the target, the constant is a non-NULL SMALLINT,
// WORD, INTEGER or LARGEINT literal, and the verifier gave the sum the type
// of the assigned column (INTEGER or LARGEINT: SMALLINT and WORD sums are
// INTEGER and would be converted when stored, which stays with the
// evaluator).
//
// The rules are the evaluator's (TKuraExprArithmetic): a NULL column makes
// the result NULL (stored as a null field: indicator 0, value bytes zero);
// otherwise both operands widen to 128 bits and the sum is taken there; a
// sum outside the assigned column's type is NULL too (no value, never a
// wrapped one). A non-NULL result is stored as the field's
// indicator 1 and the value in the codec's byte order, which is what
// storing the evaluator's value of the column's own type writes.
//
// Every other shape (floats, BCD, dates, strings, parameters, functions,
// nested operators, joined columns) is refused by Compile and goes through
// the evaluator as before.
//
// Use: Compute on the row as it was read, for every item, before any item
// is stored (so "SET a = b + 1, b = a + 1" reads the old a and b); then
// Store.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/expr/TKuraExprToken.h"
#include "engine/records/TKuraRecordFields.h"
#include "sql/dml/TKuraUpdateField.h"

namespace kura {

class TKuraCompiledAssignment {
 public:
  // The compiled form of `value` (as verified) assigned to `field` in the
  // records of `fields`; nullopt when the shape is not one it takes.
  static std::optional<TKuraCompiledAssignment> Compile(const TKuraUpdateField& field,
                                                        const TKuraExprToken& value,
                                                        const TKuraRecordFields& fields);

  // The value on the record image as read (RecordLength bytes at least).
  void Compute(std::span<const uint8_t> record);
  // The last computed value into the assigned field of `record`.
  void Store(std::span<uint8_t> record) const;

 private:
  TKuraCompiledAssignment() = default;

  uint16_t FSourceOffset = 0;  // the read column's null indicator
  uint8_t FSourceType = 0;
  uint16_t FTargetOffset = 0;  // the assigned column's null indicator
  uint8_t FTargetType = 0;     // also the sum's type
  int64_t FConstant = 0;
  bool FSubtract = false;
  bool FConstantFirst = false;  // constant - column
  bool FNull = false;
  int64_t FResult = 0;
};

}  // namespace kura
