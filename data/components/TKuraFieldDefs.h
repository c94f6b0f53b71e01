// TKuraFieldDefs: the column descriptions of a table component: the
// framework's collection whose items are TKuraFieldDef. A change of the
// collection (add, clear) or of any of its items fires OnChange.
//
// Items are TKuraFieldDef when added through this class; operator[] and
// Find raise std::bad_cast for a plain TFieldDef added through the base.
#pragma once

#include "data/components/TKuraFieldDef.h"
#include "data/framework/TFieldDefs.h"

namespace kura {

class TKuraFieldDefs : public TFieldDefs {
 public:
  // Adds a column; its field number is its 1-based position.
  TKuraFieldDef& Add(const QString& name, TFieldType dataType, int size = 0, bool required = false);
  TKuraFieldDef& AddDef(std::unique_ptr<TKuraFieldDef> def);

  TKuraFieldDef& operator[](int index) const;
  TKuraFieldDef* Find(QStringView name) const;
};

}  // namespace kura
