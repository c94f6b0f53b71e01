/*
 * Draws the scheduler's selected days as columns of time rows, with a header, an all-day lane area
 * and a ruler, and turns mouse and key input into time selections or event previews. DoLayout
 * derives the geometry, loads the events of the shown range and fills FPieces with one rectangle
 * per visible event, registering each as a hit area; the paint methods only read FPieces. A press
 * picks a drag kind in BeginDrag, each move and the release go through DragTo, and FinishDrag
 * commits the preview. Every y position comes from YOfMinute, which reads FFirstMin, FScale,
 * FRowH, FContentTop and the scroll bar value, so it is only meaningful after a layout.
 */
#include "scheduler/TSchedulerDayView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>

#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerDates.h"
#include "scheduler/TSchedulerHolidays.h"
#include "scheduler/TSchedulerOverlapLayout.h"
#include "scheduler/TSchedulerPainter.h"

namespace {

// A minute in the units of TSchedulerEvent keys: key differences divided by it give minutes, and
// minutes times it give key offsets within a day.
constexpr qint64 kMinute = 60000;
constexpr int kEdge = 4;         // pixels of an event's edge that resize it
constexpr qreal kFreeStrip = 8;  // right strip of a column kept free for clicks

// Minute of the day, 0 to 1439; seconds are dropped.
int MinuteOf(const QTime& t) {
  return t.hour() * 60 + t.minute();
}

}  // namespace

