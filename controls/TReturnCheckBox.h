// TReturnCheckBox: a check box on which Enter moves to the next control of the window
// and Shift+Enter to the previous one (see TReturnKeyRule); Shift+Up and
// Shift+Down move likewise. Space keeps its usual meaning.
#pragma once

#include <QCheckBox>

class TReturnCheckBox : public QCheckBox {
  Q_OBJECT
  Q_PROPERTY(bool ReturnNext READ ReturnNext WRITE SetReturnNext)

 public:
  explicit TReturnCheckBox(QWidget* parent = nullptr);
  TReturnCheckBox(const QString& text, QWidget* parent = nullptr);

  bool ReturnNext() const { return FReturnNext; }
  void SetReturnNext(bool value) { FReturnNext = value; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool FReturnNext = true;
};
