// The statement manager: kinds and target tables after prepare, only the
// first statement of a text, plans, transactions and the script runner.
#include <gtest/gtest.h>

#include "engine/cursor/TKuraCursor.h"
#include "tests/sql/support/SqlFixture.h"
#include "tests/support/EngineErrorCode.h"

namespace kura::test {
namespace {

// Each test starts from a folder where the script runner has already made table t, so t.dat and
// t.idx are the baseline of every file listing below.
class StatementDispatchTest : public SqlFixture, public ::testing::Test {
 protected:
  StatementDispatchTest() { Exec("CREATE TABLE t (a INTEGER)"); }
};

TEST_F(StatementDispatchTest, PrepareSetsKindAndTargetTable) {
  struct TCase {
    const char* Sql;
    uint8_t Kind;
    const char* Table;
  };
  // Preparing reads the target without running anything, so "New", u and x.txt need not exist;
  // transaction statements have no target table, and a quoted path target is reduced to its bare
  // name, as "sub/dir\x.DAT" gives "x".
  const std::vector<TCase> cases = {
      {"create table IF NOT EXISTS \"New\" (a INTEGER)", skCreateTable, "New"},
      {"CREATE UNIQUE INDEX i ON t (a)", skCreateIndex, "t"},
      {"CREATE NOCASE UNIQUE INDEX i ON t (a)", skCreateIndex, "t"},
      {"ALTER TABLE t ADD b INTEGER", skAlterTable, "t"},
      {"EMPTY TABLE t", skEmptyTable, "t"},
      {"OPTIMIZE TABLE t", skOptimizeTable, "t"},
      {"EXPORT TABLE t TO \"x.txt\"", skExportTable, "t"},
      {"IMPORT TABLE t FROM \"x.txt\"", skImportTable, "t"},
      {"VERIFY TABLE t", skVerifyTable, "t"},
      {"REPAIR TABLE t", skRepairTable, "t"},
      {"UPGRADE TABLE t", skUpgradeTable, "t"},
      {"DROP TABLE t", skDropTable, "t"},
      {"RENAME TABLE t TO u", skRenameTable, "t"},
      {"DROP INDEX t.i", skDropIndex, "t"},
      {"START TRANSACTION WITH t, \"u\"", skStartTransaction, ""},
      {"ROLLBACK WORK", skRollback, ""},
      {"COMMIT FLUSH;", skCommit, ""},
      {"drop table \""
       "sub/dir\\x.DAT\"",
       skDropTable, "x"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    // A fresh manager per case keeps one case's kind or table name from carrying into the next.
    TKuraStatementManager statement(Database);
    statement.PrepareStatement(c.Sql);
    EXPECT_TRUE(statement.Prepared());
    EXPECT_EQ(statement.StatementType(), c.Kind);
    EXPECT_EQ(statement.TableName(), c.Table);
    EXPECT_EQ(statement.ParametersCount(), 0u);
  }
  // Kinds outside the known ones, such as 99, name themselves "UNKNOWN" instead of failing.
  EXPECT_EQ(KuraSqlKindName(skCreateIndex), "CREATE INDEX");
  EXPECT_EQ(KuraSqlKindName(skRestore), "RESTORE");
  EXPECT_EQ(KuraSqlKindName(99), "UNKNOWN");
}

TEST_F(StatementDispatchTest, OnlyTheFirstStatementOfATextIsPreparedAndRun) {
  TKuraStatementManager statement(Database);
  // Only x is made here: the statement manager stops after the first statement, unlike the script
  // runner used by Exec.
  statement.PrepareStatement("CREATE TABLE x (a INTEGER); CREATE TABLE y (b INTEGER)");
  statement.ExecuteStatement();
  // The unclosed quote after the semicolon raises no error, so text past the first statement is
  // never parsed.
  statement.PrepareStatement("CREATE TABLE z (a INTEGER); 'never closed");
  statement.ExecuteStatement();
  EXPECT_EQ(FileNames(),
            (std::vector<std::string>{"t.dat", "t.idx", "x.dat", "x.idx", "z.dat", "z.idx"}));
}

TEST_F(StatementDispatchTest, ParsingAloneTouchesNoTable) {
  TKuraStatementManager statement(Database);
  // Parsing sets the kind but does not prepare, so the missing table is never opened and executing
  // fails with 11950.
  statement.ParseStatement("CREATE INDEX i ON missing (a)");
  EXPECT_EQ(statement.StatementType(), skCreateIndex);
  EXPECT_FALSE(statement.Prepared());
  EXPECT_EQ(CodeOf([&] { statement.ExecuteStatement(); }), 11950);
  EXPECT_EQ(FileNames(), (std::vector<std::string>{"t.dat", "t.idx"}));
}

TEST_F(StatementDispatchTest, FailedPrepareLeavesNothingToExecute) {
  TKuraStatementManager statement(Database);
  // 11949 is the prepare error; after it Prepared() is false and executing raises 11950 like an
  // unprepared statement.
  EXPECT_EQ(CodeOf([&] { statement.PrepareStatement("CREATE TABLE q (a FOO)"); }), 11949);
  EXPECT_FALSE(statement.Prepared());
  EXPECT_EQ(CodeOf([&] { statement.ExecuteStatement(); }), 11950);
  // A parenthesised data statement is rejected, while a parenthesised SELECT prepares.
  EXPECT_EQ(CodeOf([&] { statement.PrepareStatement("(UPDATE t SET a = 1)"); }), 11949);
  // A parenthesised SELECT is a query like any other, and prepares.
  EXPECT_EQ(CodeOf([&] { statement.PrepareStatement("(SELECT a FROM t)"); }), 0);
  EXPECT_TRUE(statement.Prepared());
}

TEST_F(StatementDispatchTest, DataStatementsRunThroughTheManager) {
  TKuraStatementManager statement(Database);
  // The UPDATE matches 2 and 3 (giving 20 and 30), the DELETE then removes 30, leaving 1 and 20
  // for the final count of 2.
  const std::vector<std::pair<const char*, int64_t>> changes = {
      {"INSERT INTO t (a) VALUES (1)", 1}, {"INSERT INTO t (a) VALUES (2)", 1},
      {"INSERT INTO t (a) VALUES (3)", 1}, {"UPDATE t SET a = a * 10 WHERE a >= 2", 2},
      {"DELETE FROM t WHERE a = 30", 1},
  };
  for (const auto& [sql, rows] : changes) {
    statement.PrepareStatement(sql);
    statement.ExecuteStatement();
    EXPECT_EQ(statement.RowsAffected(), rows) << sql;
  }
  statement.PrepareStatement("SELECT a FROM t WHERE a > 0 ORDER BY a DESC");
  EXPECT_EQ(statement.StatementType(), skSelect);
  statement.ExecuteStatement();
  TKuraCursor* result = statement.ResultCursor();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetRecordCount(), 2);
}

TEST_F(StatementDispatchTest, PlanHasTheStatementFramedAndTheRowCount) {
  TKuraStatementManager statement(Database);
  statement.PrepareStatement("EMPTY TABLE t   ;");
  // The plan frames the statement text with lines of 80 "=" and CRLF endings; the trailing spaces
  // and semicolon are dropped from the echoed text, and t is empty, hence 0 rows.
  statement.ExecuteStatement(true);
  const std::string rule(80, '=');
  const std::string expected = rule + "\r\nSQL statement (Executed with 4.50 Build 5)\r\n" + rule +
                               "\r\n\r\nEMPTY TABLE t\r\n\r\n" + rule +
                               "\r\n>>>>> 0 rows affected in ";
  EXPECT_EQ(statement.PlanText().substr(0, expected.size()), expected);
  EXPECT_TRUE(statement.PlanText().ends_with(" seconds\r\n" + rule));
  // Executing without a plan clears the text of the earlier one.
  statement.ExecuteStatement(false);
  EXPECT_EQ(statement.PlanText(), "");
}

TEST_F(StatementDispatchTest, PlanLinesWrapAtEightyColumns) {
  TKuraSqlPlan plan;
  // Words are split at spaces; a word longer than 80, like the 90 c's, is cut into 80 and 10.
  plan.Add(std::string(50, 'a') + " " + std::string(50, 'b') + " " + std::string(90, 'c'));
  EXPECT_EQ(plan.Lines(), (std::vector<std::string>{std::string(50, 'a'), std::string(50, 'b'),
                                                    std::string(80, 'c'), std::string(10, 'c')}));
}

TEST_F(StatementDispatchTest, TransactionsStartCommitAndRollBack) {
  Exec("START TRANSACTION");
  EXPECT_TRUE(Database.InTransaction());
  const TSqlError again = ErrorOf("START TRANSACTION WITH t");
  EXPECT_EQ(again.Code, 11950);
  // The message names the database by the name it was opened with, "Test".
  EXPECT_EQ(again.Message,
            "SQL execution error - Transaction already in progress for Test database");
  Exec("COMMIT WORK");
  EXPECT_FALSE(Database.InTransaction());
  // The script runner runs both statements, so the ROLLBACK ends the transaction the first one
  // started.
  Exec("START TRANSACTION WITH t; ROLLBACK");
  EXPECT_FALSE(Database.InTransaction());
}

TEST_F(StatementDispatchTest, AFailingScriptRollsBackTheTransactionItStarted) {
  // The missing table raises 11010, and the runner rolls back the transaction its own script
  // opened before the error.
  EXPECT_EQ(ErrorOf("START TRANSACTION; DROP TABLE missing; COMMIT").Code, 11010);
  EXPECT_FALSE(Database.InTransaction());
}

TEST_F(StatementDispatchTest, ScriptsStopAtTheEndOrAtAnEmptyStatement) {
  struct TCase {
    const char* Script;
    size_t Statements;
  };
  const std::vector<TCase> cases = {
      {"", 0},
      {"  -- nothing here\r\n/* nor here */", 0},
      {"CREATE INDEX a ON t (a);CREATE INDEX b ON t (a);", 2},
      {"VERIFY TABLE t; -- a last comment", 1},
      {"VERIFY TABLE t /* closing */", 1},
      {"VERIFY TABLE t;; VERIFY TABLE t", 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Script);
    TKuraSqlScriptRunner runner(Database);
    runner.Run(c.Script);
    EXPECT_EQ(runner.StatementsRun(), c.Statements);
    // Dropping both indexes with IF EXISTS lets the next case create them again whether or not
    // this case made them.
    Exec("DROP INDEX IF EXISTS t.a; DROP INDEX IF EXISTS t.b");
  }
}

}  // namespace
}  // namespace kura::test
