/*
 * Each key press goes through TReturnKeyRule first. Keys it moves focus for are accepted and stop
 * there, and all others reach QRadioButton, so its own keys still work.
 */
#include "controls/TReturnRadioButton.h"

#include <QKeyEvent>

#include "controls/TReturnKeyRule.h"

TReturnRadioButton::TReturnRadioButton(QWidget* parent) : QRadioButton(parent) {}

TReturnRadioButton::TReturnRadioButton(const QString& text, QWidget* parent)
    : QRadioButton(text, parent) {}

void TReturnRadioButton::keyPressEvent(QKeyEvent* event) {
  if (TReturnKeyRule::Apply(*this, *event, FReturnNext)) {
    event->accept();
    return;
  }
  QRadioButton::keyPressEvent(event);
}
