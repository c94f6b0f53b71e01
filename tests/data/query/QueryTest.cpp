// The query component: statement text and scripts, parameters and their
// packing, errors and their positions, error actions, opening.
#include <gtest/gtest.h>

#include <QStringList>
#include <limits>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/framework/EAbort.h"
#include "data/framework/TParam.h"
#include "data/query/TKuraParamPacker.h"
#include "data/query/TKuraQuery.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/sql/definition/AppTableScripts.h"
#include "tests/support/EngineErrorCode.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::CodeOf;
using test::DatabaseErrorOf;

// The fixture binds Query to an open database in a temporary directory. Exists asks the database
// handle directly, not through a query.
class QueryTest : public ::testing::Test {
 protected:
  QueryTest() {
    Session.SetSessionName("QuerySession");
    Database.SetSessionName("QuerySession");
    Database.SetDatabaseName("QueryDB");
    Database.SetDirectory(QString::fromStdString(Dir.Path().string()));
    Database.Open();
    Query.SetSessionName("QuerySession");
    Query.SetDatabaseName("QueryDB");
  }

  bool Exists(const char* table) const { return Database.Handle()->TableExists(table); }

  test::TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
  TKuraQuery Query;
};

TEST_F(QueryTest, EmptyTextHasNoStatement) {
  // A null text and a text of only whitespace and comments in both styles count alike as no
  // statement. Neither ExecSQL nor Prepare prepares anything or takes a database reference.
  for (const QString& text : {QString(), QStringLiteral("  \r\n -- nothing\r\n /* here */ ")}) {
    Query.SetSQLText(text);
    EXPECT_EQ(DatabaseErrorOf([&] { Query.ExecSQL(); }), "No SQL statement available");
    EXPECT_EQ(DatabaseErrorOf([&] { Query.Prepare(); }), "No SQL statement available");
    EXPECT_FALSE(Query.Prepared());
    EXPECT_EQ(Database.RefCount(), 0);
  }
}

TEST_F(QueryTest, ScriptRunsEveryStatementAndShowsTheFirstAgain) {
  Query.SetSQLText(QString::fromUtf8(test::kTasksScript));
  // SQL() holds the script's 13 lines. The script has three statements, and AfterExecute fires
  // once per statement.
  EXPECT_EQ(Query.SQL().size(), 13);
  int executed = 0;
  Query.AfterExecute = [&](TKuraQuery&) { ++executed; };
  Query.ExecSQL();
  EXPECT_EQ(executed, 3);
  EXPECT_TRUE(Exists("todolist"));
  // After the run, CurrentStatement shows the script's first statement again.
  EXPECT_TRUE(Query.CurrentStatement().startsWith("CREATE TABLE IF NOT EXISTS \"ToDoList\""));
  // Running it again finds the table and both indexes and changes nothing.
  Query.ExecSQL();
  // The second run reports three more executions, even though nothing is created.
  EXPECT_EQ(executed, 6);
}

TEST_F(QueryTest, OneStatementStaysPrepared) {
  Query.SetSQLText(QStringLiteral("CREATE TABLE \"one\" (\"a\" INTEGER)"));
  Query.ExecSQL();
  EXPECT_TRUE(Exists("one"));
  // A script of one statement stays prepared after running and holds one database reference.
  // TableName reports the table that statement names.
  EXPECT_TRUE(Query.Prepared());
  EXPECT_EQ(Query.TableName(), "one");
  EXPECT_EQ(Database.RefCount(), 1);
  Query.SetSQLText(QStringLiteral("CREATE TABLE \"two\" (\"a\" INTEGER)"));
  // Changing the text unprepares the statement and releases the reference.
  EXPECT_FALSE(Query.Prepared());
  EXPECT_EQ(Database.RefCount(), 0);
}

