// TDataSource: the connection between one dataset and the data-aware
// controls (data links) that show it.
//
// The source passes the dataset's notifications to its links and fires its
// own events: OnStateChange when the dataset's state (as seen through the
// source) changes, OnDataChange when the data or the position changes (with
// the field for a single field change), OnUpdateData when the dataset asks
// for pending control edits. A disabled source shows the state inactive.
//
// Neither side owns the other: the dataset, the source and each link
// unregister themselves when destroyed.
#pragma once

#include <functional>
#include <vector>

#include "data/framework/DataSetTypes.h"

namespace kura {

class TDataLink;
class TDataSet;
class TField;

class TDataSource {
 public:
  TDataSource() = default;
  explicit TDataSource(TDataSet* dataSet) { SetDataSet(dataSet); }
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool value);
  bool AutoEdit() const { return FAutoEdit; }
  void SetAutoEdit(bool value) { FAutoEdit = value; }
  TDataSetState State() const { return FState; }
  // Puts the dataset into edit state when AutoEdit allows it.
  void Edit();
  const std::vector<TDataLink*>& DataLinks() const { return FDataLinks; }

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnUpdateData;

 private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, TField* field, int shift);
  // The dataset is being destroyed: forget it without calling back.
  void DataSetDestroyed();
  void NotifyLinks(TDataEvent event, TField* field, int shift);
  void UpdateState();
  void AddLink(TDataLink* link);
  void RemoveLink(TDataLink* link);
  int MaxBufferCount() const;

  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  bool FAutoEdit = true;
  TDataSetState FState = TDataSetState::dsInactive;
  std::vector<TDataLink*> FDataLinks;
};

}  // namespace kura