TSchedulerDayView::TSchedulerDayView(TScheduler& scheduler, QWidget* parent)
    : TSchedulerCustomView(scheduler, parent) {
  setObjectName(QStringLiteral("ViewDay"));
  FBar = new QScrollBar(Qt::Vertical, this);
  FAllDayBar = new QScrollBar(Qt::Vertical, this);
  // Piece rectangles are computed with the bar's value already subtracted, so scrolling goes
  // through Invalidate rather than a bare repaint.
  connect(FBar, &QScrollBar::valueChanged, this, &TSchedulerDayView::Invalidate);
  connect(FAllDayBar, &QScrollBar::valueChanged, this, &TSchedulerDayView::Invalidate);
  // Repaints once a minute so the current-time line follows the clock; no layout is redone.
  FClock.setInterval(60 * 1000);
  connect(&FClock, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  FClock.start();
}

// The shown days are the scheduler's selected days, which need not be contiguous.
QList<QDate> TSchedulerDayView::VisibleDays() const {
  return Scheduler().SelectedDays();
}

QRectF TSchedulerDayView::ContentViewport() const {
  // Spans the day columns only: the ruler is to the left, the scroll bar to the right is excluded,
  // and it reaches the bottom of the widget.
  return QRectF(FRulerW, FContentTop, FColW * FDays.size(), height() - FContentTop);
}

QRectF TSchedulerDayView::AllDayArea() const {
  return QRectF(FRulerW, FHeaderH, FColW * FDays.size(), FAllDayH);
}

QRectF TSchedulerDayView::DayRect(QDate day) const {
  const int column = ColumnOf(day);
  // A day that is not shown gives an empty rectangle.
  if (column < 0) return {};
  return QRectF(ColumnX(column), FContentTop, FColW, height() - FContentTop);
}

// The date is ignored because all columns share the same rows; an invalid time maps to midnight.
qreal TSchedulerDayView::YOf(QDate, QTime time) const {
  return YOfMinute(time.isValid() ? MinuteOf(time) : 0);
}

qreal TSchedulerDayView::YOfMinute(int minute) const {
  // Rows are counted from FFirstMin, FScale minutes per row. With FFirstMin 480, FScale 30 and
  // FRowH 20, minute 540 lies 60*20/30 = 40 px below FContentTop, less the scroll value; minutes
  // before FFirstMin land above the content.
  return FContentTop + static_cast<qreal>(minute - FFirstMin) * FRowH / FScale - FBar->value();
}

QPointF TSchedulerDayView::PointOf(const QDateTime& t) const {
  const int column = ColumnOf(t.date());
  if (column < 0) return {};
  // Horizontal centre of the column, one pixel below the start time's line.
  return {ColumnX(column) + FColW / 2, YOf(t.date(), t.time()) + 1};
}

QDate TSchedulerDayView::DayAtX(qreal x) const {
  if (FDays.isEmpty()) return {};
  // Clamping makes x over the ruler give the first day and x past the last column give the last
  // day.
  const int column =
      std::clamp(static_cast<int>((x - FRulerW) / FColW), 0, static_cast<int>(FDays.size()) - 1);
  return FDays[column];
}

std::optional<QDateTime> TSchedulerDayView::TimeAt(const QPointF& p) const {
  if (FDays.isEmpty() || !ContentViewport().contains(p)) return std::nullopt;
  // Adding the scroll value turns the widget y into a row count from the top of the whole day
  // grid.
  const qreal rows = (p.y() - FContentTop + FBar->value()) / FRowH;
  // Clamped to FLastMin - 1 so a point on the bottom edge still names a valid QTime inside the
  // last row (23:59 when the grid ends at midnight); the minute is not snapped here.
  const int minute =
      std::clamp(FFirstMin + static_cast<int>(rows * FScale), FFirstMin, FLastMin - 1);
  return QDateTime(DayAtX(p.x()), QTime(minute / 60, minute % 60));
}

QDateTime TSchedulerDayView::SnapDown(const QDateTime& t) const {
  // Integer division floors to the grid: 10:47 with FScale 15 is 647/15*15 = 645, i.e. 10:45.
  const int minute = MinuteOf(t.time()) / FScale * FScale;
  return QDateTime(t.date(), QTime(minute / 60, minute % 60));
}

void TSchedulerDayView::ScrollToTime(QTime t) {
  // The layout must exist first because the pixel offset depends on FRowH, FScale and FFirstMin; a
  // time above FFirstMin gives a negative value, which the bar clamps to its minimum.
  EnsureLayout();
  FBar->setValue((MinuteOf(t) - FFirstMin) * FRowH / FScale);
}

// Work time only shows the rows from the work start (rounded down to the
// scale) to the work finish (rounded up); an empty or reversed work time
// shows the whole day rather than nothing.
void TSchedulerDayView::LayoutGeometry() {
  const TSchedulerDayOptions& o = Scheduler().DayOptions();
  const TSchedulerViewOptions& v = Scheduler().ViewOptions();
  const QFontMetrics fm(font());
  FScale = o.TimeScale;
  FFirstMin = 0;
  FLastMin = 24 * 60;
  // Example with FScale 30: a work start of 8:50 (530) becomes 510, 8:30, and a work finish of
  // 17:10 (1030) becomes (1030+29)/30*30 = 1050, 17:30.
  const int ws = MinuteOf(v.WorkStart) / FScale * FScale;
  const int wf = (MinuteOf(v.WorkFinish) + FScale - 1) / FScale * FScale;
  if (o.WorkTimeOnly && wf > ws) {
    FFirstMin = ws;
    // Rounding the finish up can pass midnight, so it is capped at 24:00.
    FLastMin = std::min(wf, 24 * 60);
  }
  FRowH = fm.height() + 6;
  FLineH = fm.height() + 4;
  FHeaderH = o.DayHeaderArea ? fm.height() + 8 : 0;
  FRulerW = fm.horizontalAdvance(QStringLiteral("00:00")) + 16;
  FScrollW = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // At least a pixel per column, so a tiny widget never divides by zero.
  FColW = FDays.isEmpty() ? 1 : std::max<qreal>(1, (width() - FRulerW - FScrollW) / FDays.size());
}

bool TSchedulerDayView::InContent(const TSchedulerEvent& e) const {
  // Short events always go in the time grid; long events do so only when AllDayEventsInContent is
  // set.
  return !e.IsLong() || Scheduler().DayOptions().AllDayEventsInContent;
}

// The order matters: FDays feeds the column width, LayoutAllDay sets FAllDayH, FAllDayH feeds
// FContentTop, and FContentTop is read by YOfMinute when LayoutDay places the timed events.
void TSchedulerDayView::DoLayout() {
  FDays = VisibleDays();
  FPieces.clear();
  LayoutGeometry();
  if (FDays.isEmpty()) return;
  LoadEvents(FDays.first(), FDays.last());
  QList<const TSchedulerEvent*> longEvents;
  for (const TSchedulerEvent& e : Events())
    if (!InContent(e)) longEvents.append(&e);
  LayoutAllDay(longEvents);
  FContentTop = FHeaderH + FAllDayH;
  const int viewport = std::max(0, height() - FContentTop);
  // Height of all rows in pixels, e.g. 8:00 to 18:00 at FScale 30 gives 20 rows times FRowH; the
  // bar's range is what exceeds the viewport.
  const int total = (FLastMin - FFirstMin) / FScale * FRowH;
  {
    // Blocking keeps the range and value changes below from calling Invalidate in the middle of a
    // layout.
    const QSignalBlocker block(FBar);
    FBar->setGeometry(width() - FScrollW, FContentTop, FScrollW, viewport);
    FBar->setRange(0, std::max(0, total - viewport));
    FBar->setPageStep(viewport);
    FBar->setSingleStep(FRowH);
    // Scrolls to the work start only once, and only while the widget is shown; the integer
    // division puts the top on a row boundary, and a work start before FFirstMin scrolls to the
    // top.
    if (!FScrolledToWork && isVisible()) {
      FScrolledToWork = true;
      const int ws = MinuteOf(Scheduler().ViewOptions().WorkStart);
      FBar->setValue((std::max(ws, FFirstMin) - FFirstMin) / FScale * FRowH);
    }
  }
  for (int column = 0; column < FDays.size(); ++column) {
    QList<const TSchedulerEvent*> dayEvents;
    const qint64 dayKey = TSchedulerEvent::Key(FDays[column]);
    for (const TSchedulerEvent& e : Events())
      if (InContent(e) && e.Overlaps(dayKey + FFirstMin * kMinute, dayKey + FLastMin * kMinute))
        dayEvents.append(&e);
    LayoutDay(column, dayEvents);
  }
  const QRectF content = ContentViewport();
  for (const TPiece& piece : FPieces)
    AddHit(piece.Id, piece.AllDay ? piece.Rect : piece.Rect.intersected(content), piece.Day);
}

// Lanes across the visible columns; the area shows at most the configured
// number of lines (automatic: half of the lines that fit) and scrolls.
void TSchedulerDayView::LayoutAllDay(const QList<const TSchedulerEvent*>& longEvents) {
  QList<TSchedulerOverlapLayout::TInterval> spans;
  QList<QPair<int, int>> columns;
  for (const TSchedulerEvent* e : longEvents) {
    int first = -1, last = -1;
    for (int c = 0; c < FDays.size(); ++c) {
      // First and last shown column within the event's day range; with non-contiguous shown days
      // this skips the days that are not displayed.
      if (FDays[c] < e->FirstDay() || FDays[c] > e->LastDay()) continue;
      if (first < 0) first = c;
      last = c;
    }
    columns.append({first, last});
    // Spans are half-open in column units, so an event on columns 1 to 2 occupies [1, 3).
    spans.append({first, last + 1});
  }
  const QList<TSchedulerOverlapLayout::TPlace> places = TSchedulerOverlapLayout::Arrange(spans);
  FAllDayLanes = 0;
  for (const auto& place : places) FAllDayLanes = std::max(FAllDayLanes, place.Column + 1);
  const int fit = std::max(1, (height() - FHeaderH) / FLineH);
  // Example: height 300, FHeaderH 20 and FLineH 18 give fit 15, so the automatic limit is 7; with
  // 10 lanes 7 are shown, and with no lanes one line is still kept.
  const int limit =
      TScheduler::MaxAllDayLines() > 0 ? TScheduler::MaxAllDayLines() : std::max(1, fit / 2);
  const int shown = std::clamp(FAllDayLanes, 1, limit);
  FAllDayH = shown * FLineH + 4;
  const TSchedulerScrollBarMode mode = Scheduler().DayOptions().AllDayScrollBar;
  {
    const QSignalBlocker block(FAllDayBar);
    FAllDayBar->setGeometry(width() - FScrollW, FHeaderH, FScrollW, FAllDayH);
    // The bar scrolls whole lanes: its range is the number of lanes that do not fit.
    FAllDayBar->setRange(0, std::max(0, FAllDayLanes - shown));
    FAllDayBar->setPageStep(shown);
  }
  FAllDayBar->setVisible(mode == TSchedulerScrollBarMode::Always ||
                         (mode == TSchedulerScrollBarMode::Default && FAllDayLanes > shown));
  // In Never mode the bar's value is ignored, so lanes beyond the shown count are simply not
  // drawn.
  const int offset = mode == TSchedulerScrollBarMode::Never ? 0 : FAllDayBar->value();
  for (int i = 0; i < longEvents.size(); ++i) {
    const int lane = places[i].Column - offset;
    // Lanes scrolled out of the window get no piece and so no hit area.
    if (lane < 0 || lane >= shown) continue;
    const QRectF r(ColumnX(columns[i].first) + 2, FHeaderH + 2 + lane * FLineH,
                   (columns[i].second - columns[i].first + 1) * FColW - 4, FLineH - 2);
    FPieces.append({longEvents[i]->ID, r, FDays[columns[i].first], true});
  }
}

void TSchedulerDayView::LayoutDay(int column, const QList<const TSchedulerEvent*>& events) {
  const QDate day = FDays[column];
  const qint64 dayKey = TSchedulerEvent::Key(day);
  QList<TSchedulerOverlapLayout::TInterval> spans;
  for (const TSchedulerEvent* e : events) {
    // Clips the event to the shown rows in minutes from the day's midnight; an event continuing
    // from an earlier day starts at FFirstMin.
    const qint64 s = std::max(e->StartKey() - dayKey, qint64(FFirstMin) * kMinute) / kMinute;
    const qint64 f = std::min(e->FinishKey() - dayKey, qint64(FLastMin) * kMinute) / kMinute;
    // An event of zero length still gets FScale minutes: a 9:00 to 9:00 event at FScale 30 spans
    // 540 to 570.
    spans.append({s, std::max(f, s + FScale)});  // drawn at least one row high
  }
  const QList<TSchedulerOverlapLayout::TPlace> places = TSchedulerOverlapLayout::Arrange(spans);
  const QRectF viewport = ContentViewport();
  const qreal usable = FColW - kFreeStrip;
  for (int i = 0; i < events.size(); ++i) {
    const qreal top = YOfMinute(static_cast<int>(spans[i].Start));
    const qreal bottom = YOfMinute(static_cast<int>(spans[i].Finish));
    // Overlapping events share the usable width: FColW 108 minus 8 gives 100, and three overlap
    // columns get about 33 px each.
    const qreal w = usable / places[i].ColumnCount;
    const QRectF r(ColumnX(column) + 1 + places[i].Column * w, top, w - 1, bottom - top);
    const QRectF visible = r.intersected(viewport);
    // The stored rectangle is unclipped; it is cut to the viewport only when its hit area is
    // added.
    if (!visible.isEmpty()) FPieces.append({events[i]->ID, r, day, false});
  }
}

// The time goes first, on its own line when the box is too narrow for time
// and caption together; a box narrower than the time range shows the start.
QString TSchedulerDayView::EventText(const TSchedulerEvent& e, bool allDay, qreal width) const {
  QString text = e.Caption;
  if (!e.Location.isEmpty()) text += QStringLiteral(" (%1)").arg(e.Location);
  // All-day boxes and all-day events show only the caption and location.
  if (allDay || e.IsAllDay()) return text;
  const auto aligned = [this](const QDateTime& t) { return MinuteOf(t.time()) % FScale == 0; };
  // Without AlwaysShowEventTime the time is left out when both ends lie on the grid, since the box
  // edges already show it.
  if (!Scheduler().DayOptions().AlwaysShowEventTime && aligned(e.Start) && aligned(e.Finish))
    return text;
  const QFontMetrics fm(font());
  if (!TSchedulerPainter::HasRoomForText(fm, width)) return QString();  // not drawn anyway
  QString time = TSchedulerPainter::TimeText(e.Start.time()) + QLatin1Char('-') +
                 TSchedulerPainter::TimeText(e.Finish.time());
  // Falls back to the start time alone when the range does not fit in the box, 6 px being left for
  // padding.
  if (!TSchedulerPainter::FitsWidth(fm, time, width - 6))
    time = TSchedulerPainter::TimeText(e.Start.time());
  const bool together = TSchedulerPainter::FitsWidth(fm, time + QLatin1Char(' ') + text, width - 6);
  return time + (together ? QLatin1Char(' ') : QLatin1Char('\n')) + text;
}

void TSchedulerDayView::DoPaint(QPainter& p) {
  if (FDays.isEmpty()) return;
  p.save();
  // The clip keeps scrolled rows from drawing over the header and all-day area; the ruler is drawn
  // after the pieces, and the all-day area, header and selection frame are drawn unclipped
  // afterwards.
  p.setClipRect(QRectF(0, FContentTop, width(), height() - FContentTop));
  PaintContentBackground(p);
  PaintTimeSelection(p);
  PaintPieces(p, false);
  PaintNowLine(p);
  PaintRuler(p);
  p.restore();
  PaintAllDay(p);
  PaintHeader(p);
  PaintSelectionFrame(p);
}

void TSchedulerDayView::PaintHeader(QPainter& p) {
  if (FHeaderH == 0) return;
  // Blank header cell above the ruler.
  TSchedulerPainter::DrawHeader(p, QRectF(0, 0, FRulerW, FHeaderH), QString(), palette());
  const TSchedulerHolidays* holidays = Scheduler().Holidays();
  for (int c = 0; c < FDays.size(); ++c) {
    const QDate day = FDays[c];
    QString text = TSchedulerDates::DayHeader(day);
    const bool holiday = holidays && holidays->IsHoliday(day);
    if (holiday) text += QLatin1Char(' ') + holidays->Name(day);
    QColor color;
    // Holidays take the Sunday colour whatever their weekday.
    if (holiday || day.dayOfWeek() == Qt::Sunday)
      color = TSchedulerPainter::SundayTextColor();
    else if (day.dayOfWeek() == Qt::Saturday)
      color = TSchedulerPainter::SaturdayTextColor();
    const QRectF r(ColumnX(c), 0, FColW, FHeaderH);
    TSchedulerPainter::DrawHeader(p, r, text, palette(), color);
    // Today is taken from the system clock and marked by a 3 px strip at the bottom of the header
    // cell.
    if (day == QDate::currentDate())
      p.fillRect(r.adjusted(1, r.height() - 3, -1, 0), TSchedulerPainter::TodayColor());
  }
}

// Non-working rows, non-working days and holidays are shaded; the grid has a
// solid line on the hour and a dotted one between.
void TSchedulerDayView::PaintContentBackground(QPainter& p) {
  const TSchedulerViewOptions& v = Scheduler().ViewOptions();
  const TSchedulerHolidays* holidays = Scheduler().Holidays();
  const QColor nonWork = TSchedulerPainter::NonWorkColor(palette());
  const qreal top = YOfMinute(FFirstMin), bottom = YOfMinute(FLastMin);
  for (int c = 0; c < FDays.size(); ++c) {
    const QDate day = FDays[c];
    const bool holiday = holidays && holidays->IsHoliday(day);
    const bool workDay = v.IsWorkDay(day.dayOfWeek()) && !holiday;
    const QRectF col(ColumnX(c), top, FColW, bottom - top);
    // Holidays get their own colour; non-working weekdays are shaded whole, working days get the
    // base colour.
    p.fillRect(col, holiday   ? TSchedulerPainter::HolidayColor()
                    : workDay ? palette().base().color()
                              : nonWork);
    if (!workDay) continue;
    // Work start and finish are clamped to the shown rows, so a window narrowed to work time
    // shades nothing extra.
    const qreal yws = std::clamp(YOfMinute(MinuteOf(v.WorkStart)), top, bottom);
    const qreal ywf = std::clamp(YOfMinute(MinuteOf(v.WorkFinish)), top, bottom);
    if (ywf <= yws) continue;  // no working time: leave the day unshaded
    p.fillRect(QRectF(col.x(), top, FColW, yws - top), nonWork);
    p.fillRect(QRectF(col.x(), ywf, FColW, bottom - ywf), nonWork);
  }
  const QColor grid = TSchedulerPainter::GridColor(palette());
  const qreal right = ColumnX(static_cast<int>(FDays.size()));
  // One line per row boundary, including the bottom of the last row; lines on a full hour are
  // solid.
  for (int m = FFirstMin; m <= FLastMin; m += FScale) {
    p.setPen(QPen(grid, 1, m % 60 == 0 ? Qt::SolidLine : Qt::DotLine));
    p.drawLine(QPointF(FRulerW, YOfMinute(m)), QPointF(right, YOfMinute(m)));
  }
  p.setPen(grid.darker(115));
  for (int c = 0; c <= FDays.size(); ++c)
    p.drawLine(QPointF(ColumnX(c), FContentTop), QPointF(ColumnX(c), height()));
}

void TSchedulerDayView::PaintRuler(QPainter& p) {
  const QRectF ruler(0, FContentTop, FRulerW, height() - FContentTop);
  p.fillRect(ruler, TSchedulerPainter::HeaderColor(palette()));
  const bool minutes = Scheduler().DayOptions().ShowMinutesOnRuler;
  QFont big = font();
  big.setPointSizeF(font().pointSizeF() * 1.25);
  QFont small = font();
  small.setPointSizeF(std::max(6.0, font().pointSizeF() * 0.75));
  p.setPen(palette().buttonText().color());
  for (int m = FFirstMin; m < FLastMin; m += FScale) {
    const qreal y = YOfMinute(m);
    // Rows wholly outside the visible height are skipped.
    if (y + FRowH < FContentTop || y > height()) continue;
    const QRectF row(0, y, FRulerW - 4, FRowH);
    if (m % 60 == 0) {
      p.drawLine(QPointF(4, y), QPointF(FRulerW, y));
      if (minutes) {
        p.setFont(big);
        // The hour number is right-aligned to leave room for a small "00" after it, the width of
        // two small digits plus 2 px.
        p.drawText(row.adjusted(0, 0, -QFontMetrics(small).horizontalAdvance("00") - 2, 0),
                   Qt::AlignRight | Qt::AlignTop, QString::number(m / 60));
        p.setFont(small);
        p.drawText(row, Qt::AlignRight | Qt::AlignTop, QStringLiteral("00"));
      } else {
        p.setFont(font());
        p.drawText(row, Qt::AlignRight | Qt::AlignTop,
                   TSchedulerPainter::TimeText(QTime(m / 60, 0)));
      }
    } else if (minutes) {
      p.setFont(small);
      p.drawLine(QPointF(FRulerW - 12, y), QPointF(FRulerW, y));
      p.drawText(row, Qt::AlignRight | Qt::AlignTop,
                 QStringLiteral("%1").arg(m % 60, 2, 10, QLatin1Char('0')));
    }
  }
  p.setFont(font());
}

void TSchedulerDayView::PaintAllDay(QPainter& p) {
  const QRectF area(0, FHeaderH, width(), FAllDayH);
  p.fillRect(area, TSchedulerPainter::HeaderColor(palette()).lighter(104));
  p.fillRect(AllDayArea(), palette().base());
  const TSchedulerSelection& sel = Scheduler().Selection();
  // In the all-day area a selection covers each day whose midnight falls in the half-open range
  // from TimeStart to TimeFinish.
  if (sel.HasTimeRange() && sel.TimeRangeAllDay()) {
    for (int c = 0; c < FDays.size(); ++c) {
      const QDateTime d0(FDays[c], QTime(0, 0));
      if (d0 >= sel.TimeStart() && d0 < sel.TimeFinish())
        p.fillRect(QRectF(ColumnX(c), FHeaderH, FColW, FAllDayH),
                   TSchedulerPainter::SelectionTint(palette()));
    }
  }
  p.setPen(TSchedulerPainter::GridColor(palette()));
  for (int c = 0; c <= FDays.size(); ++c)
    p.drawLine(QPointF(ColumnX(c), FHeaderH), QPointF(ColumnX(c), FHeaderH + FAllDayH));
  p.drawLine(QPointF(0, FHeaderH + FAllDayH - 1), QPointF(width(), FHeaderH + FAllDayH - 1));
  p.save();
  p.setClipRect(AllDayArea());
  PaintPieces(p, true);
  p.restore();
}

void TSchedulerDayView::PaintTimeSelection(QPainter& p) {
  const TSchedulerSelection& sel = Scheduler().Selection();
  if (!sel.HasTimeRange() || sel.TimeRangeAllDay()) return;
  const QColor fill = TSchedulerPainter::SelectionTint(palette());
  for (int c = 0; c < FDays.size(); ++c) {
    const QDateTime d0(FDays[c], QTime(0, 0));
    // The selection is cut to each column's day; a part that runs past midnight is filled down to
    // the 24:00 line.
    const QDateTime from = std::max(sel.TimeStart(), d0);
    const QDateTime to = std::min(sel.TimeFinish(), d0.addDays(1));
    if (from >= to) continue;
    const qreal y1 = YOf(FDays[c], from.time());
    const qreal y2 = to.date() > FDays[c] ? YOfMinute(24 * 60) : YOf(FDays[c], to.time());
    p.fillRect(QRectF(ColumnX(c) + 1, y1, FColW - 1, y2 - y1), fill);
  }
}

void TSchedulerDayView::PaintNowLine(QPainter& p) {
  const QDateTime now = QDateTime::currentDateTime();
  const int column = ColumnOf(now.date());
  const int minute = MinuteOf(now.time());
  // The line is drawn only when today is a shown day and the current minute lies within the shown
  // rows.
  if (column < 0 || minute < FFirstMin || minute >= FLastMin) return;
  const qreal y = YOf(now.date(), now.time());
  p.setPen(QPen(QColor(0xE0, 0x30, 0x30), 2));
  p.drawLine(QPointF(ColumnX(column), y), QPointF(ColumnX(column + 1), y));
  p.setBrush(QColor(0xE0, 0x30, 0x30));
  p.drawEllipse(QPointF(ColumnX(column) + 3, y), 3, 3);
}

void TSchedulerDayView::PaintPieces(QPainter& p, bool allDay) {
  for (const TPiece& piece : FPieces) {
    if (piece.AllDay != allDay) continue;
    const TSchedulerEvent* e = FindLoaded(piece.Id);
    // Pieces whose event is no longer among the loaded events are skipped.
    if (!e) continue;
    TSchedulerPainter::DrawEventBox(p, piece.Rect, *e, EventText(*e, allDay, piece.Rect.width()),
                                    e->ID == Scheduler().SelectedEventId());
  }
}

// A box one text line high at the start of the time selection, in the all-day area for all-day
// selections.
QRect TSchedulerDayView::InplaceRect() const {
  const TSchedulerSelection& sel = Scheduler().Selection();
  if (!sel.HasTimeRange()) return {};
  const QFontMetrics fm(font());
  if (sel.TimeRangeAllDay()) {
    const int column = ColumnOf(sel.TimeStart().date());
    if (column < 0) return {};
    return QRectF(ColumnX(column) + 2, FHeaderH + 1, FColW - 4, fm.height() + 6).toRect();
  }
  const int column = ColumnOf(sel.TimeStart().date());
  if (column < 0) return {};
  // The box is clamped to stay inside the content area when its start is scrolled above or below
  // it.
  qreal y = std::clamp<qreal>(YOf(sel.TimeStart().date(), sel.TimeStart().time()), FContentTop,
                              std::max<qreal>(FContentTop, height() - fm.height() - 6));
  return QRectF(ColumnX(column) + 2, y, FColW - 4, fm.height() + 6).toRect();
}

void TSchedulerDayView::mousePressEvent(QMouseEvent* e) {
  // Focus is taken for any button so the keyboard works after a click; only the left button starts
  // a drag.
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) return;
  // Hit testing must use pieces of the current layout.
  EnsureLayout();
  BeginDrag(e->position(), EventAt(e->position()));
}

