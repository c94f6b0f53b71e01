// TDataLink: what a data-aware control attaches to a data source. A control
// derives from it and overrides the notifications it cares about.
//
// Each link sees its own window of BufferCount rows inside the dataset's
// window (a grid asks for as many rows as it shows; the dataset keeps as many
// as its largest link wants). ActiveRecord is the active row's index inside
// the link's window; SetActiveRecord lets a grid make each of its rows
// active in turn while painting.
//
// Notifications:
//   ActiveChanged      the dataset opened or closed (or the source changed)
//   EditingChanged     the dataset entered or left edit/insert state
//   DataSetChanged     rows changed (default: RecordChanged(nullptr))
//   DataSetScrolled    the position moved; distance = rows the link's
//                      window scrolled (default: DataSetChanged)
//   RecordChanged      a field of the active row (or the whole row) changed
//   UpdateData         write any pending control edit into the field now
//   CheckBrowseMode    the dataset is about to leave the row
//   LayoutChanged      fields were added or removed
#pragma once

#include "data/framework/DataSetTypes.h"

namespace kura {

class TDataSet;
class TDataSource;
class TField;

class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return FDataSource; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return FActive; }
  bool Editing() const { return FEditing; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool value);
  int BufferCount() const { return FBufferCount; }
  void SetBufferCount(int value);
  // Rows of the link's window that hold data.
  int RecordCount() const;
  int ActiveRecord() const;
  void SetActiveRecord(int value);
  // Puts the dataset into edit state (through the source's AutoEdit);
  // returns whether it is editing now.
  bool Edit();
  // Asks the dataset to collect pending edits (UpdateData of every link).
  void UpdateRecord();

 protected:
  virtual void ActiveChanged() {}
  virtual void EditingChanged() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}
  virtual void CheckBrowseMode() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void FocusControl(TField* /*field*/) {}

 private:
  friend class TDataSource;
  void DataEvent(TDataEvent event, TField* field, int shift);
  void UpdateState();
  void UpdateRange(int shift);

  TDataSource* FDataSource = nullptr;
  bool FActive = false;
  bool FEditing = false;
  bool FReadOnly = false;
  bool FUpdating = false;
  int FBufferCount = 1;
  int FFirstRecord = 0;
};

}  // namespace kura
