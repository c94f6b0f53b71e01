/*
 * Converts a TKuraValue into another data type. KuraConvertValue routes on the source kind in a
 * fixed order: NULL, bytes targets, text, blobs, string targets, integer-like values, Float, BCD
 * and date/time values. Each branch calls a helper that builds the result through TKuraValue
 * factory functions or, for integer targets, through KuraPutInt. Text parsing and formatting come
 * from KuraLiteralText, so conversions to and from strings use the canonical forms. A pair or
 * value that does not convert returns false.
 */
#include "engine/types/KuraValueConversion.h"

#include <cmath>

#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraLiteralText.h"
#include "engine/types/KuraUtf8.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {
namespace {

bool IsIntegerLike(uint8_t t) {
  return KuraIsIntegerType(t);
}

TKuraValue MakeInt(const TKuraTargetType& to, int64_t v) {
  TKuraValue out;
  out.DataType = to.DataType;
  out.SubType = to.SubType;
  out.DataSize = KuraDataSize(to.DataType, sbNone, 0);
  out.IsNull = false;
  // Integer targets get a zeroed buffer of the type's size and keep only the low bytes, so 70000
  // into a smallint wraps to 4464 without error.
  out.Bytes.assign(out.DataSize, '\0');
  KuraPutInt(reinterpret_cast<uint8_t*>(out.Bytes.data()), to.DataType, v);
  return out;
}

bool MakeNumber(const TKuraTargetType& to, int64_t v, TKuraValue& out) {
  // Targets accepted by IsIntegerLike are tried before Boolean, Float and BCD; any other target,
  // such as Date or String, fails.
  if (IsIntegerLike(to.DataType)) {
    out = MakeInt(to, v);
  } else if (to.DataType == dtBoolean) {
    out = TKuraValue::Boolean(v != 0);
  } else if (to.DataType == dtFloat) {
    out = TKuraValue::Float(static_cast<double>(v), to.SubType);
  } else if (to.DataType == dtBCD) {
    out = TKuraValue::Bcd(TKuraBcd::FromInt(v, to.Decimals));
  } else {
    return false;
  }
  return true;
}

bool DoubleToInt(double d, int64_t& v) {
  if (!std::isfinite(d)) return false;
  // Truncates toward zero (-2.7 gives -2); the bounds are -2^63, the exact int64 minimum, and
  // 2^63, the first value past the maximum, so the cast below never overflows.
  const double t = std::trunc(d);
  if (t < -9223372036854775808.0 || t >= 9223372036854775808.0) return false;
  v = static_cast<int64_t>(t);
  return true;
}

bool FromFloat(double d, const TKuraTargetType& to, TKuraValue& out) {
  if (to.DataType == dtFloat) {
    if (!std::isfinite(d)) return false;
    out = TKuraValue::Float(d, to.SubType);
    return true;
  }
  if (to.DataType == dtBoolean) {
    // Any nonzero value is true.
    out = TKuraValue::Boolean(d != 0);
    return true;
  }
  if (to.DataType == dtBCD) {
    TKuraBcd bcd;
    // FromDouble rounds to the target's Decimals and fails on non-finite or too large values.
    if (!TKuraBcd::FromDouble(d, to.Decimals, bcd)) return false;
    out = TKuraValue::Bcd(bcd);
    return true;
  }
  int64_t v = 0;
  return IsIntegerLike(to.DataType) && DoubleToInt(d, v) && MakeNumber(to, v, out);
}

bool FromBcd(const TKuraBcd& bcd, const TKuraTargetType& to, TKuraValue& out) {
  if (to.DataType == dtBCD) {
    TKuraBcd scaled;
    // Rounds half up when the target has fewer decimals: 1.25 to one decimal gives 1.3.
    if (!bcd.Rescale(to.Decimals, scaled)) return false;
    out = TKuraValue::Bcd(scaled);
    return true;
  }
  if (to.DataType == dtBoolean) {
    out = TKuraValue::Boolean(!bcd.IsZero());
    return true;
  }
  if (to.DataType == dtFloat) {
    out = TKuraValue::Float(bcd.ToDouble(), to.SubType);
    return true;
  }
  int64_t v = 0;
  // ToInt64 keeps only the integer part, so 12.99 gives 12 before MakeNumber keeps the target's
  // low bytes.
  return IsIntegerLike(to.DataType) && bcd.ToInt64(v) && MakeNumber(to, v, out);
}

TKuraValue MakeString(std::string_view text, const TKuraTargetType& to) {
  const uint32_t limit = to.DataSize > 0 ? to.DataSize - 1 : 0;
  // Keeps whole characters within DataSize - 1 bytes; a DataSize of 0 gives an empty string.
  TKuraValue out = TKuraValue::String(KuraUtf8Cut(text, limit), to.SubType);
  out.DataType = to.DataType;
  out.DataSize = to.DataType == dtString ? to.DataSize : kKuraBlobDataSize;
  return out;
}

bool FromString(std::string_view text, const TKuraTargetType& to, TKuraValue& out) {
  switch (to.DataType) {
    case dtString:
      out = MakeString(text, to);
      return true;
    case dtBlob:
      // Only a memo takes text; other blob subtypes fail.
      if (to.SubType != sbMemo) return false;
      out = TKuraValue::Blob(text, sbMemo);
      return true;
    case dtDate: {
      int32_t day = 0;
      if (!KuraParseDate(text, day)) return false;
      out = TKuraValue::Date(day);
      return true;
    }
    case dtTime: {
      int32_t ms = 0;
      if (!KuraParseTime(text, ms)) return false;
      out = TKuraValue::Time(ms);
      return true;
    }
    case dtTimestamp: {
      double ts = 0;
      if (!KuraParseTimestamp(text, ts)) return false;
      out = TKuraValue::Timestamp(ts);
      return true;
    }
    case dtBoolean: {
      bool b = false;
      if (!KuraParseBoolean(text, b)) return false;
      out = TKuraValue::Boolean(b);
      return true;
    }
    case dtFloat: {
      double d = 0;
      if (!KuraParseFloat(text, d)) return false;
      out = TKuraValue::Float(d, to.SubType);
      return true;
    }
    case dtBCD: {
      TKuraBcd bcd;
      // The BCD parser does not skip blanks, so they are trimmed here; the value is rounded to the
      // target's Decimals.
      if (!TKuraBcd::FromString(KuraTrimBlanks(text), to.Decimals, bcd)) return false;
      out = TKuraValue::Bcd(bcd);
      return true;
    }
    default: {
      int64_t v = 0;
      return IsIntegerLike(to.DataType) && KuraParseInteger(text, v) && MakeNumber(to, v, out);
    }
  }
}

bool FromDateTime(const TKuraValue& from, const TKuraTargetType& to, TKuraValue& out) {
  if (from.DataType == dtDate && to.DataType == dtTimestamp) {
    out = TKuraValue::Timestamp(KuraMakeTimestamp(static_cast<int32_t>(from.AsInt64()), 0));
    return true;
  }
  if (from.DataType == dtTime && to.DataType == dtTimestamp) {
    out =
        TKuraValue::Timestamp(KuraMakeTimestamp(KuraToday(), static_cast<int32_t>(from.AsInt64())));
    return true;
  }
  if (from.DataType == dtTimestamp && (to.DataType == dtDate || to.DataType == dtTime)) {
    int32_t day = 0;
    int32_t ms = 0;
    if (!KuraSplitTimestamp(from.AsDouble(), day, ms)) return false;
    out = to.DataType == dtDate ? TKuraValue::Date(day) : TKuraValue::Time(ms);
    return true;
  }
  // A type to itself is copied; the remaining pairs, Date to Time and Time to Date, fail.
  if (from.DataType == to.DataType) {
    out = from;
    return true;
  }
  return false;
}

bool ToBinary(const TKuraValue& from, const TKuraTargetType& to, TKuraValue& out) {
  std::string bytes = from.Bytes;
  // The raw bytes are cut to the target's DataSize; shorter values stay short, so a 4-byte target
  // from a Float keeps the first 4 little-endian bytes of the double.
  if (bytes.size() > to.DataSize) bytes.resize(to.DataSize);
  out = TKuraValue::Binary(bytes, to.DataType);
  out.DataSize = to.DataSize;
  return true;
}

}  // namespace

