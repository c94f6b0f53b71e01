/*
 * Shows the visible days side by side on a horizontal time axis. Each day is a block of hour
 * columns FHourW wide, from FFirstMin to FLastMin, scrolled by FBar, with events as bars in lanes
 * under a two-row header. DoLayout recomputes geometry, loads the events of the visible days,
 * arranges the bars with TSchedulerOverlapLayout and records their hits. Painting, mouse and keys
 * then use those hits and XOfKey/TimeAt, which map between time keys in milliseconds and x
 * positions. A mouse drag either selects a time range or previews a move or resize that is
 * committed on release. Keys step a one-slot time selection across shown hours and days.
 */
#include "scheduler/TSchedulerTimeGridView.h"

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
// This is milliseconds per minute, matching event keys: the key of a day plus minutes × kMinute.
constexpr qint64 kMinute = 60000;
}

TSchedulerTimeGridView::TSchedulerTimeGridView(TScheduler& scheduler, QWidget* parent)
    : TSchedulerCustomView(scheduler, parent) {
  setObjectName(QStringLiteral("ViewTimeGrid"));
  FBar = new QScrollBar(Qt::Horizontal, this);
  // XOfKey subtracts the scroll value, so bar hits are stale after any scroll and must be laid out
  // again.
  connect(FBar, &QScrollBar::valueChanged, this, &TSchedulerTimeGridView::Invalidate);
}

QList<QDate> TSchedulerTimeGridView::VisibleDays() const {
  QList<QDate> days = Scheduler().SelectedDays();
  if (Scheduler().TimeGridOptions().WorkDaysOnly) {
    QList<QDate> work = days;
    // When the work-day filter would leave nothing, as with only a weekend selected, all selected
    // days are shown.
    work.removeIf([this](QDate d) { return !Scheduler().ViewOptions().IsWorkDay(d.dayOfWeek()); });
    if (!work.isEmpty()) days = work;
  }
  return days;
}

void TSchedulerTimeGridView::DoLayout() {
  // FDays is cached for layout, painting and keys. Geometry is laid out even with no days, so the
  // scroll bar is still placed.
  FDays = VisibleDays();
  LayoutGeometry();
  if (FDays.isEmpty()) return;
  LoadEvents(FDays.first(), FDays.last());
  LayoutBars();
}

// Work time only shows whole hours around the work time; an empty or
// reversed work time shows the whole day.
void TSchedulerTimeGridView::LayoutGeometry() {
  const QFontMetrics fm(font());
  FHourW = fm.horizontalAdvance(QStringLiteral("00")) * 2.5 + 8;
  FHeaderH = 2 * (fm.height() + 6);
  FLaneH = fm.height() + 8;
  FFirstMin = 0;
  FLastMin = 24 * 60;
  const TSchedulerViewOptions& v = Scheduler().ViewOptions();
  const int ws = v.WorkStart.hour() * 60;
  const int wf =
      std::min(24 * 60, (v.WorkFinish.hour() + (v.WorkFinish.minute() > 0 ? 1 : 0)) * 60);
  // An empty or reversed work time leaves the whole day shown.
  if (Scheduler().TimeGridOptions().WorkTimeOnly && wf > ws) {
    FFirstMin = ws;
    FLastMin = wf;
  }
  FBarH = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // Blocked so that setRange/setValue here do not emit valueChanged and call Invalidate during
  // layout.
  const QSignalBlocker block(FBar);
  FBar->setGeometry(0, height() - FBarH, width(), FBarH);
  // The range is the content width beyond the view, and 0 when everything fits.
  FBar->setRange(0, std::max(0, static_cast<int>(DayWidth() * FDays.size() - width())));
  FBar->setPageStep(width());
  FBar->setSingleStep(static_cast<int>(FHourW));
  // New days: start at the work start of the first one.
  if (!FDays.isEmpty() && FDays.first() != FScrolledFor) {
    FScrolledFor = FDays.first();
    const int start = std::max(FFirstMin, ws);
    FBar->setValue(static_cast<int>((start - FFirstMin) / 60.0 * FHourW));
  }
}

