// TNumericField: the common part of the number fields, their display format
// (used for the display text) and edit format (used for the edit text),
// both in TDisplayFormat's number notation.
#pragma once

#include "data/framework/TField.h"

namespace kura {

class TNumericField : public TField {
 public:
  const QString& DisplayFormat() const { return FDisplayFormat; }
  void SetDisplayFormat(const QString& format) { FDisplayFormat = format; }
  const QString& EditFormat() const { return FEditFormat; }
  void SetEditFormat(const QString& format) { FEditFormat = format; }

 protected:
  TNumericField(const QString& fieldName, TFieldType dataType, int size = 0)
      : TField(fieldName, dataType, size) {}
  QString FormatText(const QVariant& native, bool displayText) const override;

 private:
  QString FDisplayFormat;
  QString FEditFormat;
};

}  // namespace kura
