// IN (SELECT ...) in WHERE and HAVING: a table of queries with their rows
// (NULLs on either side, empty sub-results, the same table, nesting, TOP,
// outer joins), each run without indexes and with indexes on the tested
// columns (where the sub-query becomes a filter answered by the index), a
// prepared statement executed again, the errors with their positions, and
// the block reads that show the index at work.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/index/TKuraIndexFile.h"
#include "engine/records/TKuraDataFile.h"
#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

class SubSelectTest : public SqlFixture, public ::testing::TestWithParam<bool> {
 protected:
  SubSelectTest() {
    CreateTable(Database, "CREATE TABLE t (k INTEGER, name VARCHAR(10))");
    CreateTable(Database, "CREATE TABLE u (k INTEGER, tag VARCHAR(10))");
    CreateTable(Database, "CREATE TABLE v (k INTEGER)");
    if (GetParam()) {
      for (const char* sql : {"CREATE INDEX tk ON t (k)", "CREATE INDEX tname ON t (name)",
                              "CREATE INDEX uk ON u (k)", "CREATE INDEX utag ON u (tag)"}) {
        CreateTable(Database, sql);
      }
    }
    const TKuraValue null = TKuraValue::Null(dtInteger);
    Append("t", {{I(1), S("a")}, {I(2), S("b")}, {I(3), S("c")}, {null, S("d")}, {I(5), S("e")}});
    Append("u", {{I(2), S("x")}, {I(3), S("y")}, {I(3), S("z")}, {null, S("w")}, {I(7), S("v")}});
    Append("v", {{I(2)}, {I(7)}});
  }
  static TKuraValue I(int32_t v) { return TKuraValue::Integer(v); }
  static TKuraValue S(const char* v) { return TKuraValue::String(v); }

  TSqlError ErrorOf(const std::string& sql) {
    try {
      Select.Run(sql);
    } catch (const EKuraEngineError& e) {
      return {e.ErrorCode(), KuraErrorMessage(e.Info()), e.ErrorLine(), e.ErrorColumn()};
    }
    return {};
  }

