// TFormAboutThis: the about dialog, a fixed dialog with a read-only text
// describing what the program does.
#pragma once

#include <QDialog>

class TFormAboutThis : public QDialog {
  Q_OBJECT

 public:
  explicit TFormAboutThis(QWidget* parent = nullptr);
  static QString Description();
};