bool TSchedulerTimeGridView::IsShownKey(qint64 key) const {
  for (QDate d : FDays) {
    const qint64 day = TSchedulerEvent::Key(d);
    // A key is shown when it falls in the half-open shown hours of any visible day.
    if (key >= day + FFirstMin * kMinute && key < day + FLastMin * kMinute) return true;
  }
  return false;
}

// Bars in lanes; an event that lies wholly in hidden hours (it maps to no
// width and does not start in a shown hour) is left out.
void TSchedulerTimeGridView::LayoutBars() {
  QList<TSchedulerOverlapLayout::TInterval> spans;
  QList<const TSchedulerEvent*> shown;
  for (const TSchedulerEvent& e : Events()) {
    const qreal x1 = XOfKey(e.StartKey()), x2 = XOfKey(e.FinishKey());
    // x2 <= x1 means the event maps to no width, lying in hidden hours or in the gap between days.
    // It is kept only if it starts in a shown hour.
    if (x2 <= x1 && !IsShownKey(e.StartKey())) continue;
    shown.append(&e);
    // Bars are at least 6 pixels wide. The x positions are truncated to whole pixels for the
    // layout.
    spans.append({qint64(x1), std::max(qint64(x2), qint64(x1) + 6)});
  }
  const auto places = TSchedulerOverlapLayout::Arrange(spans);
  for (int i = 0; i < shown.size(); ++i) {
    // The column becomes a lane row below the header, with 2 pixels between lanes.
    const QRectF r(spans[i].Start, FHeaderH + 2 + places[i].Column * FLaneH,
                   spans[i].Finish - spans[i].Start, FLaneH - 2);
    // Bars whose lane reaches past the scroll bar, or that lie fully off screen, get no hit, and
    // so are neither painted nor clickable.
    if (r.bottom() < height() - FBarH && r.right() > 0 && r.left() < width())
      AddHit(shown[i]->ID, r, shown[i]->Start.date());
  }
}

qreal TSchedulerTimeGridView::XOfKey(qint64 key) const {
  // The loop adds a DayWidth for each day passed. A key before a day's shown start maps to that
  // day's left edge, so keys in hidden evening hours land on the next day's edge. With FFirstMin
  // 480 and FHourW 50, 9:30 on the second day gives DayWidth + 75, less the scroll.
  qreal x = 0;
  for (QDate d : FDays) {
    const qint64 from = TSchedulerEvent::Key(d) + FFirstMin * kMinute;
    const qint64 to = TSchedulerEvent::Key(d) + FLastMin * kMinute;
    if (key <= from) return x - FBar->value();
    if (key < to) return x + (key - from) / 60000.0 / 60.0 * FHourW - FBar->value();
    x += DayWidth();
  }
  // A key after every shown day maps to the right end.
  return x - FBar->value();
}

qreal TSchedulerTimeGridView::XOf(const QDateTime& t) const {
  return XOfKey(TSchedulerEvent::Key(t));
}

QRectF TSchedulerTimeGridView::DayRect(QDate day) const {
  const int i = static_cast<int>(FDays.indexOf(day));
  if (i < 0) return {};
  return QRectF(i * DayWidth() - FBar->value(), FHeaderH, DayWidth(), height() - FHeaderH);
}

std::optional<QDateTime> TSchedulerTimeGridView::TimeAt(const QPointF& p) const {
  if (FDays.isEmpty() || p.y() < FHeaderH || DayWidth() <= 0) return std::nullopt;
  const qreal x = p.x() + FBar->value();
  // The day index and the minute are clamped, so a point past the last day gives the last shown
  // minute of the last day. With FFirstMin 480, x at 1.5 × FHourW into a day gives 570, which is
  // 9:30.
  const int i = std::clamp(static_cast<int>(x / DayWidth()), 0, static_cast<int>(FDays.size()) - 1);
  const int minute = std::clamp(FFirstMin + static_cast<int>((x - i * DayWidth()) / FHourW * 60),
                                FFirstMin, FLastMin - 1);
  return QDateTime(FDays[i], QTime(minute / 60, minute % 60));
}

