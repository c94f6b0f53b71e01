/*
 * Draws a grid of FRowCount by FColumnCount month blocks starting at FFirstMonth, each with a
 * title, a weekday header, a week strip on the left and up to six week rows, and lets the mouse
 * and keys pick days or whole weeks. Metrics derives every size from the font; BlockRect, DayRect,
 * DateAt and WeekAt map between dates and pixels with those sizes. A press fixes FAnchor, dragging
 * moves FCursor and only the highlight, and release or a key calls EmitRange, which expands the
 * range through a TSchedulerSelection and emits RangeSelected; Ctrl+click toggles single days and
 * emits DaysSelected. Days with stored events are drawn bold, and the storage's Changed signal
 * repaints.
 */
#include "scheduler/TSchedulerDateNavigator.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "scheduler/TSchedulerDates.h"
#include "scheduler/TSchedulerHolidays.h"
#include "scheduler/TSchedulerPainter.h"
#include "scheduler/TSchedulerSelection.h"

namespace {
// A month needs at most six week rows: a 31-day month whose first day is in the last column covers
// 6 + 31 = 37 cells.
constexpr int kWeekRows = 6;
}

TSchedulerDateNavigator::TSchedulerDateNavigator(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  const QDate today = Today();
  // The page opens on the month of Today(), normalised to its first day.
  FFirstMonth = QDate(today.year(), today.month(), 1);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TSchedulerDateNavigator::SetRowCount(int rows) {
  // Rows and columns are kept within 1 to 12; updateGeometry lets the layout read the new
  // sizeHint.
  FRowCount = std::clamp(rows, 1, 12);
  updateGeometry();
  update();
}

void TSchedulerDateNavigator::SetColumnCount(int columns) {
  FColumnCount = std::clamp(columns, 1, 12);
  updateGeometry();
  update();
}

void TSchedulerDateNavigator::SetStartOfWeek(Qt::DayOfWeek day) {
  FStartOfWeek = day;
  update();
}

void TSchedulerDateNavigator::SetHolidays(const TSchedulerHolidays* holidays) {
  FHolidays = holidays;
  update();
}

void TSchedulerDateNavigator::SetStorage(TSchedulerStorage* storage) {
  // The old storage's signals to this widget are dropped, so its changes no longer repaint here.
  if (FStorage) disconnect(FStorage, nullptr, this, nullptr);
  FStorage = storage;
  if (FStorage) connect(FStorage, &TSchedulerStorage::Changed, this, qOverload<>(&QWidget::update));
  update();
}

QSet<QDate> TSchedulerDateNavigator::BusyDays() const {
  QSet<QDate> busy;
  if (!FStorage) return busy;
  const QDate first = FFirstMonth;
  // Last shown day: from 1 May with 2x3 blocks, 1 May plus 6 months is 1 Nov, minus a day is 31
  // Oct.
  const QDate last = FFirstMonth.addMonths(FRowCount * FColumnCount).addDays(-1);
  const QList<TSchedulerEvent> events = FStorage->EventsInRange(
      QDateTime(first, QTime(0, 0)), QDateTime(last.addDays(1), QTime(0, 0)));
  for (const TSchedulerEvent& e : events) {
    // Each event is clipped to the shown range, and every day it touches is marked busy.
    const QDate to = std::min(e.LastDay(), last);
    for (QDate d = std::max(e.FirstDay(), first); d <= to; d = d.addDays(1)) busy.insert(d);
  }
  return busy;
}

void TSchedulerDateNavigator::SetToday(QDate today) {
  FToday = today;
  update();
}

QDate TSchedulerDateNavigator::Today() const {
  // A date set through SetToday takes the place of the clock while it is valid.
  return FToday.isValid() ? FToday : QDate::currentDate();
}

void TSchedulerDateNavigator::SetSelectedDays(const QList<QDate>& days) {
  // Compared before overwriting, so SelectionChanged fires only for a real change.
  const bool changed = days != FSelected;
  FSelected = days;
  if (!days.isEmpty()) {
    // A long selection (the weeks of a month) keeps its middle in view.
    EnsureVisible(days.size() > 7 ? days[days.size() / 2] : days.first());
    // Cursor and anchor stay where they are while still inside the new selection; otherwise both
    // go to its first day.
    if (!FCursor.isValid() || !days.contains(FCursor)) FCursor = days.first();
    if (!FAnchor.isValid() || !days.contains(FAnchor)) FAnchor = days.first();
  }
  update();
  if (changed && !days.isEmpty()) emit SelectionChanged(days.first(), days.last());
}

void TSchedulerDateNavigator::SetFirstMonth(QDate month) {
  if (!month.isValid()) return;
  // Any day of the month is accepted and normalised to its first.
  FFirstMonth = QDate(month.year(), month.month(), 1);
  update();
}

void TSchedulerDateNavigator::EnsureVisible(QDate day) {
  // Last shown month: from May with 3 blocks, July. A day in August or April makes that month the
  // first one shown.
  const QDate last = FFirstMonth.addMonths(FRowCount * FColumnCount - 1);
  const QDate month(day.year(), day.month(), 1);
  if (month < FFirstMonth || month > last) FFirstMonth = month;
}

TSchedulerDateNavigator::TMetrics TSchedulerDateNavigator::Metrics() const {
  const QFontMetrics fm(font());
  TMetrics m{};
  // A cell fits two digits plus 10 pixels; a block is strip + 7 cells + 8 wide and title + header
  // row + 6 week rows + 6 high.
  m.CellW = fm.horizontalAdvance(QStringLiteral("00")) + 10;
  m.CellH = fm.height() + 4;
  m.StripW = 8;
  m.TitleH = fm.height() + 8;
  m.BlockW = m.StripW + 7 * m.CellW + 8;
  m.BlockH = m.TitleH + (kWeekRows + 1) * m.CellH + 6;
  return m;
}

QSize TSchedulerDateNavigator::sizeHint() const {
  const TMetrics m = Metrics();
  return {m.BlockW * FColumnCount, m.BlockH * FRowCount};
}

QRect TSchedulerDateNavigator::BlockRect(int index) const {
  const TMetrics m = Metrics();
  // Blocks run row by row: with 3 columns, index 4 is row 1, column 1.
  const int row = index / FColumnCount;
  const int col = index % FColumnCount;
  return {col * m.BlockW, row * m.BlockH, m.BlockW, m.BlockH};
}

int TSchedulerDateNavigator::RowOfDay(QDate day, QDate month) const {
  // Week row of a day: if the 1st is in column 3, the 10th lies in row (3 + 9) / 7 = 1.
  return (TSchedulerDates::WeekColumn(month, FStartOfWeek) + day.day() - 1) / 7;
}

QRect TSchedulerDateNavigator::DayRect(QDate day) const {
  if (!day.isValid()) return {};
  const QDate month(day.year(), day.month(), 1);
  // Months before FFirstMonth or past the last block give a negative or too large index and an
  // empty rectangle.
  const int index = (month.year() - FFirstMonth.year()) * 12 + month.month() - FFirstMonth.month();
  if (index < 0 || index >= FRowCount * FColumnCount) return {};
  const TMetrics m = Metrics();
  const QRect block = BlockRect(index);
  // Four pixels of margin and the week strip come before the first column; the "1 +" skips the
  // weekday header row.
  const int x = block.x() + 4 + m.StripW + TSchedulerDates::WeekColumn(day, FStartOfWeek) * m.CellW;
  const int y = block.y() + m.TitleH + (1 + RowOfDay(day, month)) * m.CellH;
  return {x, y, m.CellW, m.CellH};
}

QRect TSchedulerDateNavigator::WeekStripRect(QDate day) const {
  const QRect r = DayRect(day);
  if (r.isEmpty()) return {};
  const TMetrics m = Metrics();
  // The block's x is recovered by rounding the cell's x down to a multiple of BlockW.
  const int blockX = BlockRect(0).x() + (r.x() / m.BlockW) * m.BlockW;
  return {blockX + 4, r.y(), m.StripW, r.height()};
}

QDate TSchedulerDateNavigator::DateAt(const QPoint& p) const {
  const TMetrics m = Metrics();
  if (p.x() < 0 || p.y() < 0) return {};
  const int col = p.x() / m.BlockW;
  const int row = p.y() / m.BlockH;
  if (col >= FColumnCount || row >= FRowCount) return {};
  const QRect block = BlockRect(row * FColumnCount + col);
  const QDate month = MonthOfBlock(row * FColumnCount + col);
  const int x = p.x() - block.x() - 4 - m.StripW;
  const int y = p.y() - block.y() - m.TitleH - m.CellH;
  // Points in the title, header or margins give no date.
  if (x < 0 || y < 0 || x >= 7 * m.CellW || y >= kWeekRows * m.CellH) return {};
  const QDate rowStart = TSchedulerDates::WeekStart(month, FStartOfWeek).addDays(7 * (y / m.CellH));
  const QDate day = rowStart.addDays(x / m.CellW);
  // Cells holding days of the neighbouring months are blank, so they give no date either.
  return day.month() == month.month() ? day : QDate();
}

QDate TSchedulerDateNavigator::WeekAt(const QPoint& pos) const {
  const TMetrics m = Metrics();
  const int blockX = (pos.x() / m.BlockW) * m.BlockW;
  const int inStrip = pos.x() - blockX - 4;
  if (inStrip < 0 || inStrip >= m.StripW) return {};
  // Cell centres are probed left to right, so a week whose first columns are blank still yields
  // its first day in this month.
  for (int col = 0; col < 7; ++col) {
    const QDate d = DateAt({blockX + 4 + m.StripW + col * m.CellW + m.CellW / 2, pos.y()});
    if (d.isValid()) return d;
  }
  return {};
}

void TSchedulerDateNavigator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setFont(font());
  p.fillRect(rect(), palette().base());
  const QSet<QDate> busy = BusyDays();
  // The busy set is read from storage once per paint and shared by every block.
  for (int i = 0; i < FRowCount * FColumnCount; ++i) PaintBlock(p, i, busy);
  if (hasFocus()) {
    p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
    p.drawRect(rect().adjusted(0, 0, -1, -1));
  }
}

