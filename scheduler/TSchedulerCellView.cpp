#include "scheduler/TSchedulerCellView.h"

#include <QMouseEvent>
#include <QPainter>

#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerDates.h"
#include "scheduler/TSchedulerHolidays.h"
#include "scheduler/TSchedulerOverlapLayout.h"
#include "scheduler/TSchedulerPainter.h"

TSchedulerCellView::TSchedulerCellView(TScheduler& scheduler, QWidget* parent)
    : TSchedulerCustomView(scheduler, parent) {}

QRectF TSchedulerCellView::DayRect(QDate day) const {
  for (const TCell& c : FCells)
    if (c.Day == day) return c.Rect;
  return {};
}

QDate TSchedulerCellView::DayAt(const QPointF& p) const {
  for (const TCell& c : FCells)
    if (c.Rect.contains(p)) return c.Day;
  return {};
}

std::optional<QDateTime> TSchedulerCellView::TimeAt(const QPointF& p) const {
  const QDate day = DayAt(p);
  if (!day.isValid()) return std::nullopt;
  return QDateTime(day, QTime(0, 0));
}

QString TSchedulerCellView::CellCaption(QDate day) const {
  if (day.day() == 1 || (!FCells.isEmpty() && FCells.first().Day == day))
    return QStringLiteral("%1月%2日").arg(day.month()).arg(day.day());
  return QString::number(day.day());
}

void TSchedulerCellView::DoLayout() {
  FCells.clear();
  FPieces.clear();
  FOverflow.clear();
  FLineH = QFontMetrics(font()).height() + 4;
  LayoutCells(CellsArea());
  if (FCells.isEmpty()) return;
  std::sort(FCells.begin(), FCells.end(),
            [](const TCell& a, const TCell& b) { return a.Day < b.Day; });
  LoadEvents(FCells.first().Day, FCells.last().Day);
  QList<int> linesUsed(FCells.size(), 1);  // line 0 is the caption
  LayoutLongEvents(linesUsed);
  LayoutTimedEvents(linesUsed);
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
    spans.append({e.FirstDay().toJulianDay(), e.LastDay().toJulianDay() + 1});
  }
  const auto places = TSchedulerOverlapLayout::Arrange(spans);
  for (int i = 0; i < events.size(); ++i) {
    const int line = 1 + places[i].Column;
    bool joinable = false;
    for (int c = 0; c < FCells.size(); ++c) {
      const QDate day = FCells[c].Day;
      if (day < events[i]->FirstDay() || day > events[i]->LastDay()) {
        joinable = false;
        continue;
      }
      if (!LineFits(c, line)) {
        if (!FOverflow.contains(c)) FOverflow.append(c);
        joinable = false;
        continue;
      }
      const QRectF r = LineRect(c, line);
      linesUsed[c] = std::max(linesUsed[c], line + 1);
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
      if (e.IsLong() || !e.Overlaps(dayKey, dayKey + TSchedulerEvent::kMsecsPerDay)) continue;
      const int line = linesUsed[c]++;
      if (LineFits(c, line))
        FPieces.append({e.ID, LineRect(c, line)});
      else if (!FOverflow.contains(c))
        FOverflow.append(c);
    }
  }
}

void TSchedulerCellView::DoPaint(QPainter& p) {
  PaintFixed(p);
  for (const TCell& cell : FCells) PaintCell(p, cell);
  for (const TPiece& piece : FPieces) {
    const TSchedulerEvent* e = FindLoaded(piece.Id);
    if (!e) continue;
    TSchedulerPainter::DrawEventBox(p, piece.Rect, *e, TSchedulerPainter::EventLineText(*e, true),
                                    e->ID == Scheduler().SelectedEventId());
  }
  p.setPen(palette().text().color());
  for (int c : FOverflow) {
    const QRectF& r = FCells[c].Rect;
    p.drawText(r.adjusted(0, 0, -4, -1), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("…"));
  }
  PaintSelectionFrame(p);
}

