/*
 * Draws a grid of day cells, whose rectangles the subclass supplies through LayoutCells, and
 * places the loaded events in it as one-line boxes. DoLayout sorts the cells by day, loads the
 * events of that span, puts multi-day events on shared lines through TSchedulerOverlapLayout,
 * stacks the other events beneath them in each cell, and marks cells that run out of room with an
 * ellipsis. The mouse either selects a whole-day range or drags an event by whole days as a
 * preview, which is committed on release. The arrow, Home, End and page keys move a whole-day
 * selection whose anchor and moving end are kept in FKeyAnchor and FKeyCursor between key presses.
 */
#include "scheduler/TSchedulerCellView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerDates.h"
#include "scheduler/TSchedulerHolidays.h"
#include "scheduler/TSchedulerOverlapLayout.h"
#include "scheduler/TSchedulerPainter.h"

TSchedulerCellView::TSchedulerCellView(TScheduler& scheduler, QWidget* parent)
    : TSchedulerCustomView(scheduler, parent) {}

// Returns an empty rectangle for a day with no cell; KeyCursor uses that to test whether a day is
// shown.
QRectF TSchedulerCellView::DayRect(QDate day) const {
  for (const TCell& c : FCells)
    if (c.Day == day) return c.Rect;
  return {};
}

// Returns the first cell under the point, or an invalid date outside every cell.
QDate TSchedulerCellView::DayAt(const QPointF& p) const {
  for (const TCell& c : FCells)
    if (c.Rect.contains(p)) return c.Day;
  return {};
}

std::optional<QDateTime> TSchedulerCellView::TimeAt(const QPointF& p) const {
  const QDate day = DayAt(p);
  if (!day.isValid()) return std::nullopt;
  // A cell has no time scale, so any point in it maps to the day's midnight.
  return QDateTime(day, QTime(0, 0));
}

QString TSchedulerCellView::CellCaption(QDate day) const {
  // The first of a month and the first cell get a month-and-day caption; every other cell shows
  // the day number alone.
  if (day.day() == 1 || (!FCells.isEmpty() && FCells.first().Day == day))
    return QStringLiteral("%1月%2日").arg(day.month()).arg(day.day());
  return QString::number(day.day());
}

void TSchedulerCellView::DoLayout() {
  FCells.clear();
  FPieces.clear();
  FOverflow.clear();
  // Every event line and the caption line share this height, which is the font height plus 4.
  FLineH = QFontMetrics(font()).height() + 4;
  LayoutCells(CellsArea());
  if (FCells.isEmpty()) return;
  // The later passes assume day order: the first and last cells bound the loaded span, and joining
  // pieces walks the cells in order.
  std::sort(FCells.begin(), FCells.end(),
            [](const TCell& a, const TCell& b) { return a.Day < b.Day; });
  LoadEvents(FCells.first().Day, FCells.last().Day);
  // Each cell starts with one line used, the caption; the long events raise the count first so
  // that the other events stack below their bars.
  QList<int> linesUsed(FCells.size(), 1);  // line 0 is the caption
  LayoutLongEvents(linesUsed);
  LayoutTimedEvents(linesUsed);
  // Hit areas are added after every piece is placed, in the order the pieces were made.
  for (const TPiece& piece : FPieces) AddHit(piece.Id, piece.Rect, {});
}

QRectF TSchedulerCellView::LineRect(int cell, int line) const {
  const QRectF& r = FCells[cell].Rect;
  return QRectF(r.left() + 2, r.top() + line * FLineH + 1, r.width() - 4, FLineH - 2);
}

bool TSchedulerCellView::LineFits(int cell, int line) const {
  return (line + 1) * FLineH <= FCells[cell].Rect.height();
}

