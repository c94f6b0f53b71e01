// TReturnRadioButton: a radio button on which Enter moves to the next control of the window
// and Shift+Enter to the previous one (see TReturnKeyRule); Shift+Up and
// Shift+Down move likewise. Space keeps its usual meaning.
#pragma once

#include <QRadioButton>

class TReturnRadioButton : public QRadioButton {
  Q_OBJECT
  Q_PROPERTY(bool ReturnNext READ ReturnNext WRITE SetReturnNext)

 public:
  explicit TReturnRadioButton(QWidget* parent = nullptr);
  TReturnRadioButton(const QString& text, QWidget* parent = nullptr);

  bool ReturnNext() const { return FReturnNext; }
  void SetReturnNext(bool value) { FReturnNext = value; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool FReturnNext = true;
};
