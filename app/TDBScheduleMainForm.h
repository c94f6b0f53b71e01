// TDBScheduleMainForm: the main window, the scheduler beside the control box
// with the open tasks and the selected day's diary text.
#pragma once

#include <QMainWindow>

class TDBScheduleMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TDBScheduleMainForm(QWidget* parent = nullptr);
};
