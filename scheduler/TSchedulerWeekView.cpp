/*
 * Shows the week that holds the first selected day as day cells. VisibleDays builds the seven days
 * from the configured week start and drops Saturday and Sunday when the weekend is hidden. Groups
 * then merges a Sunday into the group before it when the weekend is compressed. LayoutCells and
 * StepTarget both work from the same groups, so the cell positions and the Left/Right moves agree.
 */
#include "scheduler/TSchedulerWeekView.h"

#include <QKeyEvent>
#include <algorithm>

#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerDates.h"

TSchedulerWeekView::TSchedulerWeekView(TScheduler& scheduler, QWidget* parent)
    : TSchedulerCellView(scheduler, parent) {
  setObjectName(QStringLiteral("ViewWeek"));
}

QList<QDate> TSchedulerWeekView::VisibleDays() const {
  const QDate first = Scheduler().FirstSelectedDay();
  // With no selected day there are no visible days, so Groups is empty and LayoutCells adds no
  // cells.
  if (!first.isValid()) return {};
  const QDate start = TSchedulerDates::WeekStart(first, Scheduler().ViewOptions().StartOfWeek);
  QList<QDate> days;
  for (int i = 0; i < 7; ++i) {
    const QDate d = start.addDays(i);
    if (Scheduler().WeekOptions().HideWeekend && TSchedulerDates::IsWeekend(d)) continue;
    days.append(d);
  }
  return days;
}

QList<QList<QDate>> TSchedulerWeekView::Groups() const {
  const TSchedulerWeekOptions& o = Scheduler().WeekOptions();
  // Compression needs a Monday start: only then are Saturday and Sunday the last two days, next to
  // each other.
  const bool compress =
      o.CompressWeekend && !o.HideWeekend && Scheduler().ViewOptions().StartOfWeek == Qt::Monday;
  QList<QList<QDate>> groups;
  for (QDate d : VisibleDays()) {
    // Sunday joins the previous group, which is Saturday's. The isEmpty check covers a Sunday that
    // would come first.
    if (compress && d.dayOfWeek() == Qt::Sunday && !groups.isEmpty())
      groups.last().append(d);
    else
      groups.append({d});
  }
  return groups;
}

void TSchedulerWeekView::LayoutCells(const QRectF& r) {
  const QList<QList<QDate>> groups = Groups();
  if (groups.isEmpty()) return;
  const bool two = Scheduler().WeekOptions().Layout == TSchedulerWeekLayout::TwoColumns;
  // The left column gets the larger half: seven groups split 4 and 3, and a compressed week's six
  // groups split 3 and 3.
  const int leftCount =
      two ? static_cast<int>((groups.size() + 1) / 2) : static_cast<int>(groups.size());
  const int columns = two ? 2 : 1;
  const qreal w = r.width() / columns;
  for (int col = 0; col < columns; ++col) {
    const int from = col == 0 ? 0 : leftCount;
    const int to = col == 0 ? leftCount : static_cast<int>(groups.size());
    // Each column divides its height by its own group count, so with 4 and 3 the right cells are
    // taller. The max guards a right column with no groups.
    const qreal h = r.height() / std::max(1, to - from);
    for (int i = from; i < to; ++i) {
      const QRectF group(r.left() + col * w, r.top() + (i - from) * h, w, h);
      const QList<QDate>& days = groups[i];
      for (int k = 0; k < days.size(); ++k) {
        // Days in a compressed weekend group split the group's height, each taking half.
        const qreal part = group.height() / days.size();
        AddCell(days[k], QRectF(group.left(), group.top() + k * part, group.width(), part));
      }
    }
  }
}

QString TSchedulerWeekView::CellCaption(QDate day) const {
  return TSchedulerDates::DayHeader(day);
}

bool TSchedulerWeekView::HidesDay(QDate day) const {
  return Scheduler().WeekOptions().HideWeekend && TSchedulerDates::IsWeekend(day);
}

// In two columns the n-th cell of the right column sits beside the n-th
// of the left (the last one where the right column is shorter).
QDate TSchedulerWeekView::StepTarget(QDate day, int key) const {
  if (key == Qt::Key_Up) return ShownDay(day.addDays(-1), -1);
  if (key == Qt::Key_Down) return ShownDay(day.addDays(1), 1);
  const int dir = key == Qt::Key_Left ? -1 : 1;
  const QList<QList<QDate>> groups = Groups();
  const int count = static_cast<int>(groups.size());
  const auto it = std::find_if(groups.cbegin(), groups.cend(),
                               [day](const QList<QDate>& g) { return g.contains(day); });
  // In one column, or for a day not in any group, the move goes to the same weekday a week away.
  if (Scheduler().WeekOptions().Layout != TSchedulerWeekLayout::TwoColumns || it == groups.cend())
    return day.addDays(7 * dir);
  const int group = static_cast<int>(it - groups.cbegin());
  const int leftCount = (count + 1) / 2;
  const bool left = group < leftCount;
  // Left from the left column, or Right from the right column, leaves the page, so the move goes a
  // week away.
  if (left == (dir < 0)) return day.addDays(7 * dir);  // out of the page's side
  // With seven groups, leftCount is 4. Right from group 3 gives min(7, 6) = 6. Left from group 5
  // gives 1.
  const int target = left ? std::min(group + leftCount, count - 1) : group - leftCount;
  // Taking first() makes a move onto a compressed weekend land on its Saturday.
  return groups[target].first();
}

QDate TSchedulerWeekView::PageTarget(QDate day, bool forward) {
  return day.addDays(forward ? 7 : -7);
}
