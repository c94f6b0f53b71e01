// A session and a database over a temporary folder, and a table component
// on it, for the table definition and maintenance tests.
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraTable.h"
#include "tests/support/TempDir.h"

namespace kura::test {

class TableDefsFixture : public ::testing::Test {
 protected:
  TableDefsFixture() {
    Session.SetSessionName("DefsSession");
    Database.SetSessionName("DefsSession");
    Database.SetDatabaseName("DefsDB");
    Database.SetDirectory(Folder());
    Database.Open();
    Bind(Table, "notes");
  }

  QString Folder() const { return QString::fromStdString(Dir.Path().string()); }

  void Bind(TKuraTable& table, const QString& name) {
    table.SetSessionName("DefsSession");
    table.SetDatabaseName("DefsDB");
    table.SetTableName(name);
  }

  TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
  TKuraTable Table;
};

}  // namespace kura::test
