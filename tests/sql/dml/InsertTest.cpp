// INSERT ... VALUES: defaults, expressions, parameters, conversion to the
// column's type, and the errors of prepare and execution.
#include "tests/sql/dml/DmlFixture.h"

namespace kura::test {
namespace {

// A statement that either changes one row of `Table` or is refused with
// the execution error whose message holds `Message`.
struct TStoreCase {
  const char* Table;
  const char* Sql;
  const char* Message;  // empty: the statement succeeds
};

class InsertTest : public DmlFixture, public ::testing::Test {
 protected:
  InsertTest() {
    Sql("CREATE TABLE t (id INTEGER, name VARCHAR(10) DEFAULT 'none', d DATE, "
        "f FLOAT, b BOOLEAN, m MEMO, PRIMARY KEY (id))");
  }
  // Each case in turn; a refused one leaves its table as it was.
  void ExpectStored(const std::vector<TStoreCase>& cases) {
    for (const TStoreCase& c : cases) {
      SCOPED_TRACE(c.Sql);
      const auto before = Rows(c.Table);
      if (*c.Message == 0) {
        EXPECT_EQ(Sql(c.Sql), 1);
        continue;
      }
      const TSqlError error = Error(c.Sql);
      EXPECT_EQ(error.Code, KURA_SQLEXEC);
      EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Message;
      EXPECT_EQ(Rows(c.Table), before);
    }
  }
};

TEST_F(InsertTest, ValuesMeetDefaultsExpressionsAndConversions) {
  struct TCase {
    const char* Sql;
    std::vector<std::string> Row;  // id, name, d, f, b, m
  } cases[] = {
      {"INSERT INTO t (id) VALUES (1)", {"1", "none", "NULL", "NULL", "NULL", "NULL"}},
      {"INSERT INTO t (name, id) VALUES ('a' + 'b', 1 + 1)",
       {"2", "ab", "NULL", "NULL", "NULL", "NULL"}},
      {"INSERT INTO t (id, d) VALUES (3, '2010-1-5')",
       {"3", "none", "2010-01-05", "NULL", "NULL", "NULL"}},
      {"INSERT INTO t (id, f, b) VALUES (4.9, 7, TRUE)",
       {"4", "none", "NULL", "7", "True", "NULL"}},
      {"INSERT INTO t (id, name) VALUES (5, NULL)", {"5", "NULL", "NULL", "NULL", "NULL", "NULL"}},
      {"INSERT INTO t (id, name) VALUES (6, 'abcdefghij')",
       {"6", "abcdefghij", "NULL", "NULL", "NULL", "NULL"}},
      {"INSERT INTO t (id, m) VALUES (7, 'memo ' + UPPER('text'))",
       {"7", "none", "NULL", "NULL", "NULL", "memo TEXT"}},
      {"INSERT INTO t VALUES (8, 'x', NULL, 1.5, FALSE, NULL)",
       {"8", "x", "NULL", "1.5", "False", "NULL"}},
      {"insert into \"t\" AS z EXCLUSIVE (z.id) values (9) COMMIT FLUSH;",
       {"9", "none", "NULL", "NULL", "NULL", "NULL"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Sql(c.Sql), 1);
    EXPECT_EQ(Rows("t").back(), c.Row);
  }
  EXPECT_EQ(Count("t"), 9);
}

TEST_F(InsertTest, ParametersTakeTheColumnTypes) {
  TDmlRun run;
  run.Parameters = {TKuraValue::Integer(10), TKuraValue::String("p"),
                    TKuraValue::String("2020-02-29")};
  EXPECT_EQ(Sql("INSERT INTO t (id, name, d) VALUES (?, ?, ?)", run), 1);
  EXPECT_EQ(Rows("t").back(),
            (std::vector<std::string>{"10", "p", "2020-02-29", "NULL", "NULL", "NULL"}));
  // A value bound later that the column cannot take is an execution error.
  run.Parameters = {TKuraValue::Integer(11), TKuraValue::String("p"),
                    TKuraValue::String("not a date")};
  const TSqlError error = Error("INSERT INTO t (id, name, d) VALUES (?, ?, ?)", run);
  EXPECT_EQ(error.Code, KURA_SQLEXEC);
  EXPECT_NE(error.Message.find("Internal error: type mismatch between column d and constant "
                               "value ? in INSERT statement"),
            std::string::npos)
      << error.Message;
  EXPECT_EQ(Count("t"), 1);
}

TEST_F(InsertTest, PrepareErrorsNameTheOffendingToken) {
  struct TCase {
    const char* Sql;
    const char* Message;  // part of the message
    int32_t Column;
  } cases[] = {
      {"INSERT INTO t VALUES (1, 'a')",
       "The number of columns must match match the number of "
       "values",
       26},
      {"INSERT INTO t (id, name) VALUES (1)", "The number of columns must match", 20},
      {"INSERT INTO t (id) VALUES (1, 2)", "The number of columns must match", 16},
      {"INSERT INTO t (id) VALUES (name)", "Expected column name but instead found name", 28},
      {"INSERT INTO t (nope) VALUES (1)", "Expected column name but instead found nope", 16},
      {"INSERT INTO t (u.id) VALUES (1)", "Expected column name but instead found u.id", 16},
      {"INSERT INTO t (d) VALUES ('5/1/2010')", "'5/1/2010' is not a valid date", 27},
      {"INSERT INTO t (id) VALUES ('abc')", "but instead found 'abc'", 28},
      {"INSERT INTO t (b) VALUES (1.5)", "but instead found 1.5", 27},
      {"INSERT INTO t (id) (1)", "Expected VALUES or SELECT", 20},
      {"INSERT t (id) VALUES (1)", "Expected INTO", 8},
      {"INSERT INTO t (id) VALUES (1) COMMIT", "Missing INTERVAL and/or FLUSH", 0},
      {"INSERT INTO t (id) VALUES (1) COMMIT INTERVAL x", "Expected Integer", 47},
      {"INSERT INTO t (id) VALUES (1) junk", "end of statement", 31},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TSqlError error = Error(c.Sql);
    EXPECT_EQ(error.Code, KURA_SQLPARSE);
    EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Message;
    if (c.Column != 0) {
      EXPECT_EQ(error.Column, c.Column);
    }
  }
  EXPECT_EQ(Count("t"), 0);
}

TEST_F(InsertTest, EngineRefusalsPassThroughAndLeaveTheTable) {
  Sql("INSERT INTO t (id) VALUES (1)");
  EXPECT_EQ(Error("INSERT INTO t (id, name) VALUES (1, 'dup')").Code, KURA_KEYVIOL);
  Sql("CREATE TABLE r (a INTEGER NOT NULL, b INTEGER)");
  EXPECT_EQ(Error("INSERT INTO r (b) VALUES (1)").Code, KURA_REQDERR);
  EXPECT_EQ(Count("t"), 1);
  EXPECT_EQ(Count("r"), 0);
  EXPECT_EQ(Error("INSERT INTO missing (a) VALUES (1)").Code != 0, true);
}

// A number is stored as given or refused: one outside its integer column's
// type is an execution error naming the value and the column, where the
// conversion would keep only the low bytes (70000 in a SMALLINT was 4464).
// A fraction is cut toward zero first, as storing it always did.
TEST_F(InsertTest, NumbersOutsideTheirIntegerColumnAreRefusedNeverWrapped) {
  Sql("CREATE TABLE n (id INTEGER, s SMALLINT, w WORD, i INTEGER, l LARGEINT, PRIMARY KEY (id))");
  Sql("INSERT INTO n VALUES (1, 1, 1, 1, 9223372036854775807)");
  ExpectStored({
      {"n", "INSERT INTO n VALUES (2, -32768, 65535, -2147483648, 0)", ""},
      {"n", "INSERT INTO n (id, s) VALUES (3, 32767.9)", ""},
      {"n", "INSERT INTO n (id, s) VALUES (4, 70000)",
       "Value 70000 is out of range for column s in INSERT statement"},
      {"n", "INSERT INTO n (id, s) VALUES (5, -32769)",
       "Value -32769 is out of range for column s in INSERT statement"},
      {"n", "INSERT INTO n (id, w) VALUES (6, -1)",
       "Value -1 is out of range for column w in INSERT statement"},
      {"n", "INSERT INTO n (id, i) VALUES (7, 3000000000)",
       "Value 3000000000 is out of range for column i in INSERT statement"},
      {"n", "INSERT INTO n (id, s) VALUES (8, 2.9e9)",
       "Value 2.9e+09 is out of range for column s in INSERT statement"},
      {"n", "UPDATE n SET i = l WHERE id = 1",
       "Value 9223372036854775807 is out of range for column i in UPDATE statement"},
      {"n", "UPDATE n SET s = 40000 + i WHERE id = 1",
       "Value 40001 is out of range for column s in UPDATE statement"},
  });
  EXPECT_EQ(Count("n"), 3);
}

// Text is stored whole or refused: a value longer than its string column
// (in bytes of UTF-8) is an execution error that names the column and
// leaves the table as it was. What storing drops anyway is no loss: the
// trailing blanks of a VARCHAR. A CHAR keeps its blanks, so they count.
TEST_F(InsertTest, TextLongerThanItsColumnIsRefusedNeverCut) {
  Sql("CREATE TABLE c (id INTEGER, fc CHAR(4), PRIMARY KEY (id))");
  Sql("INSERT INTO t (id, name) VALUES (1, 'kept')");
  ExpectStored({
      // 日本語 is 9 bytes, one more character would make 12.
      {"t", "INSERT INTO t (id, name) VALUES (2, '日本語x')", ""},
      {"t", "INSERT INTO t (id, name) VALUES (3, '日本語テ')",
       "Value of column name is too long: 12 bytes, at most 10 bytes allowed in INSERT statement"},
      {"t", "INSERT INTO t (id, name) VALUES (4, 'abcdefghijk')",
       "Value of column name is too long: 11 bytes, at most 10 bytes allowed in INSERT statement"},
      {"t", "INSERT INTO t (id, name) VALUES (5, 'abcdefghij     ')", ""},
      {"t", "INSERT INTO t (id, name) VALUES (6, 'abcde' + 'fghijk')",
       "Value of column name is too long: 11 bytes, at most 10 bytes allowed in INSERT statement"},
      {"c", "INSERT INTO c VALUES (1, 'ab  ')", ""},
      {"c", "INSERT INTO c VALUES (2, 'abc  ')",
       "Value of column fc is too long: 5 bytes, at most 4 bytes allowed in INSERT statement"},
      {"t", "UPDATE t SET name = name + name + name WHERE id = 1",
       "Value of column name is too long: 12 bytes, at most 10 bytes allowed in UPDATE statement"},
      {"t", "UPDATE t SET name = CAST(12345678901 AS VARCHAR(20)) WHERE id = 1",
       "Value of column name is too long: 11 bytes, at most 10 bytes allowed in UPDATE statement"},
  });
  EXPECT_EQ(Rows("t")[0][1], "kept");
  // A parameter bound too long is refused the same way.
  TDmlRun run;
  run.Parameters = {TKuraValue::Integer(7), TKuraValue::String("abcdefghijk")};
  EXPECT_EQ(Error("INSERT INTO t (id, name) VALUES (?, ?)", run).Code, KURA_SQLEXEC);
  EXPECT_EQ(Count("t"), 3);
}

}  // namespace
}  // namespace kura::test
