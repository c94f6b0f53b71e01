// KuraDataTypes: the engine's data type and subtype codes, the stored size of
// each type and the names the expression language reports them by.
//
// A field is described by (DataType, SubType, Length). Its DataSize, the
// number of value bytes in a record (after the one null-indicator byte), is:
//
//   | DataType      | SubType                  | Length      | DataSize      |
//   |---------------|--------------------------|-------------|---------------|
//   | 1  string     | 0, 31 fixed, 50 GUID     | 1..512      | Length + 1    |
//   | 1  string     | 32 wide                  | 1..256      | 2 x Length + 1|
//   | 2  date       | 0                        | 0           | 4             |
//   | 3  blob       | 0, 22 memo, 26 graphic   | 0           | 8             |
//   | 4  boolean    | 0                        | 0           | 2             |
//   | 5  smallint   | 0                        | 0           | 2             |
//   | 6  integer    | 0, 29 auto-increment     | 0           | 4             |
//   | 7  float      | 0, 21 money              | 0           | 8             |
//   | 8  BCD        | 0                        | 0           | 34            |
//   | 9  bytes      | 0                        | 1..512      | Length        |
//   | 10 time       | 0                        | 0           | 4             |
//   | 11 timestamp  | 0                        | 0           | 8             |
//   | 12 word       | 0                        | 0           | 2             |
//   | 15 varbytes   | 0                        | 1..512      | Length        |
//   | 18 largeint   | 0                        | 0           | 8             |
//
// GUID strings have Length 38. The pseudo-field RecordHash is type 9 with
// subtype 100, Length 16. These codes are stored in table files: never renumber.
#pragma once

#include <cstdint>
#include <string_view>

namespace kura {

enum TKuraDataType : uint8_t {
  dtUnknown = 0,
  dtString = 1,
  dtDate = 2,
  dtBlob = 3,
  dtBoolean = 4,
  dtSmallInt = 5,
  dtInteger = 6,
  dtFloat = 7,
  dtBCD = 8,
  dtBytes = 9,
  dtTime = 10,
  dtTimestamp = 11,
  dtWord = 12,
  dtVarBytes = 15,
  dtLargeInt = 18,
};

enum TKuraSubType : uint8_t {
  sbNone = 0,
  sbMoney = 21,
  sbMemo = 22,
  sbGraphic = 26,
  sbAutoInc = 29,
  sbFixedChar = 31,
  sbWideChar = 32,
  sbGuid = 50,
  sbRecordHash = 100,
};

inline constexpr uint16_t kKuraMaxStringLength = 512;  // types 1, 9, 15
inline constexpr uint16_t kKuraMaxWideLength = 256;    // type 1 subtype 32
inline constexpr uint16_t kKuraGuidLength = 38;        // "{xxxxxxxx-xxxx-...}"
inline constexpr uint16_t kKuraBcdDataSize = 34;
inline constexpr uint8_t kKuraBcdMaxPrecision = 64;
inline constexpr uint8_t kKuraBcdMaxScale = 4;  // DECIMAL(p, s): s in 0..4
inline constexpr uint16_t kKuraBlobDataSize = 8;

// True for a (type, subtype) pair that a field may have.
bool KuraIsValidType(uint8_t dataType, uint8_t subType);

// True when Length is allowed for the type: 1..512 for types 1, 9 and 15
// (1..256 for wide strings), 0 for every other type.
bool KuraIsValidLength(uint8_t dataType, uint8_t subType, uint16_t length);

// The value bytes of a field in a record (table above); 0 for an invalid
// type or length.
uint16_t KuraDataSize(uint8_t dataType, uint8_t subType, uint16_t length);

// Type classes used by the verifier and the conversions.
bool KuraIsStringType(uint8_t dataType, uint8_t subType);  // type 1 or memo
bool KuraIsBlobType(uint8_t dataType);
bool KuraIsIntegerType(uint8_t dataType);  // smallint, integer, word, largeint
// Whether `value` lies within an integer type's range (any other type: true).
bool KuraIntegerFits(uint8_t dataType, __int128 value);
bool KuraIsNumericType(uint8_t dataType);   // integers, float, BCD
bool KuraIsDateTimeType(uint8_t dataType);  // date, time, timestamp
bool KuraIsBytesType(uint8_t dataType);     // bytes, varbytes

// The type's name in expression error messages: "String", "FixedChar",
// "GUID", "Memo", "Graphic", "BLOB", "Boolean", "SmallInt", "Word",
// "AutoInc", "Integer", "LargeInt", "Currency", "Float", "BCD", "Date",
// "Time", "Timestamp", "Bytes", "VarBytes"; "NULL" for type 0.
std::string_view KuraTypeName(uint8_t dataType, uint8_t subType);

}  // namespace kura
