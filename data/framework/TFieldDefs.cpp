#include "data/framework/TFieldDefs.h"

#include "data/framework/DatabaseError.h"

namespace kura {

TFieldDef& TFieldDefs::Add(const QString& name, TFieldType dataType, int size, bool required) {
  return AddDef(std::make_unique<TFieldDef>(name, dataType, size, required));
}

TFieldDef& TFieldDefs::AddDef(std::unique_ptr<TFieldDef> def) {
  if (Find(def->Name())) DatabaseErrorFmt(SMsg::DuplicateFieldName, def->Name());
  if (def->FieldNo() == 0) def->SetFieldNo(Count() + 1);
  FItems.push_back(std::move(def));
  if (OnChange) OnChange();
  return *FItems.back();
}

void TFieldDefs::Clear() {
  FItems.clear();
  if (OnChange) OnChange();
}

// Case folding maps each character to one character of the same UTF-16
// length, so names of different lengths never match: the length test
// spares the folding comparison for nearly every column (adding a column
// asks this of all before it).
int TFieldDefs::IndexOf(QStringView name) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    const QString& candidate = FItems[i]->Name();
    if (candidate.size() != name.size()) continue;
    if (name.compare(candidate, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return -1;
}

TFieldDef* TFieldDefs::Find(QStringView name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

}  // namespace kura
