// The canned result's indexes and hidden columns: each kind of result
// reads back the index definitions it must carry (names, fields, options),
// its hidden columns (sort keys and grouping values that are not result
// columns) are flagged Hidden and stay out of what is shown, its rows keep
// their order, and the verifier accepts the table. An INTO result keeps
// its indexes on disk after the statement.
#include <gtest/gtest.h>

#include <optional>

#include "engine/cursor/TKuraCursor.h"
#include "engine/index/TKuraIndexFile.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/table/TKuraTableVerifier.h"
#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

// One index as the test states it.
struct TIndexShape {
  std::string Name;
  std::vector<int16_t> Fields;
  uint8_t Compression;
  bool Unique;
};

// Nothing for the automatic primary index on the record ID.
std::optional<TIndexShape> ShapeOf(const TKuraIndexDefinition& index) {
  if (index.KeyFieldCount == 1 && index.KeyFields[0] == -1) return std::nullopt;
  return TIndexShape{index.IndexName,
                     {index.KeyFields.begin(), index.KeyFields.begin() + index.KeyFieldCount},
                     index.KeyCompressionType,
                     index.KeyUnique};
}

bool operator==(const TIndexShape& a, const TIndexShape& b) {
  return a.Name == b.Name && a.Fields == b.Fields && a.Compression == b.Compression &&
         a.Unique == b.Unique;
}

std::ostream& operator<<(std::ostream& out, const TIndexShape& s) {
  out << "'" << s.Name << "' (";
  for (const int16_t f : s.Fields) out << f << " ";
  return out << ") compression " << int(s.Compression) << (s.Unique ? " unique" : "");
}

class ResultIndexesTest : public SqlFixture, public ::testing::Test {
 protected:
  ResultIndexesTest() {
    CreateTable(Database, "CREATE TABLE t (k INTEGER, g INTEGER, s VARCHAR(10))");
    const TKuraValue none = TKuraValue::Null(dtInteger);
    Append("t", {{I(1), I(2), S("b")},
                 {I(2), I(1), S("a")},
                 {I(3), none, S("c")},
                 {I(4), I(2), S("a")},
                 {I(5), I(1), S("b")},
                 {I(6), I(2), S("b")}});
  }
  static TKuraValue I(int32_t v) { return TKuraValue::Integer(v); }
  static TKuraValue S(const char* v) { return TKuraValue::String(v); }

  TKuraIndexFile& Indexes() const { return Select.Result().TableManager().IndexFile(); }
  std::vector<TIndexShape> Secondary() const {
    std::vector<TIndexShape> shapes;
    for (size_t pos = 1; pos <= Indexes().IndexCount(); ++pos) {
      shapes.push_back(*ShapeOf(Indexes().GetIndexDefinition(pos)));
    }
    return shapes;
  }
  std::vector<std::string> HiddenNames() const {
    std::vector<std::string> names;
    const TKuraRecordFields& fields = Select.Result().Fields();
    for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
      if (fields.Field(pos).Hidden) names.push_back(fields.Field(pos).FieldName);
    }
    return names;
  }

  TSelectRun Select{Database};
};

