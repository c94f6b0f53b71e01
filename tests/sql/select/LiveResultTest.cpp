// Live SELECT results: which statements the source table's own cursor
// answers when a live result is asked for (each condition that makes a
// result canned flipped on its own), that a live result shows the same
// rows in the same order as the canned result of the same statement (WHERE
// as the cursor's filter, ORDER BY through the serving index), its column
// map, a re-executed statement filtering by new parameter values, and the
// table's client count while live results show it.
#include <gtest/gtest.h>

#include <span>
#include <tuple>

#include "engine/cursor/TKuraCursor.h"
#include "engine/table/TKuraTableManager.h"
#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

class LiveResultTest : public SqlFixture, public ::testing::Test {
 protected:
  LiveResultTest() {
    CreateTable(Database,
                "CREATE TABLE t (k INTEGER, a INTEGER, s VARCHAR(10), m MEMO, PRIMARY KEY (k))");
    CreateTable(Database, "CREATE INDEX ia ON t (a)");
    CreateTable(Database, "CREATE INDEX isd ON t (s DESC, a)");
    CreateTable(Database, "CREATE NOCASE INDEX isn ON t (s)");
    CreateTable(Database, "CREATE TABLE u (x INTEGER)");
    const TKuraValue none = TKuraValue::Null(dtInteger);
    const std::vector<std::tuple<int32_t, TKuraValue, const char*, const char*>> rows = {
        {1, I(30), "b", "one"},
        {2, I(10), "A", "two"},
        {3, I(20), "c", nullptr},
        {4, I(10), "a", "four"},
        {5, none, "b", "five"}};
    TKuraCursor cursor(Database, "t");
    cursor.OpenCursor();
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    for (const auto& [k, a, s, m] : rows) {
      cursor.InitRecord(record);
      cursor.Fields().PutField(record, 1, I(k));
      cursor.Fields().PutField(record, 2, a);
      cursor.Fields().PutField(record, 3, S(s));
      if (m != nullptr) {
        const std::string memo = m;
        cursor.OpenBlob(4, record, 2);
        cursor.PutBlob(4, record, 0,
                       std::span(reinterpret_cast<const uint8_t*>(memo.data()), memo.size()));
      }
      cursor.AppendRecord(record);
      cursor.FreeAllBlobs();
    }
    cursor.CloseCursor();
    Append("u", {{I(10)}, {I(20)}});
  }
  static TKuraValue I(int32_t v) { return TKuraValue::Integer(v); }
  static TKuraValue S(const char* v) { return TKuraValue::String(v); }

  // Runs `sql` asking for a live result or not; true when it came out live.
  bool RunLive(const std::string& sql, bool wanted = true) {
    Select.Context().SetWantLiveResult(wanted);
    Select.Run(sql);
    const bool live = Select.Statement().ResultIsLive();
    // A live result is the source table's cursor, a canned one its own table.
    EXPECT_EQ(live, Select.Result().TableName() == "t" || Select.Result().TableName() == "T");
    return live;
  }

  // The result's rows, a live one through its column map.
  TTextRows ResultRows() {
    TTextRows all = Select.Rows();
    if (!Select.Statement().ResultIsLive()) return all;
    TTextRows mapped;
    for (const TTextRow& row : all) {
      TTextRow out;
      for (const TKuraResultColumn& c : Select.Statement().ResultColumns()) {
        out.push_back(row[size_t(c.FieldNumber - 1)]);
      }
      mapped.push_back(std::move(out));
    }
    return mapped;
  }

  TSelectRun Select{Database};
};

