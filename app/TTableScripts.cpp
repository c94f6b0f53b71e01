#include "app/TTableScripts.h"

namespace {

// Generated from the table definitions; keep every byte.
constexpr char KAppointments[] =
    "CREATE TABLE IF NOT EXISTS \"SchedulerTable\"\r"
    "(\r"
    "   \"ID\" AUTOINC,\r"
    "   \"ParentID\" INTEGER,\r"
    "   \"Type\" INTEGER,\r"
    "   \"Start\" TIMESTAMP,\r"
    "   \"Finish\" TIMESTAMP,\r"
    "   \"Options\" INTEGER,\r"
    "   \"Caption\" VARCHAR(255),\r"
    "   \"RecurrenceIndex\" INTEGER,\r"
    "   \"RecurrenceInfo\" BLOB,\r"
    "   \"ResourceID\" INTEGER,\r"
    "   \"Location\" VARCHAR(255),\r"
    "   \"Message\" VARCHAR(255),\r"
    "   \"ReminderDate\" TIMESTAMP,\r"
    "   \"ReminderMinutes\" INTEGER,\r"
    "   \"State\" INTEGER,\r"
    "   \"LabelColor\" INTEGER,\r"
    "   \"ActualStart\" INTEGER,\r"
    "   \"ActualFinish\" INTEGER,\r"
    "   \"SyncIDField\" VARCHAR(255),\r"
    "   \"ReminderResourcesData\" BLOB,\r"
    "   \"TaskCompleteField\" INTEGER,\r"
    "   \"TaskIndexField\" INTEGER,\r"
    "   \"TaskLinksField\" BLOB,\r"
    "   \"TaskStatusField\" INTEGER,\r"
    "   \"GroupID\" INTEGER,\r"
    "   \"DispOrder\" INTEGER,\r"
    "   PRIMARY KEY (\"ID\",\"ParentID\") COMPRESS FULL\r"
    "   LOCALE CODE 0\r"
    "USER MAJOR VERSION 1\r"
    ");\r";

constexpr char KDiary[] =
    "CREATE TABLE IF NOT EXISTS \"JPDiary\"\r"
    "(\r"
    "   \"Date\" DATE,\r"
    "   \"Weather\" VARCHAR(40),\r"
    "   \"Received\" VARCHAR(80),\r"
    "   \"Sent\" VARCHAR(80),\r"
    "   \"Diary\" MEMO,\r"
    "   \"Picture\" GRAPHIC,\r"
    "PRIMARY KEY (\"Date\") COMPRESS NONE \r"
    "LOCALE CODE 0 \r"
    "USER MAJOR VERSION 1\r"
    ");\r";

constexpr char KTasks[] =
    "CREATE TABLE IF NOT EXISTS \"ToDoList\"\r"
    "(\r"
    "   \"Done\" BOOLEAN DEFAULT False,\r"
    "   \"Content\" VARCHAR(80) NOT NULL,\r"
    "   \"Deadline\" DATE,\r"
    "   \"Disporder\" SMALLINT,\r"
    "   \"Creation\" DATE,\r"
    "   \"Execution\" DATE,\r"
    "PRIMARY KEY (\"RecordID\") COMPRESS NONE \r"
    "LOCALE CODE 1041 \r"
    "USER MAJOR VERSION 1\r"
    ");\r"
    "CREATE INDEX IF NOT EXISTS \"DispOrder\" ON \"todolist\" (\"disporder\");CREATE INDEX IF NOT "
    "EXISTS \"DeadlineNdx\" ON \"todolist\" (\"deadline\");";

}  // namespace

QString TTableScripts::Appointments() {
  return QString::fromUtf8(KAppointments);
}

QString TTableScripts::Diary() {
  return QString::fromUtf8(KDiary);
}

QString TTableScripts::Tasks() {
  return QString::fromUtf8(KTasks);
}
