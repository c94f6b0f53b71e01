// TDataAccessComponents: the data access components of the main window, in
// one session and one database:
//
//   | component      | kind     | settings                                     |
//   |----------------|----------|----------------------------------------------|
//   | KuraSession1   | session  | "ScheDBSession", local, ForceBufferFlush     |
//   | KuraDbSchedule | database | "ScheduleDB" in "ScheDBSession"; directory   |
//   |                |          | set by the table set-up; disconnected        |
//   | EventsTable    | table    | "SchedulerTable", fields by default          |
//   | DBTableDiary   | table    | "JPDiary"                                    |
//   | DBTableToDo    | table    | "todolist", index "DeadlineNdx", filter      |
//   |                |          | "[Done]=False" on                            |
//   | QueryMakeTable | query    | runs the table-creation texts                |
//
// Every table and the query name "ScheduleDB" and "ScheDBSession".
// Members are declared so that destruction closes the datasets first, then
// the database, then the session.
#pragma once

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraTable.h"
#include "data/query/TKuraQuery.h"

class TDataAccessComponents {
 public:
  static constexpr char KSessionName[] = "ScheDBSession";
  static constexpr char KDatabaseName[] = "ScheduleDB";

  TDataAccessComponents();
  ~TDataAccessComponents();
  TDataAccessComponents(const TDataAccessComponents&) = delete;
  TDataAccessComponents& operator=(const TDataAccessComponents&) = delete;

  kura::TKuraSession KuraSession1;
  kura::TKuraDatabase KuraDbSchedule;
  kura::TKuraTable EventsTable;
  kura::TKuraTable DBTableDiary;
  kura::TKuraTable DBTableToDo;
  kura::TKuraQuery QueryMakeTable;

 private:
  void Bind(kura::TKuraDBDataSet& dataSet);
};
