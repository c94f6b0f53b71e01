// TFieldDataLink: the data link of a control that shows one field (an edit,
// a memo, a check box, a picture).
//
// The control tells the link when the user changed its content (Modified)
// and the link asks the control to write it back (OnUpdateData) when the
// dataset collects pending edits before a post or a move. OnDataChange asks
// the control to show the field's value again (another row became active,
// or the field changed by other means); it also drops the control's pending
// edit. The field is looked up by name whenever the dataset opens or its
// fields change, so the link works with default fields too.
#pragma once

#include <QString>
#include <functional>

#include "data/framework/TDataLink.h"

namespace kura {

class TFieldDataLink : public TDataLink {
 public:
  const QString& FieldName() const { return FFieldName; }
  void SetFieldName(const QString& name);
  // The field while the dataset is open and has it; null otherwise.
  TField* Field() const { return FField; }
  bool CanModify() const;
  // Puts the dataset into edit state for the control (AutoEdit rules);
  // returns whether the control may now change the value.
  bool EditField();
  bool Modified() const { return FModified; }
  void SetModified() { FModified = true; }
  // Discards the control's pending edit and shows the field again.
  void Reset() { RecordChanged(nullptr); }

  std::function<void()> OnDataChange;
  std::function<void()> OnEditingChange;
  std::function<void()> OnUpdateData;
  std::function<void()> OnActiveChange;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();

  QString FFieldName;
  TField* FField = nullptr;
  bool FModified = false;
};

}  // namespace kura
