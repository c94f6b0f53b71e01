/*
 * Owns the fields of one dataset in their order and keeps two back-links in step: each field's
 * FDataSet pointer and its FIndex position. Add and Remove are refused while the dataset is
 * active. AddInternal, which the friend TDataSet can call, skips that check but still rejects
 * duplicate names. Reindex runs after every insertion or removal, so FIndex always equals the
 * field's position.
 */
#include "data/framework/TFields.h"

#include <algorithm>

#include "data/framework/DatabaseError.h"
#include "data/framework/TDataSet.h"

namespace kura {

TFields::~TFields() {
  Clear();
}

TField* TFields::Add(std::unique_ptr<TField> field) {
  if (FDataSet && FDataSet->Active()) DatabaseError(SMsg::DataSetOpen);
  return AddInternal(std::move(field));
}

TField* TFields::AddInternal(std::unique_ptr<TField> field) {
  // The duplicate test uses the same case-insensitive lookup as FindField, so "Name" and "NAME"
  // collide.
  if (FindField(field->FieldName())) DatabaseErrorFmt(SMsg::DuplicateFieldName, field->FieldName());
  field->FDataSet = FDataSet;
  FItems.push_back(std::move(field));
  // Reindexing the whole list after an append gives the new field its position. For example, with
  // two fields present, the new one gets FIndex 2.
  Reindex();
  return FItems.back().get();
}

void TFields::Remove(TField* field) {
  if (FDataSet && FDataSet->Active()) DatabaseError(SMsg::DataSetOpen);
  auto it = std::find_if(FItems.begin(), FItems.end(), [&](auto& f) { return f.get() == field; });
  // A field that belongs to no entry here is ignored rather than reported as an error.
  if (it == FItems.end()) return;
  FItems.erase(it);
  // The fields after the removed one shift down by one. For example, removing index 1 of three
  // fields gives the former third field FIndex 1.
  Reindex();
}

void TFields::Clear() {
  // Each field's link to the dataset is cleared before the vector destroys it.
  for (auto& f : FItems) f->FDataSet = nullptr;
  FItems.clear();
}

// Case-insensitive equality folds one code unit at a time, so names of
// different lengths never match: the length test spares the folding
// compare (each field added is checked against every one before it).
TField* TFields::FindField(QStringView name) const {
  for (auto& f : FItems) {
    const QString& candidate = f->FieldName();
    if (candidate.size() != name.size()) continue;
    if (name.compare(candidate, Qt::CaseInsensitive) == 0) return f.get();
  }
  return nullptr;
}

TField& TFields::FieldByName(QStringView name) const {
  TField* field = FindField(name);
  if (!field) DatabaseErrorFmt(SMsg::FieldNotFound, name.toString());
  return *field;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  for (auto& f : FItems) {
    // Only data fields match a number, so fields of other kinds that carry the same FieldNo are
    // skipped.
    if (f->FieldNo() == fieldNo && f->FieldKind() == TFieldKind::fkData) return f.get();
  }
  return nullptr;
}

void TFields::Reindex() {
  for (size_t i = 0; i < FItems.size(); ++i) FItems[i]->FIndex = static_cast<int>(i);
}

}  // namespace kura
