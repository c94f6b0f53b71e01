// A table dataset over 1,000,000 rows opens, goes to its last row, counts
// its rows and finds one through an index without reading every row: the
// data file's block requests (cache hits and misses, one or more for each
// record read) are counted around each step.
#include <gtest/gtest.h>

#include <utility>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraTable.h"
#include "data/framework/TField.h"
#include "data/query/TKuraQuery.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/records/TKuraDataFile.h"
#include "engine/table/TKuraTableManager.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

constexpr int kRows = 1000000;

class MillionRowTableTest : public ::testing::Test {
 protected:
  // Ten rows crossed with themselves six times into "big": N = 0..999999.
  static void SetUpTestSuite() {
    Dir = new test::TempDir();
    Session = new TKuraSession();
    Session->SetSessionName("MillionSession");
    Database = new TKuraDatabase();
    Database->SetSessionName("MillionSession");
    Database->SetDatabaseName("MillionDB");
    Database->SetDirectory(QString::fromStdString(Dir->Path().string()));
    Database->Open();
    TKuraQuery query;
    query.SetSessionName("MillionSession");
    query.SetDatabaseName("MillionDB");
    QString script = QStringLiteral("CREATE TABLE ten (K INTEGER);\r\n");
    for (int i = 0; i < 10; ++i)
      script += QStringLiteral("INSERT INTO ten (K) VALUES (%1);\r\n").arg(i);
    script += QStringLiteral(
        "SELECT a.K * 100000 + b.K * 10000 + c.K * 1000 + d.K * 100 + e.K * 10 + f.K AS N "
        "INTO big FROM ten a, ten b, ten c, ten d, ten e, ten f;\r\n"
        "CREATE INDEX NIdx ON big (N)");
    query.SetSQLText(script);
    query.ExecSQL();
    query.Close();
  }
  static void TearDownTestSuite() {
    delete Database;
    delete Session;
    delete Dir;
  }

  MillionRowTableTest() {
    for (TKuraTable* table : {&Keeper, &Table}) {
      table->SetSessionName("MillionSession");
      table->SetDatabaseName("MillionDB");
      table->SetTableName("big");
    }
    DataBlocksRequested();
  }

  // Block requests on the data file since the last call. The keeper holds
  // the table open, so the dataset's cursors share its table manager.
  uint64_t DataBlocksRequested() {
    if (!Keeper.Active()) Keeper.Open();
    const TKuraDataFile& file = Keeper.Handle()->TableManager().DataFile();
    const uint64_t now = uint64_t(file.CacheHits()) + file.CacheMisses();
    return now - std::exchange(FLastBlocks, now);
  }

  static test::TempDir* Dir;
  static TKuraSession* Session;
  static TKuraDatabase* Database;
  uint64_t FLastBlocks = 0;
  TKuraTable Keeper, Table;
};

test::TempDir* MillionRowTableTest::Dir = nullptr;
TKuraSession* MillionRowTableTest::Session = nullptr;
TKuraDatabase* MillionRowTableTest::Database = nullptr;

// Far fewer block requests than rows: each step reads a handful of rows.
constexpr uint64_t kFewBlocks = 100;

// One test, as building the table is the slow part.
TEST_F(MillionRowTableTest, OpensAndGoesToTheLastRowWithoutReadingEveryRow) {
  // Physical order.
  Table.Open();
  EXPECT_EQ(Table.RecordCount(), kRows);
  Table.Last();
  EXPECT_FALSE(Table.FieldByName(u"N").IsNull());
  EXPECT_LT(DataBlocksRequested(), kFewBlocks);
  Table.Close();

  // Index order.
  Table.SetIndexName("NIdx");
  Table.Open();
  EXPECT_EQ(Table.FieldByName(u"N").AsInteger(), 0);
  Table.Last();
  EXPECT_EQ(Table.FieldByName(u"N").AsInteger(), kRows - 1);
  EXPECT_EQ(Table.RecordCount(), kRows);
  EXPECT_EQ(Table.RecNo(), kRows);
  EXPECT_LT(DataBlocksRequested(), kFewBlocks);

  Table.Prior();
  EXPECT_EQ(Table.FieldByName(u"N").AsInteger(), kRows - 2);
  EXPECT_TRUE(Table.Locate("N", 123456));
  EXPECT_EQ(Table.RecNo(), 123457);
  Table.SetRecNo(500000);
  EXPECT_EQ(Table.FieldByName(u"N").AsInteger(), 499999);
  EXPECT_LT(DataBlocksRequested(), kFewBlocks);

  // The measure sees reads: every row read asks for its block.
  for (int i = 0; i < 1000; ++i) Table.Next();
  EXPECT_GE(DataBlocksRequested(), 1000u);
}

}  // namespace
}  // namespace kura
