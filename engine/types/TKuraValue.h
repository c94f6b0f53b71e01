// TKuraValue: one typed value as the engine computes with it.
//
// Bytes holds the value in the record encoding of its type (KuraValueCodec),
// except for strings, memos and blobs: those hold their contents only, with
// no terminator and no padding (a blob read whole). DataSize is the declared
// stored size (a string's is its maximum length + 1). A NULL value keeps its
// type and has empty Bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/types/KuraDataTypes.h"
#include "engine/types/TKuraBcd.h"

namespace kura {

struct TKuraValue {
  uint8_t DataType = dtUnknown;
  uint8_t SubType = sbNone;
  uint32_t DataSize = 0;
  uint8_t Decimals = 0;
  bool IsNull = true;
  std::string Bytes;

  static TKuraValue Null(uint8_t dataType = dtUnknown, uint8_t subType = sbNone,
                         uint32_t dataSize = 0);
  // A string of exactly the text's size (+1 for the terminator).
  static TKuraValue String(std::string_view text, uint8_t subType = sbNone);
  static TKuraValue Boolean(bool value);
  static TKuraValue SmallInt(int16_t value);
  static TKuraValue Word(uint16_t value);
  static TKuraValue Integer(int32_t value);
  static TKuraValue LargeInt(int64_t value);
  static TKuraValue Float(double value, uint8_t subType = sbNone);
  static TKuraValue Bcd(const TKuraBcd& value);
  static TKuraValue Date(int32_t dayNumber);
  static TKuraValue Time(int32_t msecs);
  static TKuraValue Timestamp(double value);
  static TKuraValue Blob(std::string_view bytes, uint8_t subType = sbNone);
  static TKuraValue Binary(std::string_view bytes, uint8_t dataType);

  // Readers; the value must be non-NULL and of a matching type.
  std::string_view Text() const { return Bytes; }  // string, memo, blob, bytes
  int64_t AsInt64() const;                         // boolean, integer types, date, time
  double AsDouble() const;                         // integer types, float, BCD, timestamp
  TKuraBcd AsBcd() const;                          // BCD (zero when the bytes are invalid)
  bool AsBoolean() const { return AsInt64() != 0; }
};

}  // namespace kura
