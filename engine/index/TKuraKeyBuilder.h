// TKuraKeyBuilder: the key image of a record for one index (the cursor's
// GetKeyValues), and the field images it is made of.
//
// Field key images (all big-endian so that byte order is value order):
//
//   | Type                          | Image                                  |
//   |-------------------------------|----------------------------------------|
//   | 1 string                      | zero-terminated text, zero-padded;     |
//   |                               | upper-cased first when case-insensitive|
//   |                               | (locale 0: ASCII letters only)         |
//   | 2 date, 6 integer, 10 time,   | signed 32-bit, top bit inverted        |
//   |   RecordID                    |                                        |
//   | 5 smallint                    | signed 16-bit, top bit inverted        |
//   | 4 boolean, 12 word            | unsigned 16-bit                        |
//   | 7 float, 11 timestamp         | IEEE bits; >= 0: top bit set;          |
//   |                               | negative: all bits inverted            |
//   | 8 BCD                         | ten-thousandths as signed 64-bit, top  |
//   |                               | bit inverted (saturated when too big)  |
//   | 18 largeint                   | signed 64-bit, top bit inverted        |
//   | 9 bytes, 15 varbytes, hash    | raw bytes                              |
//
// Upper-casing may lengthen a text; the result is cut to whole characters
// so that it keeps its terminator inside the image.
//
// A key is a function of a few record bytes only: per key field its null
// byte and data bytes (a pseudo-field's data), and for a non-unique index
// the record ID (bytes 5-8). Two images that agree on those bytes have the
// same key, which SameSource tells without building either.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/index/TKuraKeyLayout.h"

namespace kura {

class TKuraKeyBuilder {
 public:
  explicit TKuraKeyBuilder(const TKuraKeyLayout& layout) : FLayout(layout) {}

  // KeySize bytes from a record slot image (prefix, then the fields).
  std::vector<uint8_t> GetKeyValues(std::span<const uint8_t> record) const;
  void GetKeyValues(std::span<const uint8_t> record, uint8_t* key) const;
  // True when every byte the key is built from is the same in `a` and `b`
  // (so their keys are equal); false says nothing: build and compare.
  bool SameSource(std::span<const uint8_t> a, std::span<const uint8_t> b) const;

  // Images of single values, `out` being ImageLength bytes.
  static void PutSigned32(uint8_t* out, int32_t value);
  static void PutSigned16(uint8_t* out, int16_t value);
  static void PutUnsigned16(uint8_t* out, uint16_t value);
  static void PutSigned64(uint8_t* out, int64_t value);
  static void PutDouble(uint8_t* out, double value);
  static void PutCurrency(uint8_t* out, const uint8_t* bcd34);
  // The text image of `text` (image of `length` bytes, terminator kept).
  void PutText(uint8_t* out, size_t length, std::string_view text) const;

 private:
  void PutField(const TKuraKeyField& field, const uint8_t* data, uint8_t* out) const;

  const TKuraKeyLayout& FLayout;
};

}  // namespace kura
