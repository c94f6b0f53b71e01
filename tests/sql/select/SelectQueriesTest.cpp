// SELECT over a small fixture: a table of queries with their expected rows,
// result names, the errors of prepare, INTO, @@IDENTITY, progress with
// abort and the temporary result table's lifetime.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/cursor/EKuraAbort.h"
#include "tests/sql/select/SelectFixture.h"
#include "tests/support/EngineErrorCode.h"

namespace kura::test {
namespace {

// Every test starts from the same two tables built here: emp's salaries 500, 300, 400, 200 and 400
// hold one duplicate, dan's dept is NULL, and dept 30 (Ops) has no employee. The set, DISTINCT and
// outer-join cases below depend on those three facts.
class SelectQueriesTest : public SqlFixture, public ::testing::Test {
 protected:
  SelectQueriesTest() {
    CreateTable(Database,
                "CREATE TABLE emp (id INTEGER, name VARCHAR(20), dept INTEGER, salary INTEGER)");
    CreateTable(Database, "CREATE TABLE dept (id INTEGER, title VARCHAR(20))");
    // The NULL is typed dtInteger so that it fits emp's dept column.
    const TKuraValue null = TKuraValue::Null(dtInteger);
    Append("emp", {{I(1), S("Ann"), I(10), I(500)},
                   {I(2), S("bob"), I(10), I(300)},
                   {I(3), S("Cid"), I(20), I(400)},
                   {I(4), S("dan"), null, I(200)},
                   {I(5), S("Eve"), I(20), I(400)}});
    // Ops (30) matches no emp row, so it gives the NULL-named row of the RIGHT JOIN cases, the 0
    // of COUNT(e.id) in the LEFT JOIN, and the lone 30 of the EXCEPT case.
    Append("dept", {{I(10), S("Sales")}, {I(20), S("Dev")}, {I(30), S("Ops")}});
  }
  // Short builders that keep the row literals of Append readable.
  static TKuraValue I(int32_t v) { return TKuraValue::Integer(v); }
  static TKuraValue S(const char* v) { return TKuraValue::String(v); }

