// TBlobField: a binary large object, natively QByteArray (TMemoField keeps
// UTF-8 text in it, TGraphicField picture file bytes). An empty value is
// NULL. The display text names the kind, upper case when there is data
// ("(BLOB)") and lower case when there is none ("(blob)"). Large values are
// best read and written as streams (TDataSet::CreateBlobStream).
#pragma once

#include <QIODevice>

#include "data/framework/TField.h"

namespace kura {

class TBlobField : public TField {
 public:
  explicit TBlobField(const QString& fieldName);

  qint64 BlobSize() const { return AsBytes().size(); }
  // Replace the value with everything `source` delivers / write the value.
  void LoadFromStream(QIODevice& source);
  void SaveToStream(QIODevice& target) const;

 protected:
  TBlobField(const QString& fieldName, TFieldType dataType);
  QVariant ConvertValue(const QVariant& value) const override;
  QString GetAsString(const QVariant& native) const override;
  QByteArray GetAsBytes(const QVariant& native) const override { return native.toByteArray(); }
  QString FormatText(const QVariant& native, bool displayText) const override;
  virtual QString KindName() const { return QStringLiteral("BLOB"); }
};

}  // namespace kura