void TSchedulerCellView::PaintCell(QPainter& p, const TCell& cell) {
  const TSchedulerHolidays* holidays = Scheduler().Holidays();
  const bool holiday = holidays && holidays->IsHoliday(cell.Day);
  const bool workDay = Scheduler().ViewOptions().IsWorkDay(cell.Day.dayOfWeek());
  QColor fill = palette().base().color();
  if (holiday)
    fill = TSchedulerPainter::HolidayColor();
  else if (!workDay || IsDimmed(cell.Day))
    fill = TSchedulerPainter::NonWorkColor(palette());
  const TSchedulerSelection& sel = Scheduler().Selection();
  const QDateTime d0(cell.Day, QTime(0, 0));
  p.fillRect(cell.Rect, fill);
  if (sel.HasTimeRange() && d0 < sel.TimeFinish() && d0.addDays(1) > sel.TimeStart()) {
    p.fillRect(cell.Rect, TSchedulerPainter::SelectionTint(palette()));
  }
  p.setPen(TSchedulerPainter::GridColor(palette()));
  p.setBrush(Qt::NoBrush);
  p.drawRect(cell.Rect.adjusted(0, 0, -0.5, -0.5));
  const QRectF caption(cell.Rect.left() + 4, cell.Rect.top(), cell.Rect.width() - 8, FLineH);
  QColor text = palette().text().color();
  if (holiday || cell.Day.dayOfWeek() == Qt::Sunday)
    text = TSchedulerPainter::SundayTextColor();
  else if (cell.Day.dayOfWeek() == Qt::Saturday)
    text = TSchedulerPainter::SaturdayTextColor();
  if (cell.Day == QDate::currentDate()) {
    p.fillRect(QRectF(cell.Rect.left() + 1, cell.Rect.top() + 1, cell.Rect.width() - 2, FLineH - 1),
               TSchedulerPainter::TodayColor().lighter(150));
  }
  p.setPen(text);
  p.drawText(caption, Qt::AlignRight | Qt::AlignVCenter, CellCaption(cell.Day));
  if (holiday) p.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter, holidays->Name(cell.Day));
}

QRect TSchedulerCellView::InplaceRect() const {
  const TSchedulerSelection& sel = Scheduler().Selection();
  if (!sel.HasTimeRange()) return {};
  for (int c = 0; c < FCells.size(); ++c)
    if (FCells[c].Day == sel.TimeStart().date())
      return LineRect(c, 1).adjusted(0, 0, 0, 4).toRect();
  return {};
}

void TSchedulerCellView::mousePressEvent(QMouseEvent* e) {
  setFocus(Qt::MouseFocusReason);
  if (e->button() != Qt::LeftButton) return;
  EnsureLayout();
  const QDate day = DayAt(e->position());
  if (!day.isValid()) return;
  FAnchorDay = day;
  const qint64 hit = EventAt(e->position());
  Scheduler().SelectEvent(hit);
  if (hit != 0) {
    const TSchedulerEvent* ev = FindLoaded(hit);
    if (!ev) return;
    FDrag = TDrag::Move;
    FDragId = hit;
    FOrigStart = ev->Start;
    FOrigFinish = ev->Finish;
    return;
  }
  FDrag = TDrag::Select;
  Scheduler().SelectTime(QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)), true);
}

void TSchedulerCellView::mouseMoveEvent(QMouseEvent* e) {
  if (FDrag == TDrag::None) return;
  const QDate day = DayAt(e->position());
  if (!day.isValid()) return;
  if (FDrag == TDrag::Select) {
    const QDate from = std::min(FAnchorDay, day), to = std::max(FAnchorDay, day);
    Scheduler().SelectTime(QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0)),
                           true);
  } else {
    const qint64 days = FAnchorDay.daysTo(day);
    SetPreview(FDragId, FOrigStart.addDays(days), FOrigFinish.addDays(days));
  }
}

void TSchedulerCellView::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  mouseMoveEvent(e);
  const TDrag drag = FDrag;
  FDrag = TDrag::None;
  if (drag != TDrag::Move || PreviewId() == 0) return;
  const QDateTime start = PreviewStart();
  const qint64 id = PreviewId();
  ClearPreview();
  if (start != FOrigStart) Scheduler().MoveEvent(id, start);
}