void TSchedulerCellView::LayoutLongEvents(QList<int>& linesUsed) {
  QList<const TSchedulerEvent*> events;
  QList<TSchedulerOverlapLayout::TInterval> spans;
  for (const TSchedulerEvent& e : Events()) {
    if (!e.IsLong()) continue;
    events.append(&e);
    // Spans are half-open in Julian days, so an event on one day only covers [d, d+1) and touching
    // events do not count as overlapping.
    spans.append({e.FirstDay().toJulianDay(), e.LastDay().toJulianDay() + 1});
  }
  const auto places = TSchedulerOverlapLayout::Arrange(spans);
  for (int i = 0; i < events.size(); ++i) {
    // Each event keeps one line, 1 plus its overlap column, on all its days, so its bar stays
    // level from cell to cell.
    const int line = 1 + places[i].Column;
    bool joinable = false;
    for (int c = 0; c < FCells.size(); ++c) {
      const QDate day = FCells[c].Day;
      // A day outside the event breaks the run, so a later day of it starts a new piece.
      if (day < events[i]->FirstDay() || day > events[i]->LastDay()) {
        joinable = false;
        continue;
      }
      // A cell too short for the line gets the overflow mark, and the bar is cut there.
      if (!LineFits(c, line)) {
        if (!FOverflow.contains(c)) FOverflow.append(c);
        joinable = false;
        continue;
      }
      const QRectF r = LineRect(c, line);
      // Records the lowest bar in the cell, so timed events are placed beneath it.
      linesUsed[c] = std::max(linesUsed[c], line + 1);
      // Adjacent cells' line rectangles are 4 px apart because of the 2 px insets, so a piece that
      // ends just before this one on the same row is widened instead of starting a new one; a week
      // break starts a new piece on the next row.
      if (joinable && qAbs(FPieces.last().Rect.right() + 4 - r.left()) < 1.5 &&
          qAbs(FPieces.last().Rect.top() - r.top()) < 0.5)
        FPieces.last().Rect.setRight(r.right());
      else
        FPieces.append({events[i]->ID, r});
      joinable = true;
    }
  }
}

void TSchedulerCellView::LayoutTimedEvents(QList<int>& linesUsed) {
  for (int c = 0; c < FCells.size(); ++c) {
    const qint64 dayKey = TSchedulerEvent::Key(FCells[c].Day);
    for (const TSchedulerEvent& e : Events()) {
      // An event counts for a cell when it overlaps the day's span from midnight to the next
      // midnight, so one that runs past midnight appears in both cells.
      if (e.IsLong() || !e.Overlaps(dayKey, dayKey + TSchedulerEvent::kMsecsPerDay)) continue;
      // The line is used up even when it does not fit, so later events in the cell cannot take a
      // higher line.
      const int line = linesUsed[c]++;
      if (LineFits(c, line))
        FPieces.append({e.ID, LineRect(c, line)});
      else if (!FOverflow.contains(c))
        FOverflow.append(c);
    }
  }
}

void TSchedulerCellView::DoPaint(QPainter& p) {
  // Draw order runs background, cells, event boxes, overflow marks and finally the selection
  // frame, so each layer paints over the one before it.
  PaintFixed(p);
  for (const TCell& cell : FCells) PaintCell(p, cell);
  for (const TPiece& piece : FPieces) {
    const TSchedulerEvent* e = FindLoaded(piece.Id);
    // A piece whose event is no longer loaded is skipped until the next layout removes it.
    if (!e) continue;
    TSchedulerPainter::DrawEventBox(p, piece.Rect, *e, TSchedulerPainter::EventLineText(*e, true),
                                    e->ID == Scheduler().SelectedEventId());
  }
  p.setPen(palette().text().color());
  for (int c : FOverflow) {
    const QRectF& r = FCells[c].Rect;
    // The mark sits in the cell's bottom-right corner, 4 px in from the right edge.
    p.drawText(r.adjusted(0, 0, -4, -1), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("…"));
  }
  PaintSelectionFrame(p);
}

