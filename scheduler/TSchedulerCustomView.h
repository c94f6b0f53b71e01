// TSchedulerCustomView: the base of every scheduler view.
//
// A view works in two steps. DoLayout() reads the visible range from the
// storage (only that range) and computes geometry: the day cells or
// columns and one hit rectangle per drawn event piece, kept in FHits.
// DoPaint() draws from that geometry only. The layout is recomputed lazily
// on the next paint after Invalidate() (selection, options, storage or size
// changed), so several changes in a row cost one layout.
//
// Shared behaviour: typing or composing text over a selected time range
// opens the in-place editor there (the composition is forwarded so its
// preedit shows in the editor) and Enter creates the event.
// Also: click selects an event, double-click opens the editor
// (on empty space: a new event over the selected time range), Delete and
// the context menu delete the selected event through the scheduler (and so
// through the before-deleting hook).
//
// Keys: every view moves its selected day or slot with the arrows, stretches
// it with Shift+arrows, and knows Home/End and PageUp/PageDown (each view
// says how); a selection made with the keys lets go of the selected event,
// so Enter then opens the in-place editor over it. Dragging the ends of an
// event resizes it in every view but the year view.
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

#include "scheduler/TSchedulerEvent.h"
#include "scheduler/TSchedulerInplaceEdit.h"

class QMenu;
class TScheduler;

class TSchedulerCustomView : public QWidget {
  Q_OBJECT

 public:
  explicit TSchedulerCustomView(TScheduler& scheduler, QWidget* parent = nullptr);

  TScheduler& Scheduler() const { return FScheduler; }
  // The days this view shows for the current selection and options.
  virtual QList<QDate> VisibleDays() const = 0;
  void Invalidate();
  void EnsureLayout();

  // Geometry queries (after EnsureLayout), for mouse handling and tests.
  qint64 EventAt(const QPointF& p) const;
  QRectF EventRect(qint64 id) const;  // the first drawn piece; empty when not shown
  virtual QRectF DayRect(QDate day) const = 0;
  virtual std::optional<QDateTime> TimeAt(const QPointF& p) const;
  int LaidOutEventCount() const { return static_cast<int>(FEvents.size()); }

  // In-place caption editing over the selected time range: typing (or an
  // input-method composition) on a view with a selected range opens it.
  bool StartInplaceEdit(const QString& initial = QString());
  TSchedulerInplaceEdit* InplaceEditor() const { return FEditor; }

 signals:
  void EventClicked(qint64 id);
  void EventDoubleClicked(qint64 id);

 protected:
  struct THit {
    qint64 Id = 0;
    QRectF Rect;
    QDate Day;
  };

  virtual void DoLayout() = 0;
  virtual void DoPaint(QPainter& p) = 0;

  // Loads the events overlapping [first, last + 1 day) into FEvents, with
  // the event being dragged shown at its preview times.
  void LoadEvents(QDate first, QDate last);
  void SetPreview(qint64 id, const QDateTime& start, const QDateTime& finish);
  void ClearPreview();
  // Ends a drag of the previewed event: the storage hears of it once, and
  // only when the times really changed from (origStart, origFinish). A move
  // keeps the event's length; anything else is a resize.
  void CommitPreview(bool move, const QDateTime& origStart, const QDateTime& origFinish);
  qint64 PreviewId() const { return FPreviewId; }
  QDateTime PreviewStart() const { return FPreviewStart; }
  QDateTime PreviewFinish() const { return FPreviewFinish; }
  const TSchedulerEvent* FindLoaded(qint64 id) const;
  void AddHit(qint64 id, const QRectF& r, QDate day) { FHits.append({id, r, day}); }
  void ClearHits() { FHits.clear(); }
  const QList<THit>& Hits() const { return FHits; }
  const QList<TSchedulerEvent>& Events() const { return FEvents; }
  void PaintSelectionFrame(QPainter& p);
  // A selection made with the keyboard: the selected event is let go, so
  // Enter and typing act on the new range.
  void SelectByKey(const QDateTime& start, const QDateTime& finish, bool allDay);
  // Limits the shift of one end of an event (by whole units) so the event
  // keeps a positive length: the start stays before the finish and the
  // finish after the start.
  static qint64 ClampResizeDelta(qint64 delta, qint64 length, qint64 unit, bool startEdge);
  static constexpr int kResizeEdge = 4;  // pixels at an event's end that resize it

  bool event(QEvent* e) override;  // tool tips; a click ends the in-place edit
  void paintEvent(QPaintEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  virtual void FillContextMenu(QMenu& menu, qint64 id);
  // Where the in-place editor goes for the selected time range; empty when
  // this view cannot show the range.
  virtual QRect InplaceRect() const { return {}; }
  void inputMethodEvent(QInputMethodEvent* e) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 private:
  TScheduler& FScheduler;
  QList<TSchedulerEvent> FEvents;
  QHash<qint64, qsizetype> FEventIndex;  // ID -> position in FEvents
  QList<THit> FHits;
  QPointer<TSchedulerInplaceEdit> FEditor;
  qint64 FPreviewId = 0;
  QDateTime FPreviewStart;
  QDateTime FPreviewFinish;
  bool FLayoutValid = false;
};
