/*
 * Performs arithmetic on expression values into a result type the caller has already chosen
 * (TResultType). Calculate dispatches on that type: string concatenation, date/time offsets,
 * differences of two dates, times or timestamps, then float, BCD and integer math. Every path
 * returns false instead of a wrapped, infinite or out-of-range value, and false means the result
 * has no value (NULL). Integer and scaled BCD math is done in __int128, so an int64 result is
 * checked for fit before it is narrowed.
 */
#include "engine/expr/TKuraExprArithmetic.h"

#include <cmath>

#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

bool TKuraExprArithmetic::IsIntegral(uint8_t t) {
  return t == dtBoolean || KuraIsIntegerType(t);
}

// Integers and booleans become BCD at scale 0. Any other non-BCD type goes through its double at 4
// decimals, so a float 2.5 becomes 2.5000.
bool TKuraExprArithmetic::ToBcd(const TKuraValue& v, TKuraBcd& out) {
  if (v.DataType == dtBCD) {
    return TKuraBcd::Decode(reinterpret_cast<const uint8_t*>(v.Bytes.data()), out);
  }
  if (IsIntegral(v.DataType)) {
    out = TKuraBcd::FromInt(v.AsInt64(), 0);
    return true;
  }
  return TKuraBcd::FromDouble(v.AsDouble(), 4, out);
}

// An integer result that does not fit its type has no value (NULL), as a
// division by zero or a BCD overflow: a wrapped value would be stored as if
// it were the answer.
bool TKuraExprArithmetic::MakeInteger(__int128 value, const TResultType& r, TKuraValue& out) {
  switch (r.DataType) {
    case dtSmallInt:
      if (!KuraIntegerFits(dtSmallInt, value)) return false;
      out = TKuraValue::SmallInt(static_cast<int16_t>(value));
      return true;
    case dtWord:
      if (!KuraIntegerFits(dtWord, value)) return false;
      out = TKuraValue::Word(static_cast<uint16_t>(value));
      return true;
    case dtInteger:
      if (!KuraIntegerFits(dtInteger, value)) return false;
      out = TKuraValue::Integer(static_cast<int32_t>(value));
      return true;
    case dtLargeInt:
      if (!KuraIntegerFits(dtLargeInt, value)) return false;
      out = TKuraValue::LargeInt(static_cast<int64_t>(value));
      return true;
    // An integer-typed computation whose result type is float is finished by MakeFloat, which
    // drops non-finite values.
    case dtFloat:
      return MakeFloat(static_cast<double>(value), r, out);
    case dtBCD: {
      TKuraBcd bcd;
      // The value is built at scale 0, then rescaled to the result's decimals: 7 with Decimals 2
      // becomes 7.00. Either step failing gives no value.
      if (!TKuraBcd::FromScaled(value, 0, bcd) || !bcd.Rescale(r.Decimals, bcd)) return false;
      out = TKuraValue::Bcd(bcd);
      return true;
    }
    default:
      return false;
  }
}

bool TKuraExprArithmetic::MakeFloat(double value, const TResultType& r, TKuraValue& out) {
  // NaN or infinity, for example from a double overflow, gives no value. The money subtype is kept
  // and every other subtype is dropped.
  if (!std::isfinite(value)) return false;
  out = TKuraValue::Float(value, r.SubType == sbMoney ? sbMoney : sbNone);
  return true;
}

bool TKuraExprArithmetic::Integers(TKuraExprOperator op, int64_t a, int64_t b, const TResultType& r,
                                   TKuraValue& out) {
  // A product of two int64 values always fits in 128 bits, so MakeInteger sees the true result.
  // For example, INT64_MAX + 1 fails the dtLargeInt fit and yields no value instead of wrapping.
  const __int128 x = a;
  const __int128 y = b;
  switch (op) {
    case eoADD:
      return MakeInteger(x + y, r, out);
    case eoSUB:
      return MakeInteger(x - y, r, out);
    case eoMUL:
      return MakeInteger(x * y, r, out);
    case eoDIV:
      // A zero divisor gives no value. Division truncates toward zero and the remainder takes the
      // dividend's sign: -7 % 2 is -1.
      return y != 0 && MakeInteger(x / y, r, out);
    case eoMOD:
      return y != 0 && MakeInteger(x % y, r, out);
    default:
      return false;
  }
}

