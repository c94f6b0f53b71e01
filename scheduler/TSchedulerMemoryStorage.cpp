/*
 * Keeps events in a vector in insertion order, with FById mapping each ID to its vector position.
 * Two indexes serve range queries: short events sit in FByStart, ordered by (start key, ID), and
 * spans of at least kLongSpan sit in FLong. Each add, change and delete updates the vector, the
 * position map and the indexes before notifying.
 */
#include "scheduler/TSchedulerMemoryStorage.h"

#include <algorithm>

qint64 TSchedulerMemoryStorage::AddEvent(const TSchedulerEvent& event) {
  // The caller's ID is ignored and a new one is taken from FLastID; a rejected event gives 0.
  if (!event.Start.isValid() || !event.Finish.isValid() || event.Finish < event.Start) return 0;
  TSchedulerEvent e = event;
  e.ID = ++FLastID;
  FById[e.ID] = FEvents.size();
  FEvents.push_back(e);
  IndexInsert(e);
  NotifyAdded(e.ID);
  return e.ID;
}

bool TSchedulerMemoryStorage::ChangeEvent(const TSchedulerEvent& event) {
  const auto it = FById.find(event.ID);
  if (it == FById.end()) return false;
  if (!event.Start.isValid() || !event.Finish.isValid() || event.Finish < event.Start) return false;
  TSchedulerEvent& stored = FEvents[it->second];
  // The event is unindexed with its stored keys before the overwrite, because the index entries
  // are keyed on the old start and span.
  IndexErase(stored);
  stored = event;
  IndexInsert(stored);
  NotifyChanged(event.ID);
  return true;
}

bool TSchedulerMemoryStorage::DeleteEvent(qint64 id) {
  const auto it = FById.find(id);
  if (it == FById.end()) return false;
  const size_t pos = it->second;
  IndexErase(FEvents[pos]);
  FEvents.erase(FEvents.begin() + static_cast<std::ptrdiff_t>(pos));
  FById.erase(it);
  // Later events moved down one slot, so their positions are rewritten.
  for (size_t i = pos; i < FEvents.size(); ++i) FById[FEvents[i].ID] = i;
  NotifyDeleted(id);
  return true;
}

std::optional<TSchedulerEvent> TSchedulerMemoryStorage::FindEvent(qint64 id) const {
  const auto it = FById.find(id);
  if (it == FById.end()) return std::nullopt;
  return FEvents[it->second];
}

QList<TSchedulerEvent> TSchedulerMemoryStorage::EventsInRange(const QDateTime& from,
                                                              const QDateTime& to) const {
  const qint64 fromKey = TSchedulerEvent::Key(from);
  const qint64 toKey = TSchedulerEvent::Key(to);
  QList<TSchedulerEvent> found;
  if (toKey <= fromKey) return found;
  // Sorted on (start key, ID) pairs; the events are copied once, at the end.
  std::vector<std::pair<std::pair<qint64, qint64>, const TSchedulerEvent*>> hits;
  // A short event lasts less than kLongSpan, so one that reaches fromKey cannot start before
  // fromKey - kLongSpan. The scan starts there and stops at the first start at or after toKey.
  auto it = FByStart.lower_bound({fromKey - kLongSpan, INT64_MIN});
  for (; it != FByStart.end() && it->first < toKey; ++it) {
    const TSchedulerEvent& e = FEvents[FById.at(it->second)];
    if (e.Overlaps(fromKey, toKey)) hits.push_back({*it, &e});
  }
  const size_t shortCount = hits.size();
  for (qint64 id : FLong) {
    const TSchedulerEvent& e = FEvents[FById.at(id)];
    if (e.Overlaps(fromKey, toKey)) hits.push_back({{e.StartKey(), e.ID}, &e});
  }
  if (hits.size() > shortCount) {
    // The long hits are sorted and merged into the already ordered short hits, giving one (start
    // key, ID) order for the result.
    std::sort(hits.begin() + static_cast<std::ptrdiff_t>(shortCount), hits.end());
    std::inplace_merge(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(shortCount),
                       hits.end());
  }
  found.reserve(static_cast<qsizetype>(hits.size()));
  for (const auto& hit : hits) found.append(*hit.second);
  return found;
}

TSchedulerEvent TSchedulerMemoryStorage::EventAt(int index) const {
  if (index < 0 || index >= EventCount()) return {};
  return FEvents[static_cast<size_t>(index)];
}

void TSchedulerMemoryStorage::Clear() {
  BeginUpdate();
  while (!FEvents.empty()) DeleteEvent(FEvents.back().ID);
  EndUpdate();
}

bool TSchedulerMemoryStorage::IsLongSpan(const TSchedulerEvent& e) {
  return e.FinishKey() - e.StartKey() >= kLongSpan;
}

void TSchedulerMemoryStorage::IndexInsert(const TSchedulerEvent& e) {
  if (IsLongSpan(e))
    FLong.insert(e.ID);
  else
    FByStart.insert({e.StartKey(), e.ID});
}

void TSchedulerMemoryStorage::IndexErase(const TSchedulerEvent& e) {
  FLong.erase(e.ID);
  FByStart.erase({e.StartKey(), e.ID});
}