QDateTime TSchedulerTimeGridView::Snap(const QDateTime& t) const {
  const int scale = Scheduler().DayOptions().TimeScale;
  // The time is floored to the time scale: 9:47 with 15-minute steps becomes 9:45.
  const int minute = (t.time().hour() * 60 + t.time().minute()) / scale * scale;
  return QDateTime(t.date(), QTime(minute / 60, minute % 60));
}

void TSchedulerTimeGridView::DoPaint(QPainter& p) {
  PaintBackground(p);
  const TSchedulerSelection& sel = Scheduler().Selection();
  if (sel.HasTimeRange()) {
    const qreal x1 = XOf(sel.TimeStart()), x2 = XOf(sel.TimeFinish());
    p.fillRect(QRectF(x1, FHeaderH, x2 - x1, height() - FHeaderH),
               TSchedulerPainter::SelectionTint(palette()));
  }
  for (const THit& hit : Hits()) {
    const TSchedulerEvent* e = FindLoaded(hit.Id);
    // Clipped to the widget so a bar starting off screen keeps its caption.
    if (e)
      TSchedulerPainter::DrawEventBox(p, hit.Rect.intersected(QRectF(rect()).adjusted(-2, 0, 2, 0)),
                                      *e, TSchedulerPainter::EventLineText(*e, true),
                                      e->ID == Scheduler().SelectedEventId());
  }
  const QDateTime now = QDateTime::currentDateTime();
  // The red now line is drawn only when today is one of the visible days.
  if (FDays.contains(now.date())) {
    const qreal x = XOf(now);
    p.setPen(QPen(QColor(0xE0, 0x30, 0x30), 2));
    p.drawLine(QPointF(x, FHeaderH), QPointF(x, height()));
  }
  // The header is painted after the background, so it covers the day separators that
  // PaintBackground draws from the top.
  PaintHeader(p);
  PaintSelectionFrame(p);
}

void TSchedulerTimeGridView::PaintBackground(QPainter& p) {
  const TSchedulerViewOptions& v = Scheduler().ViewOptions();
  const TSchedulerHolidays* holidays = Scheduler().Holidays();
  const QColor nonWork = TSchedulerPainter::NonWorkColor(palette());
  const QColor grid = TSchedulerPainter::GridColor(palette());
  for (int i = 0; i < FDays.size(); ++i) {
    const QDate d = FDays[i];
    const qreal x0 = i * DayWidth() - FBar->value();
    const bool holiday = holidays && holidays->IsHoliday(d);
    const bool workDay = v.IsWorkDay(d.dayOfWeek()) && !holiday;
    for (int m = FFirstMin; m < FLastMin; m += 60) {
      const qreal x = x0 + (m - FFirstMin) / 60.0 * FHourW;
      // An hour counts when it starts at or after the work start's hour and before the work
      // finish: with 8:30–17:30, the 8:00 to 17:00 columns count.
      const bool workHour = workDay && QTime(m / 60, 0) >= QTime(v.WorkStart.hour(), 0) &&
                            QTime(m / 60, 0) < v.WorkFinish;
      // A holiday fills the whole day. Otherwise work hours use the base colour and other hours
      // the non-work colour.
      const QColor fill = holiday    ? TSchedulerPainter::HolidayColor()
                          : workHour ? palette().base().color()
                                     : nonWork;
      p.fillRect(QRectF(x, FHeaderH, FHourW, height() - FHeaderH), fill);
      p.setPen(QPen(grid, 1, Qt::DotLine));
      p.drawLine(QPointF(x, FHeaderH), QPointF(x, height()));
    }
    p.setPen(grid.darker(130));
    p.drawLine(QPointF(x0, 0), QPointF(x0, height()));
  }
}