bool TKuraExprArithmetic::Floats(TKuraExprOperator op, double a, double b, const TResultType& r,
                                 TKuraValue& out) {
  switch (op) {
    case eoADD:
      return MakeFloat(a + b, r, out);
    case eoSUB:
      return MakeFloat(a - b, r, out);
    case eoMUL:
      return MakeFloat(a * b, r, out);
    case eoDIV:
      return b != 0 && MakeFloat(a / b, r, out);
    case eoMOD:
      return b != 0 && MakeFloat(std::fmod(a, b), r, out);
    default:
      return false;
  }
}

bool TKuraExprArithmetic::Bcds(TKuraExprOperator op, const TKuraValue& a, const TKuraValue& b,
                               const TResultType& r, TKuraValue& out) {
  TKuraBcd x, y;
  if (!ToBcd(a, x) || !ToBcd(b, y)) return false;
  TKuraBcd result;
  if (op == eoDIV || op == eoMOD) {
    // Division and modulo use long double values parsed from the BCD text. The quotient is then
    // converted to r.Decimals through a double, so its precision is that of a double.
    const long double divisor = std::strtold(y.ToString().c_str(), nullptr);
    if (divisor == 0) return false;
    const long double dividend = std::strtold(x.ToString().c_str(), nullptr);
    const long double q = op == eoDIV ? dividend / divisor : std::fmod(dividend, divisor);
    if (!TKuraBcd::FromDouble(static_cast<double>(q), r.Decimals, result)) return false;
    out = TKuraValue::Bcd(result);
    return true;
  }
  __int128 sx = 0, sy = 0;
  // The scaled product carries the sum of the scales. For example, 1.5 (15, scale 1) times 2.25
  // (225, scale 2) is 3375 at scale 3, which is 3.375, and it is then rescaled to r.Decimals. An
  // overflow of the 128-bit product gives no value.
  if (op == eoMUL) {
    if (!x.ToScaled(sx) || !y.ToScaled(sy)) return false;
    if (__builtin_mul_overflow(sx, sy, &sx)) return false;
    if (!TKuraBcd::FromScaled(sx, static_cast<uint8_t>(x.Scale() + y.Scale()), result) ||
        !result.Rescale(r.Decimals, result)) {
      return false;
    }
    out = TKuraValue::Bcd(result);
    return true;
  }
  // Both operands are first brought to r.Decimals so that their scaled integers line up. With
  // Decimals 2, 1.5 + 0.25 becomes 150 + 25 = 175, which is 1.75.
  if (!x.Rescale(r.Decimals, x) || !y.Rescale(r.Decimals, y) || !x.ToScaled(sx) ||
      !y.ToScaled(sy)) {
    return false;
  }
  const __int128 sum = op == eoADD ? sx + sy : sx - sy;
  if (!TKuraBcd::FromScaled(sum, r.Decimals, result)) return false;
  out = TKuraValue::Bcd(result);
  return true;
}

