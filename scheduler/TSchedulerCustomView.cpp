/*
 * Implements the behaviour every scheduler view shares: lazy layout, hit lookup, loading events
 * with a drag preview, keys, double-clicks, the context menu, tool tips and the in-place caption
 * editor. Invalidate marks the layout stale and schedules a paint; paintEvent and the mouse, menu,
 * tool-tip and editor paths call EnsureLayout first, which empties FHits and lets the subclass's
 * DoLayout refill them through AddHit. A drag calls SetPreview, so later loads show the dragged
 * event at its preview times, and ends with CommitPreview, which drops the preview and tells the
 * scheduler at most once. The editor is held by a QPointer, so once deleted it reads as null.
 */
#include "scheduler/TSchedulerCustomView.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include "scheduler/TScheduler.h"
#include "scheduler/TSchedulerDates.h"
#include "scheduler/TSchedulerInplaceEdit.h"
#include "scheduler/TSchedulerPainter.h"
#include "scheduler/TSchedulerStorage.h"

TSchedulerCustomView::TSchedulerCustomView(TScheduler& scheduler, QWidget* parent)
    : QWidget(parent), FScheduler(scheduler) {
  // Strong focus so arrow keys and typing reach keyPressEvent; mouse tracking so mouseMoveEvent
  // also sees moves with no button held.
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  // paintEvent fills the whole rectangle itself, so Qt need not erase first; input-method events
  // are enabled so compositions reach inputMethodEvent.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAttribute(Qt::WA_InputMethodEnabled);
}

void TSchedulerCustomView::Invalidate() {
  FLayoutValid = false;
  update();
}

void TSchedulerCustomView::EnsureLayout() {
  if (FLayoutValid) return;
  // The flag is set before DoLayout runs, so an EnsureLayout reached from inside DoLayout returns
  // at once instead of recursing.
  FLayoutValid = true;
  FHits.clear();
  DoLayout();
}

qint64 TSchedulerCustomView::EventAt(const QPointF& p) const {
  // Later hits are drawn on top, so search from the end.
  for (auto it = FHits.crbegin(); it != FHits.crend(); ++it)
    if (it->Rect.contains(p)) return it->Id;
  // Zero stands for "no event"; callers compare against zero before using the id.
  return 0;
}

QRectF TSchedulerCustomView::EventRect(qint64 id) const {
  for (const THit& h : FHits)
    if (h.Id == id) return h.Rect;
  return {};
}

std::optional<QDateTime> TSchedulerCustomView::TimeAt(const QPointF&) const {
  return std::nullopt;
}

void TSchedulerCustomView::LoadEvents(QDate first, QDate last) {
  FEvents.clear();
  FEventIndex.clear();
  TSchedulerStorage* storage = FScheduler.Storage();
  if (!storage || !first.isValid() || !last.isValid()) return;
  // Half-open range of whole days: first = last = 3 May loads events overlapping [3 May 00:00, 4
  // May 00:00).
  FEvents = storage->EventsInRange(QDateTime(first, QTime(0, 0)),
                                   QDateTime(last.addDays(1), QTime(0, 0)));
  FEventIndex.reserve(FEvents.size());
  // QHash::insert replaces, so with a repeated ID the index keeps the later position.
  for (qsizetype i = 0; i < FEvents.size(); ++i) FEventIndex.insert(FEvents[i].ID, i);
  if (FPreviewId == 0) return;
  // Only a previewed event that lies in the loaded range is patched; one outside it is not shown
  // at all.
  for (TSchedulerEvent& e : FEvents) {
    if (e.ID != FPreviewId) continue;
    e.Start = FPreviewStart;
    e.Finish = FPreviewFinish;
  }
}

void TSchedulerCustomView::SetPreview(qint64 id, const QDateTime& start, const QDateTime& finish) {
  FPreviewId = id;
  FPreviewStart = start;
  FPreviewFinish = finish;
  Invalidate();
}

void TSchedulerCustomView::ClearPreview() {
  if (FPreviewId == 0) return;
  FPreviewId = 0;
  Invalidate();
}

void TSchedulerCustomView::CommitPreview(bool move, const QDateTime& origStart,
                                         const QDateTime& origFinish) {
  if (FPreviewId == 0) return;
  // Copied before ClearPreview, which zeroes FPreviewId; a drop at the original times then reaches
  // neither MoveEvent nor ResizeEvent.
  const QDateTime start = FPreviewStart, finish = FPreviewFinish;
  const qint64 id = FPreviewId;
  ClearPreview();
  if (start == origStart && finish == origFinish) return;
  if (move)
    Scheduler().MoveEvent(id, start);
  else
    Scheduler().ResizeEvent(id, start, finish);
}

