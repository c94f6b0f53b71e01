/*
 * Builds and queries the sorted values of an IN sub-query. The constructor moves NULLs into
 * FHasNull, records the kind of the remaining values, and sorts them unless their kinds are mixed.
 * It also keeps the collator's address, the case flag and the node count, which BuiltFor compares
 * to decide whether the set can be reused. Contains answers by binary search with the same
 * CompareValues call that ordered the values.
 */
#include "engine/expr/TKuraExprValueSet.h"

#include <algorithm>

#include "engine/expr/TKuraExprArithmetic.h"
#include "engine/expr/TKuraExprEvaluator.h"

namespace kura {

TKuraExprValueSet::TKuraExprValueSet(const std::vector<TKuraExprToken::TPtr>& values,
                                     const TKuraExprEvaluator& evaluator, bool caseInsensitive)
    : FCollator(&evaluator.Collator()),
      FCaseInsensitive(caseInsensitive),
      FValueCount(values.size()) {
  FSorted.reserve(values.size());
  for (const TKuraExprToken::TPtr& node : values) {
    const TKuraValue& value = node->FValue;
    if (value.IsNull) {
      FHasNull = true;
      continue;
    }
    const TKind kind = KindOf(value);
    if (FKind == TKind::None) FKind = kind;
    // For example, the values 3 then 'x' give Number, then Text, which sets FMixed.
    FMixed = FMixed || kind != FKind;
    FSorted.push_back(value);
  }
  // A mixed set stays unsorted, because Contains returns nullopt before it would search.
  if (FMixed) return;
  // A stable merge sort: it stays within bounds even if a collator's
  // order were not strict.
  std::stable_sort(FSorted.begin(), FSorted.end(), [&](const TKuraValue& a, const TKuraValue& b) {
    return evaluator.CompareValues(a, b, FCaseInsensitive) < 0;
  });
}

bool TKuraExprValueSet::BuiltFor(const TKuraExprEvaluator& evaluator, bool caseInsensitive,
                                 size_t valueCount) const {
  return FCollator == &evaluator.Collator() && FCaseInsensitive == caseInsensitive &&
         FValueCount == valueCount;
}

TKuraExprValueSet::TKind TKuraExprValueSet::KindOf(const TKuraValue& value) {
  if (KuraIsStringType(value.DataType, value.SubType)) return TKind::Text;
  if (value.DataType == dtBoolean) return TKind::Boolean;
  if (KuraIsDateTimeType(value.DataType)) return TKind::Date;
  if (KuraIsBytesType(value.DataType) || KuraIsBlobType(value.DataType)) return TKind::Bytes;
  if (TKuraExprArithmetic::IsIntegral(value.DataType) || value.DataType == dtFloat ||
      value.DataType == dtBCD) {
    return TKind::Number;
  }
  return TKind::None;
}

std::optional<bool> TKuraExprValueSet::Contains(const TKuraExprEvaluator& evaluator,
                                                const TKuraValue& x) const {
  // A NULL row value gives FHasNull rather than an unknown answer.
  if (x.IsNull) return FHasNull;
  if (FSorted.empty()) return false;
  if (FMixed || FKind == TKind::None || KindOf(x) != FKind) return std::nullopt;
  const auto first = std::lower_bound(
      FSorted.begin(), FSorted.end(), x, [&](const TKuraValue& v, const TKuraValue& key) {
        return evaluator.CompareValues(v, key, FCaseInsensitive) < 0;
      });
  // lower_bound lands on the first value not less than x. With 2, 5, 9 sorted, x = 5 lands on 5
  // and compares equal, while x = 6 lands on 9 and gives false.
  return first != FSorted.end() && evaluator.CompareValues(*first, x, FCaseInsensitive) == 0;
}

}  // namespace kura
