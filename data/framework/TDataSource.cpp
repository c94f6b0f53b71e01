/*
 * Keeps a data source attached to at most one dataset and passes the dataset's events on to its
 * links. SetDataSet, AddLink and RemoveLink keep the dataset's source list and buffer count in
 * step. Every state or attachment change runs UpdateState, which fires OnStateChange only when the
 * seen state really differs. NotifyLinks then forwards the event to the links. Link loops work on
 * copies, so links may detach during a callback.
 */
#include "data/framework/TDataSource.h"

#include <algorithm>

#include "data/framework/DatabaseError.h"
#include "data/framework/TDataLink.h"
#include "data/framework/TDataSet.h"

namespace kura {

TDataSource::~TDataSource() {
  // Cleared first, so detaching the links and the dataset below fires no user handler on a source
  // that is being destroyed.
  OnStateChange = nullptr;
  OnDataChange = nullptr;
  // Iterates a copy, so FDataLinks may shrink while each link is detached.
  for (TDataLink* link : std::vector<TDataLink*>(FDataLinks)) link->SetDataSource(nullptr);
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == FDataSet) return;
  if (FDataSet) {
    auto& list = FDataSet->FDataSources;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The dataset recomputes its buffer count once this source, and with it its links' needs, no
    // longer counts.
    FDataSet->UpdateBufferCount();
  }
  FDataSet = dataSet;
  if (FDataSet) {
    FDataSet->FDataSources.push_back(this);
    FDataSet->UpdateBufferCount();
  }
  UpdateState();
  NotifyLinks(TDataEvent::deUpdateState, nullptr, 0);
}

void TDataSource::DataSetDestroyed() {
  // Unlike SetDataSet, this leaves the dataset's source list alone, since the dataset is going
  // away.
  FDataSet = nullptr;
  UpdateState();
  NotifyLinks(TDataEvent::deUpdateState, nullptr, 0);
}

void TDataSource::SetEnabled(bool value) {
  if (value == FEnabled) return;
  FEnabled = value;
  UpdateState();
  NotifyLinks(TDataEvent::deUpdateState, nullptr, 0);
}

void TDataSource::Edit() {
  if (FAutoEdit && FDataSet && FState == TDataSetState::dsBrowse) FDataSet->Edit();
}

void TDataSource::UpdateState() {
  // A disabled or detached source reports dsInactive whatever the dataset's own state is.
  const TDataSetState state = FEnabled && FDataSet ? FDataSet->State() : TDataSetState::dsInactive;
  if (state == FState) return;
  FState = state;
  if (OnStateChange) OnStateChange(*this);
}

void TDataSource::DataEvent(TDataEvent event, TField* field, int shift) {
  if (event == TDataEvent::deUpdateState) {
    UpdateState();
  } else if (FState != TDataSetState::dsInactive) {
    // Data and update events are dropped while inactive, but the links below still receive every
    // event.
    const bool dataChange =
        event == TDataEvent::deFieldChange || event == TDataEvent::deRecordChange ||
        event == TDataEvent::deDataSetChange || event == TDataEvent::deDataSetScroll ||
        event == TDataEvent::deLayoutChange;
    if (dataChange && OnDataChange) OnDataChange(*this, field);
    if (event == TDataEvent::deUpdateRecord && OnUpdateData) OnUpdateData(*this);
  }
  NotifyLinks(event, field, shift);
}

void TDataSource::NotifyLinks(TDataEvent event, TField* field, int shift) {
  // Works on a snapshot with a membership check per link: a handler may remove links mid-loop, and
  // a removed link must not get the event.
  const std::vector<TDataLink*> links = FDataLinks;
  for (TDataLink* link : links) {
    if (std::find(FDataLinks.begin(), FDataLinks.end(), link) != FDataLinks.end())
      link->DataEvent(event, field, shift);
  }
}

void TDataSource::AddLink(TDataLink* link) {
  FDataLinks.push_back(link);
  if (FDataSet) FDataSet->UpdateBufferCount();
}

void TDataSource::RemoveLink(TDataLink* link) {
  FDataLinks.erase(std::remove(FDataLinks.begin(), FDataLinks.end(), link), FDataLinks.end());
  if (FDataSet) FDataSet->UpdateBufferCount();
}

int TDataSource::MaxBufferCount() const {
  int count = 0;
  // Gives 0 when there are no links.
  for (const TDataLink* link : FDataLinks) count = std::max(count, link->BufferCount());
  return count;
}

}  // namespace kura