void TSchedulerCellView::PaintCell(QPainter& p, const TCell& cell) {
  const TSchedulerHolidays* holidays = Scheduler().Holidays();
  const bool holiday = holidays && holidays->IsHoliday(cell.Day);
  const bool workDay = Scheduler().ViewOptions().IsWorkDay(cell.Day.dayOfWeek());
  QColor fill = palette().base().color();
  // A holiday fill wins over a non-work or dimmed day, which in turn wins over the base colour.
  if (holiday)
    fill = TSchedulerPainter::HolidayColor();
  else if (!workDay || IsDimmed(cell.Day))
    fill = TSchedulerPainter::NonWorkColor(palette());
  const TSchedulerSelection& sel = Scheduler().Selection();
  const QDateTime d0(cell.Day, QTime(0, 0));
  p.fillRect(cell.Rect, fill);
  // Tints each day that overlaps the selected time range: a 10:00 to 12:00 range tints its own day
  // only, an all-day range from midnight to midnight only the days it covers.
  if (sel.HasTimeRange() && d0 < sel.TimeFinish() && d0.addDays(1) > sel.TimeStart()) {
    p.fillRect(cell.Rect, TSchedulerPainter::SelectionTint(palette()));
  }
  p.setPen(TSchedulerPainter::GridColor(palette()));
  p.setBrush(Qt::NoBrush);
  p.drawRect(cell.Rect.adjusted(0, 0, -0.5, -0.5));
  const QRectF caption(cell.Rect.left() + 4, cell.Rect.top(), cell.Rect.width() - 8, FLineH);
  QColor text = palette().text().color();
  // Holidays take the Sunday text colour as well.
  if (holiday || cell.Day.dayOfWeek() == Qt::Sunday)
    text = TSchedulerPainter::SundayTextColor();
  else if (cell.Day.dayOfWeek() == Qt::Saturday)
    text = TSchedulerPainter::SaturdayTextColor();
  // Today gets a highlighted band behind its caption line.
  if (cell.Day == QDate::currentDate()) {
    p.fillRect(QRectF(cell.Rect.left() + 1, cell.Rect.top() + 1, cell.Rect.width() - 2, FLineH - 1),
               TSchedulerPainter::TodayColor().lighter(150));
  }
  p.setPen(text);
  p.drawText(caption, Qt::AlignRight | Qt::AlignVCenter, CellCaption(cell.Day));
  // The holiday name is drawn on the left, in the same line as the right-aligned day caption.
  if (holiday) p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, holidays->Name(cell.Day));
}

QRect TSchedulerCellView::InplaceRect() const {
  const TSchedulerSelection& sel = Scheduler().Selection();
  // Without a selected time range there is nowhere to edit, so an empty rectangle is returned.
  if (!sel.HasTimeRange()) return {};
  for (int c = 0; c < FCells.size(); ++c)
    if (FCells[c].Day == sel.TimeStart().date())
      return LineRect(c, 1).adjusted(0, 0, 0, 4).toRect();
  return {};
}

// The end of an event under pos that a drag resizes: the left end of the
// piece in the event's first day, the right end of the piece in its last.
TSchedulerCellView::TDrag TSchedulerCellView::EdgeAt(const QPointF& pos, qint64 hit) const {
  // An ID that is not loaded, including 0 for empty space, can never be resized.
  const TSchedulerEvent* e = FindLoaded(hit);
  if (!e) return TDrag::None;
  const QDate day = DayAt(pos);
  for (const TPiece& piece : FPieces) {
    if (piece.Id != hit || !piece.Rect.contains(pos)) continue;
    // The first-day and last-day tests keep a piece's inner ends at a week break from offering a
    // resize.
    if (pos.x() - piece.Rect.left() < kResizeEdge && day == e->FirstDay())
      return TDrag::ResizeStart;
    if (piece.Rect.right() - pos.x() < kResizeEdge && day == e->LastDay())
      return TDrag::ResizeFinish;
  }
  return TDrag::None;
}