TEST_F(QueryTest, FailureNamesTheScriptLineAndTheNextRunStartsAtTheTop) {
  Query.SetSQLText(
      QStringLiteral("CREATE TABLE \"a\" (\"x\" INTEGER);\r\n"
                     "CREATE TABLE \"b\" (\"x\" NOSUCHTYPE);\r\n"
                     "CREATE TABLE \"c\" (\"x\" INTEGER);"));
  try {
    Query.ExecSQL();
    FAIL() << "the second statement must fail";
  } catch (const EKuraEngineError& error) {
    EXPECT_EQ(error.ErrorCode(), 11949);
    EXPECT_NE(std::string(error.what()).find("line 2"), std::string::npos) << error.what();
  }
  // Table a, made before the failure, stays. Table c is never reached, because the script does not
  // go on past an error.
  EXPECT_TRUE(Exists("a"));
  EXPECT_FALSE(Exists("c"));
  // After a failure the query is unprepared, releases the database and shows the first statement
  // again.
  EXPECT_FALSE(Query.Prepared());
  EXPECT_TRUE(Query.CurrentStatement().contains("\"a\""));
  EXPECT_EQ(Database.RefCount(), 0);
}

TEST_F(QueryTest, ErrorActions) {
  Query.SetSQLText(
      QStringLiteral("CREATE TABLE \"a\" (\"x\" INTEGER);\r\n"
                     "CREATE TABLE \"a\" (\"x\" INTEGER);\r\n"
                     "CREATE TABLE \"c\" (\"x\" INTEGER);"));
  int errors = 0;
  // The second statement fails because a already exists. The handler asks for a retry twice, and
  // each retry fails again. On the third error it continues, so the third statement still makes c.
  Query.OnQueryError = [&](TKuraQuery&, const std::exception&, TKuraErrorAction& action) {
    ++errors;
    action = errors < 3 ? TKuraErrorAction::aaRetry : TKuraErrorAction::aaContinue;
  };
  Query.ExecSQL();
  EXPECT_EQ(errors, 3);  // two retries, then continued
  EXPECT_TRUE(Exists("c"));

  Query.SetSQLText(
      QStringLiteral("CREATE TABLE \"c\" (\"x\" INTEGER); CREATE TABLE \"d\" (x INTEGER)"));
  Query.OnQueryError = [](TKuraQuery&, const std::exception&, TKuraErrorAction& action) {
    action = TKuraErrorAction::aaAbort;
  };
  // aaAbort turns the error into EAbort and stops the script before d is made.
  EXPECT_THROW(Query.ExecSQL(), EAbort);
  EXPECT_FALSE(Exists("d"));
}

TEST_F(QueryTest, NamedParametersAreRebuiltKeepingValues) {
  // The :quoted inside the string literal is not a parameter, so only first and second count.
  Query.SetSQLText(QStringLiteral("UPDATE t SET a = :first, b = :second WHERE c = ':quoted'"));
  ASSERT_EQ(Query.ParamCount(), 2);
  EXPECT_EQ(Query.Params()[0].Name(), "first");
  Query.ParamByName("second").SetAsInteger(7);
  // Rebuilding keeps second's value by name, now at index 0. third is new and null, and first is
  // gone, so ParamByName raises for it.
  Query.SetSQLText(QStringLiteral("UPDATE t SET b = :second, d = :third"));
  ASSERT_EQ(Query.ParamCount(), 2);
  EXPECT_EQ(Query.Params()[0].AsInteger(), 7);
  EXPECT_TRUE(Query.Params()[1].IsNull());
  EXPECT_EQ(DatabaseErrorOf([&] { Query.ParamByName("first"); }), "Parameter 'first' not found");
  // With ParamCheck off, new text builds no parameters.
  Query.SetParamCheck(false);
  Query.SetSQLText(QStringLiteral("UPDATE t SET b = :other"));
  EXPECT_EQ(Query.ParamCount(), 0);
}

