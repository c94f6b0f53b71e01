#include "app/TDBScheduleMainForm.h"

#include <QMenuBar>

TDBScheduleMainForm::TDBScheduleMainForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("DBScheduleMainForm"));
  setWindowTitle(QStringLiteral("トリヴェル手帳"));
  menuBar();  // created now so the window shows its (still empty) menu bar
  resize(1024, 700);
}
