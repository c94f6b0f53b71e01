// INSERT ... SELECT: the rows and columns it adds, conversions and
// defaults, the order the rows go in, a query over the target itself, the
// COMMIT clause after the query, errors, and the statement's transaction.
#include <algorithm>

#include "engine/cursor/EKuraAbort.h"
#include "engine/table/TKuraTableVerifier.h"
#include "tests/sql/dml/DmlFixture.h"

namespace kura::test {
namespace {

using TRows = std::vector<std::vector<std::string>>;

class InsertSelectTest : public DmlFixture, public ::testing::Test {
 protected:
  InsertSelectTest() {
    Sql("CREATE TABLE s (k INTEGER, name VARCHAR(10), f FLOAT, PRIMARY KEY (k))");
    Sql("CREATE TABLE s2 (k INTEGER, name VARCHAR(10), f FLOAT, PRIMARY KEY (k))");
    Sql("CREATE TABLE tgt (id AUTOINC, n INTEGER, name VARCHAR(5) DEFAULT 'dflt', f FLOAT, "
        "PRIMARY KEY (id))");
    Sql("INSERT INTO s VALUES (1, 'one', 1.5)");
    Sql("INSERT INTO s VALUES (2, 'two', 2.5)");
    Sql("INSERT INTO s VALUES (3, 'three', NULL)");
    Sql("INSERT INTO s VALUES (4, 'four', 4)");
  }
  // The target's rows in the order they were added, without the
  // auto-increment column.
  TRows Target() {
    TRows rows = Rows("tgt");
    std::sort(rows.begin(), rows.end(),
              [](const auto& a, const auto& b) { return std::stoi(a[0]) < std::stoi(b[0]); });
    for (auto& row : rows) row.erase(row.begin());
    return rows;
  }
};

TEST_F(InsertSelectTest, QueriesOfEveryShapeAddTheirRows) {
  struct TCase {
    const char* Sql;
    TRows Expected;  // n, name, f
  } cases[] = {
      {"INSERT INTO tgt (n, name) SELECT k, name FROM s WHERE k <= 2",
       {{"1", "one", "NULL"}, {"2", "two", "NULL"}}},
      // Defaults for the columns left out; a string that just fits.
      {"INSERT INTO tgt (n, name) SELECT k, name FROM s WHERE k = 3", {{"3", "three", "NULL"}}},
      {"INSERT INTO tgt (n) SELECT k FROM s WHERE k = 1", {{"1", "dflt", "NULL"}}},
      // Converted to the column's type.
      {"INSERT INTO tgt (n, f) SELECT f, k FROM s WHERE k = 2", {{"2", "dflt", "2"}}},
      // ORDER BY decides the order (and the auto-increment values).
      {"INSERT INTO tgt (n) SELECT k FROM s ORDER BY k DESC TOP 2",
       {{"4", "dflt", "NULL"}, {"3", "dflt", "NULL"}}},
      {"INSERT INTO tgt (name, n) SELECT name, k FROM s ORDER BY f DESC",
       {{"4", "four", "NULL"}, {"2", "two", "NULL"}, {"1", "one", "NULL"}, {"3", "three", "NULL"}}},
      {"INSERT INTO tgt (n, f) SELECT COUNT(*), SUM(k) FROM s", {{"4", "dflt", "10"}}},
      {"INSERT INTO tgt (n) SELECT DISTINCT k / k FROM s", {{"1", "dflt", "NULL"}}},
      {"INSERT INTO tgt (n, name) SELECT a.k, b.name FROM s a JOIN s b ON a.k = b.k + 1 "
       "WHERE a.k < 4",
       {{"2", "one", "NULL"}, {"3", "two", "NULL"}}},
      {"INSERT INTO tgt (n) (SELECT k FROM s WHERE k = 3)", {{"3", "dflt", "NULL"}}},
      // The COMMIT clause right after the table, after WHERE, with FLUSH.
      {"INSERT INTO tgt (n) SELECT k FROM s COMMIT INTERVAL 1 FLUSH",
       {{"1", "dflt", "NULL"},
        {"2", "dflt", "NULL"},
        {"3", "dflt", "NULL"},
        {"4", "dflt", "NULL"}}},
      {"INSERT INTO tgt (n) SELECT k FROM s WHERE k > 3 COMMIT INTERVAL 2",
       {{"4", "dflt", "NULL"}}},
      // COMMIT is never the table's correlation name: s.k still names it.
      {"INSERT INTO tgt (n) SELECT s.k FROM s COMMIT INTERVAL 1",
       {{"1", "dflt", "NULL"},
        {"2", "dflt", "NULL"},
        {"3", "dflt", "NULL"},
        {"4", "dflt", "NULL"}}},
      {"INSERT INTO tgt (n) SELECT k FROM s WHERE k > 10", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    Sql("DELETE FROM tgt");
    EXPECT_EQ(Sql(c.Sql), int64_t(c.Expected.size()));
    EXPECT_EQ(Target(), c.Expected);
  }
}

TEST_F(InsertSelectTest, AllColumnsAndParameters) {
  EXPECT_EQ(Sql("INSERT INTO s2 SELECT * FROM s WHERE k <> 2"), 3);
  EXPECT_EQ(Rows("s2"), (TRows{{"1", "one", "1.5"}, {"3", "three", "NULL"}, {"4", "four", "4"}}));
  TDmlRun run;
  run.Parameters = {TKuraValue::Integer(2)};
  EXPECT_EQ(Sql("INSERT INTO s2 SELECT * FROM s WHERE k = ?", run), 1);
  EXPECT_EQ(Count("s2"), 4);
}

// Memo and BLOB values travel whole; a NULL memo stays NULL.
TEST_F(InsertSelectTest, BlobValuesAreCopied) {
  Sql("CREATE TABLE bm (k INTEGER, m MEMO, b BLOB)");
  Sql("CREATE TABLE bm2 (k INTEGER, m MEMO, b BLOB)");
  const std::string text(3000, 'q');
  Sql("INSERT INTO bm VALUES (1, '" + text + "', 'bytes')");
  Sql("INSERT INTO bm VALUES (2, NULL, NULL)");
  EXPECT_EQ(Sql("INSERT INTO bm2 (k, m, b) SELECT k + 10, m, b FROM bm"), 2);
  EXPECT_EQ(Rows("bm2"), (TRows{{"11", text, "bytes"}, {"12", "NULL", "NULL"}}));
  EXPECT_EQ(Rows("bm").size(), 2u);
}

// The query sees the table as it was: the rows added are never read again.
TEST_F(InsertSelectTest, QueryOverTheTargetItselfReadsItOnce) {
  Sql("INSERT INTO tgt (n) SELECT k FROM s");
  EXPECT_EQ(Sql("INSERT INTO tgt (n, name) SELECT n + 10, 'x' FROM tgt"), 4);
  EXPECT_EQ(Sql("INSERT INTO tgt (n) SELECT n FROM tgt COMMIT INTERVAL 3"), 8);
  EXPECT_EQ(Count("tgt"), 16);
  Sql("INSERT INTO s2 SELECT * FROM s");
  EXPECT_EQ(Sql("INSERT INTO s2 SELECT k + 100, name, f FROM s2"), 4);
  EXPECT_EQ(Count("s2"), 8);
}

TEST_F(InsertSelectTest, PrepareErrorsNameTheOffendingToken) {
  struct TCase {
    const char* Sql;
    const char* Message;  // part of the message
    const char* At;       // the token the error stands at (first occurrence)
  } cases[] = {
      {"INSERT INTO tgt (n, name) SELECT k FROM s", "The number of columns must match", "name"},
      {"INSERT INTO tgt (n) SELECT k, name FROM s", "The number of columns must match", "n)"},
      {"INSERT INTO s2 SELECT k, name FROM s", "The number of columns must match", "name"},
      {"INSERT INTO tgt (n) SELECT name FROM s", "but instead found name", "name"},
      {"INSERT INTO tgt (n) SELECT nosuch FROM s", "nosuch", "nosuch"},
      {"INSERT INTO tgt (n) SELECT k INTO x FROM s", "Invalid expression INTO", "INTO x"},
      {"INSERT INTO tgt (n) SELECT k FROM s UNION SELECT k FROM s", "end of statement", "UNION"},
      {"INSERT INTO tgt (n) SELECT k FROM s COMMIT", "Missing INTERVAL and/or FLUSH", nullptr},
      {"INSERT INTO tgt (n) (SELECT k FROM s", "Missing )", nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const TSqlError error = Error(c.Sql);
    EXPECT_EQ(error.Code, KURA_SQLPARSE);
    EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Message;
    if (c.At != nullptr) {
      const std::string sql = c.Sql;
      const size_t at = c.At == std::string("name") || c.At == std::string("nosuch")
                            ? sql.rfind(c.At)
                            : sql.find(c.At);
      EXPECT_EQ(error.Column, int32_t(at + 1)) << error.Message << " line " << error.Line;
    }
  }
  EXPECT_EQ(Count("tgt"), 0);
  EXPECT_EQ(Count("s2"), 0);
}

// Rows committed by an intermediate commit stay; the rest are rolled back.
TEST_F(InsertSelectTest, KeyViolationMidwayKeepsWhatWasCommitted) {
  Sql("INSERT INTO s2 VALUES (3, 'taken', NULL)");
  EXPECT_EQ(Error("INSERT INTO s2 SELECT * FROM s").Code, KURA_KEYVIOL);
  EXPECT_EQ(Count("s2"), 1);
  EXPECT_EQ(Error("INSERT INTO s2 SELECT * FROM s COMMIT INTERVAL 2").Code, KURA_KEYVIOL);
  EXPECT_EQ(Rows("s2"), (TRows{{"3", "taken", "NULL"}, {"1", "one", "1.5"}, {"2", "two", "2.5"}}));
}

// Rows in key order go in at the target's right edge. A key violation
// there (the last key again) rolls back the rows after the last
// intermediate commit; the next statement's rows, some of them the same
// keys, go where the table now says. The table is sound after each.
TEST_F(InsertSelectTest, RowsRolledBackAtTheRightEdgeLeaveASoundTableBehind) {
  Sql("CREATE TABLE src (k INTEGER, name VARCHAR(10), f FLOAT)");  // in the order added
  Sql("CREATE TABLE dst (k INTEGER, name VARCHAR(10), f FLOAT, PRIMARY KEY (k))");
  for (int k = 1; k <= 900; ++k) Sql("INSERT INTO src VALUES (" + std::to_string(k) + ", 'r', 1)");
  Sql("INSERT INTO src VALUES (900, 'again', 2)");
  const auto keys = [&] {
    std::vector<int> found;
    for (const auto& row : Rows("dst")) found.push_back(std::stoi(row[0]));
    std::sort(found.begin(), found.end());
    return found;
  };
  const auto sound = [&] {
    TOpen open(Database, "dst");
    return TKuraTableVerifier(*open, nullptr, true).Run();
  };
  EXPECT_EQ(Sql("INSERT INTO dst SELECT * FROM src WHERE k <= 300"), 300);
  EXPECT_EQ(Error("INSERT INTO dst SELECT * FROM src WHERE k > 300 COMMIT INTERVAL 250").Code,
            KURA_KEYVIOL);
  std::vector<int> expected;
  for (int k = 1; k <= 800; ++k) expected.push_back(k);  // 301..800 in two commits
  EXPECT_EQ(keys(), expected);
  EXPECT_TRUE(sound());
  EXPECT_EQ(Sql("INSERT INTO dst SELECT * FROM src WHERE k > 800 AND name = 'r'"), 100);
  expected.clear();
  for (int k = 1; k <= 900; ++k) expected.push_back(k);
  EXPECT_EQ(keys(), expected);
  EXPECT_TRUE(sound());
}

TEST_F(InsertSelectTest, AbortThroughProgressKeepsTheCommittedRows) {
  std::vector<int> reported;
  TDmlRun run;
  run.Events.OnProgress = [&](int percent) {
    reported.push_back(percent);
    if (percent >= 75) throw EKuraAbort();
  };
  EXPECT_EQ(Sql("INSERT INTO tgt (n) SELECT k FROM s COMMIT INTERVAL 2", run), 2);
  EXPECT_EQ(reported, (std::vector<int>{25, 50, 75}));
  EXPECT_EQ(Target(), (TRows{{"1", "dflt", "NULL"}, {"2", "dflt", "NULL"}}));
}

}  // namespace
}  // namespace kura::test
