/*
 * Shows the selected weeks as a grid of day cells under a one-row weekday header. VisibleDays
 * widens the selection to whole weeks and drops hidden weekend days. ColumnDays decides which
 * weekday each column holds, and LayoutCells uses those columns to place every visible day,
 * splitting the shared weekend column when it is compressed. Month, taken from the middle selected
 * day, drives both the shading in IsDimmed and the month that PageUp/PageDown step from. All of
 * these read the scheduler's options on each call, so an option change takes effect at the next
 * layout.
 */
#include "scheduler/TSchedulerMonthView.h"

#include <QKeyEvent>
#include <QPainter>

#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerDates.h"
#include "scheduler/TSchedulerPainter.h"

TSchedulerMonthView::TSchedulerMonthView(TScheduler& scheduler, QWidget* parent)
    : TSchedulerCellView(scheduler, parent) {
  setObjectName(QStringLiteral("ViewWeeks"));
}

// The rows run from the week start of the first selected day to six days after the week start of
// the last. Days missing from the selection inside that span are still shown.
QList<QDate> TSchedulerMonthView::VisibleDays() const {
  const QList<QDate> selected = Scheduler().SelectedDays();
  if (selected.isEmpty()) return {};
  const Qt::DayOfWeek ws = Scheduler().ViewOptions().StartOfWeek;
  const QDate first = TSchedulerDates::WeekStart(selected.first(), ws);
  const QDate last = TSchedulerDates::WeekStart(selected.last(), ws).addDays(6);
  QList<QDate> days;
  for (QDate d = first; d <= last; d = d.addDays(1))
    if (!(Scheduler().MonthOptions().HideWeekend && TSchedulerDates::IsWeekend(d))) days.append(d);
  return days;
}

QDate TSchedulerMonthView::Month() const {
  const QList<QDate> selected = Scheduler().SelectedDays();
  if (selected.isEmpty()) return {};
  // The middle entry falls inside the month that is shown in full. For 35 selected days, index 17
  // lies in the third week.
  const QDate mid = selected[selected.size() / 2];
  return QDate(mid.year(), mid.month(), 1);
}

bool TSchedulerMonthView::IsDimmed(QDate day) const {
  const QDate month = Month();
  return month.isValid() && (day.year() != month.year() || day.month() != month.month());
}

bool TSchedulerMonthView::Compressed() const {
  const TSchedulerMonthOptions& o = Scheduler().MonthOptions();
  // Compression needs Saturday and Sunday to be the last two, adjacent, columns, which only a
  // Monday week start gives. A hidden weekend overrides it.
  return o.CompressWeekend && !o.HideWeekend && Scheduler().ViewOptions().StartOfWeek == Qt::Monday;
}

QList<int> TSchedulerMonthView::ColumnDays() const {
  QList<int> columns;
  const int ws = static_cast<int>(Scheduler().ViewOptions().StartOfWeek);
  for (int i = 0; i < 7; ++i) {
    // This rotates 1..7 from the week start. With a Sunday start (7), i = 0 gives 7, and i = 1
    // gives (7 % 7) + 1 = 1, Monday.
    const int dow = (ws - 1 + i) % 7 + 1;
    // Qt numbers Saturday 6 and Sunday 7, so this drops both weekend days.
    if (Scheduler().MonthOptions().HideWeekend && dow >= Qt::Saturday) continue;
    // The Saturday column carries Sunday as well, so Sunday gets no column of its own.
    if (Compressed() && dow == Qt::Sunday) continue;
    columns.append(dow);
  }
  return columns;
}

int TSchedulerMonthView::HeaderHeight() const {
  // This is the font's line height plus 8 pixels of padding, and CellsArea begins just below it.
  return QFontMetrics(font()).height() + 8;
}

QRectF TSchedulerMonthView::CellsArea() const {
  return QRectF(0, HeaderHeight(), width(), height() - HeaderHeight());
}

