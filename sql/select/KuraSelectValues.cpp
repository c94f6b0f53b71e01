/*
 * Builds equality keys for result rows, orders two values of one column and converts a value into
 * a result column's type. Conversion tries a fixed sequence of cases. Numbers pass through
 * NumberInto, and integer targets through IntegerInto, which refuses values outside the target
 * type's range.
 */
#include "sql/select/KuraSelectValues.h"

#include <cmath>
#include <limits>

namespace kura {
namespace {

// Boolean counts as an integer type here, so it converts to and from the other integer types.
bool IsIntegerType(uint8_t type) {
  return type == dtSmallInt || type == dtInteger || type == dtWord || type == dtLargeInt ||
         type == dtBoolean;
}

bool IsNumericType(uint8_t type) {
  return IsIntegerType(type) || type == dtFloat || type == dtBCD;
}

bool IsTextType(uint8_t type, uint8_t subType) {
  return type == dtString || (type == dtBlob && subType == sbMemo);
}

// Returns false when v does not fit the target. Example: 70000 fails for dtSmallInt and dtWord but
// fits dtInteger. Any nonzero value becomes Boolean true.
bool IntegerInto(int64_t v, uint8_t dataType, TKuraValue& out) {
  switch (dataType) {
    case dtSmallInt:
      if (v < INT16_MIN || v > INT16_MAX) return false;
      out = TKuraValue::SmallInt(int16_t(v));
      return true;
    case dtWord:
      if (v < 0 || v > UINT16_MAX) return false;
      out = TKuraValue::Word(uint16_t(v));
      return true;
    case dtInteger:
      if (v < INT32_MIN || v > INT32_MAX) return false;
      out = TKuraValue::Integer(int32_t(v));
      return true;
    case dtLargeInt:
      out = TKuraValue::LargeInt(v);
      return true;
    case dtBoolean:
      out = TKuraValue::Boolean(v != 0);
      return true;
    default:
      return false;
  }
}

// A float target takes any number as a double. A BCD target copies a BCD value as it is, and
// otherwise builds one from a double at the maximum scale, failing when FromDouble fails. An
// integer target reads integer sources through AsInt64.
bool NumberInto(const TKuraValue& value, uint8_t dataType, uint8_t subType, TKuraValue& out) {
  if (dataType == dtFloat) {
    out = TKuraValue::Float(value.AsDouble(), subType);
    return true;
  }
  if (dataType == dtBCD) {
    if (value.DataType == dtBCD) {
      out = value;
      return true;
    }
    TKuraBcd bcd;
    if (!TKuraBcd::FromDouble(value.AsDouble(), kKuraBcdMaxScale, bcd)) return false;
    out = TKuraValue::Bcd(bcd);
    return true;
  }
  if (IsIntegerType(value.DataType)) return IntegerInto(value.AsInt64(), dataType, out);
  const double d = value.AsDouble();
  // A non-integer source must be finite and whole, and its magnitude at most 9.2e18, so the cast
  // to int64_t stays in range. So 3.0 converts and 2.5 does not.
  if (!std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.2e18) return false;
  return IntegerInto(int64_t(d), dataType, out);
}

}  // namespace

std::string KuraRowKey(const TKuraResultRow& row, size_t columns) {
  std::string key;
  // Takes the first `columns` values, or fewer when the row is shorter.
  for (size_t i = 0; i < columns && i < row.size(); ++i) KuraAppendRowKey(key, row[i]);
  return key;
}

void KuraAppendRowKey(std::string& key, const TKuraValue& value) {
  if (value.IsNull) {
    key.push_back('\0');
    return;
  }
  key.push_back('\1');
  key.push_back(char(value.DataType));
  // The length is copied from memory and so follows the host's byte order. It keeps value
  // boundaries apart: without it, "ab","c" and "a","bc" would give the same bytes.
  const uint32_t size = uint32_t(value.Bytes.size());
  key.append(reinterpret_cast<const char*>(&size), sizeof size);
  key.append(value.Bytes);
}

int KuraCompareColumnValues(const TKuraExprEvaluator& evaluator, const TKuraValue& a,
                            const TKuraValue& b, bool caseInsensitive) {
  // NULL against a value gives -1, a value against NULL gives 1, and two NULLs give 0.
  if (a.IsNull || b.IsNull) return int(!a.IsNull) - int(!b.IsNull);
  // Integers of one type order by their value: no need for the general
  // comparison (the hot path of sorting rows).
  if (a.DataType == b.DataType && IsIntegerType(a.DataType)) {
    const int64_t x = a.AsInt64();
    const int64_t y = b.AsInt64();
    // Gives -1, 0 or 1 without subtracting, so extreme int64 values cannot overflow.
    return int(x > y) - int(x < y);
  }
  return evaluator.CompareValues(a, b, caseInsensitive);
}

bool KuraConvertColumnValue(const TKuraValue& value, uint8_t dataType, uint8_t subType,
                            TKuraValue& out) {
  if (value.IsNull) {
    out = TKuraValue::Null(dataType, subType);
    return true;
  }
  // The cases run in order: an identical type is copied, text goes to text, a number goes to a
  // number, and the same type with another subtype keeps its bytes.
  if (value.DataType == dataType && value.SubType == subType) {
    out = value;
    return true;
  }
  if (IsTextType(value.DataType, value.SubType) && IsTextType(dataType, subType)) {
    out = dataType == dtString ? TKuraValue::String(value.Text(), subType)
                               : TKuraValue::Blob(value.Text(), subType);
    return true;
  }
  if (IsNumericType(value.DataType) && IsNumericType(dataType)) {
    return NumberInto(value, dataType, subType, out);
  }
  if (value.DataType == dataType) {
    out = value;
    out.SubType = subType;
    return true;
  }
  return false;
}

}  // namespace kura
