/*
 * Sets up the main window's session, database and datasets by name. The constructor names the
 * session and the database, then binds each table and the query to both names before giving each
 * its own settings. The destructor disconnects the database while all members still exist.
 */
#include "app/TDataAccessComponents.h"

using namespace kura;

TDataAccessComponents::TDataAccessComponents() {
  KuraSession1.SetSessionName(QString::fromLatin1(KSessionName));
  KuraSession1.SetSessionType(TSessionType::stLocal);
  KuraSession1.SetForceBufferFlush(true);
  KuraDbSchedule.SetDatabaseName(QString::fromLatin1(KDatabaseName));
  KuraDbSchedule.SetSessionName(QString::fromLatin1(KSessionName));

  Bind(EventsTable);
  EventsTable.SetTableName(QStringLiteral("SchedulerTable"));
  Bind(DBTableDiary);
  DBTableDiary.SetTableName(QStringLiteral("JPDiary"));
  Bind(DBTableToDo);
  DBTableToDo.SetTableName(QStringLiteral("todolist"));
  DBTableToDo.SetIndexName(QStringLiteral("DeadlineNdx"));
  // The filter only takes effect because Filtered is switched on next; together with the index,
  // only tasks not yet done are read, in DeadlineNdx order.
  DBTableToDo.SetFilter(QStringLiteral("[Done]=False"));
  DBTableToDo.SetFiltered(true);
  Bind(QueryMakeTable);
}

TDataAccessComponents::~TDataAccessComponents() {
  // Disconnecting closes every dataset of the database before the members
  // go; a failure here has nowhere to be reported.
  try {
    KuraDbSchedule.SetConnected(false);
  } catch (...) {
  }
}

void TDataAccessComponents::Bind(TKuraDBDataSet& dataSet) {
  dataSet.SetDatabaseName(QString::fromLatin1(KDatabaseName));
  dataSet.SetSessionName(QString::fromLatin1(KSessionName));
}
