// Blob chains: sizes around block boundaries up to 50 MB, compressed and
// not, rewrites over the same chain, chain reuse by freed slots, the
// signature check, and encrypted blocks.
#include <gtest/gtest.h>

#include <algorithm>

#include "BlobTestTable.h"
#include "engine/error/KuraErrorCodes.h"

namespace kura {
namespace {

using test::CodeOf;
using test::Payload;
using test::TBlobTable;

// Payload bytes per 512-byte block: the 1000-byte memo below splits as 494, 494 and 12, so 18
// bytes of each block hold something other than payload.
constexpr uint32_t kArea = 512 - 18;

TEST(BlobStorage, SizesAroundBlockBoundariesRoundTripCompressedAndNot) {
  // With kArea 494 the sizes are 0, 1, 493, 494, 495, 1482 and 50 MiB, so the uncompressed chains
  // have 0, 1, 1, 1, 2 and 3 blocks, the last one many thousands; each size doubles as its Payload
  // seed, so no two blobs hold the same bytes.
  const size_t sizes[] = {0, 1, kArea - 1, kArea, kArea + 1, 3 * kArea, 50u << 20};
  for (const uint8_t level : {0, 1}) {
    TBlobTable table(level);
    std::vector<uint32_t> slots;
    for (size_t size : sizes)
      slots.push_back(table.Insert(int32_t(size), Payload(size, uint32_t(size))));
    // Reading back after Reopen checks what reached the files, not blocks still held in the cache.
    table.Reopen();
    for (size_t i = 0; i < std::size(sizes); ++i) {
      SCOPED_TRACE(testing::Message() << "size " << sizes[i] << " level " << int(level));
      const std::vector<uint8_t> got = table.Load(slots[i]);
      ASSERT_EQ(got.size(), sizes[i]);
      EXPECT_TRUE(got == Payload(sizes[i], uint32_t(sizes[i])));
      // Only the empty blob leaves field 2 null.
      EXPECT_EQ(table.Data->Fields().IsNull(table.Read(slots[i]), 2), sizes[i] == 0);
      const TKuraBlobReference ref = table.Ref(slots[i]);
      // Chain length is checked only at level 0, because a compressed blob's block count depends
      // on how well its bytes compress.
      if (level == 0) {
        EXPECT_EQ(table.Blobs->ChainLength(ref.FirstBlock), (sizes[i] + kArea - 1) / kArea);
      }
    }
    // Nothing was deleted or shrunk, so every allocated block belongs to some chain.
    EXPECT_EQ(table.Blobs->CountFreeBlocks(), 0u);
  }
}

TEST(BlobStorage, ThousandByteMemoFillsTwoBlocksAndPartOfAThird) {
  TBlobTable table;
  const uint32_t n = table.Insert(1, Payload(1000));
  table.Reopen();
  const int32_t first = table.Ref(n).FirstBlock;
  std::vector<uint16_t> lengths;
  // Walks the chain from its first block until NextNumber gives 0; each GetBlock is paired with a
  // PutBlock once its fields are read.
  int32_t b = first;
  while (b != 0) {
    TKuraBlock* block = table.Blobs->GetBlock(uint32_t(b));
    if (b == first) {
      // Only the first block is checked for the blob's total length.
      EXPECT_EQ(block->TotalLength(), 1000);
    }
    lengths.push_back(block->Length());
    b = block->NextNumber();
    table.Blobs->PutBlock(block);
  }
  EXPECT_EQ(lengths, (std::vector<uint16_t>{494, 494, 12}));

  // Shrinking to 10 bytes is expected to keep the reference at the same first block and the three
  // blocks linked rather than freed.
  table.SetMemo(n, Payload(10));
  table.Reopen();
  EXPECT_EQ(table.Ref(n).FirstBlock, first);
  EXPECT_EQ(table.Blobs->ChainLength(first), 3u) << "surplus blocks stay linked";
  EXPECT_TRUE(table.Load(n) == Payload(10));
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), 3u);
}

