/*
 * Implements the built-in functions for the evaluator. Evaluate evaluates the arguments first,
 * skipping a '*' column and leaving CASE to evaluate lazily, then routes by operator range to a
 * family handler that writes the node's FValue. Text handlers count UTF-8 characters and finish
 * through SetText, which turns an empty result into NULL. Choice and aggregate handlers finish
 * through SetConverted to reach the node's verified type. Numeric families use TKuraExprArithmetic
 * helpers, so out-of-range results become NULL. Random numbers and GUIDs come from a per-thread
 * generator.
 */
#include "engine/expr/TKuraExprFunctions.h"

#include "engine/expr/IKuraCustomFunctions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>

#include "engine/expr/TKuraExprArithmetic.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraUtf8.h"
#include "engine/types/KuraValueConversion.h"

namespace kura {
namespace {

std::mt19937_64& Random() {
  // thread_local gives each thread its own engine, seeded once from random_device, so no locking
  // is needed.
  thread_local std::mt19937_64 engine{std::random_device{}()};
  return engine;
}

// Builds 32 random hex digits in braces, with hyphens before digits 8, 12, 16 and 20, giving
// 8-4-4-4-12 groups. Digit 12 is forced to 4, and digit 16 gets high bits 10, so it is one of 8 to
// B.
std::string NewGuid() {
  std::uniform_int_distribution<int> hex(0, 15);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string guid = "{";
  for (int i = 0; i < 32; ++i) {
    if (i == 8 || i == 12 || i == 16 || i == 20) guid += '-';
    int d = hex(Random());
    if (i == 12) d = 4;            // version 4
    if (i == 16) d = 8 | (d & 3);  // variant 10xx
    guid += kDigits[d];
  }
  return guid + "}";
}

// Characters of a text as views.
std::vector<std::string_view> Chars(std::string_view s) {
  std::vector<std::string_view> chars;
  for (size_t pos = 0; pos < s.size();) {
    const size_t n = KuraUtf8CharLength(s, pos);
    chars.push_back(s.substr(pos, n));
    pos += n;
  }
  return chars;
}

// Words for TEXTSEARCH / TEXTOCCURS: runs of characters that are not ASCII
// blanks or punctuation.
std::vector<std::string> Words(std::string_view s) {
  std::vector<std::string> words;
  std::string word;
  for (std::string_view c : Chars(s)) {
    const unsigned char b = static_cast<unsigned char>(c[0]);
    // Only single-byte ASCII characters can separate words, and '_' and '*' never do. Keeping '*'
    // lets a search word carry its prefix marker. Example: "foo-bar baz*" gives foo, bar and baz*.
    const bool separator = c.size() == 1 && b < 128 && !std::isalnum(b) && b != '_' && b != '*';
    if (separator) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

std::string TKuraExprFunctions::Left(std::string_view s, int64_t n) {
  // A non-positive count gives empty text, which SetText turns into NULL.
  if (n <= 0) return {};
  return std::string(s.substr(0, KuraUtf8Offset(s, static_cast<size_t>(n))));
}

std::string TKuraExprFunctions::Right(std::string_view s, int64_t n) {
  const auto length = static_cast<int64_t>(KuraUtf8Count(s));
  if (n <= 0 || n > length) return {};
  return std::string(s.substr(KuraUtf8Offset(s, static_cast<size_t>(length - n))));
}

std::string TKuraExprFunctions::Substring(std::string_view s, int64_t start, int64_t length) {
  // START is 1-based and values below 1 count as 1. Example: SUBSTRING('héllo', 2, 3) starts at
  // byte 1 and takes 4 bytes ('é' is 2 bytes), giving 'éll'.
  if (start < 1) start = 1;
  if (length <= 0) return {};
  const size_t from = KuraUtf8Offset(s, static_cast<size_t>(start - 1));
  const std::string_view rest = s.substr(from);
  return std::string(rest.substr(0, KuraUtf8Offset(rest, static_cast<size_t>(length))));
}

std::string TKuraExprFunctions::Replace(std::string_view s, std::string_view from,
                                        std::string_view to) {
  // An empty search text returns the input unchanged instead of looping forever.
  if (from.empty()) return std::string(s);
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t hit = s.find(from, pos);
    // Stops replacing once the output passes kMaxTextResult. The unreplaced rest is then appended
    // and the whole cut back to kMaxTextResult on a character boundary.
    if (hit == std::string_view::npos || out.size() > kMaxTextResult) break;
    out.append(s.substr(pos, hit - pos)).append(to);
    pos = hit + from.size();
  }
  out.append(s.substr(pos));
  return std::string(KuraUtf8Cut(out, kMaxTextResult));
}

// Returns the 1-based character index of the first byte-exact, case-sensitive match, or 0 when
// absent or when sub is empty.
int64_t TKuraExprFunctions::Position(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  // Search on character boundaries only.
  for (size_t pos = 0, index = 1; pos < s.size(); pos += KuraUtf8CharLength(s, pos), ++index) {
    if (s.compare(pos, sub.size(), sub) == 0) return static_cast<int64_t>(index);
  }
  return 0;
}

int64_t TKuraExprFunctions::Occurs(std::string_view sub, std::string_view s) {
  if (sub.empty()) return 0;
  int64_t count = 0;
  for (size_t pos = 0; pos < s.size();) {
    if (s.compare(pos, sub.size(), sub) == 0) {
      ++count;
      // Matches do not overlap: 'aa' occurs twice in 'aaaa'.
      pos += sub.size();
    } else {
      pos += KuraUtf8CharLength(s, pos);
    }
  }
  return count;
}

std::string TKuraExprFunctions::Trim(std::string_view s, std::string_view c, bool leading,
                                     bool trailing) {
  // Only the first character of c is trimmed, repeatedly; an empty c means a space. Example:
  // Trim('xxaxx', 'xy') gives 'a'.
  const std::string_view unit =
      c.empty() ? std::string_view(" ") : c.substr(0, KuraUtf8CharLength(c, 0));
  if (leading) {
    while (s.size() >= unit.size() && s.substr(0, unit.size()) == unit)
      s.remove_prefix(unit.size());
  }
  if (trailing) {
    while (s.size() >= unit.size() && s.substr(s.size() - unit.size()) == unit) {
      s.remove_suffix(unit.size());
    }
  }
  return std::string(s);
}

void TKuraExprFunctions::SetText(TKuraExprToken& node, std::string text) {
  // An empty text result is NULL. A non-empty one is a blob when the node is a blob, otherwise a
  // string, sized to the node.
  if (text.empty()) return node.SetNull();
  TKuraValue v = TKuraValue::String(text, node.FSubType);
  v.DataType = node.FDataType == dtBlob ? dtBlob : dtString;
  v.DataSize = node.FDataSize;
  node.SetValue(std::move(v));
}

void TKuraExprFunctions::SetConverted(TKuraExprToken& node, const TKuraValue& value) {
  TKuraValue out;
  const TKuraTargetType target{node.FDataType, node.FSubType, node.FDataSize, node.FDataDecimals};
  // Values already of the node's type, or with no verified type, pass through. Otherwise they are
  // converted to the node's target, and a failed conversion gives NULL.
  if (node.FDataType == dtUnknown || value.DataType == node.FDataType) {
    node.SetValue(value);
  } else if (KuraConvertValue(value, target, out)) {
    node.SetValue(std::move(out));
  } else {
    node.SetNull();
  }
}

void TKuraExprFunctions::EvaluateText(TKuraExprToken& node) {
  const TKuraValue& a = node.Argument(0).FValue;
  // NULL arguments read as empty text. So UPPER(NULL) yields NULL through SetText, but
  // LENGTH(NULL) yields 0.
  const std::string_view s = a.IsNull ? std::string_view() : a.Text();
  const auto arg = [&](size_t i) -> const TKuraValue& { return node.Argument(i).FValue; };
  const auto text = [&](size_t i) { return arg(i).IsNull ? std::string_view() : arg(i).Text(); };
  switch (node.FTokenOperator) {
    case eoUPPER:
      return SetText(node, FEvaluator.Collator().Upper(s));
    case eoLOWER:
      return SetText(node, FEvaluator.Collator().Lower(s));
    case eoLEFT:
    case eoRIGHT:
    case eoREPEAT: {
      if (arg(1).IsNull) return node.SetNull();
      const int64_t n = arg(1).AsInt64();
      if (node.FTokenOperator == eoLEFT) return SetText(node, Left(s, n));
      if (node.FTokenOperator == eoRIGHT) return SetText(node, Right(s, n));
      std::string out;
      // A non-positive count or an empty text repeats nothing. Stops before the next copy would
      // pass kMaxTextResult.
      for (int64_t i = 0; i < n && !s.empty() && out.size() + s.size() <= kMaxTextResult; ++i) {
        out += s;
      }
      return SetText(node, std::move(out));
    }
    case eoCONCAT:
      return SetText(node, std::string(s) + std::string(text(1)));
    case eoLENGTH:
      return node.SetValue(TKuraValue::Integer(static_cast<int32_t>(KuraUtf8Count(s))));
    case eoSUBSTRING: {
      if (arg(1).IsNull || (node.ArgumentCount() > 2 && arg(2).IsNull)) return node.SetNull();
      // Without a length argument the rest of the text is taken.
      const int64_t length = node.ArgumentCount() > 2 ? arg(2).AsInt64() : INT64_MAX;
      return SetText(node, Substring(s, arg(1).AsInt64(), length));
    }
    case eoREPLACE:
      // The arguments are (search, replacement, source): argument 2 is the text searched, argument
      // 0 the text found and argument 1 its replacement.
      return SetText(node, Replace(text(2), s, text(1)));
    case eoPOS:
      // Argument 0 is searched for inside argument 1. The index is narrowed to int32.
      return node.SetValue(TKuraValue::Integer(static_cast<int32_t>(Position(s, text(1)))));
    case eoOCCURS:
      return node.SetValue(TKuraValue::Integer(static_cast<int32_t>(Occurs(s, text(1)))));
    default: {  // TRIM family: arguments (s [, c])
      // Without a second argument spaces are trimmed. The plain TRIM operator matches neither
      // test, so it trims both ends.
      const std::string_view c = node.ArgumentCount() > 1 ? text(1) : std::string_view(" ");
      const bool leading = node.FTokenOperator != eoTRIMTRAILING;
      const bool trailing = node.FTokenOperator != eoTRIMLEADING;
      return SetText(node, Trim(s, c, leading, trailing));
    }
  }
}

void TKuraExprFunctions::EvaluateExtract(TKuraExprToken& node) {
  const TKuraValue& v = node.Argument(0).FValue;
  if (v.IsNull) return node.SetNull();
  // For an invalid date or time, or another type, decoding is skipped and the part comes from the
  // default-constructed TKuraDate or TKuraTime. Week, day of week and day of year give 0 in that
  // case.
  int32_t day = 0, ms = 0;
  bool hasDate = false, hasTime = false;
  if (v.DataType == dtDate) {
    day = static_cast<int32_t>(v.AsInt64());
    hasDate = KuraIsValidDayNumber(day);
  } else if (v.DataType == dtTime) {
    ms = static_cast<int32_t>(v.AsInt64());
    // A time is valid only from 0 up to, but not including, one day in milliseconds.
    hasTime = ms >= 0 && ms < kKuraMSecsPerDay;
  } else if (v.DataType == dtTimestamp) {
    // A timestamp has a date and a time part only when it splits successfully.
    hasDate = hasTime = KuraSplitTimestamp(v.AsDouble(), day, ms);
  }
  const TKuraDate d = hasDate ? KuraDecodeDate(day) : TKuraDate{};
  const TKuraTime t = hasTime ? KuraDecodeTime(ms) : TKuraTime{};
  int32_t part = 0;
  switch (node.FTokenOperator) {
    case eoEXTRACTYEAR:
      part = d.Year;
      break;
    case eoEXTRACTMONTH:
      part = d.Month;
      break;
    case eoEXTRACTWEEK:
      part = hasDate ? KuraIsoWeek(day) : 0;
      break;
    case eoEXTRACTDAY:
      part = d.Day;
      break;
    case eoEXTRACTDAYOFWEEK:
      part = hasDate ? KuraDayOfWeek(day) : 0;
      break;
    case eoEXTRACTDAYOFYEAR:
      part = hasDate ? KuraDayOfYear(day) : 0;
      break;
    case eoEXTRACTHOUR:
      part = t.Hour;
      break;
    case eoEXTRACTMINUTE:
      part = t.Minute;
      break;
    case eoEXTRACTSECOND:
      part = t.Second;
      break;
    // The remaining extract operator yields the milliseconds.
    default:
      part = t.MSecond;
      break;
  }
  node.SetValue(TKuraValue::Integer(part));
}

void TKuraExprFunctions::EvaluateMSecs(TKuraExprToken& node) {
  const TKuraValue& v = node.Argument(0).FValue;
  if (v.IsNull) return node.SetNull();
  // Fractional milliseconds are dropped. The bound keeps the cast below within int64, and
  // non-finite inputs give NULL.
  const double whole = std::trunc(v.AsDouble());
  if (!std::isfinite(whole) || std::fabs(whole) > 9.0e18) return node.SetNull();
  const auto ms = static_cast<int64_t>(whole);
  constexpr int64_t kDay = kKuraMSecsPerDay;
  constexpr int64_t kYear = 365 * kDay;
  // Splits a duration into 365-day years, days within the year, hours, minutes, seconds and
  // milliseconds. Example: 3,723,004 ms (below a day) gives 1 hour, 2 minutes, 3 seconds and 4 ms.
  // Negative durations give negative parts because % truncates toward zero.
  int64_t part = 0;
  switch (node.FTokenOperator) {
    case eoMSECSYEARS:
      part = ms / kYear;
      break;
    case eoMSECSDAYS:
      part = ms % kYear / kDay;
      break;
    case eoMSECSHOURS:
      part = ms % kDay / 3600000;
      break;
    case eoMSECSMINS:
      part = ms % 3600000 / 60000;
      break;
    case eoMSECSSECS:
      part = ms % 60000 / 1000;
      break;
    default:
      part = ms % 1000;
      break;
  }
  const TKuraExprArithmetic::TResultType r{dtInteger, sbNone, 0};
  TKuraValue out;
  if (!TKuraExprArithmetic::MakeInteger(part, r, out)) return node.SetNull();
  node.SetValue(std::move(out));
}

void TKuraExprFunctions::EvaluateNumber(TKuraExprToken& node) {
  const TKuraValue& x = node.Argument(0).FValue;
  if (x.IsNull) return node.SetNull();
  const TKuraExprArithmetic::TResultType r{node.FDataType, node.FSubType, node.FDataDecimals};
  TKuraValue out;
  switch (node.FTokenOperator) {
    case eoSIGN: {
      int32_t sign = 0;
      if (x.DataType == dtBCD) {
        // BCD is tested by its own sign so no precision is lost; other types are tested as
        // doubles.
        sign = x.AsBcd().IsZero() ? 0 : (x.AsBcd().IsNegative() ? -1 : 1);
      } else {
        const double d = x.AsDouble();
        sign = d > 0 ? 1 : (d < 0 ? -1 : 0);
      }
      return node.SetValue(TKuraValue::Integer(sign));
    }
    case eoABS: {
      const bool negative = x.DataType == dtBCD ? x.AsBcd().IsNegative() : x.AsDouble() < 0;
      // A non-negative value only needs conversion to the node's type. A negative one is negated
      // into the node's result type, and NULL is returned when Negate fails.
      if (!negative) return SetConverted(node, x);
      if (!TKuraExprArithmetic::Negate(x, r, out)) return node.SetNull();
      return node.SetValue(std::move(out));
    }
    default: {  // MOD(a, b)
      const TKuraValue& y = node.Argument(1).FValue;
      // MOD is NULL when the divisor is NULL or when Calculate fails, for example on a zero
      // divisor.
      if (y.IsNull || !TKuraExprArithmetic::Calculate(eoMOD, x, y, r, out)) return node.SetNull();
      return node.SetValue(std::move(out));
    }
  }
}

void TKuraExprFunctions::EvaluateMath(TKuraExprToken& node) {
  const TKuraExprOperator op = node.FTokenOperator;
  for (auto& arg : node.FArgumentExpTokens) {
    // Any NULL argument makes the result NULL, except for RAND.
    if (arg->FValue.IsNull && op != eoRAND) return node.SetNull();
  }
  const double x = node.ArgumentCount() > 0 ? node.Argument(0).FValue.AsDouble() : 0;
  const double y = node.ArgumentCount() > 1 ? node.Argument(1).FValue.AsDouble() : 0;
  double r = 0;
  switch (op) {
    case eoACOS:
      r = std::acos(x);
      break;
    case eoASIN:
      r = std::asin(x);
      break;
    case eoATAN:
      r = std::atan(x);
      break;
    case eoATAN2:
      r = std::atan2(x, y);
      break;
    case eoCOS:
      r = std::cos(x);
      break;
    case eoCOT:
      // COT of an angle whose tangent is exactly zero becomes NaN, and the check at the end turns
      // it into NULL.
      r = std::tan(x) == 0 ? NAN : 1.0 / std::tan(x);
      break;
    case eoDEGREES:
      r = x * 180.0 / M_PI;
      break;
    case eoEXP:
      r = std::exp(x);
      break;
    case eoLOG:
      // Logarithms of zero or negative numbers become NaN and therefore NULL.
      r = x > 0 ? std::log(x) : NAN;
      break;
    case eoLOG10:
      r = x > 0 ? std::log10(x) : NAN;
      break;
    case eoPI:
      r = M_PI;
      break;
    case eoPOWER:
      r = std::pow(x, y);
      break;
    case eoRADIANS:
      r = x * M_PI / 180.0;
      break;
    case eoSIN:
      r = std::sin(x);
      break;
    case eoSQRT:
      r = std::sqrt(x);
      break;
    case eoTAN:
      r = std::tan(x);
      break;
    case eoRAND: {
      const bool ranged = node.ArgumentCount() > 0 && !node.Argument(0).FValue.IsNull;
      const double range = ranged ? std::trunc(node.Argument(0).FValue.AsDouble()) : 0;
      const double unit = std::uniform_real_distribution<double>(0.0, 1.0)(Random());
      // RAND(n) with n of at least 1 gives an integer from 0 to trunc(n)-1. For example, RAND(6.9)
      // gives floor(u*6), which is 0 to 5. Otherwise the result is u in [0, 1).
      r = ranged && range >= 1 ? std::floor(unit * range) : unit;
      break;
    }
    case eoCEILING:
    case eoFLOOR: {
      const double rounded = op == eoCEILING ? std::ceil(x) : std::floor(x);
      // The negated test also rejects NaN. Results beyond roughly ±9.2e18 would not fit the
      // LargeInt, so they give NULL.
      if (!(rounded >= -9.2e18 && rounded <= 9.2e18)) return node.SetNull();
      return node.SetValue(TKuraValue::LargeInt(static_cast<int64_t>(rounded)));
    }
    default:
      r = NAN;
      break;
  }
  // Any NaN or infinite result, such as SQRT(-1) or EXP(1000), becomes NULL.
  if (!std::isfinite(r)) return node.SetNull();
  node.SetValue(TKuraValue::Float(r));
}

// ROUND and TRUNCATE work on the decimal text of the value, so that 2.675
// rounds to 2.68 as written rather than as stored in binary.
void TKuraExprFunctions::EvaluateRound(TKuraExprToken& node) {
  const TKuraValue& x = node.Argument(0).FValue;
  if (x.IsNull) return node.SetNull();
  const bool truncate = node.FTokenOperator == eoTRUNCATE;
  int64_t places = 0;
  if (node.ArgumentCount() > 1) {
    if (node.Argument(1).FValue.IsNull) return node.SetNull();
    places = node.Argument(1).FValue.AsInt64();
  }
  // Negative places count as 0. BCD allows at most 4 places, other types at most 20.
  places = std::clamp<int64_t>(places, 0, x.DataType == dtBCD ? 4 : 20);
  TKuraBcd bcd;
  if (x.DataType == dtBCD) {
    // BCD is rounded or truncated at the places, then rescaled back to its own scale. Example:
    // 2.6750 at scale 4 rounded to 2 places is 2.68, stored as 2.6800.
    if (!x.AsBcd().Rescale(static_cast<uint8_t>(places), bcd, truncate)) return node.SetNull();
    TKuraBcd back;
    bcd.Rescale(x.AsBcd().Scale(), back);
    return node.SetValue(TKuraValue::Bcd(back));
  }
  // Non-float, non-BCD values, such as integers, only go through conversion to the node's type.
  if (x.DataType != dtFloat) return SetConverted(node, x);
  const double d = x.AsDouble();
  // Magnitudes of 1e17 and above are returned unchanged, as is any value whose text conversion
  // fails.
  if (std::fabs(d) >= 1e17) return node.SetValue(x);
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, d, std::chars_format::fixed);
  if (ec != std::errc()) return node.SetValue(x);
  std::string_view digits(text, static_cast<size_t>(end - text));
  // Keep one digit beyond the places to round on, none to truncate.
  const size_t dot = digits.find('.');
  // Examples: ROUND(2.6749, 2) cuts the text to 2.674, while TRUNCATE(2.6749, 2) cuts it to 2.67,
  // before FromString brings it to scale 2.
  const size_t keep = static_cast<size_t>(places) + (truncate ? 0 : 1);
  if (dot != std::string_view::npos && digits.size() - dot - 1 > keep) {
    digits = digits.substr(0, dot + 1 + keep);
  }
  TKuraBcd scaled;
  if (!TKuraBcd::FromString(digits, static_cast<uint8_t>(places), scaled)) {
    return node.SetValue(x);
  }
  node.SetValue(TKuraValue::Float(scaled.ToDouble(), x.SubType));
}

void TKuraExprFunctions::EvaluateChoice(TKuraExprToken& node) {
  const auto value = [&](size_t i) -> const TKuraValue& { return node.Argument(i).FValue; };
  switch (node.FTokenOperator) {
    case eoIF:
      // IF picks argument 1 for a true condition. A NULL or zero condition picks argument 2.
      return SetConverted(node, KuraValueIsTrue(value(0)) ? value(1) : value(2));
    case eoIFNULL:
      // IFNULL takes three arguments: argument 1 when argument 0 is NULL, otherwise argument 2.
      return SetConverted(node, value(0).IsNull ? value(1) : value(2));
    case eoNULLIF:
      // Equality uses CompareOperator's rules, so two NULLs also give NULL.
      if (FEvaluator.CompareOperator(eoEQ, value(0), value(1))) return node.SetNull();
      return SetConverted(node, value(0));
    default:  // COALESCE
      for (size_t i = 0; i < node.ArgumentCount(); ++i) {
        if (!value(i).IsNull) return SetConverted(node, value(i));
      }
      return node.SetNull();
  }
}

void TKuraExprFunctions::EvaluateCase(TKuraExprToken& node) {
  // Unlike other functions, CASE evaluates its parts lazily, so only the branch that is taken
  // runs. The left token, when present, is the operand of a simple CASE.
  if (node.FLeftExpToken) FEvaluator.Evaluate(*node.FLeftExpToken);
  for (auto& option : node.FArgumentExpTokens) {
    TKuraExprToken& first = option->Argument(0);
    // An option with eoCASERESULT is the ELSE branch; its argument 0 is the result. Other options
    // hold WHEN in argument 0 and THEN in argument 1.
    if (option->FTokenOperator == eoCASERESULT) {
      FEvaluator.Evaluate(first);
      return SetConverted(node, first.FValue);
    }
    FEvaluator.Evaluate(first);
    // A simple CASE matches with '=' rules, so CASE NULL WHEN NULL matches. A searched CASE
    // matches on a true condition.
    const bool hit = node.FLeftExpToken ? FEvaluator.CompareOperator(
                                              eoEQ, node.FLeftExpToken->FValue, first.FValue)
                                        : KuraValueIsTrue(first.FValue);
    if (hit) {
      TKuraExprToken& result = option->Argument(1);
      FEvaluator.Evaluate(result);
      return SetConverted(node, result.FValue);
    }
  }
  // With no match and no ELSE, the result is NULL.
  node.SetNull();
}

void TKuraExprFunctions::EvaluateTextSearch(TKuraExprToken& node) {
  const TKuraValue& words = node.Argument(0).FValue;
  const TKuraValue& column = node.Argument(1).FValue;
  const std::vector<std::string> search = Words(words.IsNull ? "" : words.Text());
  const std::vector<std::string> found = Words(column.IsNull ? "" : column.Text());
  const IKuraCollator& collator = FEvaluator.Collator();
  int64_t occurrences = 0;
  bool all = !search.empty();
  for (const std::string& w : search) {
    // A trailing '*' on a word longer than one character makes it a case-insensitive prefix over
    // the stem's characters. A lone '*' is matched literally.
    const bool prefix = w.size() > 1 && w.back() == '*';
    const std::string stem = prefix ? w.substr(0, w.size() - 1) : w;
    const size_t stemChars = KuraUtf8Count(stem);
    int64_t hits = 0;
    for (const std::string& v : found) {
      if (prefix ? KuraUtf8Count(v) >= stemChars && collator.Compare(v, stem, true, stemChars) == 0
                 : collator.Compare(v, stem, true) == 0) {
        ++hits;
      }
    }
    occurrences += hits;
    all = all && hits > 0;
  }
  if (node.FTokenOperator == eoTEXTSEARCH) return node.SetValue(TKuraValue::Boolean(all));
  // The count saturates at 65535 to fit the Word result.
  node.SetValue(TKuraValue::Word(static_cast<uint16_t>(std::min<int64_t>(occurrences, 65535))));
}

void TKuraExprFunctions::EvaluateSpecial(TKuraExprToken& node) {
  switch (node.FTokenOperator) {
    case eoCAST: {
      TKuraValue out;
      const TKuraTargetType target{node.FDataType, node.FSubType, node.FDataSize,
                                   node.FDataDecimals};
      if (!KuraConvertValue(node.Argument(0).FValue, target, out)) return node.SetNull();
      // A cast that produces an empty string yields NULL.
      if (out.DataType == dtString && out.Bytes.empty()) return node.SetNull();
      return node.SetValue(std::move(out));
    }
    case eoLASTAUTOINC:
    case eoIDENTCURRENT: {
      const IKuraExprRecord* record = FEvaluator.Record();
      // Without a record the last auto-increment value is 0.
      return node.SetValue(TKuraValue::Integer(record ? record->LastAutoInc(node.FFieldName) : 0));
    }
    case eoCURDATE:
      return node.SetValue(TKuraValue::Date(KuraToday()));
    case eoCURTIME:
      return node.SetValue(TKuraValue::Time(KuraTimeOfDay()));
    case eoCURTIMESTAMP:
      return node.SetValue(TKuraValue::Timestamp(KuraMakeTimestamp(KuraToday(), KuraTimeOfDay())));
    case eoCURGUID:
      return SetText(node, NewGuid());
    case eoCOUNT:
      // On a single row, COUNT is 1 for '*' or a non-NULL argument and 0 otherwise.
      return node.SetValue(TKuraValue::Integer(
          node.Argument(0).FFieldName == "*" || !node.Argument(0).FValue.IsNull ? 1 : 0));
    case eoSTDDEV:
      // The deviation of a single non-NULL value is 0.
      return node.Argument(0).FValue.IsNull ? node.SetNull() : node.SetValue(TKuraValue::Float(0));
    default:  // SUM, RUNSUM, AVG, MIN, MAX, LIST on one row
      return SetConverted(node, node.Argument(0).FValue);
  }
}

void TKuraExprFunctions::Evaluate(TKuraExprToken& node) {
  const TKuraExprOperator op = node.FTokenOperator;
  // CASE returns before the argument loop because it evaluates its own parts lazily.
  if (op == eoCASE) return EvaluateCase(node);
  for (auto& arg : node.FArgumentExpTokens) {
    // A '*' column is not evaluated, because EvaluateField raises on it.
    if (!(arg->FTokenType == etFIELD && arg->FFieldName == "*")) FEvaluator.Evaluate(*arg);
  }
  // Routing relies on each family's operators forming contiguous enum ranges.
  if ((op >= eoUPPER && op <= eoLOWER) || (op >= eoSUBSTRING && op <= eoCONCAT)) {
    EvaluateText(node);
  } else if (op >= eoEXTRACTYEAR && op <= eoEXTRACTMSECOND) {
    EvaluateExtract(node);
  } else if (op >= eoMSECSYEARS && op <= eoMSECSMSECS) {
    EvaluateMSecs(node);
  } else if (op == eoABS || op == eoSIGN || op == eoMOD) {
    EvaluateNumber(node);
  } else if (op == eoROUND || op == eoTRUNCATE) {
    EvaluateRound(node);
  } else if (op >= eoACOS && op <= eoTAN) {
    EvaluateMath(node);
  } else if (op == eoIF || op == eoIFNULL || op == eoNULLIF || op == eoCOALESCE) {
    EvaluateChoice(node);
  } else if (op == eoTEXTSEARCH || op == eoTEXTOCCURS) {
    EvaluateTextSearch(node);
  } else if (op == eoCUSTOMFUNC && node.FCustomFunctions != nullptr) {
    std::vector<TKuraValue> params;
    // Custom functions receive copies of the evaluated argument values, in order.
    for (const auto& arg : node.FArgumentExpTokens) params.push_back(arg->FValue);
    node.SetValue(node.FCustomFunctions->CallFunction(node.FFieldName, params));
  } else {
    EvaluateSpecial(node);
  }
}

}  // namespace kura