void TSchedulerTimeGridView::PaintHeader(QPainter& p) {
  // The top half holds the date captions and the bottom half the hour numbers.
  const int rowH = FHeaderH / 2;
  p.fillRect(QRectF(0, 0, width(), FHeaderH), TSchedulerPainter::HeaderColor(palette()));
  const TSchedulerHolidays* holidays = Scheduler().Holidays();
  for (int i = 0; i < FDays.size(); ++i) {
    const QDate d = FDays[i];
    const qreal x0 = i * DayWidth() - FBar->value();
    // Days wholly off screen are skipped.
    if (x0 > width() || x0 + DayWidth() < 0) continue;
    QColor color;
    // Sundays and holidays get the Sunday colour, and Saturdays the Saturday colour.
    if (d.dayOfWeek() == Qt::Sunday || (holidays && holidays->IsHoliday(d)))
      color = TSchedulerPainter::SundayTextColor();
    else if (d.dayOfWeek() == Qt::Saturday)
      color = TSchedulerPainter::SaturdayTextColor();
    // Keep the date caption in sight while its day is scrolled partly away.
    const QRectF dayRect(std::max<qreal>(x0, 0), 0,
                         std::min(x0 + DayWidth(), qreal(width())) - std::max<qreal>(x0, 0), rowH);
    TSchedulerPainter::DrawHeader(p, dayRect, TSchedulerDates::DayHeader(d), palette(), color);
    for (int m = FFirstMin; m < FLastMin; m += 60)
      TSchedulerPainter::DrawHeader(
          p, QRectF(x0 + (m - FFirstMin) / 60.0 * FHourW, rowH, FHourW, rowH),
          QString::number(m / 60), palette());
  }
}

QRect TSchedulerTimeGridView::InplaceRect() const {
  const TSchedulerSelection& sel = Scheduler().Selection();
  // There is no editor rect unless the time range starts on a visible day.
  if (!sel.HasTimeRange() || !FDays.contains(sel.TimeStart().date())) return {};
  const qreal x1 = XOf(sel.TimeStart()), x2 = XOf(sel.TimeFinish());
  // The editor is at least 120 pixels wide, even for a short range.
  return QRectF(x1, FHeaderH + 2, std::max<qreal>(x2 - x1, 120), FLaneH).toRect();
}

qint64 TSchedulerTimeGridView::Step() const {
  return qint64(Scheduler().DayOptions().TimeScale) * kMinute;
}

void TSchedulerTimeGridView::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) return;
  // Laying out first makes the hit list current before EventAt looks up the click.
  EnsureLayout();
  const std::optional<QDateTime> t = TimeAt(e->position());
  if (!t) return;
  const qint64 hit = EventAt(e->position());
  Scheduler().SelectEvent(hit);
  // The snapped anchor serves both a new range and, as the origin of the delta, a drag.
  FAnchor = Snap(*t);
  if (hit != 0) {
    const TSchedulerEvent* ev = FindLoaded(hit);
    if (!ev) return;
    const QRectF r = EventRect(hit);
    // Clicks within kResizeEdge of the left edge resize the start, within it of the right edge
    // resize the finish, and elsewhere move the event. On a box narrower than two edges, the left
    // test wins.
    FDrag = e->position().x() - r.left() < kResizeEdge    ? TDrag::ResizeStart
            : r.right() - e->position().x() < kResizeEdge ? TDrag::ResizeFinish
                                                          : TDrag::Move;
    FDragId = hit;
    // The original times give the base for the drag delta and are passed to CommitPreview.
    FOrigStart = ev->Start;
    FOrigFinish = ev->Finish;
    return;
  }
  FDrag = TDrag::Create;
  // A click on empty grid selects one time-scale slot starting at the anchor.
  Scheduler().SelectTime(FAnchor, FAnchor.addSecs(Scheduler().DayOptions().TimeScale * 60));
}