TEST(ParamPackerTest, TextsReachTheEngineAsTheirKind) {
  struct TCase {
    QString Text;
    TFieldType Type;
    bool Null;
    uint8_t DataType, SubType;
    std::string Bytes;
  };
  // The limit is 512 characters. Exactly 512 stays a string, while 600 goes as a memo blob.
  const QString long600(600, QLatin1Char('x'));
  const QString exactly512(512, QLatin1Char('y'));
  // A character outside the basic plane is two UTF-16 units but one character.
  const QString pairs512 = QString::fromUtf8("𠮷").repeated(512);
  const QString pairs513 = pairs512 + QString::fromUtf8("𠮷");
  // Empty and all-space texts pack as null. ftString drops trailing spaces, while ftFixedChar
  // keeps them and is marked sbFixedChar. Expected bytes are the UTF-8 form that toStdString
  // gives.
  const TCase cases[] = {
      {QString(""), TFieldType::ftString, true, dtString, sbNone, ""},
      {QString("   "), TFieldType::ftString, true, dtString, sbNone, ""},
      {QString("ab  "), TFieldType::ftString, false, dtString, sbNone, "ab"},
      {QString("ab  "), TFieldType::ftFixedChar, false, dtString, sbFixedChar, "ab  "},
      {QString::fromUtf8("日記 "), TFieldType::ftString, false, dtString, sbNone, "日記"},
      {exactly512, TFieldType::ftString, false, dtString, sbNone, exactly512.toStdString()},
      {long600, TFieldType::ftString, false, dtBlob, sbMemo, long600.toStdString()},
      {pairs512, TFieldType::ftString, false, dtString, sbNone, pairs512.toStdString()},
      {pairs513, TFieldType::ftString, false, dtBlob, sbMemo, pairs513.toStdString()},
  };
  for (const TCase& c : cases) {
    TParam param("p", c.Type);
    param.SetValue(c.Text);
    const TKuraValue value = TKuraParamPacker::Pack(param);
    SCOPED_TRACE(c.Text.left(20).toStdString());
    EXPECT_EQ(value.IsNull, c.Null);
    EXPECT_EQ(value.DataType, c.DataType);
    EXPECT_EQ(value.SubType, c.SubType);
    // Bytes are compared only for values that are not null.
    if (!c.Null) {
      EXPECT_EQ(value.Bytes, c.Bytes);
    }
  }
}

TEST(ParamPackerTest, ValuesWithoutAnEngineTypeAreRefused) {
  // ftCursor has no engine type, so packing refuses it even though it has a value.
  TParam cursor("c", TFieldType::ftCursor);
  cursor.SetValue(1);
  EXPECT_EQ(DatabaseErrorOf([&] { TKuraParamPacker::Pack(cursor); }),
            "No parameter type for parameter 'c'");
  TParam date("d", TFieldType::ftDate);
  date.SetValue(QDate(1899, 12, 31));
  // A date packs as an integer, read back here with AsInt64.
  EXPECT_EQ(TKuraParamPacker::Pack(date).AsInt64(), 693595);
  TParam infinite("b", TFieldType::ftBCD);
  // An infinite double cannot become a BCD value, and the message names the parameter.
  infinite.SetValue(std::numeric_limits<double>::infinity());
  EXPECT_EQ(DatabaseErrorOf([&] { TKuraParamPacker::Pack(infinite); }),
            "'inf' is not a valid floating point value for field 'b'");
  // Never given a type: nothing tells the engine what it is.
  TParam unset("u");
  EXPECT_EQ(DatabaseErrorOf([&] { TKuraParamPacker::Pack(unset); }),
            "No parameter type for parameter 'u'");
}

TEST_F(QueryTest, OpenNeedsAResultCursor) {
  Query.SetSQLText(QStringLiteral("CREATE TABLE \"e\" (\"x\" INTEGER)"));
  // CREATE TABLE leaves no result cursor, so Open fails, but the statement has already run and e
  // exists.
  EXPECT_EQ(DatabaseErrorOf([&] { Query.Open(); }), "Error creating table handle");
  EXPECT_FALSE(Query.Active());
  EXPECT_TRUE(Exists("e"));
  Query.SetSQLText(QStringLiteral("SELECT * FROM \"e\""));
  Query.Open();
  EXPECT_TRUE(Query.Active());
  // A result with no rows still opens.
  EXPECT_TRUE(Query.IsEmpty());
  Query.Close();
  Query.SetSQLText(QStringLiteral("CREATE TABLE \"f\" (\"x\" INTEGER)"));
  // ExecSQL is the call that runs a statement which leaves no result.
  Query.ExecSQL();
  EXPECT_TRUE(Exists("f"));
}

}  // namespace
}  // namespace kura
