// TKuraExprValueSet: the values of an IN (SELECT ...) sub-query, sorted once
// so that testing a row is a binary search instead of a pass over every
// value.
//
// The answer is the one the evaluator's '=' gives against each value in
// turn: a NULL row value is in the set when the set holds a NULL; any other
// row value is in it when CompareValues finds a non-NULL value equal to it
// (the evaluator's collator and the predicate's case-insensitivity for
// text). The values are sorted by CompareValues under the same collator and
// case flag.
//
// Binary search is sound only when comparing the row value with the values
// takes the same branch of CompareValues as comparing two values with each
// other, so each value has a kind (the first branch of CompareValues it
// falls into):
//
//   | kind     | values                        | compared by                |
//   |----------|-------------------------------|----------------------------|
//   | text     | strings and memos             | the collator               |
//   | boolean  | booleans                      | truth                      |
//   | date     | date, time, timestamp         | day/ms numbers, timestamps |
//   | bytes    | bytes, blobs                  | byte order                 |
//   | number   | integers, floats, BCD         | int64, double or BCD       |
//
// Within a kind every comparison of a row value with a value is a monotone
// function of the values' own order (an integer as a double, a date as a
// timestamp), so the values equal to the row value lie together where the
// search lands. Contains answers nothing (std::nullopt) when the row
// value's kind differs from the values' kind, or the values mix kinds: the
// caller then compares linearly.
//
// A set belongs to one marker node; it is rebuilt when the values change
// (the sub-query runs again), or for another collator or case flag.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/expr/TKuraExprToken.h"
#include "engine/types/TKuraValue.h"

namespace kura {

class IKuraCollator;
class TKuraExprEvaluator;

class TKuraExprValueSet {
 public:
  enum class TKind : uint8_t { None, Text, Boolean, Date, Bytes, Number };

  // The values are the FValue of each node (the sub-query's values).
  TKuraExprValueSet(const std::vector<TKuraExprToken::TPtr>& values,
                    const TKuraExprEvaluator& evaluator, bool caseInsensitive);

  // Whether this set was built for `evaluator`'s collator, the case flag
  // and `valueCount` values.
  bool BuiltFor(const TKuraExprEvaluator& evaluator, bool caseInsensitive, size_t valueCount) const;
  std::optional<bool> Contains(const TKuraExprEvaluator& evaluator, const TKuraValue& x) const;

  static TKind KindOf(const TKuraValue& value);

 private:
  const IKuraCollator* FCollator;
  bool FCaseInsensitive;
  size_t FValueCount;
  bool FHasNull = false;
  TKind FKind = TKind::None;  // None: no non-NULL value, or mixed kinds
  bool FMixed = false;
  std::vector<TKuraValue> FSorted;  // the non-NULL values, ascending
};

}  // namespace kura