void TSchedulerMonthView::LayoutCells(const QRectF& r) {
  const QList<QDate> days = VisibleDays();
  if (days.isEmpty()) return;
  const QList<int> columns = ColumnDays();
  const Qt::DayOfWeek ws = Scheduler().ViewOptions().StartOfWeek;
  // The row origin is the true week start, not days.first(). With a hidden weekend and a Sunday
  // start, the first visible day is a Monday.
  const QDate first = TSchedulerDates::WeekStart(days.first(), ws);
  // This counts the rows. With a hidden weekend the last day is a Friday: n weeks give 4 + 7(n-1)
  // days, /7 gives n-1, and +1 gives n.
  const int weeks = static_cast<int>(first.daysTo(days.last()) / 7 + 1);
  const qreal w = r.width() / columns.size();
  const qreal h = r.height() / weeks;
  for (QDate d : days) {
    const int row = static_cast<int>(first.daysTo(d) / 7);
    const bool sunday = Compressed() && d.dayOfWeek() == Qt::Sunday;
    // A compressed Sunday shares Saturday's column.
    const int col = static_cast<int>(columns.indexOf(sunday ? int(Qt::Saturday) : d.dayOfWeek()));
    QRectF cell(r.left() + col * w, r.top() + row * h, w, h);
    // When compressed, Saturday takes the upper half of the column cell and Sunday the lower half.
    if (Compressed() && d.dayOfWeek() >= Qt::Saturday)
      cell = QRectF(cell.left(), cell.top() + (sunday ? h / 2 : 0), w, h / 2);
    AddCell(d, cell);
  }
}

void TSchedulerMonthView::PaintFixed(QPainter& p) {
  const QList<int> columns = ColumnDays();
  // The max() guards the division when no column is left.
  const qreal w = qreal(width()) / std::max<qsizetype>(1, columns.size());
  for (int i = 0; i < columns.size(); ++i) {
    QString text = TSchedulerDates::WeekdayName(columns[i]);
    if (Compressed() && columns[i] == Qt::Saturday)
      text += QLatin1Char('/') + TSchedulerDates::WeekdayName(Qt::Sunday);
    // An invalid colour makes DrawHeader fall back to the palette's button text colour. A
    // compressed "Sat/Sun" header takes the Saturday colour.
    QColor color;
    if (columns[i] == Qt::Sunday) color = TSchedulerPainter::SundayTextColor();
    if (columns[i] == Qt::Saturday) color = TSchedulerPainter::SaturdayTextColor();
    TSchedulerPainter::DrawHeader(p, QRectF(i * w, 0, w, HeaderHeight()), text, palette(), color);
  }
}

bool TSchedulerMonthView::HidesDay(QDate day) const {
  // This is the same test VisibleDays uses to drop days.
  return Scheduler().MonthOptions().HideWeekend && TSchedulerDates::IsWeekend(day);
}

QDate TSchedulerMonthView::StepTarget(QDate day, int key) const {
  switch (key) {
    case Qt::Key_Left:
      // ShownDay is given the direction of the step, so a hidden weekend is crossed in that
      // direction.
      return ShownDay(day.addDays(-1), -1);
    case Qt::Key_Right:
      return ShownDay(day.addDays(1), 1);
    case Qt::Key_Up:
      // A week's step keeps the weekday, so a day that is shown stays a shown weekday.
      return day.addDays(-7);
    case Qt::Key_Down:
      return day.addDays(7);
    default:
      // Any other key gives an invalid date.
      return {};
  }
}

QDate TSchedulerMonthView::PageTarget(QDate day, bool forward) {
  // Without a selection, the month of the current day is used.
  const QDate month = Month().isValid() ? Month() : QDate(day.year(), day.month(), 1);
  const QDate next = month.addMonths(forward ? 1 : -1);
  // The day of the month is clamped to the length of the new month: the 31st, paged into a 30-day
  // month, becomes the 30th.
  const QDate target(next.year(), next.month(), std::min(day.day(), next.daysInMonth()));
  // The view is moved to the new month before ShownDay picks the day to focus.
  Scheduler().GoToDate(target, TSchedulerViewMode::Month);
  return ShownDay(target, 1);
}