void TSchedulerTimeGridView::mouseMoveEvent(QMouseEvent* e) {
  if (FDrag == TDrag::None) {
    EnsureLayout();
    const QRectF r = EventRect(EventAt(e->position()));
    // When no button is held, moving only sets the cursor. No event under the pointer gives an
    // empty rect and the arrow cursor.
    const bool edge = !r.isEmpty() && (e->position().x() - r.left() < kResizeEdge ||
                                       r.right() - e->position().x() < kResizeEdge);
    setCursor(edge ? Qt::SizeHorCursor : Qt::ArrowCursor);
    return;
  }
  // y is clamped to the header's bottom so that dragging up over the header still maps to a time,
  // since TimeAt rejects y above FHeaderH.
  const QPointF pos(e->position().x(), std::max<qreal>(e->position().y(), FHeaderH));
  const std::optional<QDateTime> at = TimeAt(pos);
  if (!at) return;
  const QDateTime t = Snap(*at);
  if (FDrag == TDrag::Create) {
    // The range runs from the earlier to the later slot, including the whole slot under the
    // pointer.
    Scheduler().SelectTime(std::min(FAnchor, t), std::max(FAnchor, t).addMSecs(Step()));
    return;
  }
  // The delta is between the snapped pointer and the snapped anchor: anchor 9:00 with pointer
  // 10:30 gives 90 minutes, which a move adds to both ends.
  const qint64 delta = TSchedulerEvent::Key(t) - TSchedulerEvent::Key(FAnchor);
  const qint64 start = TSchedulerEvent::Key(FOrigStart), finish = TSchedulerEvent::Key(FOrigFinish);
  if (FDrag == TDrag::Move)
    SetPreview(FDragId, TSchedulerEvent::FromKey(start + delta),
               TSchedulerEvent::FromKey(finish + delta));
  else if (FDrag == TDrag::ResizeStart)
    SetPreview(
        FDragId,
        TSchedulerEvent::FromKey(start + ClampResizeDelta(delta, finish - start, Step(), true)),
        FOrigFinish);
  else
    SetPreview(
        FDragId, FOrigStart,
        TSchedulerEvent::FromKey(finish + ClampResizeDelta(delta, finish - start, Step(), false)));
}

void TSchedulerTimeGridView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // The release position is applied once more so that the preview matches where the button came
  // up.
  if (FDrag != TDrag::None) mouseMoveEvent(e);
  const TDrag drag = FDrag;
  FDrag = TDrag::None;
  // A range drag already updated the selection while moving, so it has nothing to commit.
  if (drag == TDrag::Create || drag == TDrag::None) return;
  CommitPreview(drag == TDrag::Move, FOrigStart, FOrigFinish);
}

void TSchedulerTimeGridView::keyPressEvent(QKeyEvent* e) {
  // Time-selection keys are handled here first; any other key goes to the base view.
  if (MoveTimeSelection(e->key(), e->modifiers() & Qt::ShiftModifier)) return;
  TSchedulerCustomView::keyPressEvent(e);
}

// The slot dir (+1 or -1) steps from slot; over hidden hours it is the
// first (last) shown slot of the next (previous) day. Invalid past the
// shown days.
QDateTime TSchedulerTimeGridView::NextSlot(const QDateTime& slot, int dir) const {
  const QDateTime next = slot.addMSecs(dir * Step());
  // Example: shown hours up to 18:00 with 30-minute steps. The slot after 17:30 is 18:00, which is
  // not shown, so the result is the next day's first shown slot, and the slot before a day's first
  // is the previous day's 17:30.
  if (IsShownKey(TSchedulerEvent::Key(next))) return next;
  const qsizetype i = FDays.indexOf(slot.date()) + dir;
  if (i < 0 || i >= FDays.size()) return {};
  const int minute = dir > 0 ? FFirstMin : FLastMin - static_cast<int>(Step() / kMinute);
  return QDateTime(FDays[i], QTime(minute / 60, minute % 60));
}

// The slot a key leads to from the slot at start; invalid to stay. The
// page keys bring the new week into view.
QDateTime TSchedulerTimeGridView::KeySlot(int key, const QDateTime& start) {
  if (key == Qt::Key_Left || key == Qt::Key_Right)
    return NextSlot(start, key == Qt::Key_Left ? -1 : 1);
  if (key == Qt::Key_Up || key == Qt::Key_Down) {
    const qsizetype i = FDays.indexOf(start.date()) + (key == Qt::Key_Up ? -1 : 1);
    // Up/Down change the day and keep the time, and give an invalid slot past the first or last
    // day.
    return i >= 0 && i < FDays.size() ? QDateTime(FDays[i], start.time()) : QDateTime();
  }
  if (key == Qt::Key_Home) return QDateTime(FDays.first(), QTime(FFirstMin / 60, FFirstMin % 60));
  if (key == Qt::Key_End) {
    const int m = FLastMin - static_cast<int>(Step() / kMinute);
    return QDateTime(FDays.last(), QTime(m / 60, m % 60));
  }
  // Only PageUp/PageDown reach this line from MoveTimeSelection: the slot moves a week, and
  // GoToDate brings that week into view.
  const QDateTime slot = start.addDays(key == Qt::Key_PageDown ? 7 : -7);
  Scheduler().GoToDate(slot.date());
  return slot;
}

