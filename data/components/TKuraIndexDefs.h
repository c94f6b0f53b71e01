// TKuraIndexDefs: the index descriptions of a table component: the
// framework's collection whose items are TKuraIndexDef. A change of the
// collection (add, clear) or of any of its items fires OnChange.
//
// Items are TKuraIndexDef when added through this class; operator[] and
// Find raise std::bad_cast for a plain TIndexDef added through the base.
#pragma once

#include "data/components/TKuraIndexDef.h"
#include "data/framework/TIndexDefs.h"

namespace kura {

class TKuraIndexDefs : public TIndexDefs {
 public:
  TKuraIndexDef& Add(const QString& name, const QString& fields, TIndexOptions options = {});
  TKuraIndexDef& AddDef(std::unique_ptr<TKuraIndexDef> def);

  TKuraIndexDef& operator[](int index) const;
  TKuraIndexDef* Find(QStringView name) const;
};

}  // namespace kura
