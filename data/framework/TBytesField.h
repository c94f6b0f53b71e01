// TBytesField: raw bytes of at most Size bytes (TVarBytesField: the
// variable-length kind). A longer value is refused. The text form is
// hexadecimal.
#pragma once

#include "data/framework/TField.h"

namespace kura {

class TBytesField : public TField {
 public:
  explicit TBytesField(const QString& fieldName, int size = 16);

 protected:
  TBytesField(const QString& fieldName, TFieldType dataType, int size);
  QVariant ConvertValue(const QVariant& value) const override;
  void CheckValue(const QVariant& native) const override;
  QString GetAsString(const QVariant& native) const override;
  QByteArray GetAsBytes(const QVariant& native) const override { return native.toByteArray(); }
};

}  // namespace kura
