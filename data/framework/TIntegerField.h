// TIntegerField: whole numbers, natively qlonglong, limited to the range of
// the column type (32-bit here; the small-int, word, auto-increment and
// large-int classes narrow or widen it) and to MinValue..MaxValue when
// either is not 0. A float is rounded to the nearest whole number.
#pragma once

#include "data/framework/TNumericField.h"

namespace kura {

class TIntegerField : public TNumericField {
 public:
  explicit TIntegerField(const QString& fieldName);

  qint64 MinValue() const { return FMinValue; }
  void SetMinValue(qint64 value) { FMinValue = value; }
  qint64 MaxValue() const { return FMaxValue; }
  void SetMaxValue(qint64 value) { FMaxValue = value; }

 protected:
  TIntegerField(const QString& fieldName, TFieldType dataType, qint64 lowest, qint64 highest);
  QVariant ConvertValue(const QVariant& value) const override;
  void CheckValue(const QVariant& native) const override;
  // A whole number is already native: the range check, then the write.
  bool SetIntegerDirect(qint64 value) override;
  QString GetAsString(const QVariant& native) const override;
  qint64 GetAsLargeInt(const QVariant& native) const override { return native.toLongLong(); }
  double GetAsFloat(const QVariant& native) const override { return native.toDouble(); }
  bool GetAsBoolean(const QVariant& native) const override { return native.toLongLong() != 0; }

 private:
  void CheckRange(qint64 value) const;

  qint64 FLowest, FHighest;
  qint64 FMinValue = 0, FMaxValue = 0;
};

}  // namespace kura
