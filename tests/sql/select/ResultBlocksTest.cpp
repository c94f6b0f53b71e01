// A canned result of many rows is written in blocks of slots whose record
// hashes are computed together, several slots per pass. Whatever the
// shape, and wherever a block or a pass ends, every slot's hash and every
// index key (the Distinct index is keyed on the hash) must be what the
// record gives: the verifier reads every slot and every tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/cursor/TKuraCursor.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/table/TKuraTableVerifier.h"
#include "tests/sql/select/SelectFixture.h"

namespace kura::test {
namespace {

class ResultBlocksTest : public SqlFixture, public ::testing::Test {
 protected:
  // Three result blocks of 256 KB and a part one, and a last pass of
  // fewer slots than a pass takes.
  static constexpr int32_t kRows = 12005;

  ResultBlocksTest() {
    CreateTable(Database, "CREATE TABLE t (k INTEGER, g INTEGER, s VARCHAR(40))");
    std::vector<std::vector<TKuraValue>> rows;
    for (int32_t k = 1; k <= kRows; ++k) {
      rows.push_back({TKuraValue::Integer(k), TKuraValue::Integer(k % 97),
                      TKuraValue::String("name " + std::to_string(k * 7919 % kRows))});
    }
    Append("t", rows);
  }
  TSelectRun Select{Database};
};

// A result with the automatic record-ID index alone builds that index
// from the run of IDs and keeps no key (KeptKeys false); any other index
// gathers its keys.
TEST_F(ResultBlocksTest, EverySlotsHashAndKeysAreRight) {
  struct TCase {
    const char* Sql;
    size_t Rows;
    bool KeptKeys;
  };
  const TCase cases[] = {
      {"SELECT k, s FROM t", kRows, false},
      {"SELECT k, s FROM t ORDER BY s", kRows, true},
      {"SELECT k, g FROM t WHERE k > 5 ORDER BY g DESC, k", kRows - 5, true},
      {"SELECT DISTINCT s FROM t", kRows, true},
      {"SELECT DISTINCT g, k FROM t ORDER BY g", kRows, true},
      {"SELECT s, COUNT(*) FROM t GROUP BY s", kRows, true},
      {"SELECT a.k, b.s FROM t a INNER JOIN t b ON a.k = b.k", kRows, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Sql);
    Select.Run(c.Sql);
    EXPECT_EQ(Select.Rows().size(), c.Rows);
    EXPECT_TRUE(Verifies(Select.Result().TableManager()));
    const auto& statement = static_cast<const TKuraSelectStatement&>(Select.Statement());
    EXPECT_EQ(statement.Result().KeyPeakBytes() > 0, c.KeptKeys);
  }
}

TEST_F(ResultBlocksTest, AnIntoTableVerifiesAfterTheStatement) {
  Select.Run("SELECT k, s INTO kept FROM t ORDER BY s DESC");
  Select.Run("SELECT k FROM t WHERE k = 1");  // the INTO table is closed
  TOpen kept(Database, "kept");
  EXPECT_EQ(kept->DataFile().GetRecordCount(), kRows);
  EXPECT_TRUE(Verifies(*kept));
}

}  // namespace
}  // namespace kura::test