void TSchedulerCellView::mousePressEvent(QMouseEvent* e) {
  // Takes focus for any button, so the keys work after any click.
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) return;
  // The hit tests below need cells and pieces that are up to date.
  EnsureLayout();
  const QDate day = DayAt(e->position());
  if (!day.isValid()) return;
  // Every drag measures its day offset from this day.
  FAnchorDay = day;
  const qint64 hit = EventAt(e->position());
  // A click on empty space passes 0 here and so clears the event selection.
  Scheduler().SelectEvent(hit);
  if (hit != 0) {
    const TSchedulerEvent* ev = FindLoaded(hit);
    if (!ev) return;
    const TDrag edge = EdgeAt(e->position(), hit);
    // A press in the middle of an event starts a move; a press near its first or last end starts a
    // resize of that end.
    FDrag = edge == TDrag::None ? TDrag::Move : edge;
    FDragId = hit;
    // The original times stay fixed for the whole drag, so each mouse move measures its preview
    // from them rather than from the previous preview.
    FOrigStart = ev->Start;
    FOrigFinish = ev->Finish;
    return;
  }
  FDrag = TDrag::Select;
  // A click on empty space selects that whole day as an all-day range.
  Scheduler().SelectTime(QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)), true);
}

void TSchedulerCellView::mouseMoveEvent(QMouseEvent* e) {
  if (FDrag == TDrag::None) {
    EnsureLayout();
    // With no drag in progress, only the cursor shape changes, showing where a resize can start.
    const bool edge = EdgeAt(e->position(), EventAt(e->position())) != TDrag::None;
    setCursor(edge ? Qt::SizeHorCursor : Qt::ArrowCursor);
    return;
  }
  const QDate day = DayAt(e->position());
  // A pointer outside every cell leaves the last preview as it is.
  if (day.isValid()) DragTo(day);
}

void TSchedulerCellView::DragTo(QDate day) {
  // Whole-day offset from the pressed day: a press on the 3rd with the pointer on the 5th gives
  // two days.
  const qint64 delta = FAnchorDay.daysTo(day) * TSchedulerEvent::kMsecsPerDay;
  const qint64 start = TSchedulerEvent::Key(FOrigStart), finish = TSchedulerEvent::Key(FOrigFinish);
  const qint64 length = finish - start, unit = TSchedulerEvent::kMsecsPerDay;
  switch (FDrag) {
    case TDrag::Select: {
      // Ordering the two days lets a drag go backwards; the range runs from the earlier day's
      // midnight to the midnight after the later day.
      const QDate from = std::min(FAnchorDay, day), to = std::max(FAnchorDay, day);
      Scheduler().SelectTime(QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)),
                             true);
      break;
    }
    case TDrag::Move:
      SetPreview(FDragId, TSchedulerEvent::FromKey(start + delta),
                 TSchedulerEvent::FromKey(finish + delta));
      break;
    case TDrag::ResizeStart:
      // The offset goes through ClampResizeDelta, with the event's length and one day as the unit,
      // before it moves only the start; the finish stays at its original time.
      SetPreview(FDragId,
                 TSchedulerEvent::FromKey(start + ClampResizeDelta(delta, length, unit, true)),
                 FOrigFinish);
      break;
    case TDrag::ResizeFinish:
      SetPreview(FDragId, FOrigStart,
                 TSchedulerEvent::FromKey(finish + ClampResizeDelta(delta, length, unit, false)));
      break;
    case TDrag::None:
      break;
  }
}

void TSchedulerCellView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  // Replays the last pointer position so that the release point itself counts.
  if (FDrag != TDrag::None) mouseMoveEvent(e);
  const TDrag drag = FDrag;
  // The drag state is cleared before the commit, so nothing after this point sees a drag in
  // progress.
  FDrag = TDrag::None;
  // A selection drag has already applied itself while moving, so there is nothing to commit.
  if (drag == TDrag::Select || drag == TDrag::None) return;
  CommitPreview(drag == TDrag::Move, FOrigStart, FOrigFinish);
}

