// A folder database with the table People (Code: unique primary index,
// Name with the secondary index ByName, Memo: a memo, Photo: a binary
// blob), two table components on it in one session (Table, which caches,
// and Other, which stands for everyone else) and a private folder for the
// session's temporary tables, so a test can see the cache's files go.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <filesystem>
#include <map>
#include <tuple>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraTable.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestField.h"

namespace kura::test {

// Code -> name, memo, photo (NULL reads as empty).
using TPeople = std::map<int, std::tuple<QString, QString, QByteArray>>;

class CachedUpdatesFixture : public ::testing::Test {
 protected:
  CachedUpdatesFixture() {
    std::filesystem::create_directory(Dir.Path() / "private");
    Session.SetSessionName("CacheSession");
    Session.SetPrivateDir(QString::fromStdString((Dir.Path() / "private").string()));
    Database.SetSessionName("CacheSession");
    Database.SetDatabaseName("CacheDB");
    Database.SetDirectory(QString::fromStdString((Dir.Path() / "db").string()));
    std::filesystem::create_directory(Dir.Path() / "db");
    Database.Open();
    TKuraTableCreateParams params;
    params.Fields = {test::Field("Code", 6), test::Field("Name", 1, 40),
                     test::Field("Memo", 3, 0, 22), test::Field("Photo", 3)};
    params.Primary.KeyFieldCount = 1;
    params.Primary.KeyFields[0] = 1;
    params.Primary.KeyUnique = true;
    TKuraIndexDefinition byName;
    byName.IndexName = "ByName";
    byName.KeyFieldCount = 1;
    byName.KeyFields[0] = 2;
    params.Secondary = {byName};
    Database.Handle()->CreateTable("People", params);
    for (TKuraTable* table : {&Table, &Other}) {
      table->SetSessionName("CacheSession");
      table->SetDatabaseName("CacheDB");
      table->SetTableName("People");
    }
    Table.Open();
    for (int code = 1; code <= 5; ++code) {
      Add(Table, code, QString("名前%1").arg(code), code == 1 ? "一行目\r\n二行目" : "",
          code == 2 ? QByteArray("\x00\x01\xff", 3) : QByteArray());
    }
    Other.Open();
  }

  static void Add(TKuraTable& table, int code, const QString& name, const QString& memo = {},
                  const QByteArray& photo = {}) {
    table.Append();
    table.FieldByName(u"Code").SetAsInteger(code);
    table.FieldByName(u"Name").SetAsString(name);
    if (!memo.isEmpty()) table.FieldByName(u"Memo").SetAsVariant(memo.toUtf8());
    if (!photo.isEmpty()) table.FieldByName(u"Photo").SetAsVariant(photo);
    table.Post();
  }
  static void Rename(TKuraTable& table, int code, const QString& name) {
    ASSERT_TRUE(table.Locate("Code", code)) << code;
    table.Edit();
    table.FieldByName(u"Name").SetAsString(name);
    table.Post();
  }
  static void Remove(TKuraTable& table, int code) {
    ASSERT_TRUE(table.Locate("Code", code)) << code;
    table.Delete();
  }
  static TPeople People(TKuraTable& table) {
    TPeople out;
    table.First();
    while (!table.Eof()) {
      out[table.FieldByName(u"Code").AsInteger()] = {
          table.FieldByName(u"Name").AsString(),
          QString::fromUtf8(table.FieldByName(u"Memo").AsVariant().toByteArray()),
          table.FieldByName(u"Photo").AsVariant().toByteArray()};
      table.Next();
    }
    return out;
  }
  // No table files in the temporary-table folder (its lock file stays).
  bool NoTemporaryTables() const {
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path() / "private")) {
      if (entry.path().filename() != "kura.lck") return false;
    }
    return true;
  }

  TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
  TKuraTable Table, Other;
};

}  // namespace kura::test