// A press on an event selects it and records its original times for the preview; a press on empty
// space clears the event selection and starts a new time selection of one row, or one day in the
// all-day area.
void TSchedulerDayView::BeginDrag(const QPointF& pos, qint64 hit) {
  FDrag = TDrag::None;
  FDragId = 0;
  const bool inAllDay = AllDayArea().contains(pos);
  if (hit != 0) {
    Scheduler().SelectEvent(hit);
    const TSchedulerEvent* e = FindLoaded(hit);
    if (!e) return;
    FDragId = hit;
    FOrigStart = e->Start;
    FOrigFinish = e->Finish;
    const QRectF r = EventRect(hit);
    if (inAllDay) {
      FDrag = TDrag::MoveAllDay;
      FPressTime = QDateTime(DayAtX(pos.x()), QTime(0, 0));
      return;
    }
    const std::optional<QDateTime> t = TimeAt(pos);
    if (!t) return;
    // The press time is snapped so later move deltas are whole rows.
    FPressTime = SnapDown(*t);
    // An edge that is cut off, because the event starts on an earlier day or above the visible
    // rows, or ends on a later day, cannot be resized and the press becomes a move.
    const bool clippedTop = e->Start.date() < (*t).date() || YOf({}, e->Start.time()) < FContentTop;
    const bool clippedBottom = e->Finish.date() > (*t).date();
    if (pos.y() - r.top() < kEdge && !clippedTop)
      FDrag = TDrag::ResizeTop;
    else if (r.bottom() - pos.y() < kEdge && !clippedBottom)
      FDrag = TDrag::ResizeBottom;
    else
      FDrag = TDrag::Move;
    return;
  }
  Scheduler().SelectEvent(0);
  if (inAllDay) {
    FDrag = TDrag::CreateAllDay;
    FAnchor = QDateTime(DayAtX(pos.x()), QTime(0, 0));
    Scheduler().SelectTime(FAnchor, FAnchor.addDays(1), true);
  } else if (const std::optional<QDateTime> t = TimeAt(pos)) {
    FDrag = TDrag::Create;
    FAnchor = SnapDown(*t);
    Scheduler().SelectTime(FAnchor, FAnchor.addSecs(FScale * 60));
  }
}

