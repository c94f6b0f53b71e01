// A scheduler on a fixed week with a handful of events, shared by the suites.
#pragma once

#include <QApplication>
#include <QTest>
#include <memory>

#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerCustomView.h"
#include "scheduler/TSchedulerHolidays.h"
#include "scheduler/TSchedulerLabels.h"
#include "scheduler/TSchedulerMemoryStorage.h"

struct SchedulerFixture {
  // Wednesday 2026-12-16 is the anchor day of every test.
  static QDate Anchor() { return QDate(2026, 12, 16); }
  // A local time dayOffset days from Anchor; At(1, 0) is midnight at the start of the Thursday
  // after it.
  static QDateTime At(int dayOffset, int hour, int minute = 0) {
    return QDateTime(Anchor().addDays(dayOffset), QTime(hour, minute));
  }

  // Built in the constructor body, after Storage and Holidays already exist, because it is handed
  // only their addresses.
  std::unique_ptr<TScheduler> Scheduler;
  TSchedulerMemoryStorage Storage;
  TSchedulerHolidays Holidays;

  // A fixed font and size keep the layout, and so every rect the tests click, the same from run to
  // run; the anchor day is selected before the widget is shown.
  explicit SchedulerFixture(QSize size = QSize(1000, 700)) {
    Scheduler = std::make_unique<TScheduler>();
    Scheduler->SetStorage(&Storage);
    Scheduler->SetHolidays(&Holidays);
    QFont f(QStringLiteral("Sans"));
    f.setPointSize(9);
    Scheduler->setFont(f);
    Scheduler->resize(size);
    Scheduler->SelectDays({Anchor()}, TSchedulerSelectKind::Days);
    Scheduler->show();
  }

  // Stores through Storage directly and returns its id, which is 0 when finish lies before start.
  qint64 Add(const QDateTime& start, const QDateTime& finish, const QString& caption,
             bool allDay = false, QColor label = {}) {
    TSchedulerEvent e;
    e.Start = start;
    e.Finish = finish;
    e.Caption = caption;
    e.SetAllDay(allDay);
    e.LabelColor = label;
    return Storage.AddEvent(e);
  }

  // Lays the view out before returning so that DayRect and EventRect can be used at once.
  TSchedulerCustomView* View() const {
    TSchedulerCustomView* v = Scheduler->ActiveView();
    v->EnsureLayout();
    return v;
  }
};
