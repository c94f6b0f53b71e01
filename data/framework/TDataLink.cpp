/*
 * Links a data-aware control to a data source: the link registers with the source, follows whether
 * the dataset is open and editable, and keeps its own window of BufferCount rows, starting
 * FFirstRecord rows into the dataset's buffered rows. The source calls DataEvent, which updates
 * state and window first and then calls the overridable notifications. A change of BufferCount
 * goes back to the dataset through UpdateBufferCount, which may resize the dataset window before
 * this link recomputes its own.
 */
#include "data/framework/TDataLink.h"

#include <algorithm>

#include "data/framework/TDataSet.h"
#include "data/framework/TDataSource.h"

namespace kura {

TDataLink::~TDataLink() {
  if (FDataSource) FDataSource->RemoveLink(this);
}

void TDataLink::SetDataSource(TDataSource* source) {
  // The old source is detached before the pointer changes so that it stops sending events here;
  // UpdateState then reports the open or closed state of the new source.
  if (source == FDataSource) return;
  if (FDataSource) FDataSource->RemoveLink(this);
  FDataSource = source;
  if (FDataSource) FDataSource->AddLink(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const {
  return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value) {
  FReadOnly = value;
  UpdateState();
}

void TDataLink::SetBufferCount(int value) {
  // A link always covers at least one row.
  value = std::max(value, 1);
  if (value == FBufferCount) return;
  FBufferCount = value;
  if (TDataSet* dataSet = DataSet()) dataSet->UpdateBufferCount();
  UpdateRange(0);
}

int TDataLink::RecordCount() const {
  const TDataSet* dataSet = DataSet();
  if (!FActive || !dataSet) return 0;
  // For example, with 10 buffered rows, FFirstRecord 7 and BufferCount 5, this returns 3.
  return std::clamp(dataSet->BufferedRecordCount() - FFirstRecord, 0, FBufferCount);
}

int TDataLink::ActiveRecord() const {
  const TDataSet* dataSet = DataSet();
  return FActive && dataSet ? dataSet->ActiveRecord() - FFirstRecord : 0;
}

void TDataLink::SetActiveRecord(int value) {
  if (TDataSet* dataSet = DataSet(); FActive && dataSet)
    dataSet->SetActiveRecordIndex(FFirstRecord + value);
}

bool TDataLink::Edit() {
  if (!FReadOnly && FDataSource) FDataSource->Edit();
  return FEditing;
}

void TDataLink::UpdateRecord() {
  // While set, field and record changes sent back during UpdateData do not reach RecordChanged.
  // The flag is cleared on both the normal and the exception path.
  FUpdating = true;
  try {
    UpdateData();
  } catch (...) {
    FUpdating = false;
    throw;
  }
  FUpdating = false;
}

void TDataLink::UpdateState() {
  const TDataSetState state = FDataSource ? FDataSource->State() : TDataSetState::dsInactive;
  const bool active = state != TDataSetState::dsInactive;
  if (active != FActive) {
    FActive = active;
    // An open or a close starts the link's window again at the dataset's first buffered row.
    FFirstRecord = 0;
    UpdateRange(0);
    ActiveChanged();
  }
  // A read-only link never reports editing, even when the dataset is in edit state.
  const bool editing =
      !FReadOnly && (state == TDataSetState::dsEdit || state == TDataSetState::dsInsert ||
                     state == TDataSetState::dsSetKey);
  if (editing != FEditing) {
    FEditing = editing;
    EditingChanged();
  }
}

// Keeps the link's window over the active row after the dataset window
// moved its rows by `shift` (row i is now row i - shift).
void TDataLink::UpdateRange(int shift) {
  const TDataSet* dataSet = DataSet();
  if (!FActive || !dataSet) return;
  const int active = dataSet->ActiveRecord();
  // Example: BufferCount 3, FFirstRecord 2, shift 0, active 6: 6 >= 2+3, so first becomes 4. The
  // window is then capped so that it does not run past the buffered rows, and it is clamped to [0,
  // active].
  int first = FFirstRecord - shift;
  if (active < first) first = active;
  if (active >= first + FBufferCount) first = active - FBufferCount + 1;
  first = std::min(first, std::max(dataSet->BufferedRecordCount() - FBufferCount, 0));
  FFirstRecord = std::clamp(first, 0, std::max(active, 0));
}

void TDataLink::DataEvent(TDataEvent event, TField* field, int shift) {
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
    return;
  }
  if (!FActive) return;
  switch (event) {
    case TDataEvent::deFieldChange:
    case TDataEvent::deRecordChange:
      if (!FUpdating) RecordChanged(field);
      break;
    case TDataEvent::deDataSetChange: {
      UpdateRange(shift);
      DataSetChanged();
      break;
    }
    case TDataEvent::deDataSetScroll: {
      const int before = FFirstRecord;
      UpdateRange(shift);
      // Example: a full 5-row dataset window with the active row last slides down one row (shift
      // 1); first becomes -1, is pulled back to 0, and the distance is 0-0+1 = 1 row.
      DataSetScrolled(FFirstRecord - before + shift);
      break;
    }
    case TDataEvent::deLayoutChange:
      UpdateRange(0);
      LayoutChanged();
      break;
    case TDataEvent::deUpdateRecord:
      UpdateRecord();
      break;
    case TDataEvent::deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case TDataEvent::deFocusControl:
      FocusControl(field);
      break;
    default:
      break;
  }
}

}  // namespace kura
