// TFloatField: a 64-bit float, natively double. Infinite and NaN values are
// refused. With Currency set and no display format, the display text is the
// locale's currency text. MinValue..MaxValue limit the value when either is
// not 0.
#pragma once

#include "data/framework/TNumericField.h"

namespace kura {

class TFloatField : public TNumericField {
 public:
  explicit TFloatField(const QString& fieldName);

  int Precision() const { return FPrecision; }
  void SetPrecision(int value) { FPrecision = value; }
  bool Currency() const { return FCurrency; }
  void SetCurrency(bool value) { FCurrency = value; }
  double MinValue() const { return FMinValue; }
  void SetMinValue(double value) { FMinValue = value; }
  double MaxValue() const { return FMaxValue; }
  void SetMaxValue(double value) { FMaxValue = value; }

 protected:
  TFloatField(const QString& fieldName, TFieldType dataType, int size);
  QVariant ConvertValue(const QVariant& value) const override;
  void CheckValue(const QVariant& native) const override;
  QString GetAsString(const QVariant& native) const override;
  qint64 GetAsLargeInt(const QVariant& native) const override;
  double GetAsFloat(const QVariant& native) const override { return native.toDouble(); }
  bool GetAsBoolean(const QVariant& native) const override { return native.toDouble() != 0; }
  QString FormatText(const QVariant& native, bool displayText) const override;

 private:
  int FPrecision = 15;
  bool FCurrency = false;
  double FMinValue = 0, FMaxValue = 0;
};

}  // namespace kura