void TSchedulerDateNavigator::PaintBlock(QPainter& p, int index, const QSet<QDate>& busy) const {
  const TMetrics m = Metrics();
  const QRect block = BlockRect(index);
  const QDate month = MonthOfBlock(index);
  const QRect title(block.x() + 4, block.y() + 2, block.width() - 8, m.TitleH - 4);
  TSchedulerPainter::DrawHeader(p, title, TSchedulerDates::MonthTitle(month), palette());
  p.setPen(palette().text().color());
  // Arrows sit only on the first block and on the last block of the top row, where
  // HandleArrowClick looks for them.
  if (index == 0) p.drawText(title.adjusted(4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, "◀");
  if (index == FColumnCount - 1)
    p.drawText(title.adjusted(0, 0, -4, 0), Qt::AlignVCenter | Qt::AlignRight, "▶");
  const int headY = block.y() + m.TitleH;
  for (int col = 0; col < 7; ++col) {
    // Qt numbers Monday 1 to Sunday 7; with a Monday start, column 6 gives (0 + 6) % 7 + 1 = 7,
    // Sunday.
    const int dow = (static_cast<int>(FStartOfWeek) - 1 + col) % 7 + 1;
    const QRect r(block.x() + 4 + m.StripW + col * m.CellW, headY, m.CellW, m.CellH);
    p.setPen(dow == Qt::Sunday     ? TSchedulerPainter::SundayTextColor()
             : dow == Qt::Saturday ? TSchedulerPainter::SaturdayTextColor()
                                   : palette().text().color());
    p.drawText(r, Qt::AlignCenter, TSchedulerDates::WeekdayName(dow));
  }
  p.setPen(TSchedulerPainter::GridColor(palette()));
  p.drawLine(block.x() + 4, headY + m.CellH - 1, block.right() - 4, headY + m.CellH - 1);
  for (QDate d = month; d.month() == month.month(); d = d.addDays(1))
    PaintDay(p, DayRect(d), d, busy.contains(d));
}

void TSchedulerDateNavigator::PaintDay(QPainter& p, const QRect& r, QDate day, bool busy) const {
  // binary_search finds the day only when FSelected is in ascending order.
  const bool selected = std::binary_search(FSelected.begin(), FSelected.end(), day);
  const bool holiday = FHolidays && FHolidays->IsHoliday(day);
  if (selected) p.fillRect(r.adjusted(0, 1, 0, -1), palette().highlight());
  QColor text = palette().text().color();
  // Holidays take the Sunday colour, Saturdays keep theirs unless a holiday, and selection
  // overrides both.
  if (day.dayOfWeek() == Qt::Sunday || holiday) text = TSchedulerPainter::SundayTextColor();
  if (day.dayOfWeek() == Qt::Saturday && !holiday) text = TSchedulerPainter::SaturdayTextColor();
  if (selected) text = palette().highlightedText().color();
  p.setPen(text);
  QFont f = font();
  // Busy days are bold and holidays underlined; the plain font is restored after the number is
  // drawn.
  f.setBold(busy);
  f.setUnderline(holiday);
  p.setFont(f);
  p.drawText(r, Qt::AlignCenter, QString::number(day.day()));
  p.setFont(font());
  if (day == Today()) {
    p.setPen(QPen(TSchedulerPainter::TodayColor(), 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(1, 1, -1, -1));
  }
}

bool TSchedulerDateNavigator::HandleArrowClick(const QPoint& pos) {
  const TMetrics m = Metrics();
  const QRect first = BlockRect(0);
  const QRect last = BlockRect(FColumnCount - 1);
  // Hot zones are two cells wide at the left of the first block's title and the right of the last
  // top-row block's title.
  if (QRect(first.x(), first.y(), m.CellW * 2, m.TitleH).contains(pos)) {
    SetFirstMonth(FFirstMonth.addMonths(-1));
    return true;
  }
  if (QRect(last.right() - m.CellW * 2, last.y(), m.CellW * 2, m.TitleH).contains(pos)) {
    SetFirstMonth(FFirstMonth.addMonths(1));
    return true;
  }
  return false;
}

void TSchedulerDateNavigator::mousePressEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  const QPoint pos = e->position().toPoint();
  if (HandleArrowClick(pos)) return;
  QDate day = DateAt(pos);
  FDragKind = TSchedulerSelectKind::Days;
  if (!day.isValid()) {
    day = WeekAt(pos);
    FDragKind = TSchedulerSelectKind::Weeks;
  }
  if (!day.isValid()) return;
  // Ctrl only toggles in the day grid: a selected day is removed unless it is the last one, an
  // unselected one added, and the list re-sorted for the binary search in PaintDay.
  if (e->modifiers() & Qt::ControlModifier && FDragKind == TSchedulerSelectKind::Days) {
    QList<QDate> days = FSelected;
    if (days.contains(day) && days.size() > 1)
      days.removeAll(day);
    else if (!days.contains(day))
      days.append(day);
    std::sort(days.begin(), days.end());
    SetSelectedDays(days);
    emit DaysSelected(days);
    return;
  }
  // Shift keeps the existing anchor so the drag extends from it; without Shift or a valid anchor
  // the pressed day becomes the anchor.
  if (!(e->modifiers() & Qt::ShiftModifier) || !FAnchor.isValid()) FAnchor = day;
  FDragging = true;
  DragTo(day);
}

void TSchedulerDateNavigator::mouseMoveEvent(QMouseEvent* e) {
  if (!FDragging) return;
  const QPoint pos = e->position().toPoint();
  QDate day = DateAt(pos);
  if (!day.isValid()) day = WeekAt(pos);
  if (day.isValid()) DragTo(day);
}

void TSchedulerDateNavigator::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !FDragging) return;
  FDragging = false;
  // The range is passed earliest first whichever way the drag went.
  EmitRange(std::min(FAnchor, FCursor), std::max(FAnchor, FCursor), FDragKind);
}

