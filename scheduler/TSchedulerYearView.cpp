/*
 * Draws one calendar year as twelve month rows. Each day's column is the weekday column of its
 * month's first day plus its offset in the month, so weekday columns line up across rows. DoLayout
 * sets the geometry from the font and widget size, loads the year's events, and turns them into
 * lane bars per month, registered as hits that painting and the mouse handlers then use. DayRect
 * and DayAt depend on that geometry, which is why the mouse handlers call EnsureLayout first.
 * Clicks and keys select day ranges through SelectDayRange, which records an anchor and a cursor
 * so that repeated keys continue from the cursor.
 */
#include "scheduler/TSchedulerYearView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerDates.h"
#include "scheduler/TSchedulerHolidays.h"
#include "scheduler/TSchedulerOverlapLayout.h"
#include "scheduler/TSchedulerPainter.h"

TSchedulerYearView::TSchedulerYearView(TScheduler& scheduler, QWidget* parent)
    : TSchedulerCustomView(scheduler, parent) {
  setObjectName(QStringLiteral("ViewYear"));
}

int TSchedulerYearView::Year() const {
  const QDate first = Scheduler().FirstSelectedDay();
  // With no selected day, the current year is shown.
  return first.isValid() ? first.year() : QDate::currentDate().year();
}

QList<QDate> TSchedulerYearView::VisibleDays() const {
  QList<QDate> days;
  for (QDate d(Year(), 1, 1); d.year() == Year(); d = d.addDays(1)) days.append(d);
  return days;
}

int TSchedulerYearView::ColumnOf(QDate day, Qt::DayOfWeek weekStart) {
  const QDate first(day.year(), day.month(), 1);
  // If the 1st of a month falls in column 3, the 15th sits in column 3 + 14 = 17.
  return TSchedulerDates::WeekColumn(first, weekStart) + day.day() - 1;
}

QRectF TSchedulerYearView::DayRect(QDate day) const {
  // Days outside the laid-out year have no rect. This is how the today frame and the inplace rect
  // skip other years.
  if (!day.isValid() || day.year() != FYear) return {};
  const int col = ColumnOf(day, Scheduler().ViewOptions().StartOfWeek);
  return QRectF(FLeftW + col * FCellW, FHeaderH + (day.month() - 1) * FRowH, FCellW, FRowH);
}

QDate TSchedulerYearView::DayAt(const QPointF& p) const {
  if (p.x() < FLeftW || p.y() < FHeaderH) return {};
  const int month = static_cast<int>((p.y() - FHeaderH) / FRowH) + 1;
  const int col = static_cast<int>((p.x() - FLeftW) / FCellW);
  if (month > 12 || col >= kColumns) return {};
  const QDate first(FYear, month, 1);
  // Inverts ColumnOf. A column before the 1st or past the month's last day gives a day number out
  // of range, and so an invalid date.
  const int day =
      col - TSchedulerDates::WeekColumn(first, Scheduler().ViewOptions().StartOfWeek) + 1;
  if (day < 1 || day > first.daysInMonth()) return {};
  return QDate(FYear, month, day);
}

void TSchedulerYearView::DoLayout() {
  FYear = Year();
  const QFontMetrics fm(font());
  FLeftW = fm.horizontalAdvance(QStringLiteral("12月")) + 10;
  FHeaderH = fm.height() + 6;
  // The max keeps cell sizes at least 1 on a tiny widget, so the divisions in DayAt stay defined.
  FCellW = std::max<qreal>(1, (width() - FLeftW) / kColumns);
  FRowH = std::max<qreal>(1, (height() - FHeaderH) / 12);
  FNumberH = fm.height();
  FBarH = std::max(4, fm.height() / 2);
  LoadEvents(QDate(FYear, 1, 1), QDate(FYear, 12, 31));
  const bool allDayOnly = Scheduler().YearOptions().AllDayEventsOnly;
  QList<TSpan> spans;
  spans.reserve(Events().size());
  // With AllDayEventsOnly set, only events whose IsLong is true get bars.
  for (const TSchedulerEvent& e : Events())
    if (!allDayOnly || e.IsLong()) spans.append({&e, e.FirstDay(), e.LastDay()});
  for (int month = 1; month <= 12; ++month) LayoutMonth(month, spans);
}

