// Differential test: generated tables and queries from the ground SQLite
// shares with this dialect (comparisons, AND/OR/NOT, BETWEEN, IN lists and
// uncorrelated IN (SELECT ...),
// LIKE, arithmetic, joins of two and three tables, GROUP BY with COUNT/SUM/MIN/MAX/AVG (and
// COUNT/SUM over DISTINCT values), HAVING,
// DISTINCT, ORDER BY, TOP, UNION/INTERSECT/EXCEPT), answered by SELECT here
// and by the sqlite3 program, compared as multisets, or as sequences where
// an ORDER BY over every result column fixes the order.
//
// Half of the rounds index t1(a), t1(b) and t2(b), so that WHERE bounds
// read key ranges there.
//
// Kept out: NULL in the tables (the NULL rules differ; the fixture tests
// check ours), '/' (integer division differs), LIKE over upper case (SQLite
// folds case), INTERSECT/EXCEPT ALL (SQLite has none). Numbers compare
// after formatting (integral values as integers, others to 4 places), as
// SUM and AVG give floats here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

std::string Normalize(const std::string& cell) {
  if (cell.empty() || cell == "NULL") return cell;
  char* end = nullptr;
  const double d = std::strtod(cell.c_str(), &end);
  if (end == nullptr || *end != '\0') return cell;
  if (d == std::trunc(d) && std::fabs(d) < 1e15) return std::to_string(int64_t(d));
  char text[64];
  std::snprintf(text, sizeof text, "%.4f", d);
  return text;
}

struct TQuery {
  std::string Kura;
  std::string Sqlite;
  bool Ordered = false;
};

class TGenerator {
 public:
  explicit TGenerator(uint32_t seed) : FRandom(seed) {}

  int Int(int low, int high) { return std::uniform_int_distribution<int>(low, high)(FRandom); }
  template <class T>
  const T& Pick(const std::vector<T>& items) {
    return items[size_t(Int(0, int(items.size()) - 1))];
  }
  std::string Word() { return Pick(kWords); }

  // A condition over the columns of `prefix` ("" or "t1.").
  std::string Condition(const std::string& p, int depth = 0) {
    const int kind = Int(0, depth >= 2 ? 5 : 9);
    const std::string n = p + Pick(kNumbers);
    switch (kind) {
      case 0:
        return n + " " + Pick(kOps) + " " + std::to_string(Int(0, 9));
      case 1:
        return n + " BETWEEN " + std::to_string(Int(0, 5)) + " AND " + std::to_string(Int(4, 9));
      case 2:
        return n + " IN (" + std::to_string(Int(0, 9)) + ", " + std::to_string(Int(0, 9)) + ", " +
               std::to_string(Int(0, 9)) + ")";
      case 3:
        return p + "c LIKE '" + Pick(kPatterns) + "'";
      case 4:
        return p + "c " + Pick(kOps) + " '" + Word() + "'";
      case 5:
        return p + "a " + Pick(kArith) + " " + p + "b " + Pick(kOps) + " " +
               std::to_string(Int(0, 15));
      case 6:
        return "NOT (" + Condition(p, depth + 1) + ")";
      case 7:
        return "(" + Condition(p, depth + 1) + " AND " + Condition(p, depth + 1) + ")";
      case 8:
        return "(" + Condition(p, depth + 1) + " OR " + Condition(p, depth + 1) + ")";
      default:  // uncorrelated: the sub-query's columns are its own table's
        return n + (Int(0, 1) ? " NOT" : "") + " IN (SELECT " + Pick(kNumbers) + " FROM t2 WHERE " +
               Condition("", depth + 1) + ")";
    }
  }

