// TSchedulerMemoryStorage: the event storage kept in process memory.
//
// Layout:
//   FEvents     the events in insertion order (EventAt walks this)
//   FById       ID -> position in FEvents (rebuilt after a deletion)
//   FByStart    (start key, ID) ordered, for events shorter than kLongSpan
//   FLong       IDs of events lasting kLongSpan or longer
// EventsInRange(from, to) therefore visits only the short events starting in
// [from - kLongSpan, to) plus the few long ones, never the whole set.
#pragma once

#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "scheduler/TSchedulerStorage.h"

class TSchedulerMemoryStorage : public TSchedulerStorage {
  Q_OBJECT

 public:
  explicit TSchedulerMemoryStorage(QObject* parent = nullptr) : TSchedulerStorage(parent) {}

  qint64 AddEvent(const TSchedulerEvent& event) override;
  bool ChangeEvent(const TSchedulerEvent& event) override;
  bool DeleteEvent(qint64 id) override;
  std::optional<TSchedulerEvent> FindEvent(qint64 id) const override;
  QList<TSchedulerEvent> EventsInRange(const QDateTime& from, const QDateTime& to) const override;
  int EventCount() const override { return static_cast<int>(FEvents.size()); }
  TSchedulerEvent EventAt(int index) const override;

  void Clear();

  static constexpr qint64 kLongSpan = 7 * TSchedulerEvent::kMsecsPerDay;

 private:
  void IndexInsert(const TSchedulerEvent& e);
  void IndexErase(const TSchedulerEvent& e);
  static bool IsLongSpan(const TSchedulerEvent& e);

  std::vector<TSchedulerEvent> FEvents;
  std::unordered_map<qint64, size_t> FById;
  std::set<std::pair<qint64, qint64>> FByStart;
  std::set<qint64> FLong;
  qint64 FLastID = 0;
};
