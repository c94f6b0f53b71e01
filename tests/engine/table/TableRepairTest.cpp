// REPAIR of record IDs, blob references and the full-text index: every
// finding is logged by verification, which writes nothing; repair mends it
// and a second verification finds the table sound.
#include <gtest/gtest.h>

#include "MaintenanceFixture.h"

namespace kura::test {
namespace {

class TableRepairTest : public MaintenanceFixture, public ::testing::Test {
 protected:
  TableRepairTest() {
    TKuraTableCreateParams params = SampleTable();
    params.TextIndexFields = {2, 3};
    MakeTable(params);
    Append({{1, "red apple", "a sweet red fruit"},
            {2, "green pear", std::string(1500, 'p') + " long"},
            {3, "blue plum", "small plum"}});
  }
  bool Run(bool verifyOnly, bool forceRebuild = false) {
    Lines.clear();
    TKuraTableVerifier verifier(
        Table, [&](const std::string& l) { Lines.push_back(l); }, verifyOnly);
    verifier.SetForceIndexRebuild(forceRebuild);
    return verifier.Run();
  }
  bool Logged(const std::string& text) const {
    for (const std::string& line : Lines) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Changes bytes of slot n behind the engine's back (the table is closed
  // and reopened around it).
  void PokeSlot(uint32_t n, size_t offset, const void* bytes, size_t size) {
    const int64_t at = Table.DataFile().FileHeader().HeaderSize() +
                       int64_t(n - 1) * Table.DataFile().RecordSize() + int64_t(offset);
    Table.CloseTable(false, false);
    TKuraEngineFile raw(Registry);
    raw.SetFileName("/db/T.dat");
    raw.OpenFile();
    raw.WriteAt(at, bytes, int64_t(size));
    raw.CloseFile();
    Table.OpenTable(false, true);
  }
  // Verification reports without writing; repair mends, logging `fix`
  // (the finding with ", error fixed" unless given); then it is sound.
  void ExpectReportedThenRepaired(const std::string& finding, std::string fix = {}) {
    if (fix.empty()) fix = finding + ", error fixed";
    const auto before = Files("/db/");
    EXPECT_FALSE(Run(true));
    EXPECT_TRUE(Logged(finding)) << finding;
    EXPECT_EQ(Files("/db/"), before);
    Run(false);
    EXPECT_TRUE(Logged(fix)) << finding;
    EXPECT_TRUE(Run(true));
  }
  std::set<int32_t> IDs() {
    std::set<int32_t> ids;
    for (const auto& [id, row] : Rows(Table)) ids.insert(id);
    return ids;
  }

  std::vector<std::string> Lines;
};

TEST_F(TableRepairTest, SoundTableWithFullTextIndexVerifiesClean) {
  EXPECT_TRUE(Run(true));
  EXPECT_GT(Keys(Table, 31), 6);
  EXPECT_TRUE(Run(false, false));
  EXPECT_FALSE(Logged("Rebuilding indexes"));
  EXPECT_TRUE(Run(false, true));  // FORCEINDEXREBUILD rebuilds a sound table
  EXPECT_TRUE(Logged("Rebuilding indexes"));
  EXPECT_TRUE(Run(true));
}

TEST_F(TableRepairTest, DuplicateAndZeroRecordIDsGetNewOnes) {
  const int32_t one = 1, zero = 0;
  PokeSlot(2, TKuraRecord::IDOffset, &one, 4);
  PokeSlot(3, TKuraRecord::IDOffset, &zero, 4);
  ExpectReportedThenRepaired("Invalid record ID for physical record # 2");
  EXPECT_EQ(IDs(), (std::set<int32_t>{1, 4, 5}));
  EXPECT_EQ(Table.DataFile().GetLastRecordID(), 5);
}

TEST_F(TableRepairTest, HeaderLastRecordIDBelowTheRecordsIsRaised) {
  const int32_t high = 90;
  PokeSlot(3, TKuraRecord::IDOffset, &high, 4);
  ExpectReportedThenRepaired("Last record ID in the header is 3, highest record ID found 90");
  EXPECT_EQ(Table.DataFile().GetLastRecordID(), 90);
}

struct TBrokenBlob {
  const char* Name;
  int32_t FirstBlock;  // written over the reference of record 2
};

class TableBlobRepairTest : public TableRepairTest,
                            public ::testing::WithParamInterface<TBrokenBlob> {};

// Record 2's memo spans several blocks; its reference is pointed at a
// block past the file, at a block in the middle of its own chain, or at
// record 1's chain (another blob's signature).
TEST_P(TableBlobRepairTest, BrokenReferenceIsClearedAndTheRecordKept) {
  const TKuraFieldDefinition& memo = Table.DataFile().Fields().Field(3);
  std::vector<uint8_t> record = Table.DataFile().CreateRecord();
  Table.DataFile().ReadRecord(1, record);
  const TKuraBlobReference first = Table.DataFile().Fields().GetBlobReference(record, 3);
  Table.DataFile().ReadRecord(2, record);
  const TKuraBlobReference second = Table.DataFile().Fields().GetBlobReference(record, 3);
  const int32_t block = GetParam().FirstBlock == -1   ? first.FirstBlock
                        : GetParam().FirstBlock == -2 ? second.FirstBlock + 1
                                                      : GetParam().FirstBlock;
  PokeSlot(2, memo.Offset + 1, &block, 4);
  ExpectReportedThenRepaired("Invalid BLOB reference in field Memo for physical record # 2");
  const auto rows = Rows(Table);
  EXPECT_EQ(rows.at(2), (std::pair<std::string, std::string>{"green pear", ""}));
  EXPECT_EQ(rows.at(1).second, "a sweet red fruit");
  EXPECT_EQ(rows.at(3).second, "small plum");
  EXPECT_EQ(Table.DataFile().GetRecordCount(), 3);
}

INSTANTIATE_TEST_SUITE_P(Cases, TableBlobRepairTest,
                         ::testing::Values(TBrokenBlob{"PastTheFile", 9999},
                                           TBrokenBlob{"MiddleOfAChain", -2},
                                           TBrokenBlob{"AnotherBlobsChain", -1}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A slot rewritten without its keys (a crash between the two): every tree
// still counts one entry per record, but one entry's key is stale.
TEST_F(TableRepairTest, StaleKeyWithRightCountsIsFoundAndRebuilt) {
  std::vector<uint8_t> record = Table.DataFile().CreateRecord();
  Table.DataFile().ReadRecord(2, record);
  TMD5Digest hash{};
  std::copy_n(record.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
  Table.DataFile().Fields().PutField(record, 2, TKuraValue::String("renamed pear"));
  Table.DataFile().ModifyRecord(2, record, hash);
  Table.FlushBuffers(true, false);
  ExpectReportedThenRepaired("Indexes do not match record data and are invalid",
                             "Rebuilding indexes");
}

TEST_F(TableRepairTest, MissingFullTextKeysAreRebuilt) {
  TKuraIndexTree(Table.IndexFile(), 31).DropTree();
  Table.FlushBuffers(true, false);
  ExpectReportedThenRepaired("Indexes do not match record data and are invalid",
                             "Rebuilding indexes");
  EXPECT_GT(Keys(Table, 31), 6);
}

TEST_F(TableRepairTest, UnreadableFullTextParametersAreReplacedByTheDefaults) {
  TKuraTextIndexParams params = TKuraTextIndexParams::Defaults();
  params.StopWords = {"RED"};
  TKuraTextIndexer::WriteParams(Table.IndexFile(), params);
  TKuraIndexRebuilder(Table).Rebuild();
  Table.FlushBuffers(true, false);
  ASSERT_TRUE(Run(true));
  // The parameter chain pointed at the primary index's root page.
  Table.IndexFile().FileHeader().SetDataRootPageNumber(31, Table.IndexFile().GetRootPageNumber(0));
  Table.FlushBuffers(true, false);
  ExpectReportedThenRepaired("Full-text index parameters are invalid");
  EXPECT_EQ(TKuraTextIndexer::ReadParams(Table.IndexFile()), TKuraTextIndexParams::Defaults());
}

}  // namespace
}  // namespace kura::test