const TSchedulerEvent* TSchedulerCustomView::FindLoaded(qint64 id) const {
  const auto it = FEventIndex.constFind(id);
  // The pointer points into FEvents and lasts only until the next LoadEvents clears that list.
  return it == FEventIndex.cend() ? nullptr : &FEvents[*it];
}

void TSchedulerCustomView::PaintSelectionFrame(QPainter& p) {
  if (!hasFocus()) return;
  p.setPen(QPen(palette().highlight().color(), 1, Qt::DotLine));
  p.setBrush(Qt::NoBrush);
  // The half-pixel inset puts the 1-pixel pen on pixel centres, so the whole frame lands inside
  // the widget.
  p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void TSchedulerCustomView::SelectByKey(const QDateTime& start, const QDateTime& finish,
                                       bool allDay) {
  FScheduler.SelectEvent(0);
  FScheduler.SelectTime(start, finish, allDay);
}

qint64 TSchedulerCustomView::ClampResizeDelta(qint64 delta, qint64 length, qint64 unit,
                                              bool startEdge) {
  if (unit <= 0) return 0;
  // Worked example: length 3600, unit 900 gives room (3599/900)*900 = 2700, so the start may move
  // at most +2700 and the finish at least -2700, leaving one unit; a length of 100 gives room 0,
  // and no shrinking.
  const qint64 room = length > 0 ? (length - 1) / unit * unit : 0;
  return startEdge ? std::min(delta, room) : std::max(delta, -room);
}

void TSchedulerCustomView::paintEvent(QPaintEvent*) {
  EnsureLayout();
  QPainter p(this);
  p.setFont(font());
  // Background first, as the widget is marked opaque and nothing else erases it.
  p.fillRect(rect(), palette().base());
  DoPaint(p);
}

void TSchedulerCustomView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // A new size needs new geometry, so the layout is rebuilt on the next paint.
  Invalidate();
}

void TSchedulerCustomView::keyPressEvent(QKeyEvent* e) {
  // Delete without a selected event falls through and ends in QWidget's handler.
  if (e->key() == Qt::Key_Delete && FScheduler.SelectedEventId() != 0) {
    FScheduler.DeleteSelectedEvent();
    return;
  }
  const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
  if (enter && FScheduler.SelectedEventId() != 0) {
    FScheduler.EditEvent(FScheduler.SelectedEventId());
    return;
  }
  // The first character must be printable and Ctrl/Alt must be up, so shortcuts are not taken as
  // caption text.
  const bool printable = !e->text().isEmpty() && e->text().at(0).isPrint() &&
                         !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  // Printable text seeds the editor; Enter and F2 open it empty. If it cannot open (no range, or
  // an empty InplaceRect) the key goes on to QWidget's handler.
  if ((enter || e->key() == Qt::Key_F2 || printable) &&
      StartInplaceEdit(printable ? e->text() : QString()))
    return;
  QWidget::keyPressEvent(e);
}

void TSchedulerCustomView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  EnsureLayout();
  const qint64 id = EventAt(e->position());
  if (id != 0) {
    FScheduler.SelectEvent(id);
    emit EventDoubleClicked(id);
    FScheduler.EditEvent(id);
  } else if (FScheduler.Selection().HasTimeRange()) {
    FScheduler.EditEvent(0);
  }
}

void TSchedulerCustomView::contextMenuEvent(QContextMenuEvent* e) {
  EnsureLayout();
  const qint64 id = EventAt(e->pos());
  // A right-click on an event selects it before the menu is built, so the menu acts on the event
  // under the mouse.
  if (id != 0) FScheduler.SelectEvent(id);
  QMenu menu(this);
  FillContextMenu(menu, id);
  // exec blocks until the menu closes; an empty menu is not shown.
  if (!menu.isEmpty()) menu.exec(e->globalPos());
}

void TSchedulerCustomView::FillContextMenu(QMenu& menu, qint64 id) {
  if (id != 0) {
    menu.addAction(QStringLiteral("開く(&O)"), this, [this, id] { FScheduler.EditEvent(id); });
    menu.addAction(QStringLiteral("削除(&D)"), this, [this, id] { FScheduler.DeleteEvent(id); });
  } else if (FScheduler.Selection().HasTimeRange()) {
    menu.addAction(QStringLiteral("新しいイベント(&N)"), this, [this] { FScheduler.EditEvent(0); });
  }
}