bool TSchedulerTimeGridView::MoveTimeSelection(int key, bool extend) {
  static const QList<int> keys{Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,
                               Qt::Key_Home, Qt::Key_End,   Qt::Key_PageUp, Qt::Key_PageDown};
  if (!keys.contains(key)) return false;
  // Laying out first makes FDays current.
  EnsureLayout();
  if (FDays.isEmpty()) return false;
  const TSchedulerSelection& sel = Scheduler().Selection();
  const qint64 step = Step();
  QDateTime start = sel.TimeStart(), finish = sel.TimeFinish();
  // Covers no range, an all-day range, or a range starting on a day that is not visible.
  if (!sel.HasTimeRange() || sel.TimeRangeAllDay() || !FDays.contains(start.date())) {
    // No slot in sight: the keys go on from the selected event's start, or
    // the first key only picks the work start of the first day.
    const TSchedulerEvent* ev = FindLoaded(Scheduler().SelectedEventId());
    // A fresh slot cannot be extended, so Shift is ignored here.
    extend = false;
    if (ev && IsShownKey(ev->StartKey())) {
      start = Snap(ev->Start);
      finish = start.addMSecs(step);
    } else {
      // The start is the work start's hour, or FFirstMin when the shown hours begin later.
      const int m = std::max(FFirstMin, Scheduler().ViewOptions().WorkStart.hour() * 60);
      start = Snap(QDateTime(FDays.first(), QTime(m / 60, m % 60)));
      SelectByKey(start, start.addMSecs(step), false);
      ScrollIntoView(start, start.addMSecs(step));
      return true;
    }
  }
  if ((key == Qt::Key_Left || key == Qt::Key_Right) && extend) {
    // Shift+Left/Right keeps the start and moves the last slot (finish - step) by one, so the
    // range grows or shrinks from its end.
    const QDateTime last = NextSlot(finish.addMSecs(-step), key == Qt::Key_Left ? -1 : 1);
    // A step past the visible days also leaves the range as it was, though the key is still
    // consumed.
    if (!last.isValid() || last < start) return true;  // keeps at least one slot
    finish = last.addMSecs(step);
  } else {
    const QDateTime slot = KeySlot(key, start);
    // An invalid slot is a step past the visible days: the key is consumed and the selection is
    // kept.
    if (!slot.isValid()) return true;
    start = slot;
    finish = slot.addMSecs(step);
  }
  SelectByKey(start, finish, false);
  ScrollIntoView(start, finish);
  return true;
}

void TSchedulerTimeGridView::ScrollIntoView(const QDateTime& start, const QDateTime& finish) {
  EnsureLayout();  // a new page lays out its days first
  const qreal x1 = XOf(start), x2 = XOf(finish);
  // First scrolls right just enough to show the finish. If the start is then left of view, or the
  // range is wider than the view, it scrolls again so the start is at the left edge. XOf reads the
  // new scroll value.
  if (x2 > width()) FBar->setValue(FBar->value() + static_cast<int>(std::ceil(x2 - width())));
  if (x1 < 0 || x2 - x1 > width())
    FBar->setValue(FBar->value() + static_cast<int>(std::floor(XOf(start))));
}

void TSchedulerTimeGridView::wheelEvent(QWheelEvent* e) {
  // The vertical delta is used, or else the horizontal one. One 120-unit notch scrolls one hour's
  // width, and a positive delta scrolls left.
  const int delta = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
  FBar->setValue(FBar->value() - delta * static_cast<int>(FHourW) / 120);
}
