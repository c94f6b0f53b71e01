// TSchedulerStorage: where the scheduler's events live.
//
// The control only talks to this interface; the application binds it to the
// appointments table, tests and demos use TSchedulerMemoryStorage. Rules
// every implementation keeps:
//   - AddEvent gives the event a new ID larger than any ID it gave before
//     and returns it (0 when the storage refused the event).
//   - EventsInRange returns the events overlapping [from, to) ordered by
//     start, and must not scan events far outside the range (views ask for
//     their visible range on every repaint).
//   - EventAt(i) for 0 <= i < EventCount() walks all events in a stable
//     order; deleting the event at i moves the next one into i.
// Change notification: EventAdded/EventChanged/EventDeleted fire for each
// change; Changed() fires once per change, or once at the outermost EndUpdate
// when changes happened inside BeginUpdate/EndUpdate. Views repaint on
// Changed() only.
#pragma once

#include <QList>
#include <QObject>
#include <optional>

#include "scheduler/TSchedulerEvent.h"

class TSchedulerHolidays;

class TSchedulerStorage : public QObject {
  Q_OBJECT

 public:
  explicit TSchedulerStorage(QObject* parent = nullptr) : QObject(parent) {}

  virtual qint64 AddEvent(const TSchedulerEvent& event) = 0;
  virtual bool ChangeEvent(const TSchedulerEvent& event) = 0;  // by ID
  virtual bool DeleteEvent(qint64 id) = 0;
  virtual std::optional<TSchedulerEvent> FindEvent(qint64 id) const = 0;
  virtual QList<TSchedulerEvent> EventsInRange(const QDateTime& from,
                                               const QDateTime& to) const = 0;
  virtual int EventCount() const = 0;
  virtual TSchedulerEvent EventAt(int index) const = 0;

  void BeginUpdate();
  void EndUpdate();
  bool IsUpdating() const { return FUpdateDepth > 0; }

  // Adds an all-day event for each holiday that has none with its name on
  // its date yet; returns the number added.
  int GenerateHolidayEvents(const TSchedulerHolidays& holidays);

 signals:
  void EventAdded(qint64 id);
  void EventChanged(qint64 id);
  void EventDeleted(qint64 id);
  void Changed();

 protected:
  // Implementations call these after each successful change.
  void NotifyAdded(qint64 id);
  void NotifyChanged(qint64 id);
  void NotifyDeleted(qint64 id);

 private:
  void NotifyAny();

  int FUpdateDepth = 0;
  bool FPending = false;
};