// Bars for the events touching one month row, in lanes; lanes that do not
// fit under the day numbers are dropped (the days stay marked by colour).
void TSchedulerYearView::LayoutMonth(int month, const QList<TSpan>& eventSpans) {
  const QDate first(FYear, month, 1), last(FYear, month, first.daysInMonth());
  QList<const TSchedulerEvent*> events;
  QList<TSchedulerOverlapLayout::TInterval> spans;
  for (const TSpan& span : eventSpans) {
    if (span.Last < first || span.First > last) continue;
    // The span is clipped to the month. An event from January 28 to February 3 becomes 28 to 31 in
    // January's row and 1 to 3 in February's.
    const QDate a = std::max(span.First, first), b = std::min(span.Last, last);
    events.append(span.Event);
    // Intervals are half-open in day numbers: the January part above becomes {28, 32}.
    spans.append({a.day(), b.day() + 1});
  }
  const auto places = TSchedulerOverlapLayout::Arrange(spans);
  // Lanes that fit below the numbers. With FRowH 60, FNumberH 16 and FBarH 8, (60 - 16 - 2) / 9
  // truncates to 4.
  const int lanes = std::max(0, static_cast<int>((FRowH - FNumberH - 2) / (FBarH + 1)));
  const Qt::DayOfWeek ws = Scheduler().ViewOptions().StartOfWeek;
  const qreal top = FHeaderH + (month - 1) * FRowH + FNumberH + 1;
  for (int i = 0; i < events.size(); ++i) {
    // An event placed in a lane past the fitted count gets neither a bar nor a hit.
    if (places[i].Column >= lanes) continue;
    const int c1 = ColumnOf(QDate(FYear, month, static_cast<int>(spans[i].Start)), ws);
    // Finish - 1 turns the half-open end back into the last day shown.
    const int c2 = ColumnOf(QDate(FYear, month, static_cast<int>(spans[i].Finish - 1)), ws);
    // The 1-pixel inset on each side keeps bars in neighbouring cells apart. The width covers
    // columns c1 through c2.
    const QRectF r(FLeftW + c1 * FCellW + 1, top + places[i].Column * (FBarH + 1),
                   (c2 - c1 + 1) * FCellW - 2, FBarH);
    AddHit(events[i]->ID, r, QDate(FYear, month, static_cast<int>(spans[i].Start)));
  }
}

void TSchedulerYearView::DoPaint(QPainter& p) {
  PaintGrid(p);
  for (const THit& hit : Hits()) {
    const TSchedulerEvent* e = FindLoaded(hit.Id);
    if (!e) continue;
    p.setPen(Qt::NoPen);
    // darker(100) leaves the colour as is. Events without a valid label colour are drawn 140
    // darker.
    p.setBrush(TSchedulerPainter::EventColor(*e).darker(e->LabelColor.isValid() ? 100 : 140));
    p.drawRect(hit.Rect);
    // The selected event gets a black outline over its fill.
    if (e->ID == Scheduler().SelectedEventId()) {
      p.setPen(QPen(Qt::black, 1));
      p.setBrush(Qt::NoBrush);
      p.drawRect(hit.Rect);
    }
  }
  PaintSelectionFrame(p);
}

