// TTableScripts: the data-definition texts that create the program's three
// tables, byte for byte. A carriage return (13) is the only line separator,
// there is no line feed, and the trailing blanks after some lines belong to
// the text. The task text holds three statements: the table, created under
// the name "ToDoList" and addressed as "todolist" everywhere else, and its
// two secondary indexes, which follow the table statement with nothing
// between them.
#pragma once

#include <QString>

class TTableScripts {
 public:
  static QString Appointments();
  static QString Diary();
  static QString Tasks();
};
