/*
 * Gives field types their message names and sorts them into blob and string groups.
 */
#include "data/framework/DataSetTypes.h"

#include <iterator>

namespace kura {

const char* FieldTypeName(TFieldType type) {
  static const char* const kNames[] = {
      "Unknown",     "String",  "SmallInt",  "Integer",    "Word",     "Boolean",    "Float",
      "Currency",    "BCD",     "Date",      "Time",       "DateTime", "Bytes",      "VarBytes",
      "AutoInc",     "Blob",    "Memo",      "Graphic",    "FmtMemo",  "ParadoxOle", "DBaseOle",
      "TypedBinary", "Cursor",  "FixedChar", "WideString", "LargeInt", "ADT",        "Array",
      "Reference",   "DataSet", "OraBlob",   "OraClob",    "Variant",  "Guid"};
  // The name is found by the enumerator's position, so kNames must list the names in TFieldType's
  // order. A value past the table's end gives "Unknown".
  const auto index = static_cast<size_t>(type);
  return index < std::size(kNames) ? kNames[index] : "Unknown";
}

// Only these nine types count as blobs; ftCursor, ftADT and ftVariant do not.
bool IsBlobType(TFieldType type) {
  switch (type) {
    case TFieldType::ftBlob:
    case TFieldType::ftMemo:
    case TFieldType::ftGraphic:
    case TFieldType::ftFmtMemo:
    case TFieldType::ftParadoxOle:
    case TFieldType::ftDBaseOle:
    case TFieldType::ftTypedBinary:
    case TFieldType::ftOraBlob:
    case TFieldType::ftOraClob:
      return true;
    default:
      return false;
  }
}

// ftGuid counts as a string because its value travels as text.
bool IsStringType(TFieldType type) {
  return type == TFieldType::ftString || type == TFieldType::ftFixedChar ||
         type == TFieldType::ftWideString || type == TFieldType::ftGuid;
}

}  // namespace kura
