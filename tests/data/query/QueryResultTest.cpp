// The query component as a record source: a SELECT's result read as rows
// (fields from the result's columns, counts, navigation, Locate, bookmarks),
// read-only unless live, and the statement released with the dataset.
#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/framework/TField.h"
#include "data/framework/TParam.h"
#include "data/query/TKuraQuery.h"
#include "engine/cursor/TKuraCursor.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/sql/definition/AppTableScripts.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::DatabaseErrorOf;

// The to-do table of the application with five tasks; Disporder runs
// 5..1 against the insertion order, Done is true for the even ones.
class QueryResultTest : public ::testing::Test {
 protected:
  // Creates the to-do table from the application script and inserts five rows. Row i has Content
  // 'task i', Deadline on day i of the month (padded to two digits), Disporder 6 − i, and Done
  // TRUE only when i is even. For example, i = 2 gives TRUE, 'task 2', day 02, Disporder 4.
  QueryResultTest() {
    Session.SetSessionName("ResultSession");
    Database.SetSessionName("ResultSession");
    Database.SetDatabaseName("ResultDB");
    Database.SetDirectory(QString::fromStdString(Dir.Path().string()));
    Database.Open();
    Run(QString::fromUtf8(test::kTasksScript));
    for (int i = 1; i <= 5; ++i) {
      Run(QStringLiteral("INSERT INTO todolist (Done, Content, Deadline, Disporder) "
                         "VALUES (%1, 'task %2', '2026-01-%3', %4)")
              .arg(i % 2 == 0 ? "TRUE" : "FALSE")
              .arg(i)
              .arg(i, 2, 10, QLatin1Char('0'))
              .arg(6 - i));
    }
    // Query is bound after the fill. The fill runs on separate queries.
    Query.SetSessionName("ResultSession");
    Query.SetDatabaseName("ResultDB");
  }

  // Creates another query on the same session and database. Extra owns it until the fixture ends,
  // and the returned reference stays valid as the vector grows because unique_ptr keeps the object
  // in place.
  TKuraQuery& NewQuery() {
    auto query = std::make_unique<TKuraQuery>();
    query->SetSessionName("ResultSession");
    query->SetDatabaseName("ResultDB");
    Extra.push_back(std::move(query));
    return *Extra.back();
  }

  // Each statement runs on a new query that is then closed and unprepared, so it keeps no
  // statement and leaves Query untouched.
  void Run(const QString& sql) {
    TKuraQuery& runner = NewQuery();
    runner.SetSQLText(sql);
    runner.ExecSQL();
    runner.Close();
    runner.UnPrepare();
  }

  // Content of every row from First to the end.
  QStringList Contents(TKuraQuery& query) {
    // Walking the rows leaves the query at Eof.
    QStringList seen;
    for (query.First(); !query.Eof(); query.Next())
      seen << query.FieldByName(u"Content").AsString();
    return seen;
  }

  test::TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
  std::vector<std::unique_ptr<TKuraQuery>> Extra;
  TKuraQuery Query;
};

TEST_F(QueryResultTest, SelectOpensOnItsResultRows) {
  Query.SetSQLText(
      QStringLiteral("SELECT Content, Disporder, Deadline FROM todolist WHERE Done = FALSE "
                     "ORDER BY Disporder"));
  // The undone rows are 1, 3 and 5, with Disporder 5, 3 and 1. Ordering by Disporder gives task 5,
  // task 3, task 1.
  Query.Open();
  ASSERT_TRUE(Query.Active());
  ASSERT_EQ(Query.FieldCount(), 3);
  EXPECT_EQ(Query.Fields()[0]->FieldName(), "Content");
  // Field lookup ignores case.
  EXPECT_EQ(Query.FieldByName(u"disporder").DataType(), TFieldType::ftSmallint);
  EXPECT_EQ(Query.FieldByName(u"Deadline").DataType(), TFieldType::ftDate);
  EXPECT_EQ(Query.RecordCount(), 3);
  EXPECT_EQ(Contents(Query), (QStringList{"task 5", "task 3", "task 1"}));
  // The last row is task 1, whose Deadline is day 1.
  Query.Last();
  EXPECT_EQ(Query.FieldByName(u"Deadline").AsDateTime().date(), QDate(2026, 1, 1));
  Query.Prior();
  EXPECT_EQ(Query.FieldByName(u"Content").AsString(), "task 3");
  // RecNo counts from 1, so task 3 is record 2.
  EXPECT_EQ(Query.RecNo(), 2);
  Query.First();
  EXPECT_TRUE(Query.Bof());
  // From the first of three rows only 2 steps are possible. MoveBy reports the 2 steps it took and
  // ends at Eof.
  EXPECT_EQ(Query.MoveBy(10), 2);
  EXPECT_TRUE(Query.Eof());
}

