// TSchedulerEvent: one appointment as the scheduler sees it.
//
// The fields follow the appointments table one to one (ID, ParentID, Type,
// Start, Finish, Options, Caption, RecurrenceIndex, RecurrenceInfo, Location,
// Message, ReminderDate, ReminderMinutes, State, LabelColor, ActualStart,
// ActualFinish), so a database storage can copy them without translation.
//
// Times are wall-clock times without a zone: Key() turns one into a number
// of milliseconds since the Julian day origin that ignores the QDateTime's
// zone setting, so ordering never shifts with daylight-saving rules.
//
// Options bits:
//   | bit | meaning                          |
//   |-----|----------------------------------|
//   | 0   | all-day event                    |
//   | 1   | enabled                          |
//   | 2   | reminder set                     |
#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QString>

struct TSchedulerEvent {
  enum Option : int { AllDay = 0x01, Enabled = 0x02, Reminder = 0x04 };
  enum EventType : int { Normal = 0, Pattern = 1, Occurrence = 2, Exception = 3 };

  qint64 ID = 0;  // 0 until the storage gives one
  qint64 ParentID = 0;
  int Type = Normal;
  QDateTime Start;
  QDateTime Finish;
  int Options = Enabled;
  QString Caption;
  int RecurrenceIndex = -1;
  QByteArray RecurrenceInfo;
  QString Location;
  QString Message;
  QDateTime ReminderDate;
  int ReminderMinutes = 15;
  int State = 0;
  QColor LabelColor;  // invalid: no label
  QDateTime ActualStart;
  QDateTime ActualFinish;

  bool IsAllDay() const { return Options & AllDay; }
  void SetAllDay(bool on) { Options = on ? (Options | AllDay) : (Options & ~AllDay); }
  // True when the event belongs in an all-day area: flagged all-day or
  // lasting a whole day or more.
  bool IsLong() const;
  // The days the event touches; a finish at midnight ends the day before.
  QDate FirstDay() const { return Start.date(); }
  QDate LastDay() const;
  bool Overlaps(qint64 fromKey, qint64 toKey) const;
  qint64 StartKey() const { return Key(Start); }
  qint64 FinishKey() const { return Key(Finish); }

  static qint64 Key(const QDateTime& t);
  static qint64 Key(QDate d) { return d.toJulianDay() * kMsecsPerDay; }
  static QDateTime FromKey(qint64 key);
  static constexpr qint64 kMsecsPerDay = 86400000;
};
