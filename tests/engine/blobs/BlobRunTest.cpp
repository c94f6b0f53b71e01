// Long blobs, whose chains are read and appended in runs past the block
// cache: sizes around the run thresholds for several block sizes, plain,
// compressed and enciphered; chains that run partly through the cache
// (rewrites, the free chain); cached blocks newer than the file; failed
// and interrupted writes.
#include <gtest/gtest.h>

#include <cerrno>

#include "BlobTestTable.h"
#include "engine/error/KuraErrorCodes.h"

namespace kura {
namespace {

using test::CodeOf;
using test::Payload;
using test::TBlobTable;

// Data bytes of a block of `blockSize`.
size_t AreaOf(int32_t blockSize) {
  return size_t(blockSize) - TKuraBlock::HeaderBytes;
}

// Blocks of one transfer of a run.
size_t PerTransfer(int32_t blockSize) {
  return std::max<size_t>(TKuraBlobFile::RunBytes / size_t(blockSize), 1);
}

struct TRunCase {
  int32_t BlockSize;
  uint8_t Level;
  bool Encrypted;
};

class BlobRuns : public ::testing::TestWithParam<TRunCase> {};

// Every size is written into a fresh slot, read back at once (partly from
// the cache) and again after a reopen (from the file).
TEST_P(BlobRuns, SizesAroundRunBoundariesRoundTrip) {
  const TRunCase c = GetParam();
  const size_t area = AreaOf(c.BlockSize);
  const size_t runs = TKuraBlobFile::RunBlocks;
  const size_t sizes[] = {0,
                          1,
                          area - 1,
                          area,
                          area + 1,
                          (runs - 1) * area,
                          runs * area,
                          runs * area + 1,
                          (runs + 1) * area - 1,
                          PerTransfer(c.BlockSize) * area,
                          PerTransfer(c.BlockSize) * area + 1,
                          2 * PerTransfer(c.BlockSize) * area + area / 2,
                          3u << 20};
  TBlobTable table(c.Level, c.BlockSize,
                   c.Encrypted ? std::make_shared<TKuraPassword>("kura") : nullptr);
  std::vector<uint32_t> slots;
  for (size_t size : sizes) {
    slots.push_back(table.Insert(int32_t(size), Payload(size, uint32_t(size))));
    ASSERT_TRUE(table.Load(slots.back()) == Payload(size, uint32_t(size))) << "size " << size;
  }
  TKuraPasswordList passwords;
  passwords.AddPassword("kura");
  table.Reopen(&passwords);
  uint32_t blocks = 0;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(testing::Message() << "size " << sizes[i]);
    const std::vector<uint8_t> got = table.Load(slots[i]);
    ASSERT_EQ(got.size(), sizes[i]);
    EXPECT_TRUE(got == Payload(sizes[i], uint32_t(sizes[i])));
    const uint32_t chain = table.Blobs->ChainLength(table.Ref(slots[i]).FirstBlock);
    if (c.Level == 0) {
      EXPECT_EQ(chain, (sizes[i] + area - 1) / area);
    }
    blocks += chain;
  }
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), blocks) << "no block lost or left over";
  EXPECT_EQ(table.Blobs->CountFreeBlocks(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Shapes, BlobRuns,
                         ::testing::Values(TRunCase{512, 0, false}, TRunCase{512, 6, false},
                                           TRunCase{512, 0, true}, TRunCase{64, 0, false},
                                           TRunCase{4096, 0, true}, TRunCase{65536, 0, false}),
                         [](const auto& info) {
                           return "Block" + std::to_string(info.param.BlockSize) + "Level" +
                                  std::to_string(info.param.Level) +
                                  (info.param.Encrypted ? "Enciphered" : "Plain");
                         });

constexpr size_t kArea = 512 - 18;

// Shorter rewrites stay on the chain; a longer one follows the chain and
// appends the rest as a run linked to its last block.
TEST(BlobRunChains, RewrittenShorterAndLongerOverTheSameChain) {
  TBlobTable table;
  const uint32_t n = table.Insert(1, Payload(100 * kArea, 1));
  const uint32_t other = table.Insert(2, Payload(40 * kArea + 3, 2));
  const int32_t first = table.Ref(n).FirstBlock;
  table.SetMemo(n, Payload(10 * kArea - 1, 3));
  EXPECT_TRUE(table.Load(n) == Payload(10 * kArea - 1, 3));
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), 141u);
  table.SetMemo(n, Payload(300 * kArea + 7, 4));
  EXPECT_TRUE(table.Load(n) == Payload(300 * kArea + 7, 4));
  table.Reopen();
  EXPECT_EQ(table.Ref(n).FirstBlock, first);
  EXPECT_EQ(table.Blobs->ChainLength(first), 301u);
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), 342u) << "only the 201 blocks past the chain added";
  EXPECT_TRUE(table.Load(n) == Payload(300 * kArea + 7, 4));
  EXPECT_TRUE(table.Load(other) == Payload(40 * kArea + 3, 2));
}