void TSchedulerCellView::keyPressEvent(QKeyEvent* e) {
  if (MoveDaySelection(e->key(), e->modifiers() & Qt::ShiftModifier)) return;
  // Keys that MoveDaySelection does not use go to the base class.
  TSchedulerCustomView::keyPressEvent(e);
}

QDate TSchedulerCellView::ShownDay(QDate day, int step) const {
  // Steps over hidden days at most seven times, so a run of hidden days cannot loop forever.
  for (int i = 0; i < 7 && HidesDay(day); ++i) day = day.addDays(step);
  return day;
}

// The moving end of the keyboard selection. A range set some other way
// (mouse, program) restarts it at the range's first day; without a range
// in sight it starts at the selected event's first day, or is invalid.
QDate TSchedulerCellView::KeyCursor() {
  const TSchedulerSelection& sel = Scheduler().Selection();
  if (!sel.HasTimeRange() || !DayRect(sel.TimeStart().date()).isValid()) {
    const TSchedulerEvent* e = FindLoaded(Scheduler().SelectedEventId());
    FKeyAnchor = FKeyCursor = e && DayRect(e->FirstDay()).isValid() ? e->FirstDay() : QDate();
    return FKeyCursor;
  }
  const QDate from = std::min(FKeyAnchor, FKeyCursor), to = std::max(FKeyAnchor, FKeyCursor);
  // The range counts as one made by the keys only when it is all-day and runs exactly from the
  // earlier of anchor and cursor to the day after the later: anchor on the 5th and cursor on the
  // 3rd require the 3rd at midnight to the 6th at midnight.
  const bool ours = sel.TimeRangeAllDay() && FKeyAnchor.isValid() &&
                    sel.TimeStart() == QDateTime(from, QTime(0, 0)) &&
                    sel.TimeFinish() == QDateTime(to.addDays(1), QTime(0, 0));
  if (!ours) FKeyAnchor = FKeyCursor = sel.TimeStart().date();
  return FKeyCursor;
}

bool TSchedulerCellView::MoveDaySelection(int key, bool extend) {
  static const QList<int> keys{Qt::Key_Left, Qt::Key_Right, Qt::Key_Up,     Qt::Key_Down,
                               Qt::Key_Home, Qt::Key_End,   Qt::Key_PageUp, Qt::Key_PageDown};
  // Any other key returns false, so keyPressEvent passes it to the base class.
  if (!keys.contains(key)) return false;
  EnsureLayout();
  if (FCells.isEmpty()) return false;
  const QDate cursor = KeyCursor();
  QDate target;
  // When no day is known yet, the first cell that is not dimmed is picked, or the first cell if
  // every one is dimmed.
  if (!cursor.isValid()) {  // the first key only picks a day
    const auto it = std::find_if(FCells.cbegin(), FCells.cend(),
                                 [this](const TCell& c) { return !IsDimmed(c.Day); });
    target = it != FCells.cend() ? it->Day : FCells.first().Day;
    extend = false;
  } else if (key == Qt::Key_Home || key == Qt::Key_End) {
    const QDate first = TSchedulerDates::WeekStart(cursor, Scheduler().ViewOptions().StartOfWeek);
    // Home and End go to the first and last days of the cursor's week that are not hidden.
    target = key == Qt::Key_Home ? ShownDay(first, 1) : ShownDay(first.addDays(6), -1);
  } else if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
    target = PageTarget(cursor, key == Qt::Key_PageDown);
    extend = false;  // the range would pull the old page back
  } else {
    target = StepTarget(cursor, key);
  }
  // The key still counts as handled when there is no target, so it does not reach the base class.
  if (!target.isValid()) return true;
  // Without extend the anchor moves with the target, so the selection shrinks to that single day.
  if (!extend) FKeyAnchor = target;
  FKeyCursor = target;
  const QDate from = std::min(FKeyAnchor, target), to = std::max(FKeyAnchor, target);
  // The selection covers every day from the anchor to the target as one all-day range.
  SelectByKey(QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)), true);
  return true;
}
