// TDateField: a date without time, natively QDate.
#pragma once

#include "data/framework/TDateTimeField.h"

namespace kura {

class TDateField : public TDateTimeField {
 public:
  explicit TDateField(const QString& fieldName) : TDateTimeField(fieldName, TFieldType::ftDate) {}

 protected:
  // Drops the time of day: a value at 15:30 is stored as its date alone and is read back at 00:00.
  QVariant FromDateTime(const QDateTime& value) const override { return value.date(); }
  QDateTime ToDateTime(const QVariant& native) const override {
    return QDateTime(native.toDate(), QTime(0, 0));
  }
  QString DefaultFormat() const override { return QStringLiteral("yyyy/MM/dd"); }
};

}  // namespace kura
