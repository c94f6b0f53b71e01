/*
 * Each key press goes through TReturnKeyRule first. Keys it moves focus for are accepted and stop
 * there, and all others reach QCheckBox unchanged.
 */
#include "controls/TReturnCheckBox.h"

#include <QKeyEvent>

#include "controls/TReturnKeyRule.h"

TReturnCheckBox::TReturnCheckBox(QWidget* parent) : QCheckBox(parent) {}

TReturnCheckBox::TReturnCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent) {}

void TReturnCheckBox::keyPressEvent(QKeyEvent* event) {
  if (TReturnKeyRule::Apply(*this, *event, FReturnNext)) {
    event->accept();
    return;
  }
  QCheckBox::keyPressEvent(event);
}
