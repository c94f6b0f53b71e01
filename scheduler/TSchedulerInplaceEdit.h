// TSchedulerInplaceEdit: the caption editor laid over a selected time range.
//
// Japanese text arrives through the input method: while a composition is
// open (preedit not empty) Enter and Escape belong to the input method, so
// they confirm or drop the composition and never end the edit. Only with no
// composition open does Enter commit and Escape cancel. Losing focus
// commits a non-empty text. Committed or Cancelled fires exactly once.
#pragma once

#include <QLineEdit>

class TSchedulerInplaceEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit TSchedulerInplaceEdit(QWidget* parent = nullptr);

  QString PreeditText() const { return FPreedit; }
  bool IsComposing() const { return !FPreedit.isEmpty(); }
  bool IsFinished() const { return FFinished; }
  void Finish(bool commit);

 signals:
  void Committed(const QString& text);
  void Cancelled();

 protected:
  void inputMethodEvent(QInputMethodEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  QString FPreedit;
  bool FFinished = false;
};