bool TSchedulerCustomView::StartInplaceEdit(const QString& initial) {
  EnsureLayout();
  const QRect r = InplaceRect();
  if (r.isEmpty() || !FScheduler.Selection().HasTimeRange()) return false;
  // With an editor already open, the text is inserted into it rather than opening a second one.
  if (FEditor) {
    FEditor->insert(initial);
    return true;
  }
  FScheduler.SelectEvent(0);
  auto* editor = new TSchedulerInplaceEdit(this);
  FEditor = editor;
  editor->setGeometry(r);
  editor->setText(initial);
  // The event takes the range the editor was opened for, even if a click
  // elsewhere (which ends the edit) has moved the selection meanwhile.
  const TSchedulerSelection& sel = FScheduler.Selection();
  // The range is captured by value now, so the commit uses it whatever the selection is later.
  const QDateTime start = sel.TimeStart(), finish = sel.TimeFinish();
  const bool allDay = sel.TimeRangeAllDay();
  connect(editor, &TSchedulerInplaceEdit::Committed, this,
          [this, editor, start, finish, allDay](const QString& text) {
            editor->hide();  // at once: deletion waits for the event loop
            editor->deleteLater();
            setFocus();
            // The current selection is saved, the captured range selected for
            // CreateEventInSelection, then the saved range restored if it had one.
            const TSchedulerSelection now = FScheduler.Selection();
            FScheduler.SelectTime(start, finish, allDay);
            FScheduler.CreateEventInSelection(text);
            if (now.HasTimeRange())
              FScheduler.SelectTime(now.TimeStart(), now.TimeFinish(), now.TimeRangeAllDay());
          });
  connect(editor, &TSchedulerInplaceEdit::Cancelled, this, [this, editor] {
    editor->hide();  // at once: deletion waits for the event loop
    editor->deleteLater();
    setFocus();
  });
  editor->show();
  editor->setFocus();
  return true;
}

// The first composition event reaches the view, which has the focus; it
// opens the editor and hands the event on so the preedit shows there.
void TSchedulerCustomView::inputMethodEvent(QInputMethodEvent* e) {
  // A composition carrying neither preedit nor commit text is swallowed without opening the
  // editor.
  if (e->preeditString().isEmpty() && e->commitString().isEmpty()) {
    e->accept();
    return;
  }
  if (!FEditor && !StartInplaceEdit()) {
    e->ignore();
    return;
  }
  // The same event object is handed to the editor, so the first keystroke of a composition shows
  // there.
  QCoreApplication::sendEvent(FEditor, e);
}

QVariant TSchedulerCustomView::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      // The input method is active only while there is a range to type into, and its candidate
      // window sits at the editor's place.
      return FScheduler.Selection().HasTimeRange();
    case Qt::ImCursorRectangle:
      return InplaceRect();
    case Qt::ImHints:
      return static_cast<int>(Qt::ImhNone);
    default:
      return QWidget::inputMethodQuery(query);
  }
}

bool TSchedulerCustomView::event(QEvent* e) {
  // A click on the view ends an open in-place edit first, whether or not a
  // focus change reached the editor (inactive windows get none).
  if (e->type() == QEvent::MouseButtonPress) {
    // The edit is ended before QWidget dispatches the press to mousePressEvent.
    if (FEditor) FEditor->Finish(true);
    const bool handled = QWidget::event(e);
    const QPointF pos = static_cast<QMouseEvent*>(e)->position();
    // Runs after the press was handled, so EventClicked fires only when the press left the event
    // under it selected.
    if (FScheduler.SelectedEventId() != 0 && EventAt(pos) == FScheduler.SelectedEventId())
      emit EventClicked(FScheduler.SelectedEventId());
    return handled;
  }
  // Every event other than a press or a tool tip gets Qt's default handling.
  if (e->type() != QEvent::ToolTip) return QWidget::event(e);
  auto* help = static_cast<QHelpEvent*>(e);
  EnsureLayout();
  const TSchedulerEvent* ev = FindLoaded(EventAt(help->pos()));
  if (!ev) {
    QToolTip::hideText();
    // Returning true over empty space keeps Qt from showing another tip and hides any tip still
    // shown.
    return true;
  }
  QString when = TSchedulerDates::DayHeader(ev->Start.date());
  if (!ev->IsAllDay())
    when += QLatin1Char(' ') + TSchedulerPainter::TimeText(ev->Start.time()) + QLatin1Char('-') +
            TSchedulerPainter::TimeText(ev->Finish.time());
  // A multi-day event adds its last day after the "～" separator.
  if (ev->LastDay() != ev->FirstDay())
    when += QStringLiteral(" ～ ") + TSchedulerDates::DayHeader(ev->LastDay());
  QString text = ev->Caption + QLatin1Char('\n') + when;
  if (!ev->Location.isEmpty()) text += QLatin1Char('\n') + ev->Location;
  QToolTip::showText(help->globalPos(), text, this);
  return true;
}