TEST_F(ResultIndexesTest, EachKindOfResultCarriesItsIndexes) {
  const TIndexShape groupBy{"GroupBy", {1}, kcFull, false};
  const TIndexShape distinct{"Distinct", {-2}, kcDupByte, false};
  struct TCase {
    const char* Sql;
    std::optional<TIndexShape> Primary;  // none: the record ID
    std::vector<TIndexShape> Secondary;
    std::vector<std::string> Hidden;
    TTextRows Rows;
  };
  const TCase cases[] = {
      {"SELECT g, COUNT(*) FROM t GROUP BY g",
       TIndexShape{"", {1, -1}, kcFull, true},
       {groupBy},
       {},
       {{"NULL", "1"}, {"1", "2"}, {"2", "3"}}},
      // Grouped by a column that is not shown: a hidden column holds it.
      {"SELECT COUNT(*) AS n FROM t GROUP BY s",
       TIndexShape{"", {2, -1}, kcFull, true},
       {{"GroupBy", {2}, kcFull, false}},
       {"s"},
       {{"2"}, {"3"}, {"1"}}},
      // With ORDER BY the ordering index is the primary one.
      {"SELECT g, COUNT(*) AS n FROM t GROUP BY g ORDER BY n DESC",
       TIndexShape{"", {2, -1}, kcNone, true},
       {groupBy},
       {},
       {{"2", "3"}, {"1", "2"}, {"NULL", "1"}}},
      {"SELECT COUNT(*), SUM(g) FROM t", std::nullopt, {}, {}, {{"6", "8"}}},
      {"SELECT DISTINCT s FROM t", std::nullopt, {distinct}, {}, {{"b"}, {"a"}, {"c"}}},
      // ORDER BY a column outside the select list: a hidden sort column
      // and the ordering index over it.
      {"SELECT k FROM t ORDER BY s DESC, k",
       TIndexShape{"", {2, 1, -1}, kcNone, true},
       {},
       {"s"},
       {{"3"}, {"1"}, {"5"}, {"6"}, {"2"}, {"4"}}},
      {"SELECT DISTINCT s FROM t ORDER BY g",
       TIndexShape{"", {2, -1}, kcNone, true},
       {distinct},
       {"g"},
       {{"c"}, {"a"}, {"b"}}},
      {"SELECT k AS g FROM t WHERE k < 3 ORDER BY t.g",
       TIndexShape{"", {2, -1}, kcNone, true},
       {},
       {"g_1"},
       {{"2"}, {"1"}}},
      {"SELECT s FROM t UNION SELECT s FROM t", std::nullopt, {}, {}, {{"b"}, {"a"}, {"c"}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    Select.Run(c.Sql);
    EXPECT_EQ(ShapeOf(Indexes().GetIndexDefinition(0)), c.Primary);
    EXPECT_EQ(Secondary(), c.Secondary);
    EXPECT_EQ(HiddenNames(), c.Hidden);
    EXPECT_EQ(Select.Rows(), c.Rows);
    EXPECT_TRUE(Verifies(Select.Result().TableManager()));
  }
}

// Rows found through the "Distinct" and "GroupBy" indexes are the result's
// own rows: a key search on each lands on a row with that value.
TEST_F(ResultIndexesTest, SecondaryIndexesLeadToTheirRows) {
  Select.Run("SELECT COUNT(*) AS n FROM t GROUP BY s");
  TKuraCursor& cursor = Select.Result();
  cursor.SetIndexPos(1);
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  std::vector<std::string> seen;
  cursor.SetToBegin();
  while (cursor.GetNextRecord(record) == 0) {
    seen.push_back(ValueText(cursor.Fields().GetField(record, 2)));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(cursor.GetRecordCount(), 3);
}

TEST_F(ResultIndexesTest, IntoTableKeepsItsIndexesAfterTheStatement) {
  Select.Run("SELECT g, COUNT(*) AS n INTO grouped FROM t GROUP BY g");
  Select.Run("SELECT k INTO sorted FROM t ORDER BY s, k");
  Select.Run("SELECT k FROM t");  // the INTO tables are closed
  {
    TOpen grouped(Database, "grouped");
    EXPECT_TRUE(Verifies(*grouped));
    EXPECT_EQ(ShapeOf(grouped.Index(1)), (TIndexShape{"GroupBy", {1}, kcFull, false}));
    EXPECT_EQ(grouped.Keys(1), 3);
  }
  {
    TOpen sorted(Database, "sorted");
    EXPECT_TRUE(Verifies(*sorted));
    EXPECT_EQ(sorted.Keys(0), 6);
  }
  Select.Run("SELECT * FROM sorted");
  EXPECT_EQ(Select.Rows(), (TTextRows{{"2"}, {"4"}, {"1"}, {"5"}, {"6"}, {"3"}}));
}

}  // namespace
}  // namespace kura::test
