// TMemoField: a text blob, kept as UTF-8 bytes. AsString and Text are the
// whole text; the display text is "(MEMO)" / "(memo)" unless an OnGetText
// handler gives one.
#pragma once

#include "data/framework/TBlobField.h"

namespace kura {

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(const QString& fieldName) : TBlobField(fieldName, TFieldType::ftMemo) {}

 protected:
  QString KindName() const override { return QStringLiteral("MEMO"); }
};

}  // namespace kura