// Free blocks (handed back in reverse order) are taken first, one by one
// through the cache; only what they cannot hold grows the file.
TEST(BlobRunChains, FreeBlocksAreUsedBeforeARunGrowsTheFile) {
  TBlobTable table;
  const uint32_t a = table.Insert(1, Payload(40 * kArea, 1));
  const uint32_t b = table.Insert(2, Payload(40 * kArea, 2));
  table.Blobs->FreeChain(table.Ref(a).FirstBlock);
  ASSERT_EQ(table.Blobs->CountFreeBlocks(), 40u);
  const uint32_t c = table.Insert(3, Payload(100 * kArea, 3));
  EXPECT_EQ(table.Blobs->CountFreeBlocks(), 0u);
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), 140u);
  table.Reopen();
  EXPECT_TRUE(table.Load(c) == Payload(100 * kArea, 3));
  EXPECT_TRUE(table.Load(b) == Payload(40 * kArea, 2));
  EXPECT_EQ(table.Blobs->ChainLength(table.Ref(c).FirstBlock), 100u);
}

// Blocks held back in the cache (a transaction writes nothing until it
// commits) are newer than the file: reads must take them from the cache.
TEST(BlobRunChains, CachedBlocksNewerThanTheFileWin) {
  TBlobTable table;
  const uint32_t n = table.Insert(1, Payload(200 * kArea, 1));
  table.Reopen();
  table.Blobs->SetBufferAll(true);
  table.SetMemo(n, Payload(200 * kArea, 2));
  const uint32_t m = table.Insert(2, Payload(150 * kArea, 3));
  EXPECT_TRUE(table.Load(n) == Payload(200 * kArea, 2));
  EXPECT_TRUE(table.Load(m) == Payload(150 * kArea, 3));
  table.Blobs->SetBufferAll(false);
  table.Reopen();
  EXPECT_TRUE(table.Load(n) == Payload(200 * kArea, 2));
  EXPECT_TRUE(table.Load(m) == Payload(150 * kArea, 3));
}

// A write that fails in the middle of a long blob leaves nothing pointing
// at the blocks it wrote: the earlier records stay readable, the table
// takes the next insert, and the file holds no half-counted chain.
TEST(BlobRunChains, FailedWriteInTheMiddleOfARunLeavesTheTableSound) {
  TBlobTable table;
  const uint32_t old = table.Insert(1, Payload(30 * kArea, 1));
  table.Reopen();
  const uint32_t used = table.Blobs->PhysicalBlocksUsed();
  table.Faults.Fail(TKuraFaultOp::Write, 2, EIO);
  EXPECT_EQ(CodeOf([&] { table.Insert(2, Payload(2000 * kArea, 2)); }), KURA_WRITEERR);
  table.Faults.Heal();
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), used) << "the header counts no block of the run";
  const uint32_t next = table.Insert(3, Payload(500 * kArea, 3));
  table.Reopen();
  EXPECT_TRUE(table.Load(old) == Payload(30 * kArea, 1));
  EXPECT_TRUE(table.Load(next) == Payload(500 * kArea, 3));
  EXPECT_EQ(table.Blobs->PhysicalBlocksUsed(), used + 500);
}

// Power lost in the middle of writing a long blob: what was flushed with
// force before is all there.
TEST(BlobRunChains, CrashWhileWritingALongBlobKeepsTheFlushedRecords) {
  TBlobTable table;
  const uint32_t a = table.Insert(1, Payload(30 * kArea, 1));
  const uint32_t b = table.Insert(2, Payload(3000 * kArea + 5, 2));
  table.Records->Flush(true);
  table.Faults.RecordUnsynced(true);
  table.Faults.Fail(TKuraFaultOp::Write, 3, EIO);
  EXPECT_EQ(CodeOf([&] { table.Insert(3, Payload(4000 * kArea, 3)); }), KURA_WRITEERR);
  table.Faults.Heal();
  table.CrashAndReopen();
  EXPECT_TRUE(table.Load(a) == Payload(30 * kArea, 1));
  EXPECT_TRUE(table.Load(b) == Payload(3000 * kArea + 5, 2));
  EXPECT_EQ(table.Data->PhysicalRecordsUsed(), 2u);
}

// A long blob written past the cache is durable once flushed with force.
TEST(BlobRunChains, ForcedFlushMakesARunDurable) {
  TBlobTable table;
  table.Faults.RecordUnsynced(true);
  const uint32_t n = table.Insert(1, Payload(3000 * kArea + 5, 1));
  table.Records->Flush(true);
  table.CrashAndReopen();
  EXPECT_TRUE(table.Load(n) == Payload(3000 * kArea + 5, 1));
}

}  // namespace
}  // namespace kura
