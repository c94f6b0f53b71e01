// A live query (RequestLive on a SELECT the table's own cursor answers):
// its fields are the select list under the result names, its rows the
// table's rows in the WHERE condition and the ORDER BY index; Edit, Post,
// Append and Delete through it change the table, a row edited out of the
// WHERE condition leaves the view, and closing it (even during an edit)
// leaves the table consistent and unlocked.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <vector>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/framework/TField.h"
#include "data/query/TKuraQuery.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/sql/definition/AppTableScripts.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

// The to-do table with five tasks: "task i" has Disporder 6 - i.
class LiveQueryTest : public ::testing::Test {
 protected:
  LiveQueryTest() {
    Session.SetSessionName("LiveSession");
    Database.SetSessionName("LiveSession");
    Database.SetDatabaseName("LiveDB");
    Database.SetDirectory(QString::fromStdString(Dir.Path().string()));
    Database.Open();
    Run(QString::fromUtf8(test::kTasksScript));
    for (int i = 1; i <= 5; ++i) {
      Run(QStringLiteral("INSERT INTO todolist (Content, Disporder) VALUES ('task %1', %2)")
              .arg(i)
              .arg(6 - i));
    }
  }

  TKuraQuery& NewQuery(const QString& sql, bool live) {
    auto query = std::make_unique<TKuraQuery>();
    query->SetSessionName("LiveSession");
    query->SetDatabaseName("LiveDB");
    query->SetRequestLive(live);
    query->SetSQLText(sql);
    Queries.push_back(std::move(query));
    return *Queries.back();
  }

  void Run(const QString& sql) {
    TKuraQuery& runner = NewQuery(sql, false);
    runner.ExecSQL();
    runner.Close();
    runner.UnPrepare();
  }

  // The first column of every row, read through a canned query.
  QStringList Table(const QString& sql) {
    TKuraQuery& query = NewQuery(sql, false);
    query.Open();
    QStringList column;
    for (query.First(); !query.Eof(); query.Next()) column << query.Fields()[0]->AsString();
    query.Close();
    return column;
  }

  static QStringList Tasks(TKuraQuery& query) {
    QStringList seen;
    for (query.First(); !query.Eof(); query.Next()) seen << query.FieldByName(u"Task").AsString();
    return seen;
  }

  test::TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
  std::vector<std::unique_ptr<TKuraQuery>> Queries;
};

const QString kLive = QStringLiteral(
    "SELECT Content AS Task, Disporder FROM todolist WHERE Disporder <= 3 ORDER BY Disporder");

TEST_F(LiveQueryTest, OpensOnTheTableWithTheSelectedColumns) {
  TKuraQuery& query = NewQuery(kLive, true);
  query.Open();
  EXPECT_TRUE(query.ResultIsLive());
  EXPECT_TRUE(query.CanModify());
  ASSERT_EQ(query.FieldCount(), 2);
  EXPECT_EQ(query.Fields()[0]->FieldName(), "Task");
  EXPECT_EQ(query.Fields()[1]->FieldName(), "Disporder");
  EXPECT_EQ(query.RecordCount(), 3);
  EXPECT_EQ(Tasks(query), (QStringList{"task 5", "task 4", "task 3"}));
  EXPECT_EQ(query.RowsAffected(), 3);
}

TEST_F(LiveQueryTest, EditsAppendsAndDeletesChangeTheTable) {
  TKuraQuery& query = NewQuery(kLive, true);
  query.Open();
  query.First();
  query.Edit();
  query.FieldByName(u"Task").SetAsString(QStringLiteral("task five"));
  query.Post();
  EXPECT_EQ(Table("SELECT Content FROM todolist WHERE Disporder = 1"), QStringList{"task five"});

  // Out of the WHERE condition: the row leaves the view, the table keeps it.
  ASSERT_TRUE(query.Locate("Task", QStringLiteral("task 4")));
  query.Edit();
  query.FieldByName(u"Disporder").SetAsInteger(9);
  query.Post();
  EXPECT_EQ(query.RecordCount(), 2);
  EXPECT_EQ(Tasks(query), (QStringList{"task five", "task 3"}));
  EXPECT_EQ(Table("SELECT Content FROM todolist WHERE Disporder = 9"), QStringList{"task 4"});

  query.Append();
  query.FieldByName(u"Task").SetAsString(QStringLiteral("task 6"));
  query.FieldByName(u"Disporder").SetAsInteger(0);
  query.Post();
  EXPECT_EQ(Tasks(query), (QStringList{"task 6", "task five", "task 3"}));
  EXPECT_EQ(Table("SELECT Done FROM todolist WHERE Content = 'task 6'"), QStringList{"False"});

  ASSERT_TRUE(query.Locate("Task", QStringLiteral("task 3")));
  query.Delete();
  EXPECT_EQ(Tasks(query), (QStringList{"task 6", "task five"}));
  EXPECT_EQ(Table("SELECT COUNT(*) FROM todolist"), QStringList{"5"});
  EXPECT_TRUE(Table("SELECT Content FROM todolist WHERE Content = 'task 3'").isEmpty());
}

TEST_F(LiveQueryTest, ClosingLeavesTheTableConsistentAndUnlocked) {
  TKuraQuery& query = NewQuery(kLive, true);
  query.Open();
  query.First();
  query.Edit();  // holds the record lock
  query.FieldByName(u"Task").SetAsString(QStringLiteral("never posted"));
  query.Close();
  EXPECT_EQ(Database.RefCount(), 0);
  EXPECT_EQ(Table("SELECT Content FROM todolist WHERE Disporder = 1"), QStringList{"task 5"});

  // Another live query edits the same row: no lock and no filter stayed.
  TKuraQuery& other =
      NewQuery(QStringLiteral("SELECT Content AS Task FROM todolist ORDER BY Disporder"), true);
  other.Open();
  ASSERT_TRUE(other.ResultIsLive());
  EXPECT_EQ(other.RecordCount(), 5);
  other.First();
  other.Edit();
  other.FieldByName(u"Task").SetAsString(QStringLiteral("posted"));
  other.Post();
  other.Close();
  query.Open();
  EXPECT_EQ(Tasks(query), (QStringList{"posted", "task 4", "task 3"}));
}

}  // namespace
}  // namespace kura
