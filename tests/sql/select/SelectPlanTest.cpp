// The plan text of SELECT statements: a table of statements with the text
// each plan must hold and must not hold, over an indexed table (emp: id
// the primary key, pay a secondary index) and a small one (dep). Lines are
// word-wrapped at 80 columns, so texts are looked up in the lines joined
// by blanks (without the empty lines and the lines of '-' and '='); section
// titles must stand on a line of their own.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

// The emp table gets 40 rows. Row i has id i, dept "a" when i is odd and "b" when it is even, name
// "n" followed by i, and pay i*10. So "pay BETWEEN 100 AND 120" matches ids 10 to 12, and "pay =
// 100" matches only id 10. The dep table holds ("a", Sales, 3) and ("b", Books, 4).
class SelectPlanTest : public SqlFixture, public ::testing::Test {
 protected:
  SelectPlanTest() {
    CreateTable(Database,
                "CREATE TABLE emp (id INTEGER, dept VARCHAR(10), name VARCHAR(20), pay INTEGER, "
                "PRIMARY KEY (id))");
    CreateTable(Database, "CREATE INDEX epay ON emp (pay)");
    CreateTable(Database, "CREATE TABLE dep (dept VARCHAR(10), title VARCHAR(20), boss INTEGER)");
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t i = 1; i <= 40; ++i) {
      rows.push_back({I(i), S(i % 2 ? "a" : "b"), S("n" + std::to_string(i)), I(i * 10)});
    }
    Append("emp", rows);
    Append("dep", {{S("a"), S("Sales"), I(3)}, {S("b"), S("Books"), I(4)}});
  }
  static TKuraValue I(int32_t v) { return TKuraValue::Integer(v); }
  static TKuraValue S(const std::string& v) { return TKuraValue::String(v); }

  // Members are built before the constructor body runs, so this context is made before emp and dep
  // exist. Each case's Run comes later, inside the test.
  TSelectRun Select{Database};
};

// This tells which expected texts are section titles, which must also match a whole plan line.
// "Join Execution" and "Optimized Join Ordering" count through their substrings, and "UNION ALL
// query" counts through its ending. "Sub-query SELECT boss * 10 FROM dep Result Set Generation" is
// not a title here, because it neither equals "Result Set Generation" nor ends in " query". The
// match is case-sensitive, so "executing" in a sentence does not count.
bool IsTitle(const std::string& text) {
  return text.find("Execution") != std::string::npos ||
         text.find("Ordering") != std::string::npos || text == "Tables Involved" ||
         text == "Result Set Generation" || text == "Sub-query" || text.ends_with(" query");
}