TEST(BlobStorage, RewritesReuseTheChainAndGrowOnlyPastItsEnd) {
  TBlobTable table;
  // Five blocks for n and one for other make 6; rewrites of 2 or 5 blocks fit the existing chain,
  // while 7 blocks add 2 at its end, giving 8; seeds 2, 3 and 4 make every rewrite's bytes differ
  // from the last.
  const uint32_t n = table.Insert(1, Payload(5 * kArea));
  const uint32_t other = table.Insert(2, Payload(kArea));
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), 6u);
  table.SetMemo(n, Payload(2 * kArea, 2));  // shorter
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), 6u);
  table.SetMemo(n, Payload(5 * kArea, 3));  // back to the chain's length
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), 6u);
  table.SetMemo(n, Payload(7 * kArea, 4));  // longer: two new blocks
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), 8u);
  table.Reopen();
  EXPECT_TRUE(table.Load(n) == Payload(7 * kArea, 4));
  // The single block of other, allocated before n's chain grew, must come through untouched.
  EXPECT_TRUE(table.Load(other) == Payload(kArea));
  EXPECT_EQ(table.Blobs->ChainLength(table.Ref(n).FirstBlock), 7u);
  EXPECT_EQ(table.Blobs->CountFreeBlocks(), 0u);
}

TEST(BlobStorage, EmptyBlobIsNullAndKeepsItsBlock) {
  TBlobTable table;
  const uint32_t n = table.Insert(1, Payload(100));
  const int32_t first = table.Ref(n).FirstBlock;
  table.SetMemo(n, {});
  EXPECT_TRUE(table.Data->Fields().IsNull(table.Read(n), 2));
  // The field turns null, yet the reference still names the old first block.
  EXPECT_EQ(table.Ref(n).FirstBlock, first);
  EXPECT_TRUE(table.Load(n).empty());
}

TEST(BlobStorage, ChangingOnlyABlobKeepsTheRecordHash) {
  TBlobTable table;
  const uint32_t n = table.Insert(1, Payload(100));
  const std::vector<uint8_t> before = table.Read(n);
  table.SetMemo(n, Payload(3000, 9));
  const std::vector<uint8_t> after = table.Read(n);
  // The 16 bytes at offset 9, which this test holds to be the record hash, stay equal although
  // field 2's blob reference changed; only the reference's signature moves.
  EXPECT_TRUE(std::equal(before.begin() + 9, before.begin() + 25, after.begin() + 9));
  EXPECT_NE(table.Ref(n).Signature, table.Data->Fields().GetBlobReference(before, 2).Signature);
}

TEST(BlobStorage, FreedSlotsHandTheirChainsToTheNextRecord) {
  TBlobTable table;
  // The memo takes 3 blocks and Pic 1.
  const uint32_t n = table.Insert(1, Payload(3 * kArea), Payload(kArea));
  table.Insert(2, Payload(10));
  const uint32_t blocks = table.Blobs->PhysicalBlocksUsed();
  const TKuraBlobReference old = table.Ref(n);
  // Deleting leaves the blocks allocated to the freed slot.
  table.Delete(n);
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), blocks);
  // The insert is expected to land in slot n, and its 2-block memo and 1-block pic fit into the
  // chains that slot kept.
  EXPECT_EQ(table.Insert(3, Payload(2 * kArea, 5), Payload(kArea, 6)), n);
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), blocks) << "same or smaller blobs allocate nothing";
  EXPECT_EQ(table.Ref(n).FirstBlock, old.FirstBlock);
  table.Reopen();
  EXPECT_TRUE(table.Load(n) == Payload(2 * kArea, 5));
  EXPECT_TRUE(table.Load(n, 3) == Payload(kArea, 6));
}

TEST(BlobStorage, FreeChainIsConsumedBeforeTheFileGrows) {
  TBlobTable table;
  const uint32_t n = table.Insert(1, Payload(4 * kArea));
  // Returns four blocks to the free chain; the 6-block insert takes those 4 and appends 2, so the
  // file ends at 6 blocks with none free.
  table.Blobs->FreeChain(table.Ref(n).FirstBlock);
  EXPECT_EQ(table.Blobs->CountFreeBlocks(), 4u);
  table.Insert(2, Payload(6 * kArea, 2));
  EXPECT_EQ(table.Blobs->CountFreeBlocks(), 0u);
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), 6u);
}

