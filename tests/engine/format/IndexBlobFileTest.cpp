// The index and blob files' header parts: round trip, stamps, clearing and
// the index definition checks.
#include <gtest/gtest.h>

#include "tests/support/EngineErrorCode.h"
#include "SampleTable.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::CodeOf;

// Values are set in an inner scope so the objects are gone before the table is opened again, and
// the second open sees only what WriteHeader put on disk. One header write after creation moves
// UpdateStamp from 1 to 2.
TEST(IndexFile, DefinitionsAndRootPagesReadBack) {
  test::TempDir dir;
  test::WriteSampleTable(dir.File("s"));
  {
    test::TOpenedSample table = test::OpenSampleTable(dir.File("s"));
    EXPECT_EQ(table.Index->IndexCount(), 1);
    EXPECT_EQ(table.Index->GetIndexDefinition(1).IndexName, "ByName");
    EXPECT_EQ(table.Index->GetIndexDefinition(31).IndexName, "Sys Text");
    // Two zeroed 4096-byte pages after the header give the file pages 1 and 2. Without them, the
    // root and free page numbers set below would lie beyond the pages, which CheckHeader rejects,
    // as the "beyond the pages" cases further down show.
    table.IndexIO->WriteAt(TKuraIndexFileHeader::HeaderSize, std::vector<uint8_t>(2 * 4096, 0));
    table.Index->Header().NextEndingPage = 3;
    // Slot 0 is the primary index. Slot 31 holds the "Sys Text" definition, whose data root is set
    // separately from the tree roots.
    table.Index->SetRootPageNumber(0, 2);
    table.Index->SetDataRootPageNumber(31, 1);
    table.Index->SetNextFreePageNumber(1);
    EXPECT_TRUE(table.Index->WriteHeader(false));
  }
  test::TOpenedSample table = test::OpenSampleTable(dir.File("s"));
  EXPECT_EQ(table.Index->GetRootPageNumber(0), 2);
  EXPECT_EQ(table.Index->GetDataRootPageNumber(31), 1);
  EXPECT_EQ(table.Index->GetNextFreePageNumber(), 1);
  // The sample writer leaves the stamp at 1 and the WriteHeader above adds one.
  EXPECT_EQ(table.Index->Header().UpdateStamp, 2);
  EXPECT_NO_THROW(table.Index->CheckHeader(table.Data->FieldDefinitions(), 4096));
  // Slot 31 is readable, so 32 is the first slot that is out of range.
  EXPECT_EQ(CodeOf([&] { table.Index->GetIndexDefinition(32); }), KURA_OUTOFRANGE);
  // A count of 1 is accepted when the sample is written, but 31 is refused.
  EXPECT_EQ(CodeOf([&] { table.Index->SetIndexCount(31); }), KURA_INDEXLIMIT);
}

TEST(IndexFile, ReReadHeaderWithTooManyIndexesFailsTheChecks) {
  test::TempDir dir;
  test::WriteSampleTable(dir.File("s"));
  test::TOpenedSample table = test::OpenSampleTable(dir.File("s"));
  // This changes one byte of the stored header behind the header object's back. The object only
  // notices after ReadHeader, and the test name and repair message tie the byte to the index
  // count.
  table.IndexIO->WriteAt(33, std::vector<uint8_t>{200});  // another process, say
  table.Index->ReadHeader();
  EXPECT_EQ(CodeOf([&] { table.Index->CheckHeader(table.Data->FieldDefinitions(), 4096); }),
            KURA_HEADERCORRUPT);
  std::vector<std::string> lines;
  // The sink collects every logged line. The false flag lets the repair mend faults, so each
  // message ends in ", error fixed".
  TKuraRepairLog log([&](const std::string& line) { lines.push_back(line); }, false);
  // RepairHeader returns false as soon as it had something to report, even though it mended it.
  EXPECT_FALSE(table.Index->RepairHeader(table.Data->FieldDefinitions(), 4096, log));
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "Invalid index count in table header, error fixed");
}

TEST(IndexFile, ClearHeaderResetsPagesAndKeepsDefinitions) {
  test::TempDir dir;
  test::WriteSampleTable(dir.File("s"));
  test::TOpenedSample table = test::OpenSampleTable(dir.File("s"));
  // One zeroed page makes root page 1 valid before the clear.
  table.IndexIO->WriteAt(TKuraIndexFileHeader::HeaderSize, std::vector<uint8_t>(4096, 0));
  table.Index->SetRootPageNumber(3, 1);
  table.Index->ClearHeader();
  // Clearing cuts the file back to this length, dropping the page written above, while the ending
  // page returns to 1, meaning no pages.
  EXPECT_EQ(table.IndexIO->GetSize(), 25088);
  EXPECT_EQ(table.Index->GetRootPageNumber(3), 0);
  EXPECT_EQ(table.Index->Header().NextEndingPage, 1);
  EXPECT_EQ(table.Index->GetIndexDefinition(1).IndexName, "ByName");
}