// Booleans become "True"/"False", which KuraParseBoolean reads back in any case, and BCD keeps its
// own scale; date, time and timestamp report false when their formatter returns empty for an
// out-of-range value.
bool KuraValueToText(const TKuraValue& value, std::string& text) {
  switch (value.DataType) {
    case dtString:
      text = value.Bytes;
      return true;
    case dtBlob:
      if (value.SubType != sbMemo) return false;
      text = value.Bytes;
      return true;
    case dtBoolean:
      text = value.AsBoolean() ? "True" : "False";
      return true;
    case dtFloat:
      text = KuraFormatFloat(value.AsDouble());
      return true;
    case dtBCD:
      text = value.AsBcd().ToString();
      return true;
    case dtDate:
      text = KuraFormatDate(static_cast<int32_t>(value.AsInt64()));
      return !text.empty();
    case dtTime:
      text = KuraFormatTime(static_cast<int32_t>(value.AsInt64()));
      return !text.empty();
    case dtTimestamp:
      text = KuraFormatTimestamp(value.AsDouble());
      return !text.empty();
    default:
      if (!IsIntegerLike(value.DataType)) return false;
      text = std::to_string(value.AsInt64());
      return true;
  }
}

bool KuraConvertValue(const TKuraValue& from, const TKuraTargetType& to, TKuraValue& out) {
  if (from.IsNull) {
    // NULL converts into any target, carrying the target's type, subtype, size and decimals.
    out = TKuraValue::Null(to.DataType, to.SubType, to.DataSize);
    out.Decimals = to.Decimals;
    return true;
  }
  // Types that KuraIsStringType accepts with this subtype take the text path; other blobs take the
  // blob path.
  const bool fromText = KuraIsStringType(from.DataType, from.SubType);
  const bool fromBlob = KuraIsBlobType(from.DataType) && !fromText;
  // Bytes targets are checked before text, so a string converts to Bytes as its raw bytes instead
  // of being parsed; a blob source skips this and fails below unless the target is the same blob
  // subtype.
  if (KuraIsBytesType(to.DataType) && !fromBlob) return ToBinary(from, to, out);
  if (fromText) return FromString(from.Text(), to, out);
  if (fromBlob) {
    if (to.DataType != dtBlob || to.SubType != from.SubType) return false;
    out = from;
    return true;
  }
  // A bytes source converts only to a bytes target, handled above.
  if (KuraIsBytesType(from.DataType)) return false;
  // Every other source reaches a string target through its canonical text, then cut to the
  // target's size.
  if (to.DataType == dtString) {
    std::string text;
    if (!KuraValueToText(from, text)) return false;
    out = MakeString(text, to);
    return true;
  }
  if (from.DataType == dtBoolean || IsIntegerLike(from.DataType)) {
    return MakeNumber(to, from.AsInt64(), out);
  }
  if (from.DataType == dtFloat) return FromFloat(from.AsDouble(), to, out);
  if (from.DataType == dtBCD) return FromBcd(from.AsBcd(), to, out);
  if (KuraIsDateTimeType(from.DataType)) return FromDateTime(from, to, out);
  return false;
}

}  // namespace kura
