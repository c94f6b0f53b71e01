/*
 * Implements a decimal number held as a digit string, a scale and a sign: FDigits holds every
 * digit, the last FScale of them after the point, so 123.45 is "12345" at scale 2. Every
 * constructor builds that form and calls Normalize, which removes leading zeros, keeps at least
 * max(FScale, 1) digits and makes zero non-negative; Rescale, ToString and Compare rely on that.
 * Values enter from text, integers, doubles, scaled 128-bit integers or packed record bytes and
 * leave in the same forms. Where digits are dropped, rounding is half up on the first dropped
 * digit unless truncation is asked for.
 */
#include "engine/types/TKuraBcd.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kura {
namespace {

// Adds one unit in the last place of a digit string; may grow it by a digit.
void IncrementDigits(std::string& digits) {
  // Example: "129" becomes "130" and "999" grows to "1000".
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

}  // namespace

void TKuraBcd::Normalize() {
  // Example at scale 2: "0050" becomes "50", read as 0.50, and "5" becomes "05", read as 0.05.
  size_t keep = FScale > 0 ? FScale : 1;
  size_t lead = 0;
  while (FDigits.size() - lead > keep && FDigits[lead] == '0') ++lead;
  FDigits.erase(0, lead);
  while (FDigits.size() < keep) FDigits.insert(FDigits.begin(), '0');
  // So -0.00 never exists, and Compare can order by sign first.
  if (IsZero()) FNegative = false;
}

bool TKuraBcd::IsZero() const {
  return FDigits.find_first_not_of('0') == std::string::npos;
}

bool TKuraBcd::FromString(std::string_view text, uint8_t scale, TKuraBcd& out) {
  if (scale > kMaxScale) return false;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::string intPart, fracPart;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') intPart += text[i++];
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') fracPart += text[i++];
  }
  // Accepts "5", "-.5", "5." and "+007.10"; a lone sign, ".", blanks or an exponent fail.
  if (i != text.size() || (intPart.empty() && fracPart.empty())) return false;
  const size_t lead = intPart.find_first_not_of('0');
  intPart = lead == std::string::npos ? "" : intPart.substr(lead);
  // Half up on the first dropped digit: "1.005" at scale 2 gives 1.01 and "1.004" gives 1.00.
  bool roundUp = fracPart.size() > scale && fracPart[scale] >= '5';
  fracPart.resize(scale, '0');
  TKuraBcd value;
  value.FDigits = intPart + fracPart;
  // A zero integer part with scale 0 leaves no digits, so "0" stands in.
  if (value.FDigits.empty()) value.FDigits = "0";
  if (roundUp) IncrementDigits(value.FDigits);
  value.FScale = scale;
  value.FNegative = negative;
  value.Normalize();
  // The limit is checked after rounding, since rounding can add a digit.
  if (value.FDigits.size() > kMaxDigits) return false;
  out = value;
  return true;
}

TKuraBcd TKuraBcd::FromInt(int64_t value, uint8_t scale) {
  TKuraBcd result;
  const uint64_t magnitude =
      value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  // Appending scale zeros keeps the value: 42 at scale 2 is "4200".
  result.FDigits = std::to_string(magnitude) + std::string(scale, '0');
  result.FScale = scale;
  result.FNegative = value < 0;
  result.Normalize();
  return result;
}

bool TKuraBcd::FromDouble(double value, uint8_t scale, TKuraBcd& out) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e64) return false;
  // The shortest decimal text that reads back as the value, so that 1.005
  // rounds as written (to 1.01), not as its binary approximation.
  char buffer[512];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return false;
  std::string_view text(buffer, static_cast<size_t>(end - buffer));
  // Digits far below the scale do not matter and could exceed 64 digits.
  const size_t dot = text.find('.');
  // Keeps scale + 1 fraction digits so FromString still sees the rounding digit: 0.125 at scale 1
  // is cut to "0.12" and gives 0.1.
  if (dot != std::string_view::npos && text.size() - dot - 1 > scale + 1u) {
    text = text.substr(0, dot + 2 + scale);
  }
  return FromString(text, scale, out);
}

