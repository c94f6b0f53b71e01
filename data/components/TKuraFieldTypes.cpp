/*
 * Translates engine data type codes into framework field types and back, and gives the size the
 * framework reports for a column.
 */
#include "data/components/TKuraFieldTypes.h"

#include "engine/types/KuraDataTypes.h"

namespace kura {

namespace {

// The memo subtype and two unnamed codes become memos, and the graphic subtype becomes a graphic.
// Every other subtype, including none, falls back to a plain blob.
TFieldType BlobType(uint8_t subType) {
  switch (subType) {
    case sbMemo:
    case 24:
    case 33:
      return TFieldType::ftMemo;
    case sbGraphic:
      return TFieldType::ftGraphic;
    default:
      return TFieldType::ftBlob;
  }
}

// Only the fixed-char and GUID subtypes change the type; any other string subtype, such as 0,
// gives a plain string.
TFieldType StringType(uint8_t subType) {
  if (subType == sbFixedChar) return TFieldType::ftFixedChar;
  if (subType == sbGuid) return TFieldType::ftGuid;
  return TFieldType::ftString;
}

}  // namespace

// Only integers and floats look at their subtype (auto-increment, money); the other codes map on
// type alone, and a code without a case gives ftUnknown.
TFieldType TKuraFieldTypes::FrameworkType(uint8_t dataType, uint8_t subType) {
  using enum TFieldType;
  switch (dataType) {
    case dtString:
      return StringType(subType);
    case dtDate:
      return ftDate;
    case dtBlob:
      return BlobType(subType);
    case dtBoolean:
      return ftBoolean;
    case dtSmallInt:
      return ftSmallint;
    case dtInteger:
      // Example: dtInteger with sbAutoInc gives ftAutoInc; with subtype 0, or any other, it gives
      // ftInteger.
      return subType == sbAutoInc ? ftAutoInc : ftInteger;
    case dtFloat:
      return subType == sbMoney ? ftCurrency : ftFloat;
    case dtBCD:
      return ftBCD;
    case dtBytes:
      return ftBytes;
    case dtTime:
      return ftTime;
    case dtTimestamp:
      return ftDateTime;
    case dtWord:
      return ftWord;
    case 13:
      return ftInteger;
    case dtVarBytes:
      return ftVarBytes;
    case dtLargeInt:
    case 19:
      return ftLargeint;
    case 20:
      return ftADT;
    case 21:
      return ftArray;
    case 22:
      return ftReference;
    case 23:
      return ftDataSet;
    default:
      return ftUnknown;
  }
}

// Example: a string column of Length 40 reports 40, a BCD column with Decimals 2 reports 2, and a
// date column reports 0.
int TKuraFieldTypes::FrameworkSize(const TKuraFieldDefinition& field) {
  switch (field.DataType) {
    case dtString:
    case dtBytes:
    case dtVarBytes:
      return field.Length;
    case dtBCD:
      return field.Decimals;
    default:
      return 0;
  }
}

// Several framework types share one engine pair: ftWideString shares plain string, and the Ole and
// Oracle blobs share plain blob. A trip back through FrameworkType therefore gives ftString or
// ftBlob, not the original type.
TKuraColumnType TKuraFieldTypes::EngineType(TFieldType type) {
  using enum TFieldType;
  switch (type) {
    case ftString:
    case ftWideString:
      return {dtString, sbNone};
    case ftFixedChar:
      return {dtString, sbFixedChar};
    case ftGuid:
      return {dtString, sbGuid};
    case ftSmallint:
      return {dtSmallInt, 0};
    case ftInteger:
      return {dtInteger, 0};
    case ftAutoInc:
      return {dtInteger, sbAutoInc};
    case ftWord:
      return {dtWord, 0};
    case ftLargeint:
      return {dtLargeInt, 0};
    case ftBoolean:
      return {dtBoolean, 0};
    case ftFloat:
      return {dtFloat, 0};
    case ftCurrency:
      return {dtFloat, sbMoney};
    case ftBCD:
      return {dtBCD, 0};
    case ftDate:
      return {dtDate, 0};
    case ftTime:
      return {dtTime, 0};
    case ftDateTime:
      return {dtTimestamp, 0};
    case ftBytes:
      return {dtBytes, 0};
    case ftVarBytes:
      return {dtVarBytes, 0};
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
      return {dtBlob, sbNone};
    case ftMemo:
    case ftFmtMemo:
      return {dtBlob, sbMemo};
    case ftGraphic:
      return {dtBlob, sbGraphic};
    case ftCursor:
      return {17, 0};
    case ftADT:
      return {20, 0};
    case ftArray:
      return {21, 0};
    case ftReference:
      return {22, 0};
    case ftDataSet:
      return {23, 0};
    // A type with no case gives the zero pair, which equals a default TKuraColumnType.
    default:
      return {};
  }
}

}  // namespace kura
