// The hash join's table against a plain model (every added row compared
// by null flag and bytes), and hashed joins against the same joins the
// evaluator decides row by row.
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "sql/select/TKuraJoinHash.h"
#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

std::vector<uint32_t> RowsOf(const TKuraJoinHash& hash, const TKuraValue& key) {
  std::vector<uint32_t> rows;
  for (uint32_t i = hash.First(key); i != TKuraJoinHash::None; i = hash.Next(i)) rows.push_back(i);
  return rows;
}

std::vector<uint32_t> ModelRows(const std::vector<TKuraValue>& added, const TKuraValue& key) {
  std::vector<uint32_t> rows;
  for (uint32_t i = 0; i < added.size(); ++i) {
    if (added[i].IsNull == key.IsNull && (key.IsNull || added[i].Bytes == key.Bytes)) {
      rows.push_back(i);
    }
  }
  return rows;
}

TKuraValue Bytes(std::string bytes) {
  return TKuraValue::String(bytes);
}

TEST(JoinHashTest, RowsOfEqualKeysInTheOrderAdded) {
  // Lengths around the inline limit, embedded zero bytes, the empty key
  // (not NULL), NULL, and keys that differ only in their last byte.
  const std::vector<TKuraValue> keys = {Bytes(""),
                                        Bytes(std::string(1, '\0')),
                                        Bytes(std::string(2, '\0')),
                                        Bytes("abcdefgh"),
                                        Bytes("abcdefgi"),
                                        Bytes("abcdefghi"),
                                        Bytes("abcdefghj"),
                                        Bytes("a"),
                                        TKuraValue::Null(dtString),
                                        TKuraValue::Integer(7),
                                        TKuraValue::Integer(-7),
                                        TKuraValue::LargeInt(7)};
  std::mt19937 random(5);
  std::vector<TKuraValue> added;
  TKuraJoinHash hash;
  for (int i = 0; i < 5000; ++i) {
    // Many distinct keys (forcing the table to grow) among the repeated ones.
    added.push_back(i % 3 == 0 ? keys[random() % keys.size()]
                               : TKuraValue::Integer(int32_t(random() % 1500)));
    hash.Add(added.back());
  }
  std::vector<TKuraValue> probes = keys;
  for (int32_t v = -5; v < 1600; v += 7) probes.push_back(TKuraValue::Integer(v));
  probes.push_back(Bytes("abcdefghij"));
  for (const TKuraValue& key : probes) {
    SCOPED_TRACE(key.IsNull ? "NULL" : key.Bytes);
    EXPECT_EQ(RowsOf(hash, key), ModelRows(added, key));
  }
  EXPECT_FALSE(hash.Direct());
  hash.Clear();
  EXPECT_EQ(hash.First(keys[0]), TKuraJoinHash::None);
  EXPECT_EQ(hash.First(TKuraValue::Null()), TKuraJoinHash::None);
}

