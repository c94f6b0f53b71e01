/*
 * Owns a table's index descriptions in order, with case-insensitive lookup by name and by field
 * list. Names are not checked for duplicates, so Find returns the first match. FindIndexForFields
 * makes two passes: one for an exact field list, then one for a longer list with the given prefix.
 */
#include "data/framework/TIndexDefs.h"

#include "data/framework/DatabaseError.h"

namespace kura {

namespace {

// Compares only the first count names and assumes both lists hold at least that many.
bool SameNames(const QStringList& a, const QStringList& b, qsizetype count) {
  for (qsizetype i = 0; i < count; ++i) {
    if (a.at(i).compare(b.at(i), Qt::CaseInsensitive) != 0) return false;
  }
  return true;
}

}  // namespace

TIndexDef& TIndexDefs::Add(const QString& name, const QString& fields, TIndexOptions options) {
  return AddDef(std::make_unique<TIndexDef>(name, fields, options));
}

TIndexDef& TIndexDefs::AddDef(std::unique_ptr<TIndexDef> def) {
  FItems.push_back(std::move(def));
  if (OnChange) OnChange();
  return *FItems.back();
}

void TIndexDefs::Clear() {
  FItems.clear();
  if (OnChange) OnChange();
}

int TIndexDefs::IndexOf(QStringView name) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (name.compare(FItems[i]->Name(), Qt::CaseInsensitive) == 0) return static_cast<int>(i);
  }
  return -1;
}

TIndexDef* TIndexDefs::Find(QStringView name) const {
  const int i = IndexOf(name);
  return i < 0 ? nullptr : FItems[static_cast<size_t>(i)].get();
}

TIndexDef* TIndexDefs::FindIndexForFields(const QString& fields) const {
  const QStringList wanted = TIndexDef::SplitFieldNames(fields);
  // An empty or all-separator list never matches any index.
  if (wanted.isEmpty()) return nullptr;
  // The exact pass covers every index before the prefix pass starts. For example, asking for "a;b"
  // when the list holds "a;b;c" then "A;B" returns "A;B".
  for (bool exact : {true, false}) {
    for (auto& def : FItems) {
      if (def->Options().testFlag(ixExpression)) continue;
      const QStringList have = def->FieldList();
      // In the prefix pass the index must have strictly more fields, since equal lengths were
      // already handled by the exact pass.
      const bool sizeFits = exact ? have.size() == wanted.size() : have.size() > wanted.size();
      if (sizeFits && SameNames(have, wanted, wanted.size())) return def.get();
    }
  }
  return nullptr;
}

TIndexDef& TIndexDefs::GetIndexForFields(const QString& fields) const {
  TIndexDef* def = FindIndexForFields(fields);
  if (!def) DatabaseErrorFmt(SMsg::NoIndexForFields, fields);
  return *def;
}

}  // namespace kura
