// TKuraExprEvaluator: computes a verified tree against the current record.
//
// Values are computed bottom-up into each node's FValue. NULL rules:
//   AND, OR    left first; false AND / true OR skip the right side; a NULL
//              boolean counts as false.
//   =          both NULL -> true, one NULL -> false
//   <>         both NULL -> false, one NULL -> true
//   <, >       either NULL -> false
//   <=, >=     both NULL -> true, one NULL -> false
//   strings    in every ordering operator a NULL string is the empty string
//   arithmetic a NULL operand gives NULL (string + string concatenates)
//   LIKE       false when either side is NULL (NOT LIKE is then true)
//   IN         '=' against each item; BETWEEN is >= low and <= high
//   IN (SELECT ...)  as IN over the sub-query's values, looked up in their
//              sorted set (TKuraExprValueSet) where the value kinds allow
// Strings compare with the record's locale collator (byte order for locale
// 0). A string function whose result is empty yields NULL.
//
// Faults that would otherwise crash or give nonsense yield NULL instead:
// division or MOD by zero, a float result that is not finite, a date or
// timestamp outside 0001-01-01..9999-12-31, a BCD result over 38 digits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/expr/IKuraExprRecord.h"
#include "engine/expr/TKuraExprToken.h"
#include "engine/types/IKuraCollator.h"

namespace kura {

class TKuraExprEvaluator {
 public:
  // `record` may be null for trees without columns; the collator defaults to
  // the record's locale (byte order without a record).
  explicit TKuraExprEvaluator(const IKuraExprRecord* record,
                              std::shared_ptr<const IKuraCollator> collator = nullptr);

  void SetErrorCode(uint16_t errorCode) { FErrorCode = errorCode; }
  void Evaluate(TKuraExprToken& node);
  // Evaluates and returns whether the value is a non-NULL, non-zero boolean.
  bool EvaluateCondition(TKuraExprToken& node);

  const IKuraCollator& Collator() const { return *FCollator; }
  const IKuraExprRecord* Record() const { return FRecord; }

  // Three-way comparison of two non-NULL values of comparable types, with
  // an optional partial length (characters) and case-insensitivity for
  // strings.
  int CompareValues(const TKuraValue& a, const TKuraValue& b, bool caseInsensitive = false,
                    int32_t partialLength = 0) const;
  // The comparison operators with their NULL rules.
  bool CompareOperator(TKuraExprOperator op, const TKuraValue& a, const TKuraValue& b,
                       bool caseInsensitive = false, int32_t partialLength = 0) const;
  bool Like(const TKuraValue& value, const TKuraValue& pattern, const TKuraValue* escape) const;

 private:
  void EvaluateField(TKuraExprToken& node);
  void EvaluateUnary(TKuraExprToken& node);
  void EvaluateBinary(TKuraExprToken& node);
  void EvaluatePredicate(TKuraExprToken& node);
  bool SubQueryHolds(TKuraExprToken& marker, const TKuraValue& x, bool caseInsensitive) const;
  TKuraValue Arithmetic(const TKuraExprToken& node, const TKuraValue& a, const TKuraValue& b) const;

  const IKuraExprRecord* FRecord;
  std::shared_ptr<const IKuraCollator> FCollator;
  uint16_t FErrorCode = 11949;
};

// True for a non-NULL boolean (or integer) value that is not zero.
bool KuraValueIsTrue(const TKuraValue& value);

}  // namespace kura
