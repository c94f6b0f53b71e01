/*
 * Narrows the framework's column collection to TKuraFieldDef. Items added here get a callback that
 * forwards their changes to the collection's OnChange, and lookups cast back to the engine type.
 */
#include "data/components/TKuraFieldDefs.h"

namespace kura {

TKuraFieldDef& TKuraFieldDefs::Add(const QString& name, TFieldType dataType, int size,
                                   bool required) {
  return AddDef(std::make_unique<TKuraFieldDef>(name, dataType, size, required));
}

TKuraFieldDef& TKuraFieldDefs::AddDef(std::unique_ptr<TKuraFieldDef> def) {
  // OnChange is read at each change, so a handler set after the item was added still hears it.
  def->SetOnChange([this] {
    if (OnChange) OnChange();
  });
  return dynamic_cast<TKuraFieldDef&>(TFieldDefs::AddDef(std::move(def)));
}

TKuraFieldDef& TKuraFieldDefs::operator[](int index) const {
  return dynamic_cast<TKuraFieldDef&>(TFieldDefs::operator[](index));
}

TKuraFieldDef* TKuraFieldDefs::Find(QStringView name) const {
  TFieldDef* def = TFieldDefs::Find(name);
  return def ? &dynamic_cast<TKuraFieldDef&>(*def) : nullptr;
}

}  // namespace kura
