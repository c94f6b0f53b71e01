/*
 * Converts incoming Qt date types, numbers and text to one QDateTime, then narrows it to the
 * class's native form through the virtual FromDateTime. Reading goes back through ToDateTime, so
 * the date and time subclasses reuse every conversion here.
 */
#include "data/framework/TDateTimeField.h"

#include "data/framework/DatabaseError.h"
#include "data/framework/TDateTimeConv.h"
#include "data/framework/TDirectValue.h"
#include "data/framework/TDisplayFormat.h"
#include "data/framework/TValueText.h"

namespace kura {

TDateTimeField::TDateTimeField(const QString& fieldName)
    : TDateTimeField(fieldName, TFieldType::ftDateTime) {}

TDateTimeField::TDateTimeField(const QString& fieldName, TFieldType dataType)
    : TField(fieldName, dataType) {}

QVariant TDateTimeField::ConvertValue(const QVariant& value) const {
  QDateTime dt;
  switch (value.typeId()) {
    case QMetaType::QDateTime:
      dt = value.toDateTime();
      break;
    case QMetaType::QDate:
      dt = QDateTime(value.toDate(), QTime(0, 0));
      break;
    case QMetaType::QTime:
      // A bare time is placed on the base date, so its date-time number is the fraction alone.
      dt = QDateTime(TDateTimeConv::BaseDate(), value.toTime());
      break;
    case QMetaType::QString:
    case QMetaType::QByteArray: {
      const QString text = value.toString();
      // Blank text means NULL rather than an error.
      if (text.trimmed().isEmpty()) return QVariant();
      QTime time;
      // Time fields try a time-only parse first, so text with no date part still gives a time.
      if (DataType() == TFieldType::ftTime && TValueText::ParseTime(text, time)) {
        dt = QDateTime(TDateTimeConv::BaseDate(), time);
      } else if (!TValueText::ParseDateTime(text, Locale(), dt)) {
        ConvertError(SMsg::InvalidDateTime, text);
      }
      break;
    }
    default: {
      bool ok = false;
      // A number is read as a date-time number; an out-of-range number gives an invalid value,
      // which is caught below.
      dt = TDateTimeConv::ToDateTime(value.toDouble(&ok));
      if (!ok) ConvertError(SMsg::InvalidDateTime, value.toString());
    }
  }
  // ConvertError does not return, so only a valid date-time reaches FromDateTime.
  if (!dt.isValid()) ConvertError(SMsg::InvalidDateTime, value.toString());
  return FromDateTime(dt);
}

bool TDateTimeField::SetDateTimeDirect(const QDateTime& value) {
  // Only the full date-time class stores QDateTime natively; date and time fields fall back to
  // SetAsVariant so that FromDateTime narrows the value.
  if (DataType() != TFieldType::ftDateTime || !value.isValid()) return false;
  WriteDirect(TDirectValue::OfDateTime(value));
  return true;
}

QString TDateTimeField::GetAsString(const QVariant& native) const {
  return ToDateTime(native).toString(DefaultFormat());
}

double TDateTimeField::GetAsFloat(const QVariant& native) const {
  return TDateTimeConv::FromDateTime(ToDateTime(native));
}

QString TDateTimeField::FormatText(const QVariant& native, bool displayText) const {
  // Edit text, and fields without a display format, use the class's default format.
  if (!displayText || FDisplayFormat.isEmpty()) return GetAsString(native);
  return TDisplayFormat::FormatDateTime(FDisplayFormat, ToDateTime(native), Locale());
}

}  // namespace kura
