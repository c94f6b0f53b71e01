// TSchedulerOverlapLayout: places overlapping intervals side by side.
//
// Input: half-open intervals [Start, Finish) in any unit (milliseconds for
// the time columns, day numbers for the lanes of the month view).
// Output, per input in input order: Column, the lowest column free at the
// interval's start, and ColumnCount, the number of columns of its cluster
// (a maximal run of transitively overlapping intervals), so each interval
// takes 1/ColumnCount of the width at Column. Intervals are placed in
// order of start, longer first on equal starts, so a long event keeps the
// leftmost column. An empty interval is treated as one unit long.
#pragma once

#include <QList>
#include <QtGlobal>

class TSchedulerOverlapLayout {
 public:
  struct TInterval {
    qint64 Start = 0;
    qint64 Finish = 0;
  };
  struct TPlace {
    int Column = 0;
    int ColumnCount = 1;
    bool operator==(const TPlace&) const = default;
  };

  static QList<TPlace> Arrange(const QList<TInterval>& intervals);
};
