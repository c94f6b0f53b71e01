// Header repair: each finding logged, mended unless verify-only, and the
// mended table passes the header checks after reopening.
#include <gtest/gtest.h>

#include "SampleTable.h"
#include "engine/error/EKuraEngineError.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

// Log's sink captures `this`. A copied or moved TRun would therefore keep appending to the
// original's Lines.
struct TRun {
  std::vector<std::string> Lines;
  TKuraRepairLog Log;
  explicit TRun(bool verifyOnly)
      : Log([this](const std::string& line) { Lines.push_back(line); }, verifyOnly) {}
};

// FDir is declared before FBase, so the directory exists when FBase is built from it. SetUp writes
// a fresh sample for every test.
class RepairTest : public ::testing::Test {
 protected:
  test::TempDir FDir;
  std::string FBase = FDir.File("s");
  void SetUp() override { test::WriteSampleTable(FBase); }
};

TEST_F(RepairTest, IntactTableHasNoFindings) {
  test::TOpenedSample t = test::OpenSampleTable(FBase);
  TRun run(false);
  EXPECT_TRUE(t.Data->RepairHeader(run.Log));
  EXPECT_TRUE(t.Index->RepairHeader(t.Data->FieldDefinitions(), 4096, run.Log));
  EXPECT_TRUE(t.Blob->RepairHeader(512, run.Log));
  EXPECT_TRUE(run.Lines.empty());
  // Each repair returns true, and the stamp stays at the writer's value, showing that an intact
  // table is not rewritten.
  EXPECT_EQ(t.Data->Header().UpdateStamp, 1);  // nothing written
}

// Five faults, all in the data file, each matching one expected log line. Field 2's new name
// differs from field 1's Name only in case and is still reported. Its default is letters on an
// integer field. The header claims 4 blob fields where only Notes is one. The free record 77 lies
// past the records, and 5 stray bytes break the record-length multiple.
void DamageData(test::TOpenedSample& t) {
  TKuraFieldDefinition count = t.Data->GetFieldDefinitionByPos(2);
  count.FieldName = "name";  // duplicate of field 1
  count.Default = "zehn";
  t.Data->UpdateFieldDefinitionByPos(2, count);
  t.Data->Header().BlobFieldCount = 4;
  t.Data->Header().NextFreeRecord = 77;
  t.DataIO->WriteAt(t.DataIO->GetSize(), std::vector<uint8_t>(5, 0));  // a torn record
}

TEST_F(RepairTest, VerifyOnlyReportsAndChangesNothing) {
  const std::vector<uint8_t> before = test::ReadFileBytes(test::TSamplePaths(FBase).Data);
  test::TOpenedSample t = test::OpenSampleTable(FBase);
  DamageData(t);
  const std::vector<uint8_t> damaged = test::ReadFileBytes(test::TSamplePaths(FBase).Data);
  TRun run(true);
  // In verify-only mode the lines carry no ", error fixed" suffix and the return value is still
  // false.
  EXPECT_FALSE(t.Data->RepairHeader(run.Log));
  EXPECT_EQ(run.Lines, (std::vector<std::string>{
                           "Invalid or duplicate field name for field 2",
                           "Invalid default value for field 2",
                           "Invalid BLOB field count in table header",
                           "Physical records not aligned on even record size boundaries",
                           "Invalid next free record pointer",
                       }));
  // The file is byte for byte as the damage left it.
  EXPECT_EQ(test::ReadFileBytes(test::TSamplePaths(FBase).Data), damaged);
  EXPECT_EQ(t.Data->GetFieldDefinitionByPos(2).FieldName, "name");
  // The damage did reach the disk, so the equality above is not met merely because nothing was
  // ever written.
  EXPECT_NE(damaged, before);
}

// The repair runs in an inner scope so the files are closed and the checks below read what it
// wrote.
TEST_F(RepairTest, RepairMendsTheDataFile) {
  {
    test::TOpenedSample t = test::OpenSampleTable(FBase);
    DamageData(t);
    TRun run(false);
    EXPECT_FALSE(t.Data->RepairHeader(run.Log));
    ASSERT_EQ(run.Lines.size(), 5u);
    EXPECT_EQ(run.Lines[0], "Invalid or duplicate field name for field 2, error fixed");
  }
  test::TOpenedSample t = test::OpenSampleTable(FBase);
  // The duplicate name is replaced by a name built from the field's position, and the bad default
  // is emptied.
  EXPECT_EQ(t.Data->GetFieldDefinitionByPos(2).FieldName, "Repaired_Fld2");
  EXPECT_EQ(t.Data->GetFieldDefinitionByPos(2).Default, "");
  // The count is recomputed from the fields, and Notes is the only blob.
  EXPECT_EQ(t.Data->BlobFieldCount(), 1);
  EXPECT_EQ(t.Data->Header().NextFreeRecord, 0);
  EXPECT_EQ(t.Data->Header().NextEndingRecord, 3);  // the torn tail is cut
  EXPECT_NO_THROW(t.Data->CheckHeader());
}