  TQuery Next() {
    switch (Int(0, 10)) {
      case 0:
        return Same("SELECT a, b, c FROM t1 WHERE " + Condition(""));
      case 1:
        return Ordered("SELECT a + b, c, a * b - 3 FROM t1 WHERE " + Condition("") +
                       " ORDER BY 1 DESC, 2, 3");
      case 2:
        return Same("SELECT DISTINCT " + Pick(kColumns) + " FROM t1 WHERE " + Condition(""));
      case 3:
        return Grouped();
      case 4:
        return Same("SELECT t1.a, t1.c, t2.b FROM t1 JOIN t2 ON t1.a = t2.a WHERE " +
                    Condition("t1."));
      case 5:
        return Same("SELECT t1.b, t2.c FROM t1 LEFT OUTER JOIN t2 ON t1.b = t2.b AND t2.a > " +
                    std::to_string(Int(0, 9)) + " WHERE " + Condition("t1."));
      case 6:
        return Same("SELECT t1.c, t2.c FROM t1, t2 WHERE t1.b = t2.b AND " + Condition("t1."));
      case 7:
        return SetOperation();
      case 10:  // three tables the optimiser may reorder (t1 twice)
        return Same(
            "SELECT t1.a, t2.c, t3.b FROM t1 JOIN t2 ON t1.b = t2.b JOIN t1 t3 ON "
            "t3.a = t2.a WHERE " +
            Condition("t2."));
      case 8: {
        const std::string head =
            "SELECT a, b, c FROM t1 WHERE " + Condition("") + " ORDER BY a DESC, b, c";
        const int top = Int(0, 6);
        return {head + " TOP " + std::to_string(top), head + " LIMIT " + std::to_string(top), true};
      }
      default:
        return Same(
            "SELECT COUNT(*), SUM(a), MIN(c), MAX(b), AVG(a + b), COUNT(DISTINCT b), "
            "SUM(DISTINCT a) FROM t1 WHERE " +
            Condition(""));
    }
  }

 private:
  static TQuery Same(const std::string& sql) { return {sql, sql, false}; }
  static TQuery Ordered(const std::string& sql) { return {sql, sql, true}; }

  TQuery Grouped() {
    const std::string group = Pick(kColumns);
    std::string sql = "SELECT " + group +
                      ", COUNT(*), SUM(a), MIN(b), MAX(c), AVG(b) FROM t1 WHERE " + Condition("") +
                      " GROUP BY " + group;
    if (Int(0, 1) == 1) sql += " HAVING COUNT(*) > " + std::to_string(Int(0, 3));
    if (Int(0, 1) == 1) return Ordered(sql + " ORDER BY 1");
    return Same(sql);
  }

  TQuery SetOperation() {
    const std::string op = Pick(kSetOps);
    const std::string column = Pick(kNumbers);
    return Same("SELECT " + column + " FROM t1 WHERE " + Condition("") + " " + op + " SELECT " +
                column + " FROM t2 WHERE " + Condition(""));
  }

  inline static const std::vector<std::string> kWords = {"ab", "abc", "b", "ba", "c", "cab", "bb"};
  inline static const std::vector<std::string> kPatterns = {"a%", "%b", "_b%", "%a%", "c_b", "%"};
  inline static const std::vector<std::string> kOps = {"=", "<>", "<", ">", "<=", ">="};
  inline static const std::vector<std::string> kArith = {"+", "-", "*"};
  inline static const std::vector<std::string> kNumbers = {"a", "b"};
  inline static const std::vector<std::string> kColumns = {"a", "b", "c"};
  inline static const std::vector<std::string> kSetOps = {"UNION", "UNION ALL", "INTERSECT",
                                                          "EXCEPT"};
  std::mt19937 FRandom;
};

class SelectDifferentialTest : public ::testing::Test {
 protected:
  TempDir Dir;
  TSqlEngine Engine;
  TKuraSessionManager& Session = Engine.Instance.Manager().StartSession();
  TKuraDatabaseManager& Database = Session.OpenDatabase("Memory", "Differential");

