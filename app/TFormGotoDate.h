// TFormGotoDate: the go-to-date dialog, a date and the view to show it in.
#pragma once

#include <QDate>
#include <QDialog>

#include "scheduler/TSchedulerOptions.h"

class QComboBox;
class QDateEdit;

class TFormGotoDate : public QDialog {
  Q_OBJECT

 public:
  TFormGotoDate(QDate date, TSchedulerViewMode mode, QWidget* parent = nullptr);

  QDate Date() const;
  TSchedulerViewMode ViewMode() const;

 private:
  QDateEdit* FDate;
  QComboBox* FMode;
};