TEST_F(QueryResultTest, LocateAndBookmarksWorkOnTheResult) {
  Query.SetSQLText(QStringLiteral("SELECT Content, Disporder FROM todolist ORDER BY Content"));
  Query.Open();
  // task 4 has Disporder 6 − 4 = 2.
  ASSERT_TRUE(Query.Locate("Content", QStringLiteral("task 4")));
  EXPECT_EQ(Query.FieldByName(u"Disporder").AsInteger(), 2);
  const TBookmark mark = Query.GetBookmark();
  // A Locate that fails leaves the cursor on the row it was on.
  EXPECT_FALSE(Query.Locate("Content", QStringLiteral("task 9")));
  EXPECT_EQ(Query.FieldByName(u"Content").AsString(), "task 4");
  // The case-insensitive match finds task 1. It sorts before task 4, so its bookmark compares
  // lower.
  EXPECT_TRUE(Query.Locate("Content", QStringLiteral("TASK 1"), loCaseInsensitive));
  EXPECT_LT(Query.CompareBookmarks(Query.GetBookmark(), mark), 0);
  Query.GotoBookmark(mark);
  EXPECT_EQ(Query.FieldByName(u"Content").AsString(), "task 4");
  EXPECT_TRUE(Query.BookmarkValid(mark));
}

