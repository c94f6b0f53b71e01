// TKuraBcd: a decimal value of up to 64 digits in the engine's stored BCD form.
//
// Stored layout (34 bytes):
//
//   | Byte  | Meaning                                                       |
//   |-------|---------------------------------------------------------------|
//   | 0     | precision: number of digits, 1..64                            |
//   | 1     | bit 7 sign (1 = negative), bit 6 special, bits 0-5 scale      |
//   | 2..33 | 64 packed nibbles, high nibble first, most significant digit  |
//   |       | first; nibbles after the precision are zero                   |
//
// In memory the value is its digit string (most significant first, the last
// Scale digits being the fraction) and a sign. Normal form: no leading zeros
// before the fraction digits except that precision is at least 1, and zero is
// never negative. The special bit is never written; a stored value with it
// set, a scale above the precision or a nibble above 9 is invalid.
//
// Arithmetic goes through a 128-bit scaled integer, so it handles operands of
// up to 38 digits; larger values still encode, decode and convert to text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kura {

class TKuraBcd {
 public:
  static constexpr int kMaxDigits = 64;
  static constexpr int kMaxScale = 63;

  TKuraBcd() = default;

  // Decimal text: optional sign, digits, optional "." and digits. Rounded
  // half away from zero to `scale` places. False for any other text or more
  // than 64 digits.
  static bool FromString(std::string_view text, uint8_t scale, TKuraBcd& out);
  static TKuraBcd FromInt(int64_t value, uint8_t scale);
  static bool FromDouble(double value, uint8_t scale, TKuraBcd& out);
  // `unscaled` / 10^scale.
  static bool FromScaled(__int128 unscaled, uint8_t scale, TKuraBcd& out);
  static bool Decode(const uint8_t* bytes, TKuraBcd& out);

  void Encode(uint8_t* bytes) const;  // writes 34 bytes
  std::string ToString() const;       // fixed point with Scale() places
  double ToDouble() const;
  // The value x 10^Scale(); false above 38 digits.
  bool ToScaled(__int128& out) const;
  // Integer part, cut toward zero; false when it does not fit 64 bits.
  bool ToInt64(int64_t& out) const;

  // Same value at another scale, rounded half away from zero (or cut toward
  // zero when `truncate`). False when the result exceeds 64 digits.
  bool Rescale(uint8_t scale, TKuraBcd& out, bool truncate = false) const;

  int Compare(const TKuraBcd& other) const;  // numeric: -1, 0, 1
  bool IsZero() const;
  bool IsNegative() const { return FNegative; }
  uint8_t Scale() const { return FScale; }
  uint8_t Precision() const { return static_cast<uint8_t>(FDigits.size()); }
  const std::string& Digits() const { return FDigits; }

 private:
  void Normalize();

  std::string FDigits = "0";
  uint8_t FScale = 0;
  bool FNegative = false;
};

}  // namespace kura
