/*
 * Converts field values between the engine's TKuraValue, a record's stored bytes and QVariant.
 * ToNative and FromNative go through the engine value. StoredToNative reads a null-indicator byte
 * and the field bytes directly. NativeToStored, IntegerToStored and DateTimeToStored write those
 * bytes directly for fixed-width columns, and return false otherwise so the caller uses the engine
 * value. Dates are day numbers counted from 0000-12-31 and times are milliseconds since midnight.
 * The in-place writers narrow integers exactly as FromNative does, so both routes store the same
 * bytes.
 */
#include "data/components/TKuraFieldValues.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstring>

#include "data/framework/TDateTimeConv.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraValueCodec.h"
#include "engine/types/TKuraBcd.h"

namespace kura {

namespace {

// QDate's Julian day of 0000-12-31 (proleptic Gregorian): day number 0.
constexpr qint64 kJulianDayOfDayZero = 1721425;

QDate DateOfDayNumber(int64_t dayNumber) {
  return QDate::fromJulianDay(kJulianDayOfDayZero + dayNumber);
}

// Example: 2000-01-01 has Julian day 2451545, so its day number is 2451545 - 1721425 = 730120, and
// DateOfDayNumber(730120) gives that date back.
int32_t DayNumberOf(const QDate& date) {
  return static_cast<int32_t>(date.toJulianDay() - kJulianDayOfDayZero);
}

// A timestamp KuraSplitTimestamp cannot split gives a null QVariant; otherwise the day and
// milliseconds are joined as a local date-time.
QVariant TimestampToNative(double timestamp) {
  int32_t day = 0, msecs = 0;
  if (!KuraSplitTimestamp(timestamp, day, msecs)) return {};
  return TDateTimeConv::LocalDateTime(DateOfDayNumber(day), QTime::fromMSecsSinceStartOfDay(msecs));
}

// Combines the date's day number with the time's milliseconds since midnight; no time zone
// conversion happens here.
double TimestampOf(const QDateTime& value) {
  return KuraMakeTimestamp(DayNumberOf(value.date()), value.time().msecsSinceStartOfDay());
}

TKuraValue TimestampFromNative(const QDateTime& value) {
  return TKuraValue::Timestamp(TimestampOf(value));
}

// The bytes a fixed-width type stores; 0 for the others.
uint16_t FixedWidth(uint8_t dataType) {
  switch (dataType) {
    case dtBoolean:
    case dtSmallInt:
    case dtWord:
      return 2;
    case dtDate:
    case dtTime:
    case dtInteger:
      return 4;
    case dtTimestamp:
    case dtLargeInt:
    case dtFloat:
      return 8;
    default:
      return 0;
  }
}

// A whole number in an integer column's stored form, cut to the column's
// width as FromNative cuts it.
void PutInteger(qint64 value, uint8_t dataType, uint8_t* bytes) {
  // Narrowing is a plain cast, so out-of-range values wrap: 70000 in a smallint column becomes
  // 4464 (70000 - 65536), as FromNative gives. Any other type is written as a full 64-bit
  // largeint.
  switch (dataType) {
    case dtSmallInt:
      return KuraPutInt(bytes, dtSmallInt, static_cast<int16_t>(value));
    case dtWord:
      return KuraPutInt(bytes, dtWord, static_cast<uint16_t>(value));
    case dtInteger:
      return KuraPutInt(bytes, dtInteger, static_cast<int32_t>(value));
    default:
      return KuraPutInt(bytes, dtLargeInt, value);
  }
}

bool IsIntegerType(uint8_t dataType) {
  return dataType == dtSmallInt || dataType == dtWord || dataType == dtInteger ||
         dataType == dtLargeInt;
}

// The value of a non-null native in the column's stored form; the
// conversions are FromNative's, case for case.
void PutNative(const QVariant& native, uint8_t dataType, uint8_t* bytes) {
  // Only columns that StoresInPlace accepts reach this, so the default branch is the float column,
  // written as a double.
  switch (dataType) {
    case dtDate:
      return KuraPutInt(bytes, dtDate, DayNumberOf(native.toDate()));
    case dtTime:
      return KuraPutInt(bytes, dtTime, native.toTime().msecsSinceStartOfDay());
    case dtTimestamp:
      return KuraPutDouble(bytes, TimestampOf(native.toDateTime()));
    case dtBoolean:
      return KuraPutInt(bytes, dtBoolean, native.toBool() ? 1 : 0);
    case dtSmallInt:
    case dtWord:
    case dtInteger:
    case dtLargeInt:
      return PutInteger(native.toLongLong(), dataType, bytes);
    default:
      return KuraPutDouble(bytes, native.toDouble());
  }
}

// A fixed-width column whose size is its type's (only a damaged definition
// has another) takes its value in place.
bool StoresInPlace(const TKuraFieldDefinition& column) {
  // Example: an integer column with DataSize 4 is stored in place. The same column with DataSize 8
  // is not, nor is a BCD or string column, whose width is 0.
  const uint16_t width = FixedWidth(column.DataType);
  return width != 0 && column.DataSize == width &&
         KuraDataSize(column.DataType, column.SubType, 0) == width;
}

QByteArray BytesOf(const TKuraValue& value) {
  return QByteArray(value.Bytes.data(), static_cast<qsizetype>(value.Bytes.size()));
}

TKuraValue BytesFromNative(const QByteArray& bytes, const TKuraFieldDefinition& field) {
  std::string data(bytes.constData(), static_cast<size_t>(bytes.size()));
  // Fixed bytes columns are zero-padded or cut to DataSize: 3 bytes in an 8-byte column gain 5
  // zeros, and 10 bytes lose the last 2. Varbytes keep the given length.
  if (field.DataType == dtBytes) data.resize(field.DataSize, '\0');
  return TKuraValue::Binary(data, field.DataType);
}

TKuraValue BcdFromNative(double value, uint8_t decimals) {
  TKuraBcd bcd;
  // A double that cannot become a BCD with the column's decimals gives a BCD null, not an error.
  if (!TKuraBcd::FromDouble(value, decimals, bcd)) return TKuraValue::Null(dtBCD);
  return TKuraValue::Bcd(bcd);
}

}  // namespace

QVariant TKuraFieldValues::ToNative(const TKuraValue& value) {
  if (value.IsNull) return {};
  switch (value.DataType) {
    case dtString:
      // Decoded as UTF-8 over the whole stored byte length.
      return QString::fromUtf8(value.Bytes.data(), qsizetype(value.Bytes.size()));
    case dtDate:
      return DateOfDayNumber(value.AsInt64());
    case dtTime:
      return QTime::fromMSecsSinceStartOfDay(static_cast<int>(value.AsInt64()));
    case dtTimestamp:
      return TimestampToNative(value.AsDouble());
    case dtBoolean:
      return value.AsBoolean();
    case dtSmallInt:
    case dtWord:
    case dtInteger:
    case dtLargeInt:
      // All four integer widths are widened to qlonglong.
      return QVariant::fromValue<qlonglong>(value.AsInt64());
    case dtFloat:
    case dtBCD:
      return value.AsDouble();
    default:
      // Bytes, varbytes and every blob kind come back as raw bytes.
      return BytesOf(value);
  }
}

// Fixed-width types are read in place; the rest (BCD, bytes) go through
// the engine value, so there is one decoding rule for each of them.
QVariant TKuraFieldValues::StoredToNative(const uint8_t* stored,
                                          const TKuraFieldDefinition& column) {
  // A zero indicator byte means null, and the field bytes are not read.
  if (stored[0] == 0) return {};
  const uint8_t* bytes = stored + 1;
  switch (column.DataType) {
    case dtString: {
      const char* text = reinterpret_cast<const char*>(bytes);
      // The text runs to the first zero byte or to DataSize, whichever comes first. With DataSize
      // 10, "abc" followed by zeros gives "abc", and ten non-zero bytes give all ten.
      return QString::fromUtf8(text, qsizetype(strnlen(text, column.DataSize)));
    }
    case dtDate:
      return DateOfDayNumber(KuraGetInt(bytes, dtDate));
    case dtTime:
      return QTime::fromMSecsSinceStartOfDay(static_cast<int>(KuraGetInt(bytes, dtTime)));
    case dtTimestamp:
      return TimestampToNative(KuraGetDouble(bytes));
    case dtBoolean:
      return KuraGetInt(bytes, dtBoolean) != 0;
    case dtSmallInt:
    case dtWord:
    case dtInteger:
    case dtLargeInt:
      return QVariant::fromValue<qlonglong>(KuraGetInt(bytes, column.DataType));
    case dtFloat:
      return KuraGetDouble(bytes);
    default:
      // BCD and the byte types are decoded by KuraDecodeField from the full stored area, indicator
      // included, and then converted as ToNative converts them.
      return ToNative(KuraDecodeField(stored, column.DataType, column.SubType, column.DataSize,
                                      column.DataDecimals));
  }
}

TKuraValue TKuraFieldValues::FromNative(const QVariant& native, const TKuraFieldDefinition& field) {
  if (!native.isValid() || native.isNull()) {
    // A null keeps the column's type, subtype and size, so it can be encoded as that column's
    // null.
    return TKuraValue::Null(field.DataType, field.SubType, field.DataSize);
  }
  switch (field.DataType) {
    case dtString:
      return TKuraValue::String(native.toString().toStdString(), field.SubType);
    case dtDate:
      return TKuraValue::Date(DayNumberOf(native.toDate()));
    case dtTime:
      return TKuraValue::Time(native.toTime().msecsSinceStartOfDay());
    case dtTimestamp:
      return TimestampFromNative(native.toDateTime());
    case dtBoolean:
      return TKuraValue::Boolean(native.toBool());
    case dtSmallInt:
      return TKuraValue::SmallInt(static_cast<int16_t>(native.toLongLong()));
    case dtWord:
      return TKuraValue::Word(static_cast<uint16_t>(native.toLongLong()));
    case dtInteger:
      return TKuraValue::Integer(static_cast<int32_t>(native.toLongLong()));
    case dtLargeInt:
      return TKuraValue::LargeInt(native.toLongLong());
    case dtFloat:
      // The subtype goes along, so a money column stays money.
      return TKuraValue::Float(native.toDouble(), field.SubType);
    case dtBCD:
      return BcdFromNative(native.toDouble(), field.Decimals);
    case dtBytes:
    case dtVarBytes:
      return BytesFromNative(native.toByteArray(), field);
    default: {
      const QByteArray bytes = native.toByteArray();
      return TKuraValue::Blob(std::string_view(bytes.constData(), size_t(bytes.size())),
                              field.SubType);
    }
  }
}

// A field write of a row costs an engine value (its bytes on the heap for
// some types) and the record's encoding rule; a fixed-width column takes
// the few bytes directly. A column whose size is not its type's (only a
// damaged definition has one) keeps the general rule.
bool TKuraFieldValues::NativeToStored(const QVariant& native, const TKuraFieldDefinition& column,
                                      uint8_t* stored) {
  if (!StoresInPlace(column)) return false;
  // The indicator and all DataSize bytes are cleared first, so a null leaves all zeros and no
  // earlier value survives.
  std::memset(stored, 0, column.DataSize + 1u);
  if (!native.isValid() || native.isNull()) return true;
  stored[0] = 1;
  PutNative(native, column.DataType, stored + 1);
  return true;
}

bool TKuraFieldValues::IntegerToStored(qint64 value, const TKuraFieldDefinition& column,
                                       uint8_t* stored) {
  if (!IsIntegerType(column.DataType) || !StoresInPlace(column)) return false;
  std::memset(stored, 0, column.DataSize + 1u);
  // The value here is never null, so the indicator is set without a check.
  stored[0] = 1;
  PutInteger(value, column.DataType, stored + 1);
  return true;
}

bool TKuraFieldValues::DateTimeToStored(const QDateTime& value, const TKuraFieldDefinition& column,
                                        uint8_t* stored) {
  if (column.DataType != dtTimestamp || !StoresInPlace(column)) return false;
  std::memset(stored, 0, column.DataSize + 1u);
  stored[0] = 1;
  KuraPutDouble(stored + 1, TimestampOf(value));
  return true;
}

}  // namespace kura
