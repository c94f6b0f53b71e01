// The join optimiser: a table of joins over two to four tables (inner,
// comma and outer joins, with and without WHERE bounds, NOJOINOPTIMIZE,
// JOINOPTIMIZECOSTS, NOWHEREJOINS) checking the order the plan names and
// how each table is reached, and that the rows are the multiset the
// written order gives (NOJOINOPTIMIZE). Then the order of the rows of a
// reordered join, and TOP without ORDER BY keeping the written order.
//
// Tables: cust (id primary key), ord (id primary key, cust indexed, some
// NULL, some naming no customer), item (id primary key, ord not indexed,
// some NULL), reg (no index, a NULL region).
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

class JoinOrderTest : public SqlFixture, public ::testing::Test {
 protected:
  JoinOrderTest() {
    CreateTable(
        Database,
        "CREATE TABLE cust (id INTEGER, name VARCHAR(10), region INTEGER, PRIMARY KEY (id))");
    CreateTable(Database,
                "CREATE TABLE ord (id INTEGER, cust INTEGER, amount INTEGER, PRIMARY KEY (id))");
    CreateTable(Database, "CREATE INDEX ocust ON ord (cust)");
    CreateTable(Database,
                "CREATE TABLE item (id INTEGER, ord INTEGER, qty INTEGER, PRIMARY KEY (id))");
    CreateTable(Database, "CREATE TABLE reg (r INTEGER, label VARCHAR(10))");
    const TKuraValue null = TKuraValue::Null(dtInteger);
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t id = 1; id <= 20; ++id) {
      rows.push_back({I(id), S("n" + std::to_string(id % 7)), id % 5 == 0 ? null : I(id % 4)});
    }
    Append("cust", rows);
    rows.clear();
    for (int32_t id = 1; id <= 300; ++id) {
      rows.push_back({I(id), id % 50 == 0 ? null : I((id * 7) % 23), I(id % 40)});
    }
    Append("ord", rows);
    rows.clear();
    for (int32_t id = 1; id <= 100; ++id) {
      rows.push_back({I(id), id % 17 == 0 ? null : I((id * 3) % 320), I(id % 3)});
    }
    Append("item", rows);
    Append("reg", {{I(0), S("north")}, {I(1), S("east")}, {I(2), S("south")}, {null, S("none")}});
  }
  static TKuraValue I(int32_t v) { return TKuraValue::Integer(v); }
  static TKuraValue S(const std::string& v) { return TKuraValue::String(v); }

  // The plan's lines joined by blanks (without the rules of '-' and '=').
  std::string PlanText(const std::string& sql) {
    Select.Context().Plan().Clear();
    Select.Run(sql, true);
    std::string text;
    for (const std::string& line : Select.Context().Plan().Lines()) {
      if (line.find_first_not_of("-=") != std::string::npos) text += line + " ";
    }
    return text;
  }
  TTextRows SortedRows(const std::string& sql) {
    Select.Run(sql);
    TTextRows rows = Select.Rows();
    std::sort(rows.begin(), rows.end());
    return rows;
  }

  TSelectRun Select{Database};
};