TEST_F(QueryResultTest, ResultsOfGroupsJoinsAndParameters) {
  struct TCase {
    QString Sql;
    QVariantList Params;
    QStringList Column;  // the first column of every row
  };
  // GROUP BY Done gives False then True. No Disporder exceeds 10, so that result is empty. The
  // self-join matches each row to itself and keeps the two done tasks. :wanted picks task 2 and
  // :order = 1 picks task 5 (6 − 5). TOP 2 by Deadline descending gives task 5, then task 4.
  const TCase cases[] = {
      {QStringLiteral("SELECT Done, MAX(Disporder) AS M FROM todolist GROUP BY Done"),
       {},
       {"False", "True"}},
      {QStringLiteral("SELECT DISTINCT Done FROM todolist WHERE Disporder > 10"), {}, {}},
      {QStringLiteral("SELECT a.Content FROM todolist a INNER JOIN todolist b "
                      "ON a.Disporder = b.Disporder WHERE a.Done = TRUE ORDER BY a.Content"),
       {},
       {"task 2", "task 4"}},
      {QStringLiteral("SELECT Content FROM todolist WHERE Content = :wanted OR Disporder = :order"),
       {QStringLiteral("task 2"), 1},
       {"task 2", "task 5"}},
      {QStringLiteral("SELECT TOP 2 Content FROM todolist ORDER BY Deadline DESC"),
       {},
       {"task 5", "task 4"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql.toStdString());
    Query.SetSQLText(c.Sql);
    // Parameters are set by position, in the order they appear in the text.
    for (int i = 0; i < c.Params.size(); ++i) Query.Params()[i].SetValue(c.Params[i]);
    Query.Open();
    QStringList column;
    for (Query.First(); !Query.Eof(); Query.Next()) column << Query.Fields()[0]->AsString();
    EXPECT_EQ(column, c.Column);
    // RecordCount and IsEmpty must agree with the rows the loop walked.
    EXPECT_EQ(Query.RecordCount(), c.Column.size());
    EXPECT_EQ(Query.IsEmpty(), c.Column.isEmpty());
    Query.Close();
  }
}

TEST_F(QueryResultTest, CannedResultIsReadOnly) {
  // No index orders by Content, so even a live request gets a canned result.
  Query.SetSQLText(QStringLiteral("SELECT Content FROM todolist ORDER BY Content"));
  for (bool live : {false, true}) {
    // Live or not, the ORDER BY on a column without an index yields a canned result, so Edit,
    // Append and Delete are all refused.
    Query.SetRequestLive(live);
    Query.Open();
    EXPECT_FALSE(Query.CanModify());
    EXPECT_FALSE(Query.ResultIsLive());
    EXPECT_EQ(DatabaseErrorOf([&] { Query.Edit(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(DatabaseErrorOf([&] { Query.Append(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(DatabaseErrorOf([&] { Query.Delete(); }), "Cannot modify a read-only dataset");
    Query.Close();
  }
}

TEST_F(QueryResultTest, CloseReleasesTheStatementAndReopenSeesNewRows) {
  Query.SetSQLText(QStringLiteral("SELECT Content FROM todolist WHERE Done = TRUE"));
  Query.Open();
  EXPECT_EQ(Query.RecordCount(), 2);
  // While open, the query holds its prepared statement and one reference on the database.
  EXPECT_TRUE(Query.Prepared());
  EXPECT_EQ(Database.RefCount(), 1);
  // Close also unprepares and releases the reference. Reopening runs the SELECT afresh, so it sees
  // the row the UPDATE marked done.
  Query.Close();
  EXPECT_FALSE(Query.Prepared());
  EXPECT_EQ(Database.RefCount(), 0);
  Run(QStringLiteral("UPDATE todolist SET Done = TRUE WHERE Content = 'task 1'"));
  Query.Open();
  EXPECT_EQ(Query.RecordCount(), 3);
}

TEST_F(QueryResultTest, ScriptEndingInSelectOpensOnTheLastResult) {
  // CRLF separates the two statements. ExecSQL runs both and, because a SELECT comes last, leaves
  // the query open on its result.
  Query.SetSQLText(
      QStringLiteral("UPDATE todolist SET Disporder = 0 WHERE Content = 'task 3';\r\n"
                     "SELECT Content FROM todolist WHERE Disporder = 0"));
  Query.ExecSQL();
  ASSERT_TRUE(Query.Active());
  EXPECT_EQ(Contents(Query), QStringList{"task 3"});
  Query.Close();
  // Reopening runs the UPDATE again as well, and it sets the same value.
  Query.Open();  // runs the whole script again
  EXPECT_EQ(Contents(Query), QStringList{"task 3"});
  Query.Close();
  // A script whose last statement leaves no result only runs.
  Query.SetSQLText(QStringLiteral("SELECT Content FROM todolist; DELETE FROM todolist"));
  Query.ExecSQL();
  EXPECT_FALSE(Query.Active());
  EXPECT_EQ(DatabaseErrorOf([&] { Query.Open(); }), "Error creating table handle");
  EXPECT_EQ(Database.RefCount(), 0);
}

// Each query keeps its own result: closing other does not disturb Query's rows.
TEST_F(QueryResultTest, TwoQueriesReadTheirOwnResults) {
  TKuraQuery& other = NewQuery();
  Query.SetSQLText(QStringLiteral("SELECT Content FROM todolist WHERE Done = TRUE"));
  other.SetSQLText(QStringLiteral("SELECT Content FROM todolist WHERE Done = FALSE"));
  Query.Open();
  other.Open();
  EXPECT_EQ(Contents(Query).size(), 2);
  EXPECT_EQ(Contents(other).size(), 3);
  other.Close();
  EXPECT_EQ(Contents(Query), (QStringList{"task 2", "task 4"}));
}

}  // namespace
}  // namespace kura
