// KuraSelectValues: what SELECT does with whole result rows: equality keys
// for grouping, DISTINCT and merges, the ordering of values, and the
// conversion of a merge query's values to the result's column types.
//
// Row key: per column one byte (0 NULL, 1 value), then for a value its
// type byte, its length as 4 bytes and its bytes. Two rows have the same
// key exactly when every column is NULL in both or holds the same type and
// the same bytes (strings compare case-sensitively, as the record hash
// of a stored row does).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/types/TKuraValue.h"

namespace kura {

using TKuraResultRow = std::vector<TKuraValue>;

std::string KuraRowKey(const TKuraResultRow& row, size_t columns);
// Appends one value's part of KuraRowKey to `key` (a key built value by
// value in a reused buffer is the same bytes as KuraRowKey of the row).
void KuraAppendRowKey(std::string& key, const TKuraValue& value);

// Three-way order of two values of one column: NULL first, then the
// evaluator's comparison (optionally without regard to case).
int KuraCompareColumnValues(const TKuraExprEvaluator& evaluator, const TKuraValue& a,
                            const TKuraValue& b, bool caseInsensitive);

// `value` in the type of a result column; false when the types do not
// meet (a string and a number, a date and a time ...).
bool KuraConvertColumnValue(const TKuraValue& value, uint8_t dataType, uint8_t subType,
                            TKuraValue& out);

}  // namespace kura
