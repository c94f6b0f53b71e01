// TSchedulerHolidays: a list of holidays, each a date and a name.
//
// The navigator and the views mark these dates; the storage can turn them
// into all-day events. At most one holiday per date: adding a second one on
// the same date replaces the name. Loading and saving the list is up to the
// owner (the application keeps it in the product folder).
#pragma once

#include <QDate>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

class TSchedulerHolidays : public QObject {
  Q_OBJECT

 public:
  struct TItem {
    QDate Date;
    QString Name;
    bool operator==(const TItem&) const = default;
  };

  explicit TSchedulerHolidays(QObject* parent = nullptr) : QObject(parent) {}

  void Add(QDate date, const QString& name);
  void Remove(QDate date);
  void Clear();
  bool IsHoliday(QDate date) const { return FItems.contains(date); }
  QString Name(QDate date) const { return FItems.value(date); }
  QList<TItem> Items() const;  // ordered by date
  int Count() const { return static_cast<int>(FItems.size()); }

 signals:
  void Changed();

 private:
  QMap<QDate, QString> FItems;
};
