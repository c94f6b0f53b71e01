// OPTIMIZE and COPY: records packed in index order with their IDs and
// blobs, indexes rebuilt, backups kept or not; a failure anywhere leaves
// the old files byte for byte.
#include <gtest/gtest.h>

#include "MaintenanceFixture.h"
#include "engine/table/TKuraTableRebuilder.h"

namespace kura::test {
namespace {

class TableOptimizeTest : public MaintenanceFixture, public ::testing::Test {
 protected:
  TableOptimizeTest() {
    MakeTable();
    Append({{1, "delta", "d memo"},
            {2, "alpha", ""},
            {3, "gone", "x"},
            {4, "charlie", std::string(3000, 'c')},
            {5, "gone", "y"},
            {6, "bravo", "b"}});
    Remove("gone");
  }
  TKuraTableRebuilder Rebuilder(TKuraMaintenanceEvents events = {}) {
    return TKuraTableRebuilder(Table, Temp, "123450", std::move(events));
  }
  std::vector<std::string> NamesInPhysicalOrder() {
    std::vector<std::string> names;
    std::vector<uint8_t> record = Table.DataFile().CreateRecord();
    for (uint32_t n = 1; n <= Table.DataFile().PhysicalRecordsUsed(); ++n) {
      Table.DataFile().ReadRecord(n, record);
      names.emplace_back(Table.DataFile().Fields().GetField(record, 2).Text());
    }
    return names;
  }
};

TEST_F(TableOptimizeTest, PacksRecordsInIndexOrderKeepingIDsBlobsAndCounters) {
  const auto rows = Rows(Table);
  std::vector<std::string> lines;
  std::vector<int> progress;
  TKuraMaintenanceEvents events;
  events.OnLog = [&](const std::string& l) { lines.push_back(l); };
  events.OnProgress = [&](int p) { progress.push_back(p); };
  events.ProgressPercent = 25;
  Rebuilder(events).Optimize("ByName", false);

  EXPECT_TRUE(Table.IsOpen());
  EXPECT_EQ(Table.DataFile().PhysicalRecordsUsed(), 4u);
  EXPECT_EQ(NamesInPhysicalOrder(),
            (std::vector<std::string>{"alpha", "bravo", "charlie", "delta"}));
  EXPECT_EQ(Rows(Table), rows);
  EXPECT_EQ(Table.DataFile().GetLastRecordID(), 6);
  EXPECT_EQ(Table.DataFile().GetRecordCount(), 4);
  EXPECT_EQ(Keys(Table, 0), 4);
  EXPECT_EQ(Keys(Table, 1), 4);
  EXPECT_TRUE(Sound(Table));
  EXPECT_EQ(progress, (std::vector<int>{25, 50, 75, 100}));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front().rfind("Optimization of table T started at ", 0), 0u);
  // The old files wait under the backup names; no temporary file is left.
  for (const char* name : {"/db/T.dbk", "/db/T.ibk", "/db/T.bbk"}) {
    EXPECT_FALSE(OS.Contents(name).empty()) << name;
  }
  EXPECT_TRUE(Files("/tmp/").empty());
  EXPECT_EQ(Files("/db/").count("/db/T.dup"), 0u);
}

// The index is only an order: a record it lacks is still carried over.
TEST_F(TableOptimizeTest, RecordMissingFromTheChosenIndexIsNotLost) {
  std::vector<uint8_t> record = Table.DataFile().CreateRecord();
  Table.DataFile().Fields().PutField(record, 2, TKuraValue::String("unindexed"));
  Table.DataFile().InsertRecord(record);
  Table.FlushBuffers(true, false);
  Rebuilder().Optimize("ByName", true);
  EXPECT_EQ(Table.DataFile().GetRecordCount(), 5);
  EXPECT_EQ(NamesInPhysicalOrder().back(), "unindexed");
  EXPECT_TRUE(Sound(Table));
}

TEST_F(TableOptimizeTest, UnusedBlobBlocksAreLeftBehind) {
  const size_t before = OS.Contents("/db/T.blb").size();
  Rebuilder().Optimize("", true);
  EXPECT_LT(OS.Contents("/db/T.blb").size(), before);
  EXPECT_EQ(Table.BlobFile()->CountFreeBlocks(), 0u);
  EXPECT_TRUE(Files("/db/").count("/db/T.dbk") == 0);  // backups suppressed
}

TEST_F(TableOptimizeTest, UnknownIndexNameChangesNothing) {
  const auto before = Files("/db/");
  EXPECT_EQ(CodeOf([&] { Rebuilder().Optimize("NoSuchIndex", false); }), 10022);
  EXPECT_EQ(Files("/db/"), before);
}

TEST_F(TableOptimizeTest, SharedTableMustBeOpenExclusively) {
  Table.CloseTable(false, false);
  Table.SetExclusive(false);
  Table.OpenTable(false, true);
  EXPECT_EQ(CodeOf([&] { Rebuilder().Optimize("", false); }), 10253);
}

// A write that fails at the n-th call after the start, for every n until
// the operation needs fewer writes than that: creating the new table,
// copying, rebuilding, the swap. Every time the old files are as they
// were and nothing temporary is left.
TEST_F(TableOptimizeTest, FailedWriteAtAnyPointLeavesTheOldTable) {
  const auto before = Files("/db/");
  const auto rows = Rows(Table);
  for (uint32_t nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    Faults.Fail(TKuraFaultOp::Write, nth, ENOSPC, true);
    const uint16_t code = CodeOf([&] { Rebuilder().Optimize("", false); });
    Faults.Heal();
    if (code == 0) {  // the operation needed fewer writes: it is complete
      EXPECT_EQ(Rows(Table), rows);
      break;
    }
    EXPECT_EQ(Files("/db/"), before);
    EXPECT_TRUE(Files("/tmp/").empty());
    if (!Table.IsOpen()) Table.OpenTable(false, true);
    EXPECT_EQ(Rows(Table), rows);
  }
}

TEST_F(TableOptimizeTest, CopyMakesAnEqualTableAndLeavesTheSource) {
  const auto before = Files("/db/");
  TTestDatabase other("/other/", Registry);
  Rebuilder().Copy(other, "Copy", false);
  EXPECT_EQ(Files("/db/"), before);
  TKuraTableManager copy(other, "Copy");
  copy.SetExclusive(true);
  copy.OpenTable(false, true);
  EXPECT_EQ(Rows(copy), Rows(Table));
  EXPECT_EQ(copy.DataFile().FileHeader().Description(), "sample");
  EXPECT_EQ(copy.DataFile().FileHeader().UserMajorVersion(), 3);
  EXPECT_EQ(copy.IndexFile().IndexExists("ByName"), 1);
  EXPECT_TRUE(Sound(copy));
  copy.CloseTable(false, false);
  const auto copied = Files("/other/");
  EXPECT_EQ(CodeOf([&] { Rebuilder().Copy(other, "Copy", false); }), 13060);
  EXPECT_EQ(Files("/other/"), copied);
  Rebuilder().Copy(other, "Copy", true);  // overwriting is allowed when asked
  EXPECT_EQ(Files("/other/").count("/other/Copy.dbk"), 0u);
}

TEST_F(TableOptimizeTest, EncryptedTableStaysEncryptedWithItsPassword) {
  Table.CloseTable(false, false);
  TKuraTableCreateParams params = SampleTable();
  params.Encrypted = true;
  params.Password = "secret";
  params.Overwrite = true;
  MakeTable(params);
  Append({{1, "one", "memo one"}, {2, "two", "memo two"}});
  Rebuilder().Optimize("", true);
  EXPECT_TRUE(Table.DataFile().FileHeader().Encrypted());
  EXPECT_EQ(Rows(Table).at(2), (std::pair<std::string, std::string>{"two", "memo two"}));
  EXPECT_TRUE(Sound(Table));
}

}  // namespace
}  // namespace kura::test