void TSchedulerDayView::mouseMoveEvent(QMouseEvent* e) {
  if (FDrag == TDrag::None) {
    EnsureLayout();
    const qint64 hit = EventAt(e->position());
    const QRectF r = EventRect(hit);
    // Outside a drag, the cursor shows resizing within kEdge pixels of a timed event's top or
    // bottom.
    const bool edge =
        hit != 0 && !AllDayArea().contains(e->position()) &&
        (e->position().y() - r.top() < kEdge || r.bottom() - e->position().y() < kEdge);
    setCursor(edge ? Qt::SizeVerCursor : Qt::ArrowCursor);
    return;
  }
  DragTo(e->position());
}

void TSchedulerDayView::DragTo(const QPointF& pos) {
  const QRectF viewport = ContentViewport();
  // Clamping into the viewport keeps the last row and column while the mouse is outside; if no
  // time is found, the press time is used.
  const QPointF clamped(std::clamp(pos.x(), viewport.left(), viewport.right() - 1),
                        std::clamp(pos.y(), viewport.top(), viewport.bottom() - 1));
  const std::optional<QDateTime> at = TimeAt(clamped);
  const QDateTime t = at ? SnapDown(*at) : FPressTime;
  const qint64 step = qint64(FScale) * kMinute;
  const qint64 length = TSchedulerEvent::Key(FOrigFinish) - TSchedulerEvent::Key(FOrigStart);
  switch (FDrag) {
    case TDrag::Create: {
      // Both ends include the row under them: anchor 10:00 and pointer 9:00 at FScale 30 select
      // 9:00 to 10:30.
      const QDateTime from = std::min(FAnchor, t), to = std::max(FAnchor, t).addSecs(FScale * 60);
      Scheduler().SelectTime(from, to);
      break;
    }
    case TDrag::CreateAllDay: {
      const QDateTime day(DayAtX(pos.x()), QTime(0, 0));
      Scheduler().SelectTime(std::min(FAnchor, day), std::max(FAnchor, day).addDays(1), true);
      break;
    }
    case TDrag::Move: {
      // The event moves by the snapped distance from the press point, keeping its original length.
      const qint64 delta = TSchedulerEvent::Key(t) - TSchedulerEvent::Key(FPressTime);
      const QDateTime start = TSchedulerEvent::FromKey(TSchedulerEvent::Key(FOrigStart) + delta);
      SetPreview(FDragId, start, TSchedulerEvent::FromKey(TSchedulerEvent::Key(start) + length));
      break;
    }
    case TDrag::ResizeTop: {
      // The start can move no closer than one row to the original finish, so the event keeps at
      // least FScale minutes.
      const qint64 start =
          std::min(TSchedulerEvent::Key(t), TSchedulerEvent::Key(FOrigFinish) - step);
      SetPreview(FDragId, TSchedulerEvent::FromKey(start), FOrigFinish);
      break;
    }
    case TDrag::ResizeBottom: {
      // The finish takes the end of the row under the pointer, but never less than one row after
      // the original start.
      const qint64 finish =
          std::max(TSchedulerEvent::Key(t) + step, TSchedulerEvent::Key(FOrigStart) + step);
      SetPreview(FDragId, FOrigStart, TSchedulerEvent::FromKey(finish));
      break;
    }
    case TDrag::MoveAllDay: {
      // All-day moves shift both ends by whole days, keeping their times of day.
      const qint64 days = FPressTime.date().daysTo(DayAtX(pos.x()));
      SetPreview(FDragId, FOrigStart.addDays(days), FOrigFinish.addDays(days));
      break;
    }
    case TDrag::None:
      break;
  }
}

