// KuraValueCodec: the byte encoding of each data type inside a record.
//
// A stored field is one null-indicator byte (1 = value, 0 = NULL) followed by
// DataSize value bytes, all integers little-endian:
//
//   | Type                 | Bytes      | Encoding                             |
//   |----------------------|------------|--------------------------------------|
//   | 1 string (all subs)  | DataSize   | UTF-8, zero-terminated, zero-padded  |
//   | 2 date               | 4          | signed day number, 1 = 0001-01-01    |
//   | 3 blob, memo, graphic| 8          | first block, blob signature (opaque) |
//   | 4 boolean            | 2          | 0 or 1                               |
//   | 5 smallint / 12 word | 2          | signed / unsigned                    |
//   | 6 integer, autoinc   | 4          | signed                               |
//   | 7 float, money       | 8          | IEEE 754 double                      |
//   | 8 BCD                | 34         | TKuraBcd                             |
//   | 9 bytes / 15 varbytes| Length     | raw                                  |
//   | 10 time              | 4          | signed ms since midnight             |
//   | 11 timestamp         | 8          | double: day number x 86400000 + ms   |
//   | 18 largeint          | 8          | signed                               |
//
// A NULL field's value bytes are zero. A string is cut to DataSize - 1 bytes,
// never inside a UTF-8 character. A blob's value in a record is its 8-byte
// reference: TKuraValue::Bytes of a blob field holds those 8 bytes here.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/types/TKuraValue.h"

namespace kura {

// Integer-encoded types: boolean, smallint, word, integer, largeint, date,
// time. Put stores the low bytes of `value`.
int64_t KuraGetInt(const uint8_t* bytes, uint8_t dataType);
void KuraPutInt(uint8_t* bytes, uint8_t dataType, int64_t value);
double KuraGetDouble(const uint8_t* bytes);
void KuraPutDouble(uint8_t* bytes, double value);

// Writes indicator + DataSize bytes at `field` for a value of the field's
// type. `dataSize` is the field's DataSize. Booleans are stored as 1 or 0.
void KuraEncodeField(const TKuraValue& value, uint8_t* field, uint16_t dataSize);

// Stores a string the way a record keeps it: at most DataSize - 1 bytes
// (whole characters), trailing blanks removed unless the field is CHAR
// (subtype 31) or `keepTrailingBlanks`, lower-cased (charCase 1) or
// upper-cased (2) by `collator` (null: no case change), and NULL when
// nothing remains. So VARCHAR(5) given "abcdefg" keeps "abcde", "ab  "
// keeps "ab" and "   " is NULL.
class IKuraCollator;
void KuraEncodeStringField(std::string_view text, uint8_t subType, uint8_t charCase,
                           bool keepTrailingBlanks, const IKuraCollator* collator, uint8_t* field,
                           uint16_t dataSize);

// Reads indicator + DataSize bytes of a field. Strings read up to their
// terminator; a BCD value takes `decimals` as its declared scale.
TKuraValue KuraDecodeField(const uint8_t* field, uint8_t dataType, uint8_t subType,
                           uint16_t dataSize, uint8_t decimals);
// The same into `out`, reusing its byte buffer (per-record reads).
void KuraDecodeFieldInto(const uint8_t* field, uint8_t dataType, uint8_t subType, uint16_t dataSize,
                         uint8_t decimals, TKuraValue& out);

}  // namespace kura
