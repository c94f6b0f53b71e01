// DatabaseError: the framework's misuse errors, raised as EDatabaseError.
//
// Every message the framework raises is listed here once, so that the texts
// stay fixed. Messages with %1, %2 ... are filled with QString::arg. The
// three texts of the field-not-found, no-index and invalid-size cases are
// the localized ones the windows have always shown.
#pragma once

#include <QString>

#include "engine/error/EDatabaseError.h"

namespace kura {

namespace SMsg {
inline constexpr char DataSetNotEditing[] = "Dataset is not in edit or insert mode";
inline constexpr char DataSetClosed[] = "Cannot perform this operation on a closed dataset";
inline constexpr char DataSetOpen[] = "Cannot perform this operation on an open dataset";
inline constexpr char DataSetEmpty[] = "Cannot perform this operation on an empty dataset";
inline constexpr char DataSetReadOnly[] = "Cannot modify a read-only dataset";
inline constexpr char NotBrowsing[] = "Dataset is not in browse mode";
inline constexpr char FieldNotFound[] = "項目 '%1' が見つかりません";
inline constexpr char NoIndexForFields[] = "項目 '%1' のインデックスを持っていません";
inline constexpr char InvalidFieldSize[] = "項目の大きさが不正です";
inline constexpr char FieldReadOnly[] = "Field '%1' cannot be modified";
inline constexpr char FieldRequired[] = "Field '%1' must have a value";
inline constexpr char FieldNotInIndex[] = "Field '%1' is not in the current index";
inline constexpr char FieldTooLong[] =
    "Value of field '%1' is too long: %2 bytes, at most %3 bytes allowed";
inline constexpr char FieldRange[] =
    "%1 is not a valid value for field '%2'. The allowed range is %3 to %4";
inline constexpr char FieldAccess[] = "Cannot access field '%1' as type %2";
inline constexpr char FieldTypeMismatch[] =
    "Type mismatch for field '%1', expecting: %2 actual: %3";
inline constexpr char DuplicateFieldName[] = "Duplicate field name '%1'";
inline constexpr char NotBlobField[] = "Field '%1' is not a blob field";
inline constexpr char InvalidInteger[] = "'%1' is not a valid integer value for field '%2'";
inline constexpr char InvalidFloat[] = "'%1' is not a valid floating point value for field '%2'";
inline constexpr char InvalidDateTime[] = "'%1' is not a valid date and time for field '%2'";
inline constexpr char InvalidBoolean[] = "'%1' is not a valid boolean value for field '%2'";
inline constexpr char InvalidGuid[] = "'%1' is not a valid GUID value for field '%2'";
inline constexpr char NoLocateFields[] = "No fields specified for locate";
inline constexpr char TooManyLocateFields[] = "Too many fields for locate";
inline constexpr char LocateBlobField[] = "Blob field '%1' not allowed in locate or lookup";
inline constexpr char LocateValueCount[] =
    "Locate and lookup need one value for each key field (%1 fields, %2 values)";
inline constexpr char RecordNotFound[] = "Record not found";
inline constexpr char ParamNotFound[] = "Parameter '%1' not found";
inline constexpr char FilterNotSupported[] = "Filter expressions are not supported by this dataset";
inline constexpr char NoFieldDefs[] = "Cannot open a dataset without field definitions";
inline constexpr char CircularDataLink[] = "Circular data links are not allowed";
inline constexpr char OperationAborted[] = "Operation aborted";
}  // namespace SMsg

// Raises EDatabaseError with `message` (converted to UTF-8).
[[noreturn]] void DatabaseError(const QString& message);
// Raises EDatabaseError with `format` whose %1 is replaced by `argument`.
[[noreturn]] void DatabaseErrorFmt(const char* format, const QString& argument);

}  // namespace kura
