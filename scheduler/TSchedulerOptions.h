// The plain option records of the scheduler control and its views.
//
// Each view reads its own record; the control keeps them and repaints the
// active view when one changes. Defaults are the design-time settings of the
// main window: day view, 30-minute scale, times and ruler minutes shown,
// week starting on Monday, views left of the navigation area.
#pragma once

#include <QTime>
#include <Qt>

enum class TSchedulerViewMode { Day, WorkWeek, Week, Month, TimeGrid, Year };

// How a list of days is selected: as the days themselves, or as the whole
// weeks (by the start of week) that contain them.
enum class TSchedulerSelectKind { Days, Weeks };

enum class TSchedulerViewPosition { Left, Right };

enum class TSchedulerScrollBarMode { Default, Never, Always };

enum class TSchedulerWeekLayout { OneColumn, TwoColumns };

struct TSchedulerDayOptions {
  int TimeScale = 30;  // minutes per ruler row: 5, 10, 15, 30 or 60
  TSchedulerScrollBarMode AllDayScrollBar = TSchedulerScrollBarMode::Default;
  bool AllDayEventsInContent = false;  // all-day events also drawn in the time area
  bool AlwaysShowEventTime = true;
  bool WorkTimeOnly = false;
  bool ShowMinutesOnRuler = true;
  bool DayHeaderArea = true;
  bool operator==(const TSchedulerDayOptions&) const = default;
};

struct TSchedulerWeekOptions {
  TSchedulerWeekLayout Layout = TSchedulerWeekLayout::TwoColumns;
  bool CompressWeekend = false;
  bool HideWeekend = false;
  bool operator==(const TSchedulerWeekOptions&) const = default;
};

struct TSchedulerMonthOptions {
  bool CompressWeekend = false;
  bool HideWeekend = false;
  bool operator==(const TSchedulerMonthOptions&) const = default;
};

struct TSchedulerTimeGridOptions {
  bool WorkTimeOnly = false;
  bool WorkDaysOnly = false;
  bool operator==(const TSchedulerTimeGridOptions&) const = default;
};

struct TSchedulerYearOptions {
  bool AllDayEventsOnly = false;
  bool operator==(const TSchedulerYearOptions&) const = default;
};

// Work days as a bit set: bit (dayOfWeek % 7), so Sunday is bit 0 and
// Saturday bit 6.
struct TSchedulerViewOptions {
  unsigned WorkDays = 0x3E;  // Monday to Friday
  QTime WorkStart = QTime(8, 0);
  QTime WorkFinish = QTime(17, 0);
  Qt::DayOfWeek StartOfWeek = Qt::Monday;
  TSchedulerViewPosition ViewPosition = TSchedulerViewPosition::Left;

  bool IsWorkDay(int dayOfWeek) const { return (WorkDays >> (dayOfWeek % 7)) & 1u; }
  void SetWorkDay(int dayOfWeek, bool on) {
    const unsigned bit = 1u << (dayOfWeek % 7);
    WorkDays = on ? (WorkDays | bit) : (WorkDays & ~bit);
  }
  bool operator==(const TSchedulerViewOptions&) const = default;
};