TEST_F(LiveResultTest, EachConditionDecidesBetweenLiveAndCanned) {
  struct TCase {
    const char* Sql;
    bool Live;
  };
  const TCase cases[] = {
      {"SELECT * FROM t", true},
      {"SELECT k, s FROM t WHERE a > 10", true},
      {"SELECT * FROM t ORDER BY a", true},  // index ia
      {"SELECT * FROM t ORDER BY k", true},  // the primary index
      // isd is (s DESC, a): only s descends.
      {"SELECT * FROM t ORDER BY s DESC, a", true},
      {"SELECT * FROM t ORDER BY s DESC, a DESC", false},
      {"SELECT * FROM t ORDER BY s NOCASE", true},  // index isn is case-insensitive
      {"SELECT k FROM t ORDER BY a", true},         // ORDER BY a column not selected
      {"SELECT * FROM t ORDER BY a DESC", false},   // no descending index on a
      {"SELECT * FROM t ORDER BY s", false},        // isn ignores case, s sorts by it
      {"SELECT * FROM t ORDER BY s DESC", false},   // isd has a second field
      {"SELECT * FROM t ORDER BY a, k", false},     // no index on (a, k)
      {"SELECT * FROM t ORDER BY 2", true},         // column number of a
      {"SELECT DISTINCT a FROM t", false},
      {"SELECT a + 1 FROM t", false},
      {"SELECT UPPER(m) FROM t", false},
      {"SELECT COUNT(*) FROM t", false},
      {"SELECT a FROM t GROUP BY a", false},
      {"SELECT TOP 2 * FROM t", false},
      {"SELECT * FROM t, u", false},
      {"SELECT t.k FROM t INNER JOIN u ON t.a = u.x", false},
      {"SELECT k FROM t WHERE a IN (SELECT x FROM u)", false},
      {"SELECT a FROM t UNION ALL SELECT x FROM u", false},
      {"SELECT * INTO r FROM t", false},
      {"SELECT @@IDENTITY", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(RunLive(c.Sql), c.Live);
    if (c.Live) {
      EXPECT_FALSE(RunLive(c.Sql, false)) << "live without being asked";
    }
  }
}

TEST_F(LiveResultTest, LiveRowsEqualTheCannedRowsInOrder) {
  // The cursor's expression filter takes plain conditions as text; table
  // qualifiers and custom functions go through the statement's own tree.
  const char* const queries[] = {
      "SELECT k, a FROM t",
      "SELECT k FROM t WHERE a >= 20 OR s = 'a'",
      "SELECT k, s FROM t WHERE t.a = 10",
      "SELECT k FROM t WHERE a IS NULL OR UPPER(s) = 'B'",
      "SELECT k, s FROM t ORDER BY s DESC, a",
      "SELECT s, k FROM t ORDER BY a",
      "SELECT k, a FROM t WHERE k > 1 ORDER BY s DESC, a",
      "SELECT k FROM t WHERE t.k <> 3 ORDER BY s NOCASE",
      "SELECT * FROM t WHERE m LIKE 'f%' ORDER BY k",
  };
  for (const char* sql : queries) {
    SCOPED_TRACE(sql);
    ASSERT_FALSE(RunLive(sql, false));
    const TTextRows canned = ResultRows();
    const int64_t cannedCount = Select.Statement().RowsAffected();
    ASSERT_TRUE(RunLive(sql));
    EXPECT_EQ(ResultRows(), canned);
    EXPECT_EQ(Select.Statement().RowsAffected(), cannedCount);
    EXPECT_EQ(Select.Result().GetRecordCount(), cannedCount);
  }
}

TEST_F(LiveResultTest, ColumnMapNamesEachSelectedField) {
  ASSERT_TRUE(RunLive("SELECT s AS Name, k, s FROM t"));
  const std::vector<TKuraResultColumn> columns = Select.Statement().ResultColumns();
  ASSERT_EQ(columns.size(), 3u);
  EXPECT_EQ(columns[0].Name, "Name");
  EXPECT_EQ(columns[0].FieldNumber, 3);
  EXPECT_EQ(columns[1].Name, "k");
  EXPECT_EQ(columns[1].FieldNumber, 1);
  EXPECT_EQ(columns[2].Name, "s");
  EXPECT_EQ(columns[2].FieldNumber, 3);
  ASSERT_TRUE(RunLive("SELECT * FROM t"));
  EXPECT_EQ(Select.Statement().ResultColumns().size(), 4u);
}

TEST_F(LiveResultTest, ReexecutionFiltersByTheNewParameterValue) {
  Select.Context().SetWantLiveResult(true);
  Select.Run("SELECT k FROM t WHERE a = ?");
  TKuraSqlStatement& statement = Select.Statement();
  ASSERT_TRUE(statement.ResultIsLive());
  const auto& parameters = Select.Context().Parser().Parameters();
  ASSERT_EQ(parameters.size(), 1u);
  parameters[0]->SetValue(TKuraValue::Integer(10));
  statement.Execute();
  EXPECT_EQ(ResultRows(), (TTextRows{{"2"}, {"4"}}));
  parameters[0]->SetValue(TKuraValue::Integer(30));
  statement.Execute();
  EXPECT_EQ(ResultRows(), TTextRows{{"1"}});
  EXPECT_EQ(statement.RowsAffected(), 1);
}

TEST_F(LiveResultTest, EachOpenLiveResultIsAClientOfItsTable) {
  const auto clients = [&] {
    const TKuraTableManager* table = Database.FindTable("t");
    return table == nullptr ? -1 : int(table->ClientCount());
  };
  ASSERT_TRUE(RunLive("SELECT k FROM t"));
  EXPECT_EQ(clients(), 1);
  TSelectRun other{Database};
  other.Context().SetWantLiveResult(true);
  other.Run("SELECT k FROM t WHERE a = 10");
  ASSERT_TRUE(other.Statement().ResultIsLive());
  EXPECT_EQ(clients(), 2);
  // Executed again, the result is still one client.
  Select.Statement().Execute();
  EXPECT_EQ(clients(), 2);
  // A canned result is no client; the live one it replaces is gone.
  other.Context().SetWantLiveResult(false);
  other.Run("SELECT k FROM t");
  ASSERT_FALSE(other.Statement().ResultIsLive());
  EXPECT_EQ(clients(), 1);
  ASSERT_FALSE(RunLive("SELECT k FROM t", false));
  EXPECT_EQ(clients(), 0);
}

TEST_F(LiveResultTest, PlanSaysTheResultIsLive) {
  Select.Context().SetWantLiveResult(true);
  Select.Run("SELECT k FROM t WHERE a = 10", true);
  EXPECT_NE(Select.Context().Plan().Text().find("Result set will be live"), std::string::npos);
  Select.Context().SetWantLiveResult(false);
  Select.Run("SELECT k FROM t WHERE a = 10", true);
  EXPECT_NE(Select.Context().Plan().Text().find("Result set will be canned"), std::string::npos);
}

}  // namespace
}  // namespace kura::test