TEST_F(JoinOrderTest, ChosenOrderGivesTheRowsOfTheWrittenOrder) {
  struct TCase {
    const char* Sql;
    const char* Options;  // the options after NOJOINOPTIMIZE's place
    std::vector<std::string> Has;
    const char* SameAs = nullptr;  // an equivalent statement without the reordering
  };
  const char* const custOrd = "SELECT o.id, c.name FROM ord o JOIN cust c ON o.cust = c.id";
  const std::vector<TCase> cases = {
      // Both reached through an index from the other: the written order.
      {custOrd, "", {"Order: o, c", "c is joined by INNER JOIN, its rows found through a hash"}},
      // An indexed equality drives; the other is looked up through its index.
      {"SELECT o.id, c.name FROM ord o JOIN cust c ON o.cust = c.id WHERE c.id = 5",
       "",
       {"Order: c, o", "c is read first: an index finds the one value",
        "o is joined by INNER JOIN, its rows found through its index ocust for each row before "
        "it: o.cust = c.id (from the ON condition)",
        "ord (correlation name o): 300 records, read through its index ocust"}},
      {"SELECT o.id, c.name FROM ord o JOIN cust c ON o.cust = c.id WHERE c.id BETWEEN 3 AND 4 "
       "AND o.amount > 5",
       "",
       {"Order: c, o", "an index answers part of its WHERE condition"}},
      // Costs: the smaller table drives when both are reached through indexes.
      {custOrd, " JOINOPTIMIZECOSTS", {"Order: c, o", "the cheapest start", "its index ocust"}},
      // Three tables: the indexed equality drives, then what its index reaches.
      {"SELECT i.id, o.id, c.name FROM item i JOIN ord o ON i.ord = o.id JOIN cust c ON "
       "o.cust = c.id WHERE c.id = 7",
       "",
       {"Order: c, o, i",
        "i is joined by INNER JOIN, its rows found through a hash of i.ord = "
        "o.id"}},
      // Without WHERE: the table from which both others are reached by index.
      {"SELECT i.id, o.id, c.name FROM ord o JOIN cust c ON o.cust = c.id JOIN item i ON "
       "i.ord = o.id",
       "",
       {"Order: i, o, c"}},
      // Four tables, with costs; an ON term that names an earlier table only.
      {"SELECT i.qty, o.id, c.name, r.label FROM item i JOIN ord o ON i.ord = o.id AND "
       "o.amount > 3 JOIN cust c ON o.cust = c.id JOIN reg r ON r.r = c.region WHERE c.id = 6",
       " JOINOPTIMIZECOSTS",
       {"Order: c, "}},
      {"SELECT i.qty, o.id, c.name, r.label FROM item i JOIN ord o ON i.ord = o.id AND "
       "o.amount > 3 JOIN cust c ON o.cust = c.id JOIN reg r ON r.r = c.region WHERE c.id = 6",
       "",
       {"Order: c, o, "}},
      // Comma joins take their equalities from WHERE, unless NOWHEREJOINS.
      {"SELECT o.id, c.name FROM ord o, cust c WHERE o.cust = c.id AND c.id = 3",
       "",
       {"Order: c, o",
        "through its index ocust for each row before it: o.cust = c.id (an "
        "equality of the WHERE clause)"}},
      {"SELECT o.id, c.name FROM ord o, cust c WHERE o.cust = c.id AND c.id = 3",
       " NOWHEREJOINS",
       {"Order: c, o", "o is joined by a comma (no ON condition), every row tried"}},
      // NULL keys meet NULL keys, through the index as through the hash.
      {"SELECT i.id, o.id FROM ord o JOIN item i ON o.cust = i.ord WHERE i.id < 40",
       "",
       {"Order: i, o", "its index ocust"}},
      // Outer joins keep their places; the runs between them are ordered.
      {"SELECT c.id, o.id FROM cust c LEFT JOIN ord o ON o.cust = c.id WHERE c.id < 5",
       "",
       {"Order: c, o", "o is joined by LEFT OUTER JOIN, its rows found through its index ocust"}},
      {"SELECT o.id, c.name, r.label FROM ord o LEFT JOIN cust c ON o.cust = c.id JOIN reg r "
       "ON r.r = c.region WHERE o.id < 40",
       "",
       {"Order: o, c, r"}},
      {"SELECT r.label, c.id, o.id FROM reg r RIGHT JOIN cust c ON r.r = c.region JOIN ord o "
       "ON o.cust = c.id",
       "",
       {"Order: r, c, o"}},
      // A term after an outer join that names only tables before it is
      // still tested after the outer join (here: also on the rows RIGHT
      // OUTER adds for customers without a region).
      {"SELECT r.label, c.id, o.id FROM reg r RIGHT JOIN cust c ON r.r = c.region JOIN ord o "
       "ON o.cust = c.id AND r.label = 'east'",
       "",
       {"Order: r, c, o"},
       "SELECT r.label, c.id, o.id FROM cust c JOIN reg r ON r.r = c.region JOIN ord o ON "
       "o.cust = c.id WHERE r.label = 'east' NOJOINOPTIMIZE"},
      {"SELECT c.id, o.id, i.id FROM cust c LEFT JOIN ord o ON o.cust = c.id AND o.amount < 3 "
       "JOIN item i ON i.ord = o.id JOIN reg r ON r.r = c.region WHERE i.id < 60",
       "",
       {"Order: c, o, "}},
  };
  for (const TCase& c : cases) {
    const std::string sql = std::string(c.Sql) + c.Options;
    SCOPED_TRACE(sql);
    const std::string text = PlanText(sql);
    for (const std::string& want : c.Has) {
      EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
    }
    const std::string written = std::string(c.Sql) + " NOJOINOPTIMIZE" + c.Options;
    const TTextRows expected = SortedRows(written);
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(SortedRows(sql), expected);
    if (c.SameAs != nullptr) {
      EXPECT_EQ(SortedRows(c.SameAs), expected);
    }
    EXPECT_NE(PlanText(written).find("Join Ordering"), std::string::npos);
  }
}

TEST_F(JoinOrderTest, RowsComeInTheOrderOfTheChosenLoops) {
  // cust drives (physical order = id order); for each customer its orders
  // come in physical record order, whatever order the index keeps them in.
  Select.Run("SELECT c.id, o.id FROM ord o JOIN cust c ON o.cust = c.id JOINOPTIMIZECOSTS");
  const TTextRows rows = Select.Rows();
  ASSERT_FALSE(rows.empty());
  const auto key = [](const TTextRow& row) {
    return std::make_pair(std::stoi(row[0]), std::stoi(row[1]));
  };
  EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [&](const TTextRow& a, const TTextRow& b) {
    return key(a) < key(b);
  }));
}

TEST_F(JoinOrderTest, TopWithoutOrderByKeepsTheWrittenOrder) {
  const char* const sql =
      "SELECT TOP 3 o.id FROM ord o JOIN cust c ON o.cust = c.id WHERE c.id = 5";
  EXPECT_NE(PlanText(sql).find("Order: o, c"), std::string::npos);
  Select.Run(sql);
  const TTextRows rows = Select.Rows();
  Select.Run(std::string(sql) + " NOJOINOPTIMIZE");
  EXPECT_EQ(rows, Select.Rows());
}

}  // namespace
}  // namespace kura::test
