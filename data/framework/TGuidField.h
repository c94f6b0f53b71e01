// TGuidField: a GUID kept as its 38-character text "{xxxxxxxx-xxxx-...}".
// A value that is no GUID is refused; a QUuid is stored in braced upper case.
#pragma once

#include "data/framework/TStringField.h"

namespace kura {

class TGuidField : public TStringField {
 public:
  static constexpr int GuidSize = 38;
  explicit TGuidField(const QString& fieldName);

 protected:
  QVariant ConvertValue(const QVariant& value) const override;
  void CheckValue(const QVariant& native) const override;
};

}  // namespace kura
