// TKuraFieldValues: field values between the engine's TKuraValue and the
// framework's native QVariant forms.
//
//   | engine type          | native form                                 |
//   |----------------------|---------------------------------------------|
//   | string               | QString (the engine's UTF-8 decoded)        |
//   | date                 | QDate (day number 1 = 0001-01-01)           |
//   | time                 | QTime (milliseconds since midnight)         |
//   | timestamp            | QDateTime (local; day number and msecs)     |
//   | boolean              | bool                                        |
//   | smallint, word,      | qlonglong                                   |
//   | integer, largeint    |                                             |
//   | float, BCD           | double                                      |
//   | bytes, varbytes      | QByteArray                                  |
//   | blob, memo, graphic  | QByteArray (the contents; memos are UTF-8)  |
//
// NULL is an invalid QVariant either way. A native value of the wrong form
// is converted the way QVariant converts; the framework's fields have
// checked it already.
#pragma once

#include <QDateTime>
#include <QVariant>

#include "engine/format/TKuraFieldDefinition.h"
#include "engine/types/TKuraValue.h"

namespace kura {

class TKuraFieldValues {
 public:
  static QVariant ToNative(const TKuraValue& value);
  // The native value of a field as a record stores it (`stored` is the
  // null-indicator byte followed by the column's DataSize bytes), decoded
  // straight from those bytes: the same value as ToNative of the decoded
  // field. Not for blob fields (their bytes are a reference).
  static QVariant StoredToNative(const uint8_t* stored, const TKuraFieldDefinition& column);
  static TKuraValue FromNative(const QVariant& native, const TKuraFieldDefinition& field);
  // The other way: a fixed-width column (date, time, timestamp, boolean,
  // the integers, float) whose DataSize is its type's gets the bytes
  // KuraEncodeField of FromNative would store, written straight into
  // `stored` (null indicator and DataSize bytes). False, with nothing
  // written, for every other column: those go through the engine value.
  static bool NativeToStored(const QVariant& native, const TKuraFieldDefinition& column,
                             uint8_t* stored);
  // NativeToStored of a non-NULL qlonglong (a column of one of the integer
  // types) or QDateTime (a timestamp column), given unboxed: the same bytes.
  // False, with nothing written, for any other column.
  static bool IntegerToStored(qint64 value, const TKuraFieldDefinition& column, uint8_t* stored);
  static bool DateTimeToStored(const QDateTime& value, const TKuraFieldDefinition& column,
                               uint8_t* stored);
};

}  // namespace kura
