// TBooleanField: true or false. DisplayValues "yes-text;no-text" (default
// "True;False") give the texts; reading text accepts those two texts (without
// regard to case) and true/false, yes/no, 1/0.
#pragma once

#include "data/framework/TField.h"

namespace kura {

class TBooleanField : public TField {
 public:
  explicit TBooleanField(const QString& fieldName);

  const QString& DisplayValues() const { return FDisplayValues; }
  void SetDisplayValues(const QString& values) { FDisplayValues = values; }

 protected:
  QVariant ConvertValue(const QVariant& value) const override;
  QString GetAsString(const QVariant& native) const override;
  qint64 GetAsLargeInt(const QVariant& native) const override { return native.toBool() ? 1 : 0; }
  double GetAsFloat(const QVariant& native) const override { return native.toBool() ? 1 : 0; }
  bool GetAsBoolean(const QVariant& native) const override { return native.toBool(); }

 private:
  QString ValueText(bool value) const;
  QString FDisplayValues = QStringLiteral("True;False");
};

}  // namespace kura