void TSchedulerDayView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  DragTo(e->position());
  FinishDrag();
}

void TSchedulerDayView::FinishDrag() {
  const TDrag drag = FDrag;
  // The drag state is cleared before committing, so any event handled during the commit sees no
  // drag in progress.
  FDrag = TDrag::None;
  CommitPreview(drag == TDrag::Move || drag == TDrag::MoveAllDay, FOrigStart, FOrigFinish);
}

void TSchedulerDayView::wheelEvent(QWheelEvent* e) {
  // Each 120 units of wheel delta, one standard notch, scroll one row; QScrollBar clamps the value
  // to its range.
  FBar->setValue(FBar->value() - e->angleDelta().y() * FRowH / 120);
}

void TSchedulerDayView::keyPressEvent(QKeyEvent* e) {
  const bool arrow = e->key() == Qt::Key_Up || e->key() == Qt::Key_Down ||
                     e->key() == Qt::Key_Left || e->key() == Qt::Key_Right;
  // Arrows the time selection did not handle, and all other keys, go to the base class.
  if (arrow && MoveTimeSelection(e->key(), e->modifiers() & Qt::ShiftModifier)) return;
  TSchedulerCustomView::keyPressEvent(e);
}

// Keeps the range inside the shown rows and days; a range that would leave
// them stays where it is.
bool TSchedulerDayView::MoveTimeSelection(int key, bool extend) {
  EnsureLayout();
  if (FDays.isEmpty()) return false;
  const TSchedulerSelection& sel = Scheduler().Selection();
  QDateTime start = sel.TimeStart(), finish = sel.TimeFinish();
  // Without a timed selection on a shown day, one row is selected on the first shown day at the
  // work start, moved down to FFirstMin if earlier and snapped to the grid.
  if (!sel.HasTimeRange() || sel.TimeRangeAllDay() || !FDays.contains(start.date())) {
    const int m =
        std::max(FFirstMin, MinuteOf(Scheduler().ViewOptions().WorkStart)) / FScale * FScale;
    start = QDateTime(FDays.first(), QTime(m / 60, m % 60));
    SelectByKey(start, start.addSecs(FScale * 60), false);
    return true;
  }
  const int step = FScale * 60;
  if (key == Qt::Key_Left || key == Qt::Key_Right) {
    const int column = ColumnOf(start.date()) + (key == Qt::Key_Left ? -1 : 1);
    // At the first or last column the key is consumed and the selection stays put.
    if (column < 0 || column >= FDays.size()) return true;
    const qint64 days = start.date().daysTo(FDays[column]);
    // Moving to the neighbouring shown column keeps the times of day even when the shown days are
    // not consecutive.
    SelectByKey(start.addDays(days), finish.addDays(days), false);
    return true;
  }
  const int delta = key == Qt::Key_Up ? -step : step;
  // Shift moves only the finish by one row, never shrinking the range below one row; without Shift
  // the range moves and collapses to one row.
  if (extend) {
    finish = finish.addSecs(delta);
    if (finish <= start) return true;
  } else {
    start = start.addSecs(delta);
    finish = start.addSecs(step);
  }
  const QDateTime dayFirst(start.date(), QTime(0, 0));
  // A range leaving the shown rows is refused: with FLastMin 1080 a finish of 18:30 leaves the
  // selection unchanged.
  if (start < dayFirst.addSecs(FFirstMin * 60) || finish > dayFirst.addSecs(FLastMin * 60))
    return true;
  SelectByKey(start, finish, false);
  const qreal top = YOf(start.date(), start.time());
  const qreal bottom = finish.date() > start.date() ? YOfMinute(24 * 60) : YOf({}, finish.time());
  // Scrolls just far enough to bring the selection's top or bottom back into view.
  if (top < FContentTop) FBar->setValue(FBar->value() - static_cast<int>(FContentTop - top));
  if (bottom > height()) FBar->setValue(FBar->value() + static_cast<int>(bottom - height()));
  return true;
}
