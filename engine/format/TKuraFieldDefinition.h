// TKuraFieldDefinition: one field of a table as stored in the data file
// (768 bytes each, at offset 512, in field order) and as SQL data definition
// and the table component describe fields to the engine.
//
// Stored form (all other bytes zero):
//
//   | Offset | Size | Member       | Meaning                                    |
//   |--------|------|--------------|--------------------------------------------|
//   | 0      | 2    | FieldNum     | position 1..FieldCount                     |
//   | 2      | 61   | FieldName    | short string, 1 to 60 bytes                |
//   | 63     | 101  | Description  | short string                               |
//   | 164    | 1    | DataType     | type code (KuraDataTypes.h)                |
//   | 165    | 1    | SubType      | subtype code                               |
//   | 166    | 2    | Length       | declared length (types 1, 9, 15), else 0   |
//   | 168    | 1    | Decimals     | type 8 only                                |
//   | 169    | 2    | DataSize     | value bytes in the record                  |
//   | 171    | 1    | DataDecimals | = Decimals                                 |
//   | 172    | 2    | Offset       | position of the null-indicator byte        |
//   | 174    | 1    | Required     | Boolean                                    |
//   | 175    | 1    | CharCase     | 0 as typed, 1 lower, 2 upper               |
//   | 176    | 101  | Minimum      | short string, empty = none                 |
//   | 277    | 101  | Maximum      | short string                               |
//   | 378    | 101  | Default      | short string (literal or expression)       |
//   | 479    | 1    | Compression  | blob compression level 0..9                |
//   | 485    | 1    | Hidden       | Boolean                                    |
//
// The members after Hidden describe computed fields of query results and are
// never stored (bytes 480..767 other than Hidden are zero on disk).
//
// Text widths are bytes of UTF-8. Encode refuses text that does not fit
// rather than cutting it: a name with error 10038, a description with 10000,
// a minimum, maximum or default with 10006.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kura {

struct TKuraFieldDefinition {
  static constexpr size_t Size = 768;
  static constexpr size_t NameWidth = 61;
  static constexpr size_t TextWidth = 101;
  static constexpr size_t MaxNameLength = NameWidth - 1;

  int16_t FieldNum = 0;
  std::string FieldName;
  std::string Description;
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  uint16_t Length = 0;
  uint8_t Decimals = 0;
  uint16_t DataSize = 0;
  uint8_t DataDecimals = 0;
  uint16_t Offset = 0;
  bool Required = false;
  uint8_t CharCase = 0;
  std::string Minimum;
  std::string Maximum;
  std::string Default;
  uint8_t Compression = 0;
  bool Hidden = false;

  // In memory only.
  bool ExpressionField = false;
  std::string FieldOrigin;  // "table.field"
  int16_t OriginFieldNum = 0;
  int16_t FieldPos = 0;
  std::string FieldDatabaseOrigin;

  // Raises 10038 / 10000 / 10006 naming the field and `tableName` when a text
  // does not fit (see above); nothing is written then.
  void Encode(std::span<uint8_t, Size> out, const std::string& tableName) const;
  // False when a short string's length byte is out of range.
  bool Decode(std::span<const uint8_t, Size> in);
};

}  // namespace kura