// While dragging only the highlight follows; the owner hears of the range
// once, on release, so the views lay out once per drag.
void TSchedulerDateNavigator::DragTo(QDate day) {
  FCursor = day;
  // A local selection expands the range by kind (whole weeks on the strip) for the highlight
  // without telling anyone.
  TSchedulerSelection s;
  s.SelectRange(FAnchor, day, FDragKind, FStartOfWeek);
  FSelected = s.Days();
  update();
}

void TSchedulerDateNavigator::EmitRange(QDate first, QDate last, TSchedulerSelectKind kind) {
  TSchedulerSelection s;
  s.SelectRange(first, last, kind, FStartOfWeek);
  FSelected.clear();  // so SetSelectedDays reports the change
  SetSelectedDays(s.Days());
  emit RangeSelected(first, last, kind);
}

void TSchedulerDateNavigator::MoveCursor(int days, bool extend) {
  // With no cursor yet, moves start from today.
  const QDate from = FCursor.isValid() ? FCursor : Today();
  FCursor = from.addDays(days);
  // Without Shift the anchor follows the cursor, so a single day is selected.
  if (!extend) FAnchor = FCursor;
  EnsureVisible(FCursor);
  EmitRange(std::min(FAnchor, FCursor), std::max(FAnchor, FCursor), TSchedulerSelectKind::Days);
}

