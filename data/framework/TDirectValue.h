// TDirectValue: a non-NULL native field value handed from a typed setter to
// the dataset without boxing it in a QVariant.
//
// The typed setters (SetAsInteger, SetAsString, SetAsDateTime) of the field
// classes whose native form is the setter's own type have already done their
// class's conversion and checks when they build one; the dataset then writes
// it with the checks and events of any field write (TDataSet::WriteFieldDirect)
// and lets its record source store it straight (SetFieldDataDirect). Where
// either cannot, ToNative gives the QVariant the general path would have had,
// so both paths store the same bytes.
//
// A TDirectValue only refers to the caller's text and date-time: it lives
// for the duration of one setter call.
#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace kura {

class TDirectValue {
 public:
  enum class TKind { Integer, Text, DateTime };

  static TDirectValue OfInteger(qint64 value) { return TDirectValue(TKind::Integer, value); }
  // `utf8` is `text` in UTF-8, already measured by the field.
  static TDirectValue OfText(const QString& text, QByteArrayView utf8);
  static TDirectValue OfDateTime(const QDateTime& value);

  TKind Kind() const { return FKind; }
  qint64 Integer() const { return FInteger; }
  QByteArrayView Utf8() const { return FUtf8; }
  const QDateTime& DateTime() const { return *FDateTime; }
  // The native QVariant of the value (qlonglong, QString or QDateTime).
  QVariant ToNative() const;

 private:
  TDirectValue(TKind kind, qint64 integer) : FKind(kind), FInteger(integer) {}

  TKind FKind;
  qint64 FInteger = 0;
  const QString* FText = nullptr;
  QByteArrayView FUtf8;
  const QDateTime* FDateTime = nullptr;
};

}  // namespace kura
