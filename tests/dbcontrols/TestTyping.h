// TypeText: types a text into a widget one character at a time, as key
// presses carrying the character (QTest::keyClicks takes Latin-1 only).
#pragma once

#include <QtTest>

inline void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text)
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}
