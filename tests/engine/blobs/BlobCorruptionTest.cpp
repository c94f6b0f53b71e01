// Lying blob chains on disk: every one is refused with 8963 (or 8711 for a
// chain that merely ends early), never followed into a hang or a crash.
#include <gtest/gtest.h>

#include "BlobTestTable.h"
#include "engine/error/KuraErrorCodes.h"

namespace kura {
namespace {

using test::CodeOf;
using test::Payload;
using test::TBlobTable;

// A 512-byte block minus its 18-byte header: previous link at 0, next link at 4, 2-byte length at
// 8, signature at 10 and 4-byte total at 14, which ends at 18.
constexpr int32_t kArea = 512 - 18;
// Block header offsets.
constexpr uint32_t kPrev = 0, kNext = 4, kLength = 8, kSignature = 10, kTotal = 14;

// Record 1's memo is the chain 1 -> 2 -> 3 (1000 bytes); record 2's memo is
// blocks 4..8 (5 x 494 bytes), record 3's memo block 9.
void Populate(TBlobTable& table) {
  // 1000 bytes take 494+494+12, so three blocks.
  table.Insert(1, Payload(1000));
  table.Insert(2, Payload(5 * kArea, 2));
  table.Insert(3, Payload(10, 3));
  table.Records->Flush();
}

class BlobCorruption : public ::testing::Test {
 protected:
  void SetUp() override { Populate(FTable); }
  // Returns the error code that loading the record's memo raises.
  uint16_t LoadCode(uint32_t record) {
    return CodeOf([&] { FTable.Load(record); });
  }
  TBlobTable FTable;
};

TEST(BlobCorruptionCases, LyingLinksAndLengths) {
  struct TCase {
    const char* What;
    uint32_t Block, Offset;
    int32_t Value;
    uint16_t Code;
    // Length fields are 2 bytes wide, and every other patch writes 4.
    int Bytes = 4;
  } cases[] = {
      {"loop back to the second block", 3, kNext, 2, KURA_MEMOCORRUPT},
      {"block linked to itself", 2, kNext, 2, KURA_MEMOCORRUPT},
      {"loop back to the first block", 2, kNext, 1, KURA_MEMOCORRUPT},
      {"next past the end of the file", 2, kNext, 10'000, KURA_MEMOCORRUPT},
      {"negative next", 2, kNext, -5, KURA_MEMOCORRUPT},
      {"next into another chain", 2, kNext, 5, KURA_MEMOCORRUPT},
      {"next into another chain's first block", 2, kNext, 9, KURA_MEMOCORRUPT},
      {"first block has a predecessor", 1, kPrev, 7, KURA_MEMOCORRUPT},
      {"later block carries a signature", 2, kSignature, 77, KURA_MEMOCORRUPT},
      {"block length above its data area", 2, kLength, kArea + 1, KURA_MEMOCORRUPT, 2},
      {"block length at its maximum", 1, kLength, 0xFFFF, KURA_MEMOCORRUPT, 2},
      {"negative total length", 1, kTotal, -1, KURA_MEMOCORRUPT},
      {"total length beyond the whole file", 1, kTotal, 0x7FFFFFFF, KURA_MEMOCORRUPT},
      {"chain ends before the total length", 1, kTotal, 1400, KURA_ENDOFBLOB},
      {"block shorter than its share", 2, kLength, 100, KURA_ENDOFBLOB, 2},
  };
  // Each case starts from a fresh table, so one patch never leaks into the next.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TBlobTable table;
    Populate(table);
    // Links are only followed while bytes are missing: ask for more.
    if (c.Offset == kNext) table.Patch(1, kTotal, 3000);
    // Block 3 holds only 1000-988 = 12 bytes. Raising its length to 494 makes the reader still
    // need bytes after it, so it follows block 3's next link.
    if (c.Block == 3) table.Patch(3, kLength, kArea, 2);  // a full last block
    table.Patch(c.Block, c.Offset, c.Value, c.Bytes);
    // Total 1400 against 494+494+12 = 1000 stored bytes, or block 2 cut to 100 (494+100+12 = 606),
    // ends the chain early: KURA_ENDOFBLOB. Every other lie is KURA_MEMOCORRUPT.
    EXPECT_EQ(CodeOf([&] { table.Load(1); }), c.Code);
    EXPECT_TRUE(table.Load(3) == Payload(10, 3)) << "other blobs still load";
  }
}

TEST_F(BlobCorruption, LinkIntoAFreeBlockIsRefused) {
  // Record 3's only block, 9, goes to the free list. Block 2 then links to it with 3000 bytes
  // asked for.
  FTable.Blobs->FreeChain(FTable.Ref(3).FirstBlock);
  FTable.Patch(2, kNext, 9);
  FTable.Patch(1, kTotal, 3000);
  EXPECT_EQ(LoadCode(1), KURA_MEMOCORRUPT);
}

TEST_F(BlobCorruption, BadReferencesInTheRecordAreRefused) {
  // A first block past the end of the file and a negative one are each written into the record's
  // reference.
  for (const int32_t first : {10'000, -3}) {
    std::vector<uint8_t> record = FTable.Read(1);
    TKuraBlobReference ref = FTable.Ref(1);
    ref.FirstBlock = first;
    FTable.Data->Fields().PutBlobReference(record, 2, ref, true);
    EXPECT_EQ(CodeOf([&] { FTable.Records->LoadBlob(record, 1, 2); }), KURA_MEMOCORRUPT) << first;
  }
}

TEST_F(BlobCorruption, RewritingOverABrokenChainIsRefused) {
  // Block 2 now links into record 2's chain. Rewriting and measuring record 1 must both refuse,
  // and record 2's memo must stay intact.
  FTable.Patch(2, kNext, 5);
  EXPECT_EQ(CodeOf([&] { FTable.SetMemo(1, Payload(4000)); }), KURA_MEMOCORRUPT);
  EXPECT_EQ(CodeOf([&] { FTable.Blobs->ChainLength(FTable.Ref(1).FirstBlock); }), KURA_MEMOCORRUPT);
  EXPECT_TRUE(FTable.Load(2) == Payload(5 * kArea, 2)) << "the other chain is untouched";
}

TEST_F(BlobCorruption, ForgedCompressedStreamIsAnUncompressError) {
  // Compression level 6. Patching 4 bytes into the data area, past the 18-byte header, leaves the
  // chain itself sound, so the error comes from decompressing the stream.
  TBlobTable table(6);
  const uint32_t n = table.Insert(1, std::vector<uint8_t>(5000, 'x'));
  table.Records->Flush();
  table.Patch(uint32_t(table.Ref(n).FirstBlock), 18 + 4, 0x12345678);
  EXPECT_EQ(CodeOf([&] { table.Load(n); }), KURA_UNCOMPRESS);
}

}  // namespace
}  // namespace kura