  // One runner shared by every case of a test. Each Run is followed at once by reading its Rows,
  // Names or Statement.
  TSelectRun Select{Database};
};

// One query with its expected result as text, where NULL reads "NULL".
struct TQueryCase {
  const char* Sql;
  TTextRows Rows;
  bool Ordered = true;  // else compared as multisets
};

// Expected values are traced from the fixture. For example, SUM(salary) / COUNT(*) is 1800 / 5 =
// 360. SUM(DISTINCT salary) is 200 + 300 + 400 + 500 = 1400. AVG for dept 10 is (500 + 300) / 2 =
// 400. GROUP BY puts the NULL dept group first.
TEST_F(SelectQueriesTest, QueriesGiveTheirRows) {
  const std::vector<TQueryCase> cases = {
      {"SELECT * FROM emp WHERE id <= 2",
       {{"1", "Ann", "10", "500"}, {"2", "bob", "10", "300"}},
       false},
      {"SELECT name FROM emp WHERE salary > 300 ORDER BY name", {{"Ann"}, {"Cid"}, {"Eve"}}},
      {"SELECT name FROM emp ORDER BY name NOCASE", {{"Ann"}, {"bob"}, {"Cid"}, {"dan"}, {"Eve"}}},
      {"SELECT name FROM emp ORDER BY salary DESC, id",
       {{"Ann"}, {"Cid"}, {"Eve"}, {"bob"}, {"dan"}}},
      {"SELECT name, salary * 2 AS s2 FROM emp ORDER BY 2, 1",
       {{"dan", "400"}, {"bob", "600"}, {"Cid", "800"}, {"Eve", "800"}, {"Ann", "1000"}}},
      {"SELECT name FROM emp ORDER BY dept DESC, name",
       {{"Cid"}, {"Eve"}, {"Ann"}, {"bob"}, {"dan"}}},
      {"SELECT DISTINCT salary FROM emp ORDER BY salary", {{"200"}, {"300"}, {"400"}, {"500"}}},
      {"SELECT DISTINCT dept FROM emp", {{"10"}, {"20"}, {"NULL"}}, false},
      {"SELECT TOP 3 salary FROM emp ORDER BY salary DESC", {{"500"}, {"400"}, {"400"}}},
      {"SELECT id FROM emp TOP 2", {{"1"}, {"2"}}},
      {"SELECT COUNT(DISTINCT salary), SUM(DISTINCT salary), COUNT(salary) FROM emp",
       {{"4", "1400", "5"}}},
      {"SELECT dept, COUNT(DISTINCT salary) FROM emp GROUP BY dept ORDER BY dept",
       {{"NULL", "1"}, {"10", "2"}, {"20", "1"}}},
      {"SELECT dept, COUNT(*), SUM(salary), MIN(name), MAX(salary), AVG(salary) FROM emp "
       "GROUP BY dept ORDER BY dept",
       {{"NULL", "1", "200", "dan", "200", "200"},
        {"10", "2", "800", "Ann", "500", "400"},
        {"20", "2", "800", "Cid", "400", "400"}}},
      {"SELECT dept, salary, COUNT(*) FROM emp GROUP BY dept, salary ORDER BY 1, 2",
       {{"NULL", "200", "1"}, {"10", "300", "1"}, {"10", "500", "1"}, {"20", "400", "2"}}},
      {"SELECT COUNT(*), COUNT(dept), SUM(salary) / COUNT(*) FROM emp", {{"5", "4", "360"}}},
      {"SELECT COUNT(*), SUM(salary), MAX(name) FROM emp WHERE id > 99", {{"0", "NULL", "NULL"}}},
      {"SELECT dept, COUNT(*) AS n FROM emp GROUP BY dept HAVING COUNT(*) > 1 ORDER BY dept",
       {{"10", "2"}, {"20", "2"}}},
      {"SELECT dept, SUM(salary) AS total FROM emp GROUP BY 1 HAVING total < 800 ORDER BY 1",
       {{"NULL", "200"}}},
      {"SELECT e.name, d.title FROM emp e JOIN dept d ON e.dept = d.id ORDER BY e.id",
       {{"Ann", "Sales"}, {"bob", "Sales"}, {"Cid", "Dev"}, {"Eve", "Dev"}}},
      {"SELECT e.name, d.title FROM emp e, dept d WHERE e.dept = d.id AND d.title = 'Dev' "
       "ORDER BY 1",
       {{"Cid", "Dev"}, {"Eve", "Dev"}}},
      // WHERE terms on the first table alone are tested on its record
      // image, also while an outer join gives it a row of NULLs; terms on
      // the other table are evaluated.
      {"SELECT e.name, d.title FROM emp e RIGHT OUTER JOIN dept d ON e.dept = d.id "
       "WHERE e.salary >= 400 OR e.id IS NULL",
       {{"Ann", "Sales"}, {"Cid", "Dev"}, {"Eve", "Dev"}, {"NULL", "Ops"}},
       false},
      {"SELECT e.name, d.title FROM emp e LEFT OUTER JOIN dept d ON e.dept = d.id "
       "WHERE e.salary BETWEEN 250 AND 450 AND d.title IS NOT NULL ORDER BY e.id",
       {{"bob", "Sales"}, {"Cid", "Dev"}, {"Eve", "Dev"}}},
      {"SELECT e.name, d.title FROM emp e LEFT OUTER JOIN dept d ON e.dept = d.id ORDER BY e.id",
       {{"Ann", "Sales"}, {"bob", "Sales"}, {"Cid", "Dev"}, {"dan", "NULL"}, {"Eve", "Dev"}}},
      {"SELECT e.name, d.title FROM emp e RIGHT JOIN dept d ON e.dept = d.id "
       "ORDER BY d.title, e.name",
       {{"Cid", "Dev"}, {"Eve", "Dev"}, {"NULL", "Ops"}, {"Ann", "Sales"}, {"bob", "Sales"}}},
      {"SELECT d.title, COUNT(e.id) FROM dept d LEFT JOIN emp e ON e.dept = d.id "
       "GROUP BY d.title ORDER BY 1",
       {{"Dev", "2"}, {"Ops", "0"}, {"Sales", "2"}}},
      {"SELECT a.name, b.name FROM emp a JOIN emp b ON a.salary = b.salary AND a.id < b.id",
       {{"Cid", "Eve"}}},
      {"SELECT dept FROM emp UNION SELECT id FROM dept ORDER BY 1",
       {{"NULL"}, {"10"}, {"20"}, {"30"}}},
      {"SELECT dept FROM emp WHERE dept = 10 UNION ALL SELECT id FROM dept WHERE id = 10",
       {{"10"}, {"10"}, {"10"}}},
      {"SELECT dept FROM emp INTERSECT SELECT id FROM dept ORDER BY 1", {{"10"}, {"20"}}},
      {"SELECT id FROM dept EXCEPT SELECT dept FROM emp", {{"30"}}},
      {"SELECT salary FROM emp INTERSECT ALL SELECT salary FROM emp WHERE salary >= 400 "
       "ORDER BY 1",
       {{"400"}, {"400"}, {"500"}}},
      {"SELECT salary FROM emp EXCEPT ALL SELECT salary FROM emp WHERE id = 3 ORDER BY 1",
       {{"200"}, {"300"}, {"400"}, {"500"}}},
      {"SELECT id FROM emp WHERE name LIKE 'd%' OR salary BETWEEN 390 AND 410 OR id IN (2) "
       "ORDER BY id",
       {{"2"}, {"3"}, {"4"}, {"5"}}},
      {"SELECT id FROM emp WHERE NOT (dept = 10) ORDER BY id", {{"3"}, {"4"}, {"5"}}},
      {"(SELECT title FROM dept WHERE id = 30)", {{"Ops"}}},
  };
  // Each case runs on the shared runner. SCOPED_TRACE names the failing SQL in any failure
  // message.
  for (const TQueryCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    Select.Run(c.Sql);
    TTextRows rows = Select.Rows();
    TTextRows expected = c.Rows;
    // Unordered cases sort both sides, so only the multiset of rows counts. std::sort keeps
    // duplicates, so three "10" rows still differ from two.
    if (!c.Ordered) {
      std::sort(rows.begin(), rows.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(rows, expected);
    // For a SELECT, RowsAffected must equal the number of result rows, including 0.
    EXPECT_EQ(Select.Statement().RowsAffected(), int64_t(expected.size()));
  }
}

// Repeated result names get suffixes counted over the whole list and compared without case: name,
// name_1, then Name_2. The aliases RecordID and recordhash are expected with _1 although each
// appears once. Aggregates and expressions get generated names such as "Sum Of salary" and
// "Expression".
TEST_F(SelectQueriesTest, ResultNames) {
  const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
      {"SELECT name, name, Name FROM emp", {"name", "name_1", "Name_2"}},
      {"SELECT COUNT(*) FROM emp", {"Count Of *"}},
      {"SELECT SUM(salary), AVG(salary + 1), salary + 1, MIN(name) FROM emp GROUP BY salary",
       {"Sum Of salary", "Average Of Expr", "Expression", "Min Of name"}},
      {"SELECT id AS RecordID, id recordhash, name AS n FROM emp",
       {"RecordID_1", "recordhash_1", "n"}},
      {"SELECT e.id, d.id FROM emp e, dept d", {"id", "id_1"}},
      {"SELECT * FROM dept", {"id", "title"}},
  };
  // Each pair is the SQL and the exact column names in order.
  for (const auto& [sql, names] : cases) {
    SCOPED_TRACE(sql);
    Select.Run(sql);
    EXPECT_EQ(Select.Names(), names);
  }
}

// Every bad statement must fail with an EKuraEngineError coded 11949 whose text contains Message.
// An empty Message matches any text, because find("") returns 0.
TEST_F(SelectQueriesTest, PrepareErrors) {
  struct TCase {
    const char* Sql;
    // No existing comment is repeated here.
    const char* Message;  // part of the message
  };
  const std::vector<TCase> cases = {
      {"SELECT name FROM emp HAVING name > 'a'",
       "A GROUP BY clause must exist in order to use the HAVING clause in SELECT SQL statement"},
      {"SELECT name, COUNT(*) FROM emp",
       "Invalid use of aggregate function(s), the necessary GROUP BY clause is missing"},
      {"SELECT x.id FROM emp x, dept X", "Duplicate table or table correlation name X"},
      {"SELECT id FROM emp UNION SELECT id, title FROM dept",
       "The number of columns in queries involved in a UNION, INTERSECT, or EXCEPT operation "
       "must match"},
      {"SELECT id FROM emp ORDER BY 3", "Invalid ORDER BY column number"},
      {"SELECT id FROM emp UNION SELECT id FROM dept ORDER BY salary",
       "Invalid ORDER BY column name salary"},
      {"SELECT id FROM emp FULL JOIN dept ON emp.dept = dept.id", "Invalid expression"},
      {"SELECT id FROM emp ORDER BY id UNION SELECT id FROM dept", "Invalid expression"},
      {"SELECT nosuch FROM emp", "Expected column name"},
      {"SELECT id FROM (emp", "Missing )"},
      {"SELECT id FROM emp WHERE", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    try {
      Select.Run(c.Sql);
      // Reached only if Run returned normally. An exception of another type is not caught and
      // fails the test on its own.
      ADD_FAILURE() << "no error";
    } catch (const EKuraEngineError& e) {
      // The same code is expected for every case in the table. Only the message text tells the
      // cases apart.
      EXPECT_EQ(e.ErrorCode(), 11949);
      // The full message is streamed on failure so the wrong text can be seen.
      EXPECT_NE(KuraErrorMessage(e.Info()).find(c.Message), std::string::npos)
          << KuraErrorMessage(e.Info());
    }
  }
  // A missing source table is the engine's own error.
  EXPECT_NE(CodeOf([&] { Select.Run("SELECT * FROM missing"); }), 0);
}

// INTO creates a real table. A later statement can select from it, and its data file appears in
// the fixture's Dir.
TEST_F(SelectQueriesTest, IntoNamesAPermanentTable) {
  Select.Run("SELECT name, salary INTO rich FROM emp WHERE salary >= 400 ORDER BY name");
  EXPECT_EQ(Select.Rows(), (TTextRows{{"Ann", "500"}, {"Cid", "400"}, {"Eve", "400"}}));
  Select.Run("SELECT name FROM rich WHERE salary = 400 ORDER BY 1");
  EXPECT_EQ(Select.Rows(), (TTextRows{{"Cid"}, {"Eve"}}));
  // The table name plus ".dat" is the file name checked in Dir.
  EXPECT_TRUE(std::filesystem::exists(Dir.Path() / "rich.dat"));
}

// Temporary results must leave nothing in the Private folder once their owner is destroyed.
TEST_F(SelectQueriesTest, TemporaryResultGoesAwayWithTheStatement) {
  // Counts the entries in Private, ignoring kura.lck, which stays there throughout.
  auto files = [&] {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Private.Path())) {
      // The comparison adds 1 or 0, so n counts only the other files.
      n += entry.path().filename() != "kura.lck";
    }
    return n;
  };
  {
    // This runner lives only in this block, so its result is gone before the next block counts
    // files.
    TSelectRun select(Database);
    select.Run("SELECT name FROM emp ORDER BY name");
    EXPECT_EQ(files(), 0u);             // a small result lives in memory
    select.Run("SELECT id FROM dept");  // the first result is replaced
    EXPECT_EQ(select.Rows().size(), 3u);
  }
  {
    // A result estimated past the memory limit goes to the private folder.
    TKuraResultTable result(Database);
    // A one-column integer result named n.
    TKuraFieldDefinition field;
    field.FieldName = "n";
    field.DataType = dtInteger;
    // Passing MemoryLimit itself as the size estimate is enough to make the table file-backed, as
    // the next line checks.
    result.Create({field}, "", 0, TKuraResultTable::MemoryLimit);
    EXPECT_FALSE(result.InMemory());
    result.Append({TKuraValue::Integer(7)});
    result.Finish();
    EXPECT_GT(files(), 0u);
    // Field numbers are 1-based, so field 1 is n. The single appended value 7 must come back
    // through the cursor after Finish.
    std::vector<uint8_t> record = result.Cursor()->NewRecordBuffer();
    ASSERT_EQ(result.Cursor()->GetNextRecord(record), 0);
    EXPECT_EQ(result.Cursor()->Fields().GetField(record, 1).AsInt64(), 7);
  }
  // Both owners are out of scope here, so every file they made must have been removed.
  EXPECT_EQ(files(), 0u);
  TOpen open(Database, "emp");  // sources were closed: exclusive open works
}

// Three blank records appended through a cursor take the auto-increment values 1, 2 and 3.
// @@IDENTITY reports the last one under the name Identity.
TEST_F(SelectQueriesTest, IdentityIsTheSessionsLastAutoIncrement) {
  CreateTable(Database, "CREATE TABLE numbered (n AUTOINC, t VARCHAR(5))");
  {
    TKuraCursor cursor(Database, "numbered");
    cursor.OpenCursor();
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    // InitRecord before each append leaves n empty, so the table assigns it.
    for (int i = 0; i < 3; ++i) {
      cursor.InitRecord(record);
      cursor.AppendRecord(record);
    }
  }
  Select.Run("SELECT @@IDENTITY");
  EXPECT_EQ(Select.Names(), std::vector<std::string>{"Identity"});
  EXPECT_EQ(Select.Rows(), (TTextRows{{"3"}}));
}

// Grows emp to 100 rows so that progress is reported in several steps. The first run checks the
// reports, and the second aborts part way.
TEST_F(SelectQueriesTest, ProgressReachesHundredAndAnAbortKeepsTheRowsSoFar) {
  std::vector<std::vector<TKuraValue>> many;
  // ids 6 through 100 join the fixture's five rows. That gives 100 rows, all of the new ones in
  // dept 30.
  for (int32_t i = 6; i <= 100; ++i) many.push_back({I(i), S("x"), I(30), I(i)});
  Append("emp", many);
  std::vector<int> seen;
  Select.Context().Events().OnProgress = [&](int percent) { seen.push_back(percent); };
  Select.Run("SELECT id FROM emp");
  ASSERT_FALSE(seen.empty());
  // is_sorted allows repeats, so reports only have to never go down.
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 100);
  EXPECT_EQ(Select.Rows().size(), 100u);

