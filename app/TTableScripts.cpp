/*
 * Turns each UTF-8 creation text into a QString per call, carriage returns and trailing blanks
 * kept.
 */
#include "app/TTableScripts.h"

#include "app/TableScriptTexts.h"

QString TTableScripts::Appointments() {
  return QString::fromUtf8(torivelle::KAppointments);
}

QString TTableScripts::Diary() {
  return QString::fromUtf8(torivelle::KDiary);
}

QString TTableScripts::Tasks() {
  return QString::fromUtf8(torivelle::KTasks);
}