TEST(BlobStorage, CompressedFieldStoresTheZlibStream) {
  TBlobTable table(6);
  const std::vector<uint8_t> text(5000, 'x');
  const uint32_t n = table.Insert(1, text);
  TKuraBlock* block = table.Blobs->GetBlock(uint32_t(table.Ref(n).FirstBlock));
  // TotalLength is the stored length: 5000 identical bytes shrink to under 100 at level 6.
  EXPECT_LT(block->TotalLength(), 100);
  EXPECT_EQ(block->Data()[0], 0x78) << "zlib stream header";
  table.Blobs->PutBlock(block);
  EXPECT_TRUE(table.Load(n) == text);
}

// Another cursor rewrote the blob after this copy of the record was read:
// the copy is refreshed while the slot holds the same record, refused once
// the slot holds another.
TEST(BlobStorage, StaleSignatureReloadsOrRefuses) {
  TBlobTable table;
  const uint32_t n = table.Insert(1, Payload(800));
  std::vector<uint8_t> stale = table.Read(n);
  table.SetMemo(n, Payload(1200, 2));
  // LoadBlob with the outdated copy still returns the current notes and rewrites the reference
  // held in stale to the slot's current one.
  EXPECT_TRUE(table.Records->LoadBlob(stale, n, 2) == Payload(1200, 2));
  EXPECT_EQ(table.Data->Fields().GetBlobReference(stale, 2), table.Ref(n));

  std::vector<uint8_t> older = table.Read(n);
  // Deleting and inserting leaves another record in slot n, so the older copy no longer matches
  // and the load is refused.
  table.Delete(n);
  table.Insert(2, Payload(50, 3));
  EXPECT_EQ(CodeOf([&] { table.Records->LoadBlob(older, n, 2); }), KURA_KEYORRECDELETED);
}

TEST(BlobStorage, BlobSignaturesWrapToOne) {
  TBlobTable table;
  // Starting the counter at MaxCounter forces the next blob onto the wrapped value, which the test
  // expects to be 1, not 0.
  table.Data->SetLastBlobSignature(TKuraDataFile::MaxCounter);
  const uint32_t n = table.Insert(1, Payload(10));
  EXPECT_EQ(table.Ref(n).Signature, 1);
  EXPECT_TRUE(table.Load(n) == Payload(10));
}

TEST(BlobStorage, EncryptedBlocksHideTheirContents) {
  const std::string secret = "Kyoto-Secret-4711";
  const std::vector<uint8_t> memo(secret.begin(), secret.end());
  for (const bool encrypted : {false, true}) {
    // Both blob fields get the same plaintext; with a password, the blob file is created with the
    // data file's cipher.
    TBlobTable table(0, 512, encrypted ? std::make_shared<TKuraPassword>("yuki") : nullptr);
    const uint32_t n = table.Insert(1, memo, memo);
    TKuraPasswordList passwords;
    passwords.AddPassword("yuki");
    table.Reopen(&passwords);
    // Raw bytes of the blob file in the in-memory file system; the secret may appear in them only
    // when no password was given.
    const std::vector<unsigned char> bytes = table.Memory.Contents(TBlobTable::kBlob);
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), secret.begin(), secret.end()) != bytes.end(),
              !encrypted);
    EXPECT_TRUE(table.Load(n) == memo);
    EXPECT_TRUE(table.Load(n, 3) == memo);
  }
}

TEST(BlobStorage, BlockSizesFromSmallestToLargest) {
  for (const int32_t size : {64, 4096, 65536}) {
    TBlobTable table(0, size);
    // Each block size stores a blob longer than three blocks' worth of bytes.
    const uint32_t n = table.Insert(1, Payload(size_t(size) * 3 + 7));
    table.Reopen();
    EXPECT_TRUE(table.Load(n) == Payload(size_t(size) * 3 + 7)) << size;
  }
  // A 63-byte block size is expected to be refused when the table is created.
  EXPECT_EQ(CodeOf([] { TBlobTable table(0, 63); }), KURA_HEADERCORRUPT);
}

}  // namespace
}  // namespace kura