// Each case damages a freshly written sample in memory only, then expects CheckHeader with the
// case's page size to throw that code, with 0 meaning no throw.
TEST(IndexFile, CheckHeaderFindsBadDefinitions) {
  struct TCase {
    const char* What;
    std::function<void(TKuraIndexFileHeader&)> Damage;
    int32_t PageSize;
    uint16_t Code;
  };
  // Wraps a change to the ByName definition in slot 1. GetIndexDefinition hands back a copy, so
  // the copy is changed and stored back with SetIndexDefinition.
  auto byName = [](std::function<void(TKuraIndexDefinition&)> change) {
    return [change](TKuraIndexFileHeader& index) {
      TKuraIndexDefinition d = index.GetIndexDefinition(1);
      change(d);
      index.SetIndexDefinition(1, d);
    };
  };
  const TCase cases[] = {
      {"intact", [](auto&) {}, 4096, 0},
      {"free page beyond the pages", [](auto& i) { i.SetNextFreePageNumber(1); }, 4096,
       KURA_HEADERCORRUPT},
      {"root page beyond the pages", [](auto& i) { i.SetRootPageNumber(5, 2); }, 4096,
       KURA_HEADERCORRUPT},
      {"primary with a name",
       [](auto& i) {
         // The primary index in slot 0 must stay unnamed.
         auto d = i.GetIndexDefinition(0);
         d.IndexName = "P";
         i.SetIndexDefinition(0, d);
       },
       4096, KURA_HEADERCORRUPT},
      {"primary not unique",
       [](auto& i) {
         auto d = i.GetIndexDefinition(0);
         d.KeyUnique = false;
         i.SetIndexDefinition(0, d);
       },
       4096, KURA_HEADERCORRUPT},
      {"blank secondary name", byName([](auto& d) { d.IndexName = ""; }), 4096, KURA_HEADERCORRUPT},
      {"key field missing", byName([](auto& d) { d.KeyFields[0] = 9; }), 4096, KURA_HEADERCORRUPT},
      {"blob key field", byName([](auto& d) { d.KeyFields[0] = 3; }), 4096, KURA_HEADERCORRUPT},
      {"gap in the key list", byName([](auto& d) { d.KeyFields[2] = 1; }), 4096,
       KURA_HEADERCORRUPT},
      {"no key fields", byName([](auto& d) {
         // Both the count and the first field are cleared, so no stale field number is left behind
         // the zero count.
         d.KeyFieldCount = 0;
         d.KeyFields[0] = 0;
       }),
       4096, KURA_HEADERCORRUPT},
      {"record ID key", byName([](auto& d) { d.KeyFields[0] = -1; }), 4096, 0},
      // 12 bytes of key: needs a page buffer of 36, i.e. a page of 49 bytes.
      {"key too long for the page", [](auto&) {}, 48, KURA_HEADERCORRUPT},
      {"text index on an integer",
       [](auto& i) {
         // Field 2 is Count, an integer, which a text index may not use.
         const int16_t count = 2;
         i.SetIndexDefinition(31, TKuraIndexDefinition::TextIndex({&count, 1}));
       },
       4096, KURA_HEADERCORRUPT},
      {"text index on a string",
       [](auto& i) {
         // Field 1 is Name, a string, so this text index passes.
         const int16_t name = 1;
         i.SetIndexDefinition(31, TKuraIndexDefinition::TextIndex({&name, 1}));
       },
       4096, 0},
      {"text index renamed",
       [](auto& i) {
         // The text slot must keep its "Sys Text" name.
         auto d = i.GetIndexDefinition(31);
         d.IndexName = "Text";
         i.SetIndexDefinition(31, d);
       },
       4096, KURA_HEADERCORRUPT},
  };
  // A new directory and table per case keeps one case's damage out of the next.
  for (const TCase& c : cases) {
    test::TempDir dir;
    test::WriteSampleTable(dir.File("s"));
    test::TOpenedSample table = test::OpenSampleTable(dir.File("s"));
    c.Damage(*table.Index);
    EXPECT_EQ(CodeOf([&] { table.Index->CheckHeader(table.Data->FieldDefinitions(), c.PageSize); }),
              c.Code)
        << c.What;
  }
}

TEST(BlobFile, StampsClearAndCheck) {
  test::TempDir dir;
  test::WriteSampleTable(dir.File("s"));
  test::TOpenedSample table = test::OpenSampleTable(dir.File("s"));
  // The sample writer sets this to one past its single block.
  EXPECT_EQ(table.Blob->Header().NextEndingBlock, 2);
  EXPECT_NO_THROW(table.Blob->CheckHeader(512));
  EXPECT_EQ(CodeOf([&] { table.Blob->CheckHeader(256); }), KURA_HEADERCORRUPT);  // 2 blocks
  // Block 2 is the ending block itself, not an existing one. The pointer is reset to 0 afterwards
  // so the later checks start from an intact header.
  table.Blob->Header().NextFreeBlock = 2;
  EXPECT_EQ(CodeOf([&] { table.Blob->CheckHeader(512); }), KURA_HEADERCORRUPT);
  table.Blob->Header().NextFreeBlock = 0;

  // A second header object on its own handle to the same blob file stands in for another user of
  // the table. It opens with the default signature and no cipher, as the sample has no password.
  auto io = TKuraOSHeaderIO::Open(test::TSamplePaths(dir.File("s")).Blob);
  TKuraBlobFileHeader other(*io, "s");
  other.Open({}, nullptr);
  EXPECT_FALSE(other.CheckForChanges());
  // Only the stamp changes, yet after the write the other object reports a change.
  table.Blob->UpdateHeaderStamp();
  table.Blob->WriteHeader(false);
  EXPECT_TRUE(other.CheckForChanges());

  // After clearing and writing, the file is down to its 512 bytes and the ending block returns to
  // 1. The second object sees this only after ReadHeader.
  table.Blob->ClearHeader();
  table.Blob->WriteHeader(false);
  EXPECT_EQ(table.BlobIO->GetSize(), 512);
  other.ReadHeader();
  EXPECT_EQ(other.Header().NextEndingBlock, 1);
  EXPECT_NO_THROW(other.CheckHeader(512));
}

}  // namespace
}  // namespace kura