// A data type the repair does not know is reported as beyond fixing, and RepairHeader returns
// false.
TEST_F(RepairTest, UnknownDataTypeCannotBeFixed) {
  test::TOpenedSample t = test::OpenSampleTable(FBase);
  TKuraFieldDefinition notes = t.Data->GetFieldDefinitionByPos(3);
  notes.DataType = 13;
  t.Data->UpdateFieldDefinitionByPos(3, notes);
  TRun run(false);
  EXPECT_FALSE(t.Data->RepairHeader(run.Log));
  ASSERT_FALSE(run.Lines.empty());
  EXPECT_EQ(run.Lines[0], "Invalid data type for field 3, error cannot be fixed");
}

// Faults are planted in several places: ByName gains a blob key field, slot 2 gets an index whose
// only field does not exist, the free page pointer goes past the pages, and the text slot is
// emptied. The log reports the free pointer first, then each index in slot order, and the text
// index last.
TEST_F(RepairTest, RepairMendsTheIndexFile) {
  {
    test::TOpenedSample t = test::OpenSampleTable(FBase);
    TKuraIndexDefinition byName = t.Index->GetIndexDefinition(1);
    byName.KeyFieldCount = 2;
    byName.KeyFields[1] = 3;  // a blob: leaves the index
    t.Index->SetIndexDefinition(1, byName);
    TKuraIndexDefinition big = test::SampleByName();
    big.IndexName = "Big";
    big.KeyFields[0] = 9;  // no such field: leaves the index, which is then empty
    t.Index->SetIndexDefinition(2, big);
    t.Index->SetIndexCount(2);
    t.Index->SetNextFreePageNumber(12);
    // An all-default definition counts as a broken text index and is restored to "Sys Text".
    t.Index->SetIndexDefinition(31, TKuraIndexDefinition{});
    TRun run(false);
    EXPECT_FALSE(t.Index->RepairHeader(t.Data->FieldDefinitions(), 4096, run.Log));
    EXPECT_EQ(run.Lines, (std::vector<std::string>{
                             "Invalid free index page pointer, error fixed",
                             "Invalid field type 3 in index ByName, error fixed",
                             "Invalid key field count of ByName, error fixed",
                             "Invalid field number 9 in index Big, error fixed",
                             "Invalid key field count of Big, error fixed",
                             "Invalid key size of Big, error fixed",
                             "Invalid full text index definition, error fixed",
                         }));
  }
  test::TOpenedSample t = test::OpenSampleTable(FBase);
  // Big lost its only key field and is removed, so the count drops back to 1.
  EXPECT_EQ(t.Index->IndexCount(), 1);
  EXPECT_EQ(t.Index->GetIndexDefinition(1).KeyFieldCount, 1);
  EXPECT_EQ(t.Index->GetIndexDefinition(31).IndexName, "Sys Text");
  EXPECT_EQ(t.Index->GetNextFreePageNumber(), 0);
  EXPECT_NO_THROW(t.Index->CheckHeader(t.Data->FieldDefinitions(), 4096));
}

// The blob file starts as a 512-byte header plus one 512-byte block. Appending 700 bytes makes it
// 1724 = 512 + 2 * 512 + 188. Repair cuts the 188 torn bytes, leaving 1536 bytes, and sets the
// ending block to 3, one past the last of blocks 1 and 2.
TEST_F(RepairTest, RepairMendsTheBlobFile) {
  test::TOpenedSample t = test::OpenSampleTable(FBase);
  t.BlobIO->WriteAt(t.BlobIO->GetSize(), std::vector<uint8_t>(700, 0));  // 1.x more blocks
  // A negative free block pointer is out of range.
  t.Blob->Header().NextFreeBlock = -3;
  TRun run(false);
  EXPECT_FALSE(t.Blob->RepairHeader(512, run.Log));
  EXPECT_EQ(run.Lines, (std::vector<std::string>{
                           "BLOB blocks not aligned on even block size boundaries, error fixed",
                           "Physical BLOB block count not correct, error fixed",
                           "Invalid free BLOB block pointer in header, error fixed",
                       }));
  EXPECT_EQ(t.BlobIO->GetSize(), 512 + 2 * 512);
  TKuraBlobFileHeader reread(*t.BlobIO, "s");
  reread.Open({}, nullptr);
  EXPECT_EQ(reread.Header().NextEndingBlock, 3);
  EXPECT_NO_THROW(reread.CheckHeader(512));
}

}  // namespace
}  // namespace kura
