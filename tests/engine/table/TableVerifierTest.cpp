// VERIFY and REPAIR TABLE: findings are logged, verification writes
// nothing, repair rebuilds indexes that do not match the records.
#include <gtest/gtest.h>

#include "SampleTable.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/os/TKuraMemoryOS.h"
#include "engine/table/TKuraTableVerifier.h"

namespace kura::test {
namespace {

class TableVerifierTest : public ::testing::Test {
 protected:
  TableVerifierTest() {
    // No memo field, and the ByName index is made unique, so duplicate names become a finding.
    TKuraTableCreateParams params = SampleTable(false);
    params.Secondary[0].KeyUnique = true;
    TKuraTableManager(Database, "T").CreateTable(params);
    Table.SetExclusive(true);
    Table.OpenTable(false, true);
  }
  // Records written to the data file alone: the indexes know nothing of them.
  void InsertUnindexed(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      std::vector<uint8_t> record = Table.DataFile().CreateRecord();
      Table.DataFile().Fields().PutField(record, 2, TKuraValue::String(name));
      Table.DataFile().InsertRecord(record);
    }
    // Flushed so that the file contents captured by the tests already hold the records.
    Table.FlushBuffers();
  }
  bool Run(bool verifyOnly) {
    Lines.clear();
    return TKuraTableVerifier(
               Table, [&](const std::string& l) { Lines.push_back(l); }, verifyOnly)
        .Run();
  }
  bool Logged(const std::string& text) const {
    for (const std::string& line : Lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Slot 0 is the primary index and slot 1 is ByName; both count one key per record in a sound
  // table.
  int64_t Keys(size_t slot) { return TKuraIndexTree(Table.IndexFile(), slot).KeyCount(); }

  TKuraMemoryOS OS;
  TKuraFileRegistry Registry{&OS};
  TTestDatabase Database{"/db/", Registry};
  TKuraTableManager Table{Database, "T"};
  std::vector<std::string> Lines;
};

TEST_F(TableVerifierTest, SoundTableVerifiesClean) {
  EXPECT_TRUE(Run(true));
  ASSERT_GE(Lines.size(), 4u);
  // rfind at position 0 tests for the prefix only, since the rest of the line is a start time.
  EXPECT_EQ(Lines[0].rfind("Verification of table T started at ", 0), 0u);
  EXPECT_EQ(Lines[1], "Verifying headers");
  EXPECT_EQ(Lines[2], "Verifying record, index, and BLOB data");
  EXPECT_EQ(Lines[3], "Verifying index data");
}

TEST_F(TableVerifierTest, VerificationReportsUnindexedRecordsAndChangesNothing) {
  InsertUnindexed({"a", "b", "c"});
  const auto data = OS.Contents("/db/T.dat");
  const auto index = OS.Contents("/db/T.idx");
  EXPECT_FALSE(Run(true));
  EXPECT_TRUE(Logged("Indexes do not match record data and are invalid"));
  EXPECT_FALSE(Logged("Rebuilding indexes"));
  EXPECT_EQ(OS.Contents("/db/T.dat"), data);
  EXPECT_EQ(OS.Contents("/db/T.idx"), index);
}

TEST_F(TableVerifierTest, RepairRebuildsEveryIndexFromTheRecords) {
  InsertUnindexed({"a", "b", "c"});
  // Returns false because problems were found, even though repair mended them.
  EXPECT_FALSE(Run(false));
  EXPECT_TRUE(Logged("Repair of table T"));
  EXPECT_TRUE(Logged("Rebuilding indexes"));
  EXPECT_EQ(Keys(0), 3);
  EXPECT_EQ(Keys(1), 3);
  EXPECT_TRUE(Run(true));
}

TEST_F(TableVerifierTest, RecordWithADuplicateUniqueKeyIsDeletedByRepair) {
  // The third record repeats the unique name "a", so repair deletes it and two records remain.
  InsertUnindexed({"a", "b", "a"});
  Run(false);
  EXPECT_TRUE(Logged("physical record # 3, error fixed but physical record deleted"));
  EXPECT_EQ(Table.DataFile().GetRecordCount(), 2);
  EXPECT_EQ(Keys(0), 2);
  EXPECT_EQ(Keys(1), 2);
  EXPECT_TRUE(Run(true));
}

TEST_F(TableVerifierTest, DamagedRecordIsReportedByItsChecksum) {
  InsertUnindexed({"a"});
  // Repair runs first, so that the only fault left is the byte changed below.
  Run(false);
  Table.CloseTable(false, false);
  // The name's first byte (slot 1: prefix 25, ID 1 + 4, null byte 1)
  // changed behind the engine's back.
  TKuraEngineFile raw(Registry);
  raw.SetFileName("/db/T.dat");
  raw.OpenFile();
  // The byte is written directly to the file, so the record's stored checksum no longer matches
  // its data.
  const int64_t headerSize = 512 + 768 * 2;
  const uint8_t changed = 'z';
  raw.WriteAt(headerSize + 25 + 5 + 1, &changed, 1);
  raw.CloseFile();
  // Reopened so the engine reads the changed file.
  Table.OpenTable(false, true);
  EXPECT_FALSE(Run(true));
  EXPECT_TRUE(
      Logged("Checksum for physical record # 1 does not match, the data is most likely corrupted"));
}

}  // namespace
}  // namespace kura::test