bool TKuraBcd::FromScaled(__int128 unscaled, uint8_t scale, TKuraBcd& out) {
  if (scale > kMaxScale) return false;
  const bool negative = unscaled < 0;
  // The unsigned negation also handles the most negative __int128.
  unsigned __int128 magnitude = negative ? 0 - static_cast<unsigned __int128>(unscaled) : unscaled;
  std::string digits;
  // The do-while writes at least one digit, so 0 gives "0"; 12345 at scale 2 gives 123.45.
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + int(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  out.FDigits = digits;
  out.FScale = scale;
  out.FNegative = negative;
  out.Normalize();
  return out.FDigits.size() <= kMaxDigits;
}

bool TKuraBcd::Decode(const uint8_t* bytes, TKuraBcd& out) {
  // Byte 0 is the digit count, the low six bits of byte 1 the scale, bit 0x80 the sign, and bit
  // 0x40 must be clear; digits follow two per byte, high nibble first.
  const int precision = bytes[0];
  const int scale = bytes[1] & 0x3F;
  if (precision < 1 || precision > kMaxDigits || scale > precision || (bytes[1] & 0x40)) {
    return false;
  }
  std::string digits;
  for (int i = 0; i < precision; ++i) {
    const uint8_t b = bytes[2 + i / 2];
    const int nibble = (i % 2 == 0) ? b >> 4 : b & 0x0F;
    if (nibble > 9) return false;
    digits += static_cast<char>('0' + nibble);
  }
  out.FDigits = digits;
  out.FScale = static_cast<uint8_t>(scale);
  out.FNegative = (bytes[1] & 0x80) != 0;
  out.Normalize();
  return true;
}

void TKuraBcd::Encode(uint8_t* bytes) const {
  // Clearing all 34 bytes leaves unused nibbles zero; digits are packed high nibble first, as
  // Decode reads them.
  std::memset(bytes, 0, 34);
  bytes[0] = Precision();
  bytes[1] = static_cast<uint8_t>(FScale | (FNegative ? 0x80 : 0));
  for (size_t i = 0; i < FDigits.size(); ++i) {
    const uint8_t nibble = static_cast<uint8_t>(FDigits[i] - '0');
    bytes[2 + i / 2] |= (i % 2 == 0) ? static_cast<uint8_t>(nibble << 4) : nibble;
  }
}

std::string TKuraBcd::ToString() const {
  std::string text = FNegative ? "-" : "";
  // Normalize keeps FDigits at least FScale long, so this cannot wrap: "50" at scale 2 gives
  // "0.50", "12345" gives "123.45".
  const size_t intDigits = FDigits.size() - FScale;
  text += intDigits == 0 ? "0" : FDigits.substr(0, intDigits);
  if (FScale > 0) text += "." + FDigits.substr(intDigits);
  return text;
}

double TKuraBcd::ToDouble() const {
  return std::strtod(ToString().c_str(), nullptr);
}

bool TKuraBcd::ToScaled(__int128& out) const {
  // Up to 38 digits always fit in __int128, whose maximum has 39; the result is unscaled, so
  // 123.45 gives 12345.
  if (FDigits.size() > 38) return false;
  __int128 value = 0;
  for (char c : FDigits) value = value * 10 + (c - '0');
  out = FNegative ? -value : value;
  return true;
}

bool TKuraBcd::ToInt64(int64_t& out) const {
  // Only the integer part counts, so 12.99 gives 12 and -12.99 gives -12.
  const std::string intPart = FDigits.substr(0, FDigits.size() - FScale);
  if (intPart.size() > 19) return false;
  unsigned __int128 value = 0;
  for (char c : intPart) value = value * 10 + static_cast<unsigned>(c - '0');
  // A negative value may reach 2^63, which the unsigned negation below turns into INT64_MIN.
  if (value > (FNegative ? static_cast<unsigned __int128>(INT64_MAX) + 1 : INT64_MAX)) {
    return false;
  }
  out = FNegative ? static_cast<int64_t>(0 - static_cast<uint64_t>(value))
                  : static_cast<int64_t>(value);
  return true;
}

bool TKuraBcd::Rescale(uint8_t scale, TKuraBcd& out, bool truncate) const {
  if (scale > kMaxScale) return false;
  TKuraBcd result = *this;
  if (scale >= FScale) {
    result.FDigits += std::string(scale - FScale, '0');
  } else {
    const size_t cut = FScale - scale;
    // The first dropped digit decides, on the magnitude: 1.25 to one decimal gives 1.3 and -1.25
    // gives -1.3; Normalize's minimum length keeps this index inside FDigits.
    const bool roundUp = !truncate && FDigits[FDigits.size() - cut] >= '5';
    result.FDigits.resize(FDigits.size() - cut);
    if (result.FDigits.empty()) result.FDigits = "0";
    if (roundUp) IncrementDigits(result.FDigits);
  }
  result.FScale = scale;
  result.Normalize();
  if (result.FDigits.size() > kMaxDigits) return false;
  out = result;
  return true;
}

int TKuraBcd::Compare(const TKuraBcd& other) const {
  // Zero is never negative after Normalize, so differing signs decide the order.
  if (FNegative != other.FNegative) return FNegative ? -1 : 1;
  const uint8_t scale = FScale > other.FScale ? FScale : other.FScale;
  // Appending zeros aligns the scales and left padding aligns the lengths, so string order matches
  // numeric order: 1.5 against 1.25 compares "150" with "125".
  std::string a = FDigits + std::string(scale - FScale, '0');
  std::string b = other.FDigits + std::string(scale - other.FScale, '0');
  if (a.size() < b.size()) a.insert(0, b.size() - a.size(), '0');
  if (b.size() < a.size()) b.insert(0, a.size() - b.size(), '0');
  const int magnitude = a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  return FNegative ? -magnitude : magnitude;
}

}  // namespace kura
