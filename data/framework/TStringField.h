// TStringField: text of at most Size bytes in UTF-8 (the engine stores text
// as UTF-8 and sizes are bytes). A longer value is refused with an error
// naming both lengths; it is never shortened, so no character is ever cut.
// An empty text is stored as NULL.
#pragma once

#include "data/framework/TField.h"

namespace kura {

class TStringField : public TField {
 public:
  explicit TStringField(const QString& fieldName, int size = 20);

 protected:
  TStringField(const QString& fieldName, TFieldType dataType, int size);
  QVariant ConvertValue(const QVariant& value) const override;
  void CheckValue(const QVariant& native) const override;
  // A non-empty text of the plain string types is already native: it is
  // measured in UTF-8 once, and those bytes go to the dataset with it.
  bool SetTextDirect(const QString& value) override;
  qint64 GetAsLargeInt(const QVariant& native) const override;
  double GetAsFloat(const QVariant& native) const override;
  bool GetAsBoolean(const QVariant& native) const override;
  QDateTime GetAsDateTime(const QVariant& native) const override;

 private:
  void CheckByteSize(qsizetype bytes) const;
};

}  // namespace kura