void TSchedulerYearView::PaintGrid(QPainter& p) {
  const Qt::DayOfWeek ws = Scheduler().ViewOptions().StartOfWeek;
  p.fillRect(QRectF(0, 0, width(), FHeaderH), TSchedulerPainter::HeaderColor(palette()));
  TSchedulerPainter::DrawHeader(p, QRectF(0, 0, FLeftW, FHeaderH), QString::number(FYear),
                                palette());
  for (int col = 0; col < kColumns; ++col) {
    // Column to weekday: with a Monday start (1), column 6 gives (0 + 6) % 7 + 1 = 7, Sunday. The
    // names repeat every seven columns.
    const int dow = (static_cast<int>(ws) - 1 + col) % 7 + 1;
    TSchedulerPainter::DrawHeader(p, QRectF(FLeftW + col * FCellW, 0, FCellW, FHeaderH),
                                  TSchedulerDates::WeekdayName(dow), palette(),
                                  DayTextColor(dow, false));
  }
  for (int month = 1; month <= 12; ++month) {
    const QRectF label(0, FHeaderH + (month - 1) * FRowH, FLeftW, FRowH);
    TSchedulerPainter::DrawHeader(p, label, QStringLiteral("%1月").arg(month), palette());
  }
  // The day numbers share one smaller font, set once: changing fonts per
  // cell looks the font up again every time.
  QFont small = font();
  // Day numbers use 80% of the view's font size, never below 6 points.
  small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.8));
  p.setFont(small);
  for (QDate d(FYear, 1, 1); d.year() == FYear; d = d.addDays(1)) PaintDayCell(p, d);
  // Puts back the view's font for everything painted after the grid.
  p.setFont(font());
  PaintCellBorders(p);
  // When today lies in another year, DayRect is empty and no frame is drawn.
  const QRectF today = DayRect(QDate::currentDate());
  if (!today.isEmpty()) {
    p.setPen(QPen(TSchedulerPainter::TodayColor(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(today.adjusted(1, 1, -1, -1));
  }
}

// The borders of all day cells in one batch of lines: a month row's top and
// bottom and the lines between its days. Stroking a frame per cell costs
// several times as much.
void TSchedulerYearView::PaintCellBorders(QPainter& p) {
  const Qt::DayOfWeek ws = Scheduler().ViewOptions().StartOfWeek;
  QList<QLineF> lines;
  lines.reserve(12 * 36);
  for (int month = 1; month <= 12; ++month) {
    const QDate first(FYear, month, 1);
    const int c1 = ColumnOf(first, ws), c2 = ColumnOf(first.addDays(first.daysInMonth() - 1), ws);
    const qreal top = FHeaderH + (month - 1) * FRowH, bottom = top + FRowH - 0.5;
    const qreal left = FLeftW + c1 * FCellW, right = FLeftW + (c2 + 1) * FCellW - 0.5;
    lines.append({left, top, right, top});
    lines.append({left, bottom, right, bottom});
    // One vertical line at the left of each day column. The closing right edge is added after the
    // loop.
    for (int c = c1; c <= c2; ++c)
      lines.append({FLeftW + c * FCellW, top, FLeftW + c * FCellW, bottom});
    lines.append({right, top, right, bottom});
  }
  p.setPen(TSchedulerPainter::GridColor(palette()));
  p.drawLines(lines);
}

QColor TSchedulerYearView::DayTextColor(int dayOfWeek, bool holiday) const {
  // A holiday takes the Sunday text colour whatever its weekday.
  if (holiday || dayOfWeek == Qt::Sunday) return TSchedulerPainter::SundayTextColor();
  if (dayOfWeek == Qt::Saturday) return TSchedulerPainter::SaturdayTextColor();
  return palette().text().color();
}

void TSchedulerYearView::PaintDayCell(QPainter& p, QDate d) {
  const TSchedulerHolidays* holidays = Scheduler().Holidays();
  const bool holiday = holidays && holidays->IsHoliday(d);
  const QRectF r = DayRect(d);
  QColor fill = palette().base().color();
  // A holiday fill wins over the non-work fill. The selection tint is laid on top of either.
  if (holiday)
    fill = TSchedulerPainter::HolidayColor();
  else if (!Scheduler().ViewOptions().IsWorkDay(d.dayOfWeek()))
    fill = TSchedulerPainter::NonWorkColor(palette());
  p.fillRect(r, fill);
  if (Scheduler().Selection().Contains(d))
    p.fillRect(r, TSchedulerPainter::SelectionTint(palette()));
  p.setPen(DayTextColor(d.dayOfWeek(), holiday));
  p.drawText(r.adjusted(1, 0, -1, 0), Qt::AlignHCenter | Qt::AlignTop, QString::number(d.day()));
}

void TSchedulerYearView::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) return;
  EnsureLayout();
  const qint64 hit = EventAt(e->position());
  // When nothing is hit this passes 0, and the day range below is then selected.
  Scheduler().SelectEvent(hit);
  const QDate day = DayAt(e->position());
  if (day.isValid() && hit == 0) SelectDayRange(day, day);
}