TEST_F(SelectPlanTest, SectionsSayWhatTheStatementDid) {
  // Every text in Has must appear in the joined plan and no text in HasNot may. Live asks the
  // context for a live result instead of a canned one.
  struct TCase {
    const char* Sql;
    std::vector<std::string> Has;
    std::vector<std::string> HasNot;
    bool Live = false;  // a live result is asked for
  };
  // The counts follow from the fixture rows. Boss*10 gives 30 and 40, two distinct values, which
  // select the two emp rows with pay 30 and 40. "boss" gives 3 and 4, so two ids pass. "title =
  // 'x'" matches no dep row, so emp is read not at all.
  const std::vector<TCase> cases = {
      {"SELECT name FROM emp WHERE pay > 100 AND dept = 'a'",
       {"Result set will be canned", "Result set will consist of one or more rows",
        "Result set will be in physical record order for the table emp", "Tables Involved",
        "emp (correlation name emp): 40 records, read every record in physical record order",
        "Scan Expression Execution",
        "The expression: pay > 100 AND dept = 'a' is UN-OPTIMIZED and will be applied to each "
        "candidate row in the result set as the result set is generated"},
       {"WHERE Clause Execution (Optimized Only)", "Join Execution", "Sub-Query Execution",
        "temporary index"}},
      {"SELECT DISTINCT dept FROM emp WHERE id BETWEEN 3 AND 6",
       {"Result set will consist of one or more distinct rows",
        "Duplicate result set rows will be removed using a temporary index on all of the result "
        "set columns",
        "Result set will be ordered by the primary index for the table emp",
        "WHERE Clause Execution (Optimized and Un-Optimized)",
        "The table emp will be read through a range of its primary index on the column id"},
       {"physical record order for the table emp"}},
      {"SELECT name FROM emp WHERE pay BETWEEN 100 AND 120",
       {"Result set will be ordered by the secondary index epay for the table emp",
        "read through a range of its index epay on the column pay"},
       {}},
      {"SELECT dept, COUNT(*) FROM emp GROUP BY dept HAVING COUNT(*) > 1",
       {"Result set will consist of one or more grouped rows",
        "Result set will be grouped by the following column(s) using a temporary index: dept",
        "Result set will be ordered by the temporary index created for the grouping",
        "The expression: COUNT(*) > 1 will be applied to each grouped row in the result set "
        "after the result set is generated"},
       {"Scan Expression Execution", "distinct rows"}},
      {"SELECT COUNT(*) FROM emp",
       {"Result set will consist of one grouped row"},
       {"grouped by", "Result set will be ordered", "physical record order for"}},
      {"SELECT name FROM emp ORDER BY dept DESC, name NOCASE",
       {"Result set will be ordered by the following column(s) using a case-insensitive "
        "temporary index: dept DESC name ASC"},
       {"physical record order for"}},
      {"SELECT name FROM emp ORDER BY name DESC",
       {"Result set will be ordered by the following column(s) using a case-sensitive "
        "temporary index: name DESC"},
       {"case-insensitive"}},
      // An index of the table gives this ORDER BY: no index of the result.
      {"SELECT pay FROM emp ORDER BY pay",
       {"Result set will be ordered by the secondary index epay for the table emp"},
       {"temporary index"}},
      {"SELECT e.name, d.title FROM emp e JOIN dep d ON e.dept = d.dept WHERE e.pay IN "
       "(SELECT boss * 10 FROM dep) JOINOPTIMIZECOSTS",
       {"Optimized Join Ordering", "e is read first",
        "d is joined by INNER JOIN, its rows found through a hash of d.dept = e.dept",
        "Join Execution", "Costs ARE being taken into account when executing this join",
        "Remove the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the "
        "optimizer to stop considering costs when optimizing this join",
        "emp (correlation name e): 40 records, read only the records its filters let through",
        "dep (correlation name d): 2 records, read once into memory", "Sub-Query Execution",
        "The sub-query: SELECT boss * 10 FROM dep is executed once before the rows are read; "
        "its 2 distinct values form a filter on the column pay of the table emp, looked up in "
        "its index epay",
        "Sub-query SELECT boss * 10 FROM dep Result Set Generation",
        "Result set will be in physical record order for the table dep",
        "WHERE Clause Execution (Optimized Only)",
        "The expression: e.pay IN (SELECT boss * 10 FROM dep) is OPTIMIZED: it is a filter on "
        "the table emp answered by its index epay on the column pay; 2 records pass it"},
       {"Scan Expression Execution", "Costs ARE NOT", "(Optimized and Un-Optimized)"}},
      {"SELECT e.name, d.title FROM emp e, dep d WHERE e.dept = d.dept AND e.id IN (SELECT "
       "boss FROM dep) NOJOINOPTIMIZE",
       {"Join Ordering",
        "The join optimizer is switched off (NOJOINOPTIMIZE): the tables are joined in the "
        "order they are written",
        "d is joined by a comma (no ON condition), its rows found through a hash of d.dept = "
        "e.dept (an equality of the WHERE clause)",
        "Costs ARE NOT being taken into account when executing this join",
        "Use the JOINOPTIMIZECOSTS clause at the end of the SQL statement to force the optimizer "
        "to consider costs when optimizing this join",
        "WHERE Clause Execution (Optimized and Un-Optimized)",
        "answered by its primary index on the column id; 2 records pass it",
        "The expression: e.dept = d.dept is UN-OPTIMIZED"},
       {"Optimized Join Ordering"}},
      {"SELECT e.name FROM emp e, dep d WHERE e.dept = d.dept NOWHEREJOINS",
       {"d is joined by a comma (no ON condition), every row tried, the WHERE clause decides"},
       {"through a hash"}},
      {"SELECT e.name FROM emp e LEFT JOIN dep d ON e.pay < d.boss",
       {"d is joined by LEFT OUTER JOIN, the ON condition tested against every row: e.pay < "
        "d.boss"},
       {"WHERE Clause Execution", "Scan Expression Execution"}},
      {"SELECT name FROM emp WHERE id IN (SELECT boss FROM dep WHERE title = 'x')",
       {"The sub-query: SELECT boss FROM dep WHERE title = 'x' is executed once before the rows "
        "are read and gives no value the column id can hold: no record of the table emp is read",
        "emp (correlation name emp): 40 records, read not at all",
        "WHERE Clause Execution (Optimized Only)",
        "Sub-query SELECT boss FROM dep WHERE title = 'x' Result Set Generation",
        "The expression: title = 'x' is UN-OPTIMIZED"},
       {"(Optimized and Un-Optimized)"}},
      {"SELECT name FROM emp WHERE id NOT IN (SELECT boss FROM dep) OR id IN (SELECT boss FROM "
       "dep)",
       {"its 2 distinct values are tested against each candidate row as part of the scan "
        "expression",
        "Scan Expression Execution"},
       {"WHERE Clause Execution", "form a filter"}},
      {"SELECT name FROM emp WHERE name IN (SELECT title FROM dep)",
       {"are tested against each candidate row as part of the scan expression"},
       {"WHERE Clause Execution", "form a filter"}},
      {"SELECT dept FROM emp GROUP BY dept HAVING dept IN (SELECT dept FROM dep)",
       {"its 2 distinct values are tested against each grouped row as part of the HAVING "
        "condition"},
       {"form a filter"}},
      {"SELECT name FROM emp WHERE id < 3 UNION ALL SELECT title FROM dep ORDER BY 1",
       {"UNION ALL query", "SELECT title FROM dep ORDER BY 1",
        "Result set will be in physical record order for the table dep",
        "Result set will be merged with another result set by the UNION, INTERSECT, or EXCEPT "
        "operations, and any distinct merging will use a temporary index",
        "name ASC"},
       {}},
      // Live results: the source cursor in the index of the ORDER BY, WHERE
      // its filter, answered by indexes as far as they go.
      {"SELECT name FROM emp WHERE pay = 100",
       {"Result set will be live",
        "Result set will be ordered by the primary index for the table "
        "emp",
        "read through its own cursor, which is the result",
        "WHERE Clause Execution (Optimized Only)",
        "The expression: pay = 100 is OPTIMIZED: it is a filter on the table emp that its indexes "
        "answer alone"},
       {"canned", "Scan Expression Execution"},
       true},
      {"SELECT name FROM emp WHERE pay = 100 AND dept = 'a' ORDER BY pay",
       {"Result set will be live",
        "Result set will be ordered by the secondary index epay for the table emp",
        "WHERE Clause Execution (Optimized and Un-Optimized)", "is PARTIALLY OPTIMIZED"},
       {"temporary index"},
       true},
      {"SELECT name FROM emp WHERE dept = 'a'",
       {"Result set will be live", "Scan Expression Execution",
        "The expression: dept = 'a' is UN-OPTIMIZED"},
       {"WHERE Clause Execution"},
       true},
  };
  // The context, its plan and its live-result setting are shared by every case. The plan is
  // cleared and the live flag set on each pass, so each case sees only its own plan lines and
  // states its own flag.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    Select.Context().Plan().Clear();
    Select.Context().SetWantLiveResult(c.Live);
    // Passing true makes Run generate the plan lines that are checked below.
    Select.Run(c.Sql, true);
    const std::vector<std::string>& lines = Select.Context().Plan().Lines();
    std::string text;
    // Plan lines are wrapped at 80 columns. Joining them with blanks lets a sentence split as
    // "...for the table" and "emp" match as "...for the table emp".
    for (const std::string& line : lines) {
      // find_first_not_of returns npos both for rule lines made only of '-' or '=' and for empty
      // lines, so both are left out of the text.
      if (line.find_first_not_of("-=") != std::string::npos) text += line + " ";
    }
    for (const std::string& want : c.Has) {
      // On a failure, the missing text and the whole joined plan are printed.
      EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
      // A title must also equal one line exactly, so a title that appears only inside a sentence,
      // or shares a line with other words, fails here.
      if (IsTitle(want)) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
      }
    }
    // Absent texts are searched for in the same joined text, so they are caught even when wrapped
    // across lines.
    for (const std::string& unwanted : c.HasNot) {
      EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted << "\n" << text;
    }
  }
}

}  // namespace
}  // namespace kura::test
