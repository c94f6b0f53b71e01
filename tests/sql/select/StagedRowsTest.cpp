// A query whose result columns are all plain source columns stages its rows
// as record images; its result must be the rows, in the order, that the
// same query gives through lists of values. The value path is reached by
// the same query merged with an empty one (UNION ALL ... WHERE 1 = 0), as
// merged rows are always lists of values. Then the canned result of a
// staged query is still a full table: positions, bookmarks, Locate, edits
// and verification work on it after it was read back front to back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cursor/TKuraCursor.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/table/TKuraTableVerifier.h"
#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

class StagedRowsTest : public SqlFixture, public ::testing::Test {
 protected:
  // t: every plain type, NULLs, ties on each column, strings in both cases
  // and with trailing spaces; u: a partner for joins, some keys unmatched.
  StagedRowsTest() {
    CreateTable(Database,
                "CREATE TABLE t (k INTEGER, n SMALLINT, s VARCHAR(12), f FLOAT, b BOOLEAN, "
                "g LARGEINT, c CHAR(4))");
    CreateTable(Database, "CREATE TABLE u (k INTEGER, name VARCHAR(8))");
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t k = 1; k <= 60; ++k) {
      const TKuraValue s = k % 7 == 0 ? TKuraValue::Null(dtString)
                                      : TKuraValue::String(k % 2 ? "Abc " + std::to_string(k % 5)
                                                                 : "abc " + std::to_string(k % 5));
      const TKuraValue f =
          k % 11 == 0 ? TKuraValue::Null(dtFloat) : TKuraValue::Float((k % 6) * 0.5 - 1);
      rows.push_back({TKuraValue::Integer(k), TKuraValue::SmallInt(int16_t(k % 4 - 2)), s, f,
                      TKuraValue::Boolean(k % 3 == 0), TKuraValue::LargeInt(int64_t(k % 9) << 40),
                      TKuraValue::String(k % 2 ? "x  " : "yz")});
    }
    Append("t", rows);
    std::vector<std::vector<TKuraValue>> partners;
    for (int32_t k = 1; k <= 60; k += 3) {
      partners.push_back({TKuraValue::Integer(k), TKuraValue::String("p" + std::to_string(k))});
    }
    Append("u", partners);
  }

  TTextRows Rows(const std::string& sql) {
    TSelectRun run(Database);
    run.Run(sql);
    return run.Rows();
  }

  TSelectRun Select{Database};
};

TEST_F(StagedRowsTest, StagedRowsAreTheRowsAndOrderOfValueRows) {
  struct TCase {
    const char* Columns;
    const char* From;
    const char* Where;
    const char* Tail;  // ORDER BY and TOP, of the whole statement
  };
  const TCase cases[] = {
      {"k, n, s, f, b, g, c", "t", "k > 0", ""},
      {"s, k", "t", "k > 0", "ORDER BY s"},
      {"s, k", "t", "k > 0", "ORDER BY s NOCASE"},
      {"s, f, k", "t", "k > 0", "ORDER BY 2 DESC, 1"},
      {"n, b, k", "t", "k > 0", "ORDER BY n, b DESC"},
      {"g, c, k", "t", "k > 0", "ORDER BY g DESC TOP 7"},
      {"k, c", "t", "k > 0", "TOP 5"},
      {"f, s", "t", "n <> 0", "ORDER BY f"},
      {"t.k, u.name, t.s", "t LEFT OUTER JOIN u ON t.k = u.k", "t.k > 0", "ORDER BY name DESC"},
      {"u.name, t.n", "t INNER JOIN u ON t.k = u.k", "t.k > 0", "ORDER BY 2, 1"},
  };
  for (const TCase& c : cases) {
    const std::string query =
        std::string("SELECT ") + c.Columns + " FROM " + c.From + " WHERE " + c.Where;
    SCOPED_TRACE(query + " " + c.Tail);
    const TTextRows staged = Rows(query + " " + c.Tail);
    const TTextRows values = Rows(query + " UNION ALL " + query + " AND 1 = 0 " + c.Tail);
    EXPECT_FALSE(staged.empty());
    EXPECT_EQ(staged, values);
  }
}

