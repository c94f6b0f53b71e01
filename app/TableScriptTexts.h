// The data-definition texts that create the program's three tables, byte
// for byte, as plain UTF-8 constants: the application runs them at every
// start (TTableScripts) and the SQL and set-up tests run the very same
// bytes. A carriage return (13) is the only line separator and the trailing
// blanks after some lines belong to the text.
#pragma once

namespace torivelle {

// Generated from the table definitions; keep every byte.
inline constexpr char KAppointments[] =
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

inline constexpr char KDiary[] =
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

inline constexpr char KTasks[] =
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

}  // namespace torivelle
