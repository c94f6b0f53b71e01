// TGraphicField: a picture blob (the bytes of a picture file).
#pragma once

#include "data/framework/TBlobField.h"

namespace kura {

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(const QString& fieldName) : TBlobField(fieldName, TFieldType::ftGraphic) {}

 protected:
  QString KindName() const override { return QStringLiteral("GRAPHIC"); }
};

}  // namespace kura
