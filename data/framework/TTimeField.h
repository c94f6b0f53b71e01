// TTimeField: a time of day, natively QTime; as a date-time it stands on
// 1899-12-30 (date-time number 0).
#pragma once

#include "data/framework/TDateTimeConv.h"
#include "data/framework/TDateTimeField.h"

namespace kura {

class TTimeField : public TDateTimeField {
 public:
  explicit TTimeField(const QString& fieldName) : TDateTimeField(fieldName, TFieldType::ftTime) {}

 protected:
  QVariant FromDateTime(const QDateTime& value) const override { return value.time(); }
  QDateTime ToDateTime(const QVariant& native) const override {
    return QDateTime(TDateTimeConv::BaseDate(), native.toTime());
  }
  QString DefaultFormat() const override { return QStringLiteral("H:mm:ss"); }
};

}  // namespace kura
