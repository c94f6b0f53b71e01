// Data definition statements with their engine error codes, the syntax
// messages and the positions they report in multi-line scripts.
#include <gtest/gtest.h>

#include "tests/sql/support/SqlFixture.h"

namespace kura::test {
namespace {

// Each test starts with table t (a INTEGER, b VARCHAR(10)), which the cases use as an existing
// table and as the target of CREATE INDEX.
class DdlErrorsTest : public SqlFixture, public ::testing::Test {
 protected:
  DdlErrorsTest() { Exec("CREATE TABLE t (a INTEGER, b VARCHAR(10))"); }
};

TEST_F(DdlErrorsTest, StatementsAndTheirErrorCodes) {
  // One statement with its expected code and, optionally, a piece of its message.
  struct TCase {
    const char* Sql;
    uint16_t Code;
    const char* Message = "";  // part of the message, when it matters
  };
  // 0 is success and 11949 comes with a positioned syntax message. Column 27 in the VARCHAR(0)
  // case is the 0 after the 26 characters of "CREATE TABLE x (a VARCHAR(", and column 41 in the
  // PRIMARY KEY case is the c. A single-quoted locale name is refused, while the same name in
  // double quotes is accepted.
  const std::vector<TCase> cases = {
      {"CREATE TABLE x (a VARCHAR(512))", 0},
      {"CREATE TABLE x (a VARCHAR(0))", 11949,
       "Length argument must be greater than 0 and less than or equal to 512 in CREATE TABLE "
       "SQL statement at line 1, column 27"},
      {"CREATE TABLE x (a VARCHAR(513))", 11949, "Length argument"},
      {"CREATE TABLE x (a WIDECHAR(257))", 11949, "Length argument"},
      {"CREATE TABLE x (a BYTES(600))", 11949, "Length argument"},
      {"CREATE TABLE x (a VARCHAR('x'))", 11949, "Expected Integer"},
      {"CREATE TABLE x (a DECIMAL(10, 5))", 11949, "Scale argument must be an integer"},
      {"CREATE TABLE x (a)", 11949, "Expected SQL data type but instead found )"},
      {"CREATE TABLE x (a TEXTUAL)", 11949, "Expected SQL data type but instead found TEXTUAL"},
      {"CREATE TABLE x (a + 1 INTEGER)", 11949, "Expected column name but instead found a + 1"},
      {"CREATE TABLE x (a INTEGER, PRIMARY KEY (c))", 11949,
       "Expected column name but instead found c in CREATE TABLE SQL statement at line 1, "
       "column 41"},
      {"CREATE TABLE x (a INTEGER NOT 5)", 11949, "Expected NULL but instead found 5"},
      {"CREATE TABLE x (a INTEGER DEFAULT)", 11949, "Expected default expression"},
      {"CREATE TABLE x (a INTEGER MIN x)", 11949, "Expected minimum expression"},
      {"CREATE TABLE x (a VARCHAR(2) CHARCASE TITLE)", 11949, "UPPER, LOWER, or NOCHANGE"},
      {"CREATE TABLE x (a INTEGER, PRIMARY KEY (a) COMPRESS ALL)", 11949,
       "FULL, DUPBYTE, TRAILBYTE, or NONE"},
      {"CREATE TABLE x (a INTEGER USER MAJOR VERSION 1 LOCALE CODE 0)", 11949,
       "Expected ) but instead found LOCALE in CREATE TABLE SQL statement"},
      {"CREATE TABLE x (a INTEGER LOCALE 'ANSI Standard')", 11949, "Expected locale constant"},
      {"CREATE TABLE x (a INTEGER LOCALE \"ANSI Standard\")", 0},
      {"CREATE TABLE x (a INTEGER LOCALE CODE 99999)", 11949, "Expected locale code"},
      {"CREATE TABLE x (a INTEGER ENCRYPTED WITH secret)", 11949, "Expected String"},
      {"CREATE TABLE x (a INTEGER USER VERSION 2)", 11949, "MAJOR or MINOR"},
      {"CREATE TABLE x (a INTEGER USER MAJOR VERSION 65536)", 11949,
       "Expected Integer but instead found 65536"},
      {"CREATE TABLE x (a INTEGER LAST AUTOINC 99999999999999999999)", 11949, "Expected Integer"},
      {"CREATE TABLE x (m MEMO COMPRESS 256)", 11949, "Expected Integer"},
      {"CREATE TABLE x (m MEMO COMPRESS 12)", 10000},
      {"CREATE TABLE x (a INTEGER INDEX PAGE SIZE big)", 11949, "Expected Integer"},
      {"CREATE TABLE x (a INTEGER) extra", 11949,
       "Expected end of statement but instead found extra"},
      {"CREATE TABLE x (a INTEGER", 11949, "Missing ) in CREATE TABLE SQL statement"},
      {"CREATE TABLE IF EXISTS x (a INTEGER)", 11949, "Expected NOT but instead found EXISTS"},
      {"CREATE TABLE (a INTEGER)", 11949, "Expected table name but instead found ("},
      {"CREATE TABLE x (a INTEGER DEFAULT 'abc')", 10006},
      {"CREATE TABLE x (a INTEGER, A INTEGER)", 10038},
      {"CREATE TABLE x (m MEMO BLOB BLOCK SIZE 70000)", 9498},
      {"CREATE TABLE x (a INTEGER INDEX PAGE SIZE 512)", 9487},
      {"CREATE TABLE x (a INTEGER ENCRYPTED WITH '   ')", 10015},
      {"CREATE TABLE t (a INTEGER)", 13060},
      {"CREATE VIEW v", 11949, "Expected TABLE, INDEX, UNIQUE, or NOCASE but instead found VIEW"},
      {"DROP VIEW v", 11949, "Expected TABLE or INDEX"},
      {"EMPTY t", 11949, "Expected TABLE but instead found t"},
      {"START WORK", 11949, "Expected TRANSACTION"},
      {"GRANT ALL", 11949,
       "Expected SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, "
       "EXPORT, IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT but instead found "
       "GRANT in SQL statement"},
      {"\"CREATE\" TABLE x (a INTEGER)", 11949, "but instead found \"CREATE\""},
      {"CREATE INDEX i ON t (a)", 0},
      {"CREATE INDEX I ON t (b)", 10027},
      {"CREATE INDEX j ON t (c)", 11949, "Expected column name but instead found c"},
      {"CREATE INDEX j t (a)", 11949, "Expected ON but instead found t"},
      {"CREATE INDEX ON t (a)", 11949, "Expected ON but instead found t"},
      {"CREATE UNIQUE TABLE x (a INTEGER)", 11949, "Expected INDEX but instead found TABLE"},
      {"CREATE INDEX j ON missing (a)", 11010},
      {"DROP INDEX t.nothing", 10022},
      {"DROP INDEX t", 11949, "Missing . in DROP INDEX SQL statement"},
      {"DROP INDEX IF EXISTS t.nothing", 0},
      {"DROP TABLE missing", 11010},
      {"DROP TABLE IF EXISTS missing", 0},
      {"EMPTY TABLE missing", 11010},
      {"RENAME TABLE t x", 11949, "Expected TO but instead found x"},
      {"RENAME TABLE IF EXISTS missing TO x", 0},
      {"ALTER TABLE t FROB a", 11949, "Expected ADD, DROP, or REDEFINE but instead found FROB"},
      {"ALTER TABLE t ADD c", 11949, "Missing SQL data type"},
      {"ALTER TABLE IF EXISTS missing ADD c INTEGER", 0},
      {"EXPORT TABLE t TO 'file.txt'", 11949, "Expected file name"},
      {"EXPORT TABLE t TO \"/tmp/file.txt\" DATE yyyy", 11949, "Expected date format string"},
      {"EXPORT TABLE t TO \"/tmp/file.txt\" COLUMNS (a, 3)", 11949, "Expected column name"},
      {"ROLLBACK", 11950, "No transaction in progress for Test database"},
      {"COMMIT WORK FLUSH", 11950, "No transaction in progress for Test database"},
  };
  // The cases share one folder and run in list order, so "CREATE INDEX I ON t (b)" runs against
  // the index i made by the case just before it. t is never dropped between cases.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TSqlError error = ErrorOf(c.Sql);
    // The message is streamed on failure so the unexpected error is shown.
    EXPECT_EQ(error.Code, c.Code) << error.Message;
    // find of an empty string returns 0, so a case without Message checks only its code.
    EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Message;
    // Drops x whether or not the case made it, so the next CREATE TABLE x starts fresh.
    Exec("DROP TABLE IF EXISTS x");
  }
}

TEST_F(DdlErrorsTest, PositionsAreThoseOfTheWholeScript) {
  // The second statement starts in column 29 of line 1 and fails on line 3;
  // the third starts in the middle of line 4 and fails in its first line.
  const std::string script =
      "CREATE TABLE x (a INTEGER); CREATE TABLE y (\r\n"
      "  a INTEGER,\r\n"
      "  b VARCHAR(0));\r\n";
  TSqlError error = ErrorOf(script);
  EXPECT_EQ(error.Code, 11949);
  // Column 13 is the 0 in "  b VARCHAR(0));", after twelve characters; each \r\n counts as one
  // line break.
  EXPECT_EQ(error.Line, 3);
  EXPECT_EQ(error.Column, 13);
  error = ErrorOf("CREATE TABLE z (a INTEGER);\n\n/* c */\n    DROP INDEX z..b");
  EXPECT_EQ(error.Line, 4);
  EXPECT_EQ(error.Column, 18);
  EXPECT_NE(error.Message.find("Expected index name but instead found . in DROP INDEX"),
            std::string::npos)
      << error.Message;
  error = ErrorOf("DROP TABLE x;\r\rCREATE TABLE w (a INTEGER,\r\r  b)");
  EXPECT_EQ(error.Line, 5);
  EXPECT_EQ(error.Column, 4);
  EXPECT_NE(error.Message.find("at line 5, column 4"), std::string::npos);
}

TEST_F(DdlErrorsTest, ErrorContextIsTheLeadingKeywordsAsWritten) {
  // The context quotes the leading keywords upper-cased but keeps the spacing as written.
  EXPECT_NE(ErrorOf("create  table x (a)").Message.find("in CREATE  TABLE SQL statement"),
            std::string::npos);
  // Only CREATE UNIQUE is quoted, not the INDEX that follows.
  EXPECT_NE(ErrorOf("CREATE UNIQUE INDEX ON t (a)").Message.find("in CREATE UNIQUE SQL statement"),
            std::string::npos);
  // A line break between the keywords is dropped outright, giving DROPINDEX.
  EXPECT_NE(ErrorOf("drop\r\nindex t").Message.find("in DROPINDEX SQL statement"),
            std::string::npos);
}

// An unclosed quote or bracket names the missing closer, and an unclosed block comment is a syntax
// error too.
TEST_F(DdlErrorsTest, UnterminatedQuotesAndCommentsAreSyntaxErrors) {
  EXPECT_NE(ErrorOf("CREATE TABLE 'x (a INTEGER)").Message.find("Missing '"), std::string::npos);
  EXPECT_NE(ErrorOf("CREATE TABLE [x (a INTEGER)").Message.find("Missing ]"), std::string::npos);
  EXPECT_EQ(ErrorOf("CREATE TABLE x /* (a INTEGER)").Code, 11949);
}

}  // namespace
}  // namespace kura::test