bool TKuraExprArithmetic::DateTimes(TKuraExprOperator op, const TKuraValue& a, const TKuraValue& b,
                                    const TResultType& r, TKuraValue& out) {
  // Only eoSUB subtracts the offset; every other operator adds it.
  const int sign = op == eoSUB ? -1 : 1;
  // The date/time operand may be either side of '+'.
  const bool aIsDate = KuraIsDateTimeType(a.DataType);
  const TKuraValue& base = aIsDate ? a : b;
  const TKuraValue& offset = aIsDate ? b : a;
  // The day number and the offset are summed in 128 bits, so a sum outside the engine's day range
  // is rejected instead of wrapped.
  if (r.DataType == dtDate) {
    const __int128 day =
        static_cast<__int128>(base.AsInt64()) + sign * static_cast<__int128>(offset.AsInt64());
    if (day < kKuraMinDayNumber || day > kKuraMaxDayNumber) return false;
    out = TKuraValue::Date(static_cast<int32_t>(day));
    return true;
  }
  if (r.DataType == dtTime) {
    // The offset is reduced modulo one day's milliseconds, so the time wraps around midnight. A
    // negative result is shifted up by one day: 1000 ms minus 2000 ms gives -1000, which becomes
    // the day's length minus 1000.
    int64_t ms = (base.AsInt64() + sign * (offset.AsInt64() % kKuraMSecsPerDay)) % kKuraMSecsPerDay;
    if (ms < 0) ms += kKuraMSecsPerDay;
    out = TKuraValue::Time(static_cast<int32_t>(ms));
    return true;
  }
  // The offset is truncated to a whole number before it is added. KuraSplitTimestamp rejects a
  // timestamp it cannot split.
  const double ts = base.AsDouble() + sign * std::trunc(offset.AsDouble());
  int32_t day = 0, ms = 0;
  if (!KuraSplitTimestamp(ts, day, ms)) return false;
  out = TKuraValue::Timestamp(KuraMakeTimestamp(day, ms));
  return true;
}

bool TKuraExprArithmetic::Calculate(TKuraExprOperator op, const TKuraValue& a, const TKuraValue& b,
                                    const TResultType& r, TKuraValue& out) {
  // A string result allows only '+', which concatenates the text forms of both operands.
  if (r.DataType == dtString) {
    if (op != eoADD) return false;
    out = TKuraValue::String(a.Text());
    out.Bytes += b.Text();
    return true;
  }
  if (r.DataType == dtDate || r.DataType == dtTime || r.DataType == dtTimestamp) {
    return DateTimes(op, a, b, r, out);
  }
  if (KuraIsDateTimeType(a.DataType) && a.DataType == b.DataType) {
    // A difference of two dates, times or timestamps.
    if (a.DataType == dtTimestamp) {
      // Timestamps subtract as doubles and are rounded to the nearest integer. Dates and times
      // subtract their integer forms: day numbers for dates, milliseconds for times.
      return MakeInteger(static_cast<__int128>(std::llround(a.AsDouble() - b.AsDouble())), r, out);
    }
    return MakeInteger(static_cast<__int128>(a.AsInt64()) - b.AsInt64(), r, out);
  }
  // The order matters: float, then BCD, and integer math only when both operands are integral
  // (booleans count). Any other combination gives no value.
  if (r.DataType == dtFloat) return Floats(op, a.AsDouble(), b.AsDouble(), r, out);
  if (r.DataType == dtBCD) return Bcds(op, a, b, r, out);
  if (IsIntegral(a.DataType) && IsIntegral(b.DataType)) {
    return Integers(op, a.AsInt64(), b.AsInt64(), r, out);
  }
  return false;
}

bool TKuraExprArithmetic::Negate(const TKuraValue& a, const TResultType& r, TKuraValue& out) {
  if (r.DataType == dtFloat) return MakeFloat(-a.AsDouble(), r, out);
  if (r.DataType == dtBCD) {
    TKuraBcd x;
    if (!ToBcd(a, x)) return false;
    __int128 scaled = 0;
    // Negation keeps the scale. Integer negation runs in 128 bits, so negating INT64_MIN fails the
    // dtLargeInt fit instead of wrapping.
    if (!x.ToScaled(scaled) || !TKuraBcd::FromScaled(-scaled, x.Scale(), x)) return false;
    out = TKuraValue::Bcd(x);
    return true;
  }
  return MakeInteger(-static_cast<__int128>(a.AsInt64()), r, out);
}

}  // namespace kura
