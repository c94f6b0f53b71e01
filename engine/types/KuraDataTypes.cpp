/*
 * Validates (type, subtype, length) field descriptions and derives their stored value size, type
 * classes and error-message names from the codes in KuraDataTypes.h. KuraDataSize chains the
 * checks: it rejects an invalid type pair, handles the RecordHash pseudo-field, then checks the
 * length before choosing a size. If any step fails, the size is 0. The functions hold no state.
 */
#include "engine/types/KuraDataTypes.h"

#include <limits>

namespace kura {

// Each data type lists the subtypes it allows. sbNone is valid for every known type, and an
// unknown type code is rejected.
bool KuraIsValidType(uint8_t dataType, uint8_t subType) {
  switch (dataType) {
    case dtString:
      return subType == sbNone || subType == sbFixedChar || subType == sbWideChar ||
             subType == sbGuid;
    case dtBlob:
      return subType == sbNone || subType == sbMemo || subType == sbGraphic;
    case dtInteger:
      return subType == sbNone || subType == sbAutoInc;
    case dtFloat:
      return subType == sbNone || subType == sbMoney;
    case dtBytes:
      return subType == sbNone || subType == sbRecordHash;
    case dtDate:
    case dtBoolean:
    case dtSmallInt:
    case dtBCD:
    case dtTime:
    case dtTimestamp:
    case dtWord:
    case dtVarBytes:
    case dtLargeInt:
      return subType == sbNone;
    default:
      return false;
  }
}

// Only string, bytes and varbytes carry a length. Every other type must have length 0, so a blob
// with length 8 fails here.
bool KuraIsValidLength(uint8_t dataType, uint8_t subType, uint16_t length) {
  switch (dataType) {
    case dtString:
      // Wide strings allow half the narrow limit. 256 wide characters and 512 narrow ones both
      // give a 513-byte size below.
      return length >= 1 &&
             length <= (subType == sbWideChar ? kKuraMaxWideLength : kKuraMaxStringLength);
    case dtBytes:
    case dtVarBytes:
      return length >= 1 && length <= kKuraMaxStringLength;
    default:
      return length == 0;
  }
}

uint16_t KuraDataSize(uint8_t dataType, uint8_t subType, uint16_t length) {
  if (!KuraIsValidType(dataType, subType)) return 0;
  // RecordHash is tested before the general length check, which would accept any length from 1 to
  // 512 for bytes. Here only 16 passes, so length 20 gives 0.
  if (dataType == dtBytes && subType == sbRecordHash) return length == 16 ? 16 : 0;
  if (!KuraIsValidLength(dataType, subType, length)) return 0;
  switch (dataType) {
    case dtString:
      // One byte follows the characters: length 10 gives 11 bytes, and a wide length of 10 gives
      // 21.
      return static_cast<uint16_t>((subType == sbWideChar ? 2 * length : length) + 1);
    case dtBytes:
    case dtVarBytes:
      return length;
    case dtDate:
    case dtInteger:
    case dtTime:
      return 4;
    case dtBoolean:
    case dtSmallInt:
    case dtWord:
      return 2;
    case dtBlob:
      return kKuraBlobDataSize;
    case dtFloat:
    case dtTimestamp:
    case dtLargeInt:
      return 8;
    case dtBCD:
      return kKuraBcdDataSize;
    default:
      return 0;
  }
}

bool KuraIsStringType(uint8_t dataType, uint8_t subType) {
  return dataType == dtString || (dataType == dtBlob && subType == sbMemo);
}

bool KuraIsBlobType(uint8_t dataType) {
  return dataType == dtBlob;
}

bool KuraIsIntegerType(uint8_t dataType) {
  return dataType == dtSmallInt || dataType == dtInteger || dataType == dtWord ||
         dataType == dtLargeInt;
}

// A 128-bit parameter lets a value beyond the int64 range still be compared against the LargeInt
// bounds without overflow.
bool KuraIntegerFits(uint8_t dataType, __int128 value) {
  switch (dataType) {
    case dtSmallInt:
      return value >= std::numeric_limits<int16_t>::min() &&
             value <= std::numeric_limits<int16_t>::max();
    case dtWord:
      return value >= 0 && value <= std::numeric_limits<uint16_t>::max();
    case dtInteger:
      return value >= std::numeric_limits<int32_t>::min() &&
             value <= std::numeric_limits<int32_t>::max();
    case dtLargeInt:
      return value >= std::numeric_limits<int64_t>::min() &&
             value <= std::numeric_limits<int64_t>::max();
    // Non-integer types have no range here, so a true result says nothing about them.
    default:
      return true;
  }
}

bool KuraIsNumericType(uint8_t dataType) {
  return KuraIsIntegerType(dataType) || dataType == dtFloat || dataType == dtBCD;
}

bool KuraIsDateTimeType(uint8_t dataType) {
  return dataType == dtDate || dataType == dtTime || dataType == dtTimestamp;
}

bool KuraIsBytesType(uint8_t dataType) {
  return dataType == dtBytes || dataType == dtVarBytes;
}

// Subtypes without a name of their own fall back to the base name: a wide string reads "String"
// and a RecordHash reads "Bytes".
std::string_view KuraTypeName(uint8_t dataType, uint8_t subType) {
  switch (dataType) {
    case dtUnknown:
      return "NULL";
    case dtString:
      if (subType == sbFixedChar) return "FixedChar";
      if (subType == sbGuid) return "GUID";
      return "String";
    case dtBlob:
      if (subType == sbMemo) return "Memo";
      if (subType == sbGraphic) return "Graphic";
      return "BLOB";
    case dtBoolean:
      return "Boolean";
    case dtSmallInt:
      return "SmallInt";
    case dtWord:
      return "Word";
    case dtInteger:
      return subType == sbAutoInc ? "AutoInc" : "Integer";
    case dtLargeInt:
      return "LargeInt";
    case dtFloat:
      return subType == sbMoney ? "Currency" : "Float";
    case dtBCD:
      return "BCD";
    case dtDate:
      return "Date";
    case dtTime:
      return "Time";
    case dtTimestamp:
      return "Timestamp";
    case dtBytes:
      return "Bytes";
    case dtVarBytes:
      return "VarBytes";
    default:
      return "Unknown";
  }
}

}  // namespace kura