// Enough rows to fill several staging chunks and several blocks of the
// result table: rows found across chunk boundaries (in row order, sorted,
// and kept by TOP past the first chunk) are those of the value path.
TEST_F(StagedRowsTest, RowsAcrossChunksAreTheRowsOfValueRows) {
  CreateTable(Database, "CREATE TABLE w (k INTEGER, s VARCHAR(12))");
  std::vector<std::vector<TKuraValue>> rows;
  for (int32_t k = 1; k <= 20000; ++k) {
    rows.push_back({TKuraValue::Integer(k), k % 9 == 0 ? TKuraValue::Null(dtString)
                                                       : TKuraValue::String(std::to_string(k % 97))});
  }
  Append("w", rows);
  const char* const tails[] = {"", "ORDER BY s DESC, k", "ORDER BY k DESC TOP 12345", "TOP 9000"};
  const std::string query = "SELECT k, s FROM w WHERE k > 0";
  for (const char* tail : tails) {
    SCOPED_TRACE(tail);
    const TTextRows staged = Rows(query + " " + tail);
    EXPECT_EQ(staged, Rows(query + " UNION ALL " + query + " AND 1 = 0 " + tail));
    EXPECT_GE(staged.size(), 9000u);
  }
}

// The result is read back in runs of slots past the data cache: reading
// it front to back leaves (next to) nothing in that cache.
TEST_F(StagedRowsTest, ReadingTheResultBackPassesTheDataCache) {
  Select.Run("SELECT k, s FROM t WHERE k > 0 ORDER BY s");
  EXPECT_EQ(Select.Rows().size(), 60u);
  EXPECT_LE(Select.Result().TableManager().DataFile().BufferCount(), 2u);
}

// After a walk front to back: record numbers, bookmarks, Locate and an
// edit on the result, which the next walk shows; the table verifies.
TEST_F(StagedRowsTest, TheResultIsAFullTableAfterItWasReadBack) {
  Select.Run("SELECT k, s FROM t WHERE k > 0 ORDER BY s DESC");
  TKuraCursor& cursor = Select.Result();
  const TTextRows rows = Select.Rows();
  ASSERT_EQ(rows.size(), 60u);
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  ASSERT_TRUE(cursor.SetToRecordNumber(30));
  ASSERT_EQ(cursor.GetCurrentRecord(record), 0);
  EXPECT_EQ(ValueText(cursor.Fields().GetField(record, 1)), rows[29][0]);
  const std::vector<uint8_t> bookmark = cursor.GetBookmark();
  cursor.SetToBegin();
  ASSERT_TRUE(cursor.SetToBookmark(bookmark));
  EXPECT_EQ(cursor.GetRecordNumber(), 30);

  const int16_t field = 1;
  std::vector<uint8_t> wanted = cursor.NewRecordBuffer();
  cursor.Fields().PutField(wanted, 1, TKuraValue::Integer(std::stoi(rows[9][0])));
  ASSERT_TRUE(cursor.Locate(std::span(&field, 1), wanted));
  EXPECT_EQ(cursor.GetRecordNumber(), 10);
  ASSERT_EQ(cursor.GetCurrentRecord(record, true), 0);
  cursor.Fields().PutField(record, 1, TKuraValue::Integer(-1));
  cursor.ModifyRecord(record);

  TTextRows expected = rows;
  expected[9][0] = "-1";
  EXPECT_EQ(Select.Rows(), expected);
  TKuraTableManager& table = cursor.TableManager();
  table.FlushBuffers(true, false);
  std::string log;
  EXPECT_TRUE(TKuraTableVerifier(
                  table, [&](const std::string& line) { log += line + "\n"; }, true)
                  .Run())
      << log;
}

}  // namespace
}  // namespace kura::test