  // The same rows in both engines; the SQLite script is returned.
  std::string Fill(TGenerator& g) {
    std::string script =
        "CREATE TABLE t1 (a INTEGER, b INTEGER, c VARCHAR(8));"
        "CREATE TABLE t2 (a INTEGER, b INTEGER, c VARCHAR(8));\n";
    CreateTable(Database, "CREATE TABLE t1 (a INTEGER, b INTEGER, c VARCHAR(8))");
    CreateTable(Database, "CREATE TABLE t2 (a INTEGER, b INTEGER, c VARCHAR(8))");
    if (g.Int(0, 1) == 1) {
      // Indexes let WHERE bounds on a and b read a key range of t1.
      CreateTable(Database, "CREATE INDEX t1a ON t1 (a)");
      CreateTable(Database, "CREATE INDEX t1b ON t1 (b)");
      CreateTable(Database, "CREATE INDEX t2b ON t2 (b)");
    }
    for (const char* table : {"t1", "t2"}) {
      TKuraCursor cursor(Database, table);
      cursor.OpenCursor();
      std::vector<uint8_t> record = cursor.NewRecordBuffer();
      const int rows = g.Int(0, 60);
      for (int i = 0; i < rows; ++i) {
        const int x = g.Int(0, 9);
        const int y = g.Int(0, 9);
        const std::string w = g.Word();
        cursor.InitRecord(record);
        cursor.Fields().PutField(record, 1, TKuraValue::Integer(x));
        cursor.Fields().PutField(record, 2, TKuraValue::Integer(y));
        cursor.Fields().PutField(record, 3, TKuraValue::String(w));
        cursor.AppendRecord(record);
        script += std::string("INSERT INTO ") + table + " VALUES (" + std::to_string(x) + ", " +
                  std::to_string(y) + ", '" + w + "');\n";
      }
    }
    return script;
  }

  // Every query's rows from sqlite3, in query order.
  std::vector<TTextRows> SqliteRows(std::string script, const std::vector<TQuery>& queries) {
    for (const TQuery& q : queries) script += q.Sqlite + ";\nSELECT '@@@@';\n";
    const std::string file = (Dir.Path() / "script.sql").string();
    std::ofstream(file) << script;
    const std::string command =
        "sqlite3 -batch -noheader -nullvalue NULL -separator '|' :memory: < '" + file + "' 2>&1";
    std::vector<TTextRows> results(1);
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {};
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
      std::string text(line);
      while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
      if (text == "@@@@") {
        results.emplace_back();
        continue;
      }
      TTextRow row;
      std::stringstream cells(text);
      for (std::string cell; std::getline(cells, cell, '|');) row.push_back(Normalize(cell));
      results.back().push_back(std::move(row));
    }
    pclose(pipe);
    results.pop_back();
    return results;
  }
};

TEST_F(SelectDifferentialTest, AnswersMatchSqlite) {
  if (std::system("sqlite3 -version > /dev/null 2>&1") != 0) {
    // scripts/install-deps installs it: in CI its absence is a fault.
    if (std::getenv("CI") != nullptr) FAIL() << "no sqlite3 program";
    GTEST_SKIP() << "no sqlite3 program";
  }
  for (uint32_t round = 1; round <= 12; ++round) {
    TGenerator g(round * 7919);
    const std::string script = Fill(g);
    std::vector<TQuery> queries;
    for (int i = 0; i < 250; ++i) queries.push_back(g.Next());
    const std::vector<TTextRows> expected = SqliteRows(script, queries);
    ASSERT_EQ(expected.size(), queries.size());
    auto select = std::make_unique<TSelectRun>(Database);
    for (size_t i = 0; i < queries.size(); ++i) {
      SCOPED_TRACE(queries[i].Kura);
      try {
        select->Run(queries[i].Kura);
      } catch (const EKuraEngineError& e) {
        FAIL() << KuraErrorMessage(e.Info());
      }
      TTextRows rows = select->Rows();
      for (TTextRow& row : rows) {
        for (std::string& cell : row) cell = Normalize(cell);
      }
      TTextRows want = expected[i];
      if (!queries[i].Ordered) {
        std::sort(rows.begin(), rows.end());
        std::sort(want.begin(), want.end());
      }
      ASSERT_EQ(rows, want);
    }
    select.reset();
    Database.DeleteTable("t1");
    Database.DeleteTable("t2");
  }
}

}  // namespace
}  // namespace kura::test
