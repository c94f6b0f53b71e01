// TDateTimeField: a timestamp, natively QDateTime; TDateField (QDate) and
// TTimeField (QTime) narrow it. Values may be given as QDateTime, QDate,
// QTime, a date-time number (days since 1899-12-30, see TDateTimeConv) or
// text (TValueText). AsFloat gives the date-time number. DisplayFormat uses
// TDisplayFormat's date-time tokens ("yyyy/mm/dd (aaa)"); without one the
// text is "yyyy/MM/dd H:mm:ss", "yyyy/MM/dd" or "H:mm:ss".
#pragma once

#include "data/framework/TField.h"

namespace kura {

class TDateTimeField : public TField {
 public:
  explicit TDateTimeField(const QString& fieldName);

  const QString& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const QString& format) { FDisplayFormat = format; }

 protected:
  TDateTimeField(const QString& fieldName, TFieldType dataType);
  // The native form of a full date-time, and back.
  virtual QVariant FromDateTime(const QDateTime& value) const { return value; }
  virtual QDateTime ToDateTime(const QVariant& native) const { return native.toDateTime(); }
  virtual QString DefaultFormat() const { return QStringLiteral("yyyy/MM/dd H:mm:ss"); }

  QVariant ConvertValue(const QVariant& value) const override;
  // A valid QDateTime is the native form of the date-time type itself (not
  // of the date and time classes, which narrow it).
  bool SetDateTimeDirect(const QDateTime& value) override;
  QString GetAsString(const QVariant& native) const override;
  double GetAsFloat(const QVariant& native) const override;
  QDateTime GetAsDateTime(const QVariant& native) const override { return ToDateTime(native); }
  QString FormatText(const QVariant& native, bool displayText) const override;

 private:
  QString FDisplayFormat;
};

}  // namespace kura