  // The same runner and table, now with a hook that aborts.
  seen.clear();
  Select.Context().Events().OnProgress = [&](int percent) {
    seen.push_back(percent);
    // The abort is thrown from inside the hook at the first report of 30 or more.
    if (percent >= 30) throw EKuraAbort();
  };
  // No try block here: Run must absorb EKuraAbort and return normally, or the test fails on the
  // exception.
  Select.Run("SELECT id FROM emp ORDER BY id DESC");
  const size_t rows = Select.Rows().size();
  EXPECT_GT(rows, 0u);
  EXPECT_LT(rows, 100u);
  // The partial result counts as the statement's affected rows.
  EXPECT_EQ(Select.Statement().RowsAffected(), int64_t(rows));
  // The last report seen is the one that threw, never the final 100.
  EXPECT_NE(seen.back(), 100);
}

// An abort asked for at the final 100 % report, which comes after the
// last row (here: TOP ends the scan before the progress gets far), is no
// error: the statement completes and every row is the result, on the path
// of record images and on the path of values.
TEST_F(SelectQueriesTest, AnAbortAtTheFinalReportKeepsEveryRow) {
  // Adds the same 95 rows, so TOP 7 stops long before the end of the table.
  std::vector<std::vector<TKuraValue>> many;
  for (int32_t i = 6; i <= 100; ++i) many.push_back({I(i), S("x"), I(30), I(i)});
  Append("emp", many);
  const struct {
    const char* Sql;
    size_t Rows;
  } cases[] = {{"SELECT id FROM emp TOP 7", 7}, {"SELECT id, id * 2 AS twice FROM emp TOP 7", 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Sql);
    std::vector<int> seen;
    Select.Context().Events().OnProgress = [&](int percent) {
      seen.push_back(percent);
      // Throws only at the final report. A hook that throws earlier would change what the test
      // checks.
      if (percent == 100) throw EKuraAbort();
    };
    EXPECT_NO_THROW(Select.Run(c.Sql));
    EXPECT_EQ(Select.Rows().size(), c.Rows);
    ASSERT_FALSE(seen.empty());
    // The throwing 100 report must still have been delivered, as the last one seen.
    EXPECT_EQ(seen.back(), 100);
  }
}

// Run's second argument is passed as true here, before the plan text is read.
TEST_F(SelectQueriesTest, PlanDescribesTheCannedResult) {
  Select.Run(
      "SELECT dept, COUNT(*) FROM emp WHERE id > 1 GROUP BY dept HAVING COUNT(*) > 1 "
      "ORDER BY 1 DESC",
      true);
  const std::string text = Select.Context().Plan().Text();
  for (const char* line : {"Result Set Generation", "Result set will be canned",
                           "Result set will consist of one or more grouped rows", "dept DESC",
                           "Scan Expression Execution", "id > 1"}) {
    // On a miss, both the missing phrase and the whole plan are printed.
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

// WHERE bounds on an indexed column read a key range: every comparison
// form, strict bounds at the range's ends, NULL keys, constants that do not
// fit the column (no range, same answer) and a bound on another table.
TEST_F(SelectQueriesTest, BoundsOnAnIndexedColumnGiveTheSameRows) {
  // r holds ids 1 to 40 with v = id % 3, plus one row whose id is NULL and whose v is 7.
  CreateTable(Database, "CREATE TABLE r (id INTEGER, v INTEGER)");
  // The index rid on r.id lets WHERE bounds read a key range.
  CreateTable(Database, "CREATE INDEX rid ON r (id)");
  std::vector<std::vector<TKuraValue>> rows;
  for (int32_t i = 1; i <= 40; ++i) rows.push_back({I(i), I(i % 3)});
  rows.push_back({TKuraValue::Null(dtInteger), I(7)});
  Append("r", rows);
  // Counts come from ids 1 to 40, and the NULL id never matches. For example, id > 37 gives 38, 39
  // and 40, which is 3 rows. id > 2.5 AND id < 4.5 gives 3 and 4. id <= 3 AND v = 1 keeps only id
  // 1. id < 99999999999 gives all 40. The join gives 2, because one emp row has id 2.
  const std::vector<std::pair<const char*, size_t>> cases = {
      {"SELECT v FROM r WHERE id = 5", 1},
      {"SELECT v FROM r WHERE id > 37", 3},
      {"SELECT v FROM r WHERE id >= 37", 4},
      {"SELECT v FROM r WHERE id < 3", 2},
      {"SELECT v FROM r WHERE 3 > id", 2},
      {"SELECT v FROM r WHERE id <= 3 AND v = 1", 1},
      {"SELECT v FROM r WHERE id BETWEEN 10 AND 12", 3},
      {"SELECT v FROM r WHERE id > 5 AND id < 8 AND id >= 6", 2},
      {"SELECT v FROM r WHERE id > 30 AND id < 10", 0},
      {"SELECT v FROM r WHERE id = 5 OR id = 6", 2},
      {"SELECT v FROM r WHERE id > 2.5 AND id < 4.5", 2},
      {"SELECT v FROM r WHERE id < 99999999999", 40},
      {"SELECT r.v FROM r, emp WHERE emp.id = 2 AND r.id < 3", 2},
  };
  for (const auto& [sql, count] : cases) {
    Select.Run(sql);
    EXPECT_EQ(Select.Rows().size(), count) << sql;
  }
  // Once with the plan on, to confirm that BETWEEN reads a key range of rid.
  Select.Run("SELECT v FROM r WHERE id BETWEEN 10 AND 12", true);
  const std::string text = Select.Context().Plan().Text();
  EXPECT_NE(text.find("range of its index rid on the column id"), std::string::npos) << text;
  // id > 2 matches 38 of the 41 rows.
  Select.Run("SELECT v FROM r WHERE id > 2", true);  // most of the table: read whole
  EXPECT_NE(Select.Context().Plan().Text().find("UN-OPTIMIZED"), std::string::npos);
}

}  // namespace
}  // namespace kura::test
