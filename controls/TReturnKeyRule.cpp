/*
 * MoveFor turns a key press into forward, backward or no move. Apply then walks the focus chain
 * the way Tab and Shift+Tab would, and the controls call it from keyPressEvent before their base
 * handling.
 */
#include "controls/TReturnKeyRule.h"

#include <QKeyEvent>
#include <QWidget>

bool TReturnKeyRule::Apply(QWidget& control, const QKeyEvent& event, bool returnNext) {
  const TMove move = MoveFor(event, returnNext);
  if (move == TMove::None) return false;
  // Walk the window's focus chain to the next control that takes Tab focus,
  // as Tab and Shift+Tab would.
  QWidget* target = &control;
  for (;;) {
    target = move == TMove::Next ? target->nextInFocusChain() : target->previousInFocusChain();
    if (target == &control) return true;  // nothing else can take the focus
    const bool takesTab = (target->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
    // Widgets without Tab focus, and hidden, disabled or other-window widgets, are passed over.
    // The loop stops at the first match or on returning to the control itself.
    if (takesTab && target->isVisibleTo(control.window()) && target->isEnabled() &&
        target->window() == control.window()) {
      target->setFocus(move == TMove::Next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
}

TReturnKeyRule::TMove TReturnKeyRule::MoveFor(const QKeyEvent& event, bool returnNext) {
  const bool shift = event.modifiers().testFlag(Qt::ShiftModifier);
  const int key = event.key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  // With ReturnNext off, Enter falls through to None and reaches the base control, while Shift+Up
  // and Shift+Down still move.
  if (returnNext && enter) return shift ? TMove::Previous : TMove::Next;
  if (shift && key == Qt::Key_Up) return TMove::Previous;
  if (shift && key == Qt::Key_Down) return TMove::Next;
  return TMove::None;
}