  TTextRows Rows(const std::string& sql) {
    Select.Run(sql);
    TTextRows rows = Select.Rows();
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  TSelectRun Select{Database};
};

TEST_P(SubSelectTest, InSubSelectGivesTheRowsOfTheEquivalentList) {
  // Each sub-query is paired with the IN list of its values: both must
  // select the same rows (a NULL equals a NULL in a list, as in IS NULL).
  struct TCase {
    const char* Sql;
    const char* SameAs;  // the query with the sub-query's values written out
    TTextRows Rows;
  };
  const std::vector<TCase> cases = {
      {"SELECT name FROM t WHERE k IN (SELECT k FROM u)",
       "SELECT name FROM t WHERE k IN (2, 3, 3, NULL, 7)",
       {{"b"}, {"c"}, {"d"}}},
      {"SELECT name FROM t WHERE k NOT IN (SELECT k FROM u)",
       "SELECT name FROM t WHERE k NOT IN (2, 3, NULL, 7)",
       {{"a"}, {"e"}}},
      // No NULL in the sub-result: a NULL k is in none, so NOT IN keeps it.
      {"SELECT name FROM t WHERE k NOT IN (SELECT k FROM v)",
       "SELECT name FROM t WHERE k NOT IN (2, 7)",
       {{"a"}, {"c"}, {"d"}, {"e"}}},
      {"SELECT name FROM t WHERE k IN (SELECT k FROM v)",
       "SELECT name FROM t WHERE k IN (2, 7)",
       {{"b"}}},
      {"SELECT name FROM t WHERE k IN (SELECT k FROM u WHERE k > 100)",
       "SELECT name FROM t WHERE FALSE",
       {}},
      {"SELECT name FROM t WHERE k NOT IN (SELECT k FROM u WHERE k > 100)",
       "SELECT name FROM t",
       {{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}},
      {"SELECT name FROM t WHERE k IN (SELECT k FROM t WHERE name > 'b')",
       "SELECT name FROM t WHERE k IN (3, NULL, 5)",
       {{"c"}, {"d"}, {"e"}}},
      {"SELECT name FROM t WHERE k IN (SELECT k FROM u WHERE k IN (SELECT k FROM v))",
       "SELECT name FROM t WHERE k IN (2, 7)",
       {{"b"}}},
      {"SELECT name FROM t WHERE name = 'a' OR k IN (SELECT k FROM v)",
       "SELECT name FROM t WHERE name = 'a' OR k IN (2, 7)",
       {{"a"}, {"b"}}},
      {"SELECT name FROM t WHERE k IN (SELECT TOP 2 k FROM u ORDER BY k DESC)",
       "SELECT name FROM t WHERE k IN (7, 3)",
       {{"c"}}},
      {"SELECT name FROM t WHERE k IN (SELECT MIN(k) FROM u)",
       "SELECT name FROM t WHERE k IN (2)",
       {{"b"}}},
      {"SELECT name FROM t WHERE k + 1 IN (SELECT k * 1 FROM u WHERE tag <> 'y')",
       "SELECT name FROM t WHERE k + 1 IN (2, 3, NULL, 7)",
       {{"a"}, {"b"}, {"d"}}},
      {"SELECT k FROM t WHERE name NOT IN (SELECT name FROM t WHERE k < 3)",
       "SELECT k FROM t WHERE name NOT IN ('a', 'b')",
       {{"3"}, {"5"}, {"NULL"}}},
      {"SELECT t.name, u.tag FROM t JOIN u ON t.k = u.k WHERE u.tag IN (SELECT tag FROM u "
       "WHERE k = 3)",
       "SELECT t.name, u.tag FROM t JOIN u ON t.k = u.k WHERE u.tag IN ('y', 'z')",
       {{"c", "y"}, {"c", "z"}}},
      {"SELECT k, COUNT(*) FROM u GROUP BY k HAVING k IN (SELECT k FROM v)",
       "SELECT k, COUNT(*) FROM u GROUP BY k HAVING k IN (2, 7)",
       {{"2", "1"}, {"7", "1"}}},
      // With other terms beside it, and values of another integer type
      // (one beyond INTEGER's range, which no row can equal).
      {"SELECT name FROM t WHERE name > 'a' AND k IN (SELECT k * 1000000000 / 1000000000 "
       "FROM u) AND k < 3",
       "SELECT name FROM t WHERE name > 'a' AND k IN (2, 3, NULL, 7) AND k < 3",
       {{"b"}}},
      {"SELECT name FROM t WHERE k IN (SELECT CAST(k AS LARGEINT) + (7 - k) * 4294967296 "
       "FROM v)",
       "SELECT name FROM t WHERE k IN (7)",
       {}},
      {"SELECT tag FROM u WHERE tag IN (SELECT name FROM t WHERE k > 1) AND k IN "
       "(SELECT k FROM v)",
       "SELECT tag FROM u WHERE tag IN ('b', 'c', 'e') AND k IN (2, 7)",
       {}},
      // A joined table: an inner join may leave out rows, an outer join's
      // NULL rows must still meet the condition.
      {"SELECT t.name, u.tag FROM t JOIN u ON t.k = u.k WHERE u.k IN (SELECT k FROM v)",
       "SELECT t.name, u.tag FROM t JOIN u ON t.k = u.k WHERE u.k IN (2, 7)",
       {{"b", "x"}}},
      {"SELECT t.name, u.tag FROM t LEFT JOIN u ON t.k = u.k WHERE u.k IN (SELECT k FROM u "
       "WHERE tag = 'w')",
       "SELECT t.name, u.tag FROM t LEFT JOIN u ON t.k = u.k WHERE u.k IN (NULL)",
       {{"a", "NULL"}, {"d", "w"}, {"e", "NULL"}}},
      {"SELECT t.name, u.tag FROM t RIGHT JOIN u ON t.k = u.k WHERE t.k IN (SELECT k FROM u "
       "WHERE tag = 'w')",
       "SELECT t.name, u.tag FROM t RIGHT JOIN u ON t.k = u.k WHERE t.k IN (NULL)",
       {{"NULL", "v"}, {"d", "w"}}},
      {"SELECT t.name FROM t, v WHERE t.k = v.k AND v.k IN (SELECT k FROM u WHERE k > 5)",
       "SELECT t.name FROM t, v WHERE t.k = v.k AND v.k IN (7)",
       {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    TTextRows expected = c.Rows;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Rows(c.Sql), expected);
    EXPECT_EQ(Rows(c.SameAs), expected) << c.SameAs;
  }
}

TEST_P(SubSelectTest, AStatementExecutedAgainGivesTheSameRows) {
  Select.Run("SELECT name FROM t WHERE k NOT IN (SELECT k FROM u WHERE k IN (SELECT k FROM v))");
  const TTextRows first = Select.Rows();
  EXPECT_EQ(first, (TTextRows{{"a"}, {"c"}, {"d"}, {"e"}}));
  Select.Statement().Execute();
  EXPECT_EQ(Select.Rows(), first);
}

TEST_P(SubSelectTest, ChangedSubQueryValuesAreSeenWhenExecutedAgain) {
  // The sub-query keeps its number of values (two) but not the values:
  // the sorted set of the first execution must not answer the second.
  Select.Run("SELECT name FROM t WHERE k NOT IN (SELECT TOP 2 k FROM v ORDER BY k DESC)");
  EXPECT_EQ(Select.Rows(), (TTextRows{{"a"}, {"c"}, {"d"}, {"e"}}));
  TKuraCursor writer(Database, "v");
  writer.OpenCursor();
  std::vector<uint8_t> record = writer.NewRecordBuffer();
  writer.InitRecord(record);
  writer.Fields().PutField(record, 1, I(9));
  writer.AppendRecord(record);
  writer.CloseCursor();
  Select.Statement().Execute();
  EXPECT_EQ(Select.Rows(), (TTextRows{{"a"}, {"b"}, {"c"}, {"d"}, {"e"}}));
}

TEST_P(SubSelectTest, ErrorsCarryTheirPosition) {
  struct TCase {
    const char* Sql;
    const char* At;  // where the error is reported ("" = no position checked)
    const char* Message;
  };
  const std::vector<TCase> cases = {
      {"SELECT name FROM t WHERE k IN (SELECT k, tag FROM u)", "tag FROM u",
       "The number of columns in an IN sub-query cannot be more than 1 in SELECT SQL statement"},
      {"SELECT name FROM t WHERE k IN (SELECT * FROM u)", "* FROM u",
       "The number of columns in an IN sub-query cannot be more than 1"},
      // Correlated sub-queries do not exist: t is unknown inside.
      {"SELECT name FROM t WHERE k IN (SELECT k FROM u WHERE u.tag = t.name)", "", ""},
      {"SELECT name FROM t WHERE name IN (SELECT k FROM u)", "", ""},
      {"SELECT k IN (SELECT k FROM u) FROM t", "", "Invalid expression"},
      {"SELECT t.k FROM t JOIN u ON t.k IN (SELECT k FROM v)", "", "Invalid expression"},
      {"SELECT name FROM t WHERE k IN (SELECT k FROM u", "", "Missing )"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    const std::string sql = c.Sql;
    const TSqlError error = ErrorOf(sql);
    EXPECT_EQ(error.Code, 11949) << error.Message;
    EXPECT_NE(error.Message.find(c.Message), std::string::npos) << error.Message;
    if (*c.At != 0) {
      EXPECT_EQ(error.Line, 1);
      EXPECT_EQ(error.Column, int32_t(sql.find(c.At) + 1)) << error.Message;
    }
  }
}

TEST_P(SubSelectTest, MissingTableInsideIsReportedWithItsName) {
  const TSqlError error = ErrorOf("SELECT name FROM t WHERE k IN (SELECT k FROM nosuch)");
  EXPECT_NE(error.Code, 0);
  EXPECT_NE(error.Message.find("nosuch"), std::string::npos) << error.Message;
}

// 5,000 rows, k indexed and j (the same values) not: through the index a
// sub-query of five values reads a handful of data blocks; the same query
// on j reads every record, so the count does see reads. A read of the
// whole table takes its uncached slots in runs past the cache: those are
// counted by the bytes read, the rest by the cache's requests.
class SubSelectIndexTest : public SqlFixture, public ::testing::Test {
 protected:
  SubSelectIndexTest() {
    CreateTable(Database, "CREATE TABLE big (k INTEGER, j INTEGER, pad VARCHAR(40))");
    CreateTable(Database, "CREATE INDEX bk ON big (k)");
    CreateTable(Database, "CREATE TABLE pick (k INTEGER)");
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t i = 1; i <= kRows; ++i) {
      rows.push_back({TKuraValue::Integer(i), TKuraValue::Integer(i), TKuraValue::String("p")});
    }
    Append("big", rows);
    Append("pick", {{TKuraValue::Integer(17)},
                    {TKuraValue::Integer(900)},
                    {TKuraValue::Integer(4999)},
                    {TKuraValue::Integer(2500)},
                    {TKuraValue::Integer(9999)}});
    Keeper.OpenCursor();
  }

  struct TReads {
    uint64_t Requests = 0;  // data blocks asked of the cache
    uint64_t Slots = 0;     // slots that came from the cache or the file
    size_t Rows = 0;
  };
  // What the query read of big, and its row count.
  TReads Run(const std::string& sql) {
    const TKuraDataFile& file = Keeper.TableManager().DataFile();
    const auto requests = [&] { return uint64_t(file.CacheHits()) + file.CacheMisses(); };
    const auto slots = [&] { return file.CacheHits() + file.TotalReads() / file.RecordSize(); };
    const uint64_t requestsBefore = requests();
    const uint64_t slotsBefore = slots();
    Select.Run(sql);
    return {requests() - requestsBefore, slots() - slotsBefore, Select.Rows().size()};
  }

  static constexpr int32_t kRows = 5000;
  TKuraCursor Keeper{Database, "big"};
  TSelectRun Select{Database};
};

TEST_F(SubSelectIndexTest, TheIndexFindsTheCandidates) {
  const TReads indexed = Run("SELECT pad FROM big WHERE k IN (SELECT k FROM pick)");
  EXPECT_EQ(indexed.Rows, 4u);
  EXPECT_LT(indexed.Requests, 20u);
  EXPECT_LT(indexed.Slots, uint64_t(kRows) / 2);
  const TReads scanned = Run("SELECT pad FROM big WHERE j IN (SELECT k FROM pick)");
  EXPECT_EQ(scanned.Rows, 4u);
  EXPECT_GE(scanned.Slots, uint64_t(kRows));
  // NOT IN is no filter: every record is read.
  const TReads negated = Run("SELECT pad FROM big WHERE k NOT IN (SELECT k FROM pick)");
  EXPECT_EQ(negated.Rows, size_t(kRows - 4));
  EXPECT_GE(negated.Slots, uint64_t(kRows));
}

// Values spread over many leaves of the index (one value per leaf, more
// leaves than the table's index cache holds): classifying the filter and
// building its set read each leaf once between them, and the cache has its
// page count back afterwards.
TEST_F(SubSelectIndexTest, ManyValuesReadEachLeafOnce) {
  CreateTable(Database, "CREATE TABLE wide (k INTEGER)");
  CreateTable(Database, "CREATE INDEX wk ON wide (k)");
  CreateTable(Database, "CREATE TABLE spread (k INTEGER)");
  std::vector<std::vector<TKuraValue>> keys;
  std::vector<std::vector<TKuraValue>> picks;
  for (int32_t i = 1; i <= 60000; ++i) keys.push_back({TKuraValue::Integer(i)});
  for (int32_t i = 1; i <= 60000; i += 600) picks.push_back({TKuraValue::Integer(i)});
  Append("wide", keys);
  Append("spread", picks);
  TKuraCursor keeper(Database, "wide");
  keeper.OpenCursor();
  TKuraIndexFile& index = keeper.TableManager().IndexFile();
  const uint32_t pages = index.GetMaxBufferCount();
  ASSERT_LT(pages, picks.size());
  const uint32_t before = index.Reads();
  Select.Run("SELECT k FROM wide WHERE k IN (SELECT k FROM spread)");
  EXPECT_EQ(Select.Rows().size(), picks.size());
  EXPECT_LT(index.Reads() - before, picks.size() + pages);
  EXPECT_EQ(index.GetMaxBufferCount(), pages);
  EXPECT_LE(index.BufferCount(), pages);
}

INSTANTIATE_TEST_SUITE_P(Indexes, SubSelectTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Indexed" : "Plain"; });

}  // namespace
}  // namespace kura::test