void TSchedulerDateNavigator::keyPressEvent(QKeyEvent* e) {
  const bool extend = e->modifiers() & Qt::ShiftModifier;
  const QDate from = FCursor.isValid() ? FCursor : Today();
  switch (e->key()) {
    case Qt::Key_Left:
      MoveCursor(-1, extend);
      break;
    case Qt::Key_Right:
      MoveCursor(1, extend);
      break;
    case Qt::Key_Up:
      MoveCursor(-7, extend);
      break;
    case Qt::Key_Down:
      MoveCursor(7, extend);
      break;
    case Qt::Key_PageUp:
      // The step is one calendar month; QDate::addMonths clamps the day, so from 31 January
      // PageDown goes 28 days (non-leap year) to 28 February.
      MoveCursor(static_cast<int>(from.daysTo(from.addMonths(-1))), extend);
      break;
    case Qt::Key_PageDown:
      MoveCursor(static_cast<int>(from.daysTo(from.addMonths(1))), extend);
      break;
    default:
      QWidget::keyPressEvent(e);
      return;
  }
}

void TSchedulerDateNavigator::changeEvent(QEvent* e) {
  // A new font changes Metrics, so the size hint is refreshed.
  if (e->type() == QEvent::FontChange) updateGeometry();
  QWidget::changeEvent(e);
}