// Selects the days from anchor to cursor and an all-day range over them.
void TSchedulerYearView::SelectDayRange(QDate anchor, QDate cursor) {
  const int limit = TSchedulerSelection::kMaxDays - 1;
  // Clamping the offset keeps from..to at most kMaxDays days, in either direction from the anchor.
  cursor = anchor.addDays(std::clamp<qint64>(anchor.daysTo(cursor), -limit, limit));
  FKeyAnchor = anchor;
  FKeyCursor = cursor;
  const QDate from = std::min(anchor, cursor), to = std::max(anchor, cursor);
  QList<QDate> days;
  for (QDate d = from; d <= to; d = d.addDays(1)) days.append(d);
  Scheduler().SelectDays(days, TSchedulerSelectKind::Days);
  // The time range runs from midnight of the first day to midnight after the last, so it covers
  // whole days.
  SelectByKey(QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)), true);
}

QDate TSchedulerYearView::KeyTarget(QDate day, int key) const {
  switch (key) {
    case Qt::Key_Left:
      return day.addDays(-1);
    case Qt::Key_Right:
      return day.addDays(1);
    case Qt::Key_Up:
      // Qt's addMonths keeps to the month's end, so March 31 with Up goes to the last day of
      // February.
      return day.addMonths(-1);
    case Qt::Key_Down:
      return day.addMonths(1);
    case Qt::Key_Home:
      return QDate(day.year(), day.month(), 1);
    case Qt::Key_End:
      return QDate(day.year(), day.month(), day.daysInMonth());
    case Qt::Key_PageUp:
      // addYears moves February 29 to February 28 in a non-leap year.
      return day.addYears(-1);
    case Qt::Key_PageDown:
      return day.addYears(1);
    default:
      return {};
  }
}

// The selection made by the keys continues from its cursor; one made any
// other way restarts at its first day.
bool TSchedulerYearView::MoveDaySelection(int key, bool extend) {
  const QList<QDate>& selected = Scheduler().SelectedDays();
  if (selected.isEmpty()) return false;
  const QDate from = std::min(FKeyAnchor, FKeyCursor), to = std::max(FKeyAnchor, FKeyCursor);
  // The selection counts as made by the keys only while its first day, last day and day count
  // still match the anchor–cursor span.
  const bool ours = FKeyAnchor.isValid() && selected.first() == from && selected.last() == to &&
                    selected.size() == from.daysTo(to) + 1;
  // Any other selection restarts the anchor and cursor at its first selected day.
  if (!ours) FKeyAnchor = FKeyCursor = selected.first();
  const QDate target = KeyTarget(FKeyCursor, key);
  if (!target.isValid()) return false;
  // Shift keeps the anchor and moves only the cursor. Without Shift, the new selection is the
  // target day alone.
  SelectDayRange(extend ? FKeyAnchor : target, target);
  return true;
}

void TSchedulerYearView::keyPressEvent(QKeyEvent* e) {
  // Keys with no target, or pressed with nothing selected, go on to the base handler.
  if (MoveDaySelection(e->key(), e->modifiers() & Qt::ShiftModifier)) return;
  TSchedulerCustomView::keyPressEvent(e);
}

// A line under the day numbers from the first selected day, wide enough to
// type in and kept inside the view.
QRect TSchedulerYearView::InplaceRect() const {
  const TSchedulerSelection& sel = Scheduler().Selection();
  if (!sel.HasTimeRange()) return {};
  const QRectF cell = DayRect(sel.TimeStart().date());
  if (cell.isEmpty()) return {};
  const QFontMetrics fm(font());
  // Seven cells wide, but at least 160 and at most the view's width.
  const qreal w = std::min<qreal>(std::max<qreal>(FCellW * 7, 160), width());
  // Clamping x keeps the whole rect inside the view horizontally.
  const qreal x = std::clamp<qreal>(cell.left(), 0, width() - w);
  // Sits under the day numbers, but is lifted so it never runs past the bottom edge.
  const qreal y = std::min<qreal>(cell.top() + FNumberH, height() - fm.height() - 6);
  return QRectF(x, y, w, fm.height() + 6).toRect();
}

void TSchedulerYearView::mouseDoubleClickEvent(QMouseEvent* e) {
  EnsureLayout();
  // A double click on a bar goes to the base handler. A double click on an empty day opens that
  // day in the day view.
  if (EventAt(e->position()) != 0) {
    TSchedulerCustomView::mouseDoubleClickEvent(e);
    return;
  }
  const QDate day = DayAt(e->position());
  if (day.isValid()) Scheduler().GoToDate(day, TSchedulerViewMode::Day);
}
