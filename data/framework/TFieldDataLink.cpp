/*
 * Links one data-aware control to one field of a dataset by name. The field pointer is looked up
 * again whenever the name, the active state or the field layout changes, and it stays null
 * otherwise. FModified records an unsaved edit in the control. UpdateData hands that edit back
 * through OnUpdateData, while RecordChanged and ActiveChanged drop it and ask the control to
 * redisplay the field.
 */
#include "data/framework/TFieldDataLink.h"

#include "data/framework/TDataSet.h"

namespace kura {

void TFieldDataLink::SetFieldName(const QString& name) {
  // An unchanged name returns early, so the control is neither refreshed nor made to drop its
  // pending edit.
  if (name == FFieldName) return;
  FFieldName = name;
  UpdateField();
  RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField() {
  TDataSet* dataSet = DataSet();
  FField = Active() && dataSet && !FFieldName.isEmpty() ? dataSet->FindField(FFieldName) : nullptr;
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly() && FField && FField->CanModify();
}

bool TFieldDataLink::EditField() {
  return CanModify() && Edit();
}

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  FModified = false;
  if (OnActiveChange) OnActiveChange();
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::LayoutChanged() {
  UpdateField();
  TDataLink::LayoutChanged();
}

void TFieldDataLink::RecordChanged(TField* field) {
  // A null field means the whole record changed. A change to some other field is ignored, so the
  // control's pending edit survives it.
  if (field && field != FField) return;
  FModified = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
  if (!FModified) return;
  // The flag is cleared even when there is no field or no handler, so an edit that cannot be
  // written back is discarded.
  if (FField && OnUpdateData) OnUpdateData();
  FModified = false;
}

}  // namespace kura