// Dense integer keys of each integer type, with NULLs, repeats, the
// extremes of the type and probes outside the span or of another type.
TEST(JoinHashTest, DenseIntegerKeysAreFoundDirectly) {
  struct TCase {
    const char* Name;
    std::function<TKuraValue(int64_t)> Make;
    int64_t Low;
    bool Direct;
  };
  const std::vector<TCase> cases = {
      {"integer", [](int64_t v) { return TKuraValue::Integer(int32_t(v)); }, -300, true},
      {"smallint", [](int64_t v) { return TKuraValue::SmallInt(int16_t(v)); }, -32768, true},
      {"word", [](int64_t v) { return TKuraValue::Word(uint16_t(v)); }, 65535 - 599, true},
      {"largeint", [](int64_t v) { return TKuraValue::LargeInt(v); }, INT64_MAX - 599, true},
      {"largeint low", [](int64_t v) { return TKuraValue::LargeInt(v); }, INT64_MIN, true},
      {"sparse", [](int64_t v) { return TKuraValue::Integer(int32_t(v * 1000)); }, -300, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TKuraValue> added;
    TKuraJoinHash hash;
    for (int64_t i = 0; i < 1500; ++i) {
      added.push_back(i % 17 == 0 ? TKuraValue::Null(dtInteger) : c.Make(c.Low + (i * 7) % 600));
      hash.Add(added.back());
    }
    hash.Seal();
    EXPECT_EQ(hash.Direct(), c.Direct);
    std::vector<TKuraValue> probes = {TKuraValue::Null(dtInteger), TKuraValue::String("x"),
                                      TKuraValue::Float(double(c.Low))};
    for (int64_t i = 0; i < 600; i += 3) probes.push_back(c.Make(c.Low + i));
    if (c.Low > INT64_MIN) probes.push_back(c.Make(c.Low - 1));
    probes.push_back(TKuraValue::LargeInt(c.Low));  // another type: by bytes
    for (const TKuraValue& key : probes) EXPECT_EQ(RowsOf(hash, key), ModelRows(added, key));
  }
}

// l and r share keys of every kind a hash join takes; the same join with
// the key wrapped in an expression is decided by the evaluator per pair.
class HashedJoinTest : public SqlFixture, public ::testing::Test {
 protected:
  HashedJoinTest() {
    CreateTable(Database,
                "CREATE TABLE l (id INTEGER, k INTEGER, s VARCHAR(20), f FLOAT, PRIMARY KEY (id))");
    CreateTable(Database, "CREATE TABLE r (rid INTEGER, k INTEGER, s VARCHAR(20), f FLOAT)");
    const std::vector<std::string> texts = {"", "a", "A", "abcdefgh", "abcdefghi", "abcdefghij"};
    for (int32_t i = 1; i <= 60; ++i) {
      const std::string& text = texts[size_t(i) % texts.size()];
      Append("l", {{TKuraValue::Integer(i),
                    i % 11 == 0 ? TKuraValue::Null(dtInteger) : TKuraValue::Integer(i % 9),
                    i % 13 == 0 ? TKuraValue::Null(dtString) : TKuraValue::String(text),
                    i % 7 == 0 ? TKuraValue::Null(dtFloat) : TKuraValue::Float((i % 5) * 0.5)}});
    }
    for (int32_t i = 1; i <= 25; ++i) {
      const std::string& text = texts[size_t(i * 5) % texts.size()];
      Append("r", {{TKuraValue::Integer(i),
                    i % 6 == 0 ? TKuraValue::Null(dtInteger) : TKuraValue::Integer(i % 12),
                    i % 10 == 0 ? TKuraValue::Null(dtString) : TKuraValue::String(text),
                    i % 8 == 0 ? TKuraValue::Null(dtFloat) : TKuraValue::Float((i % 4) * 0.5)}});
    }
  }
  TSelectRun Select{Database};
};

TEST_F(HashedJoinTest, HashedJoinsGiveTheRowsTheEvaluatorGives) {
  struct TCase {
    const char* Hashed;
    const char* Evaluated;
  };
  const std::vector<TCase> cases = {
      {"SELECT l.id, r.rid FROM l JOIN r ON l.k = r.k",
       "SELECT l.id, r.rid FROM l JOIN r ON l.k + 0 = r.k"},
      {"SELECT l.id, r.rid FROM l JOIN r ON l.s = r.s",
       "SELECT l.id, r.rid FROM l JOIN r ON l.s || '' = r.s"},
      {"SELECT l.id, r.rid FROM l LEFT JOIN r ON l.s = r.s",
       "SELECT l.id, r.rid FROM l LEFT JOIN r ON l.s || '' = r.s"},
      {"SELECT l.id, r.rid FROM l RIGHT JOIN r ON l.k = r.k",
       "SELECT l.id, r.rid FROM l RIGHT JOIN r ON l.k + 0 = r.k"},
      {"SELECT l.id, r.rid FROM l, r WHERE l.k = r.k AND l.s = r.s",
       "SELECT l.id, r.rid FROM l, r WHERE l.k + 0 = r.k AND l.s || '' = r.s"},
      {"SELECT l.id, r.rid FROM l JOIN r ON l.f = r.f",
       "SELECT l.id, r.rid FROM l JOIN r ON l.f + 0 = r.f"},
      // Integer keys read straight from the outer row's image: most of
      // l.id lies past r.k's span, and r2 is probed with r's row of NULLs
      // wherever l found no partner in r.
      {"SELECT l.id, r.rid FROM l JOIN r ON l.id = r.k",
       "SELECT l.id, r.rid FROM l JOIN r ON l.id + 0 = r.k"},
      {"SELECT l.id, r.rid, r2.rid FROM l LEFT JOIN r ON l.k = r.k LEFT JOIN r r2 ON r.k = r2.k",
       "SELECT l.id, r.rid, r2.rid FROM l LEFT JOIN r ON l.k + 0 = r.k "
       "LEFT JOIN r r2 ON r.k + 0 = r2.k"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Hashed);
    Select.Run(std::string(c.Hashed) + " NOJOINOPTIMIZE");
    const TTextRows hashed = Select.Rows();
    Select.Run(std::string(c.Evaluated) + " NOJOINOPTIMIZE");
    EXPECT_EQ(hashed, Select.Rows());
    EXPECT_FALSE(hashed.empty());
  }
}

}  // namespace
}  // namespace kura::test
