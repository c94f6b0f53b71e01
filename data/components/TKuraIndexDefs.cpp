/*
 * Narrows the framework's index collection to TKuraIndexDef. Items added here forward their
 * changes to the collection's OnChange, and lookups cast back to the engine type.
 */
#include "data/components/TKuraIndexDefs.h"

namespace kura {

TKuraIndexDef& TKuraIndexDefs::Add(const QString& name, const QString& fields,
                                   TIndexOptions options) {
  return AddDef(std::make_unique<TKuraIndexDef>(name, fields, options));
}

TKuraIndexDef& TKuraIndexDefs::AddDef(std::unique_ptr<TKuraIndexDef> def) {
  // OnChange is read at each change, so a handler set after the item was added still hears it.
  def->SetOnChange([this] {
    if (OnChange) OnChange();
  });
  return dynamic_cast<TKuraIndexDef&>(TIndexDefs::AddDef(std::move(def)));
}

TKuraIndexDef& TKuraIndexDefs::operator[](int index) const {
  return dynamic_cast<TKuraIndexDef&>(TIndexDefs::operator[](index));
}

TKuraIndexDef* TKuraIndexDefs::Find(QStringView name) const {
  TIndexDef* def = TIndexDefs::Find(name);
  return def ? &dynamic_cast<TKuraIndexDef&>(*def) : nullptr;
}

}  // namespace kura
