// Open blobs of a cursor: handles in record images, reading and writing,
// use counts, the post (one record only, size 0 frees the chain), chain
// reuse and copies, against a real blob file with small blocks.
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

#include "engine/editing/TKuraBlobBuffers.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/records/TKuraRecord.h"
#include "tests/support/EngineErrorCode.h"
#include "tests/support/TestTable.h"

namespace kura::test {
namespace {

// Field numbers count from 1 in the order Params declares them, so ID, Memo and Pic are fields 1,
// 2 and 3; the text index in Params names field 2, the memo.
constexpr size_t kID = 1;
constexpr size_t kMemo = 2;
constexpr size_t kPic = 3;  // compressed
// Payload bytes per 64-byte blob block, used to predict chain lengths: a 1000-byte memo needs
// (1000 + 45) / 46 = 22 blocks.
constexpr uint32_t kBlockData = 64 - 18;

// A deterministic byte pattern that wraps modulo 256. Bytes(5, 9) is 9, 16, 23, 30, 37, so two
// calls with different seeds give contents that can be told apart.
std::vector<uint8_t> Bytes(size_t n, uint8_t seed = 1) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(seed + i * 7);
  return bytes;
}

// Each test gets a fresh table and one TKuraBlobBuffers bound to it. The tests drive the buffers
// by hand in the order a cursor would: open, put or truncate, then post or cancel.
class BlobBuffersTest : public ::testing::Test {
 protected:
  // Small 64-byte blocks make short blobs span chains of several blocks. The picture field is
  // compressed and the memo is text-indexed, which gives the tests one field of each kind.
  static TKuraTableCreateParams Params() {
    TKuraTableCreateParams params;
    TKuraFieldDefinition picture = Field("Pic", dtBlob);
    picture.Compression = 6;
    params.Fields = {Field("ID", dtInteger), Field("Memo", dtBlob, 0, sbMemo), picture};
    params.BlobBlockSize = 64;
    params.TextIndexFields = {2};
    return params;
  }

  TKuraDataFile& Data() const { return Table.Table->DataFile(); }
  TKuraBlobFile& BlobFile() const { return *Table.Table->BlobFile(); }
  const TKuraRecordFields& Fields() const { return Table.Fields(); }

  // Inserts a record whose memo holds `memo`; returns its slot.
  uint32_t InsertWithMemo(const std::vector<uint8_t>& memo, int32_t id = 1) {
    // The record image starts with a null memo; OpenBlob turns the field into a negated handle
    // until the post writes a real chain reference.
    std::vector<uint8_t> record = Table.NewRecord();
    Fields().PutField(record, kID, TKuraValue::Integer(id));
    Buffers.OpenBlob(kMemo, record, KuraBlobReadWrite);
    Buffers.PutBlob(kMemo, record, 0, memo);
    Buffers.FreeBlob(kMemo, record);  // as a blob stream does: dirty, kept until the post
    return Post(record);
  }
  // Writes the record's blobs, then the record, as an insert does.
  uint32_t Post(std::vector<uint8_t>& record) {
    // The slot is fetched first because PostBlobs writes the chains for that slot. The insert must
    // then land in the same slot, which the expectation checks.
    const uint32_t slot = Data().GetNextFreeRecordNumber();
    Buffers.PostBlobs(record, slot);
    EXPECT_EQ(Data().InsertRecord(record), slot);
    // Flushed after each post, so the reads that follow see the stored image and blob blocks.
    Table.Table->FlushBuffers();
    return slot;
  }
  // Writes the changed blobs of slot `slot`'s image, then the image.
  void PostChange(std::vector<uint8_t>& record, uint32_t slot) {
    // The hash is copied before PostBlobs rewrites the image's blob references and signature, so
    // ModifyRecord receives the hash the image had when it was read.
    TMD5Digest hash;
    std::copy_n(record.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
    Buffers.PostBlobs(record, slot);
    Data().ModifyRecord(slot, record, hash);
    Table.Table->FlushBuffers();
  }
  std::vector<uint8_t> Slot(uint32_t slot) const {
    std::vector<uint8_t> record = Table.NewRecord();
    Data().ReadRecord(slot, record);
    return record;
  }
  // The size comes from the read-only open. The final free restores the field's chain reference in
  // `record`, so the caller's image is unchanged afterwards.
  std::vector<uint8_t> ReadBlob(std::vector<uint8_t>& record, size_t field) {
    const uint32_t size = Buffers.OpenBlob(field, record, KuraBlobReadOnly);
    std::vector<uint8_t> contents(size);
    EXPECT_EQ(Buffers.GetBlob(field, record, 0, contents), size);
    Buffers.FreeBlob(field, record);
    return contents;
  }

  TTestTable Table{Params()};
  TKuraBlobBuffers Buffers{*Table.Table};
};

TEST_F(BlobBuffersTest, WrittenBlobReadsBackAfterFlushAndSpansItsChain) {
  const std::vector<uint8_t> memo = Bytes(1000);
  const uint32_t slot = InsertWithMemo(memo);
  // The open count is zero after the post, although the insert left its buffer dirty at the free.
  EXPECT_EQ(Buffers.OpenCount(), 0u);  // freed before the post, closed by it

  std::vector<uint8_t> record = Slot(slot);
  const TKuraBlobReference ref = Fields().GetBlobReference(record, kMemo);
  // A stored chain has a positive first block; open handles are kept negated in the same place.
  EXPECT_GT(ref.FirstBlock, 0);
  EXPECT_FALSE(Fields().IsNull(record, kMemo));
  EXPECT_EQ(BlobFile().ChainLength(ref.FirstBlock), (1000 + kBlockData - 1) / kBlockData);
  EXPECT_EQ(ReadBlob(record, kMemo), memo);
  EXPECT_EQ(Fields().GetBlobReference(record, kMemo), ref);  // the last free gives it back
}

// Offsets here: 10 bytes at 0, then 5 bytes at 15, give size 20 with zeros at 10..14. A read at 16
// yields 4 bytes, a read at 20 or 99 yields none, and a read at 10 fills all 8 bytes. That makes
// out[0] the gap's zero and out[5] byte 15, the 9 that starts Bytes(5, 9).
TEST_F(BlobBuffersTest, OpenBlobPutsTheNegatedHandleAndPartialReadsStopAtTheEnd) {
  std::vector<uint8_t> record = Table.NewRecord();
  EXPECT_EQ(Buffers.OpenBlob(kMemo, record, KuraBlobReadWrite), 0u);
  const int32_t first = Fields().GetBlobReference(record, kMemo).FirstBlock;
  ASSERT_LT(first, 0);
  // The handle is the negation of the stored value.
  EXPECT_TRUE(Buffers.ValidBlobHandle(uint32_t(-first)));
  // A freshly opened empty blob still counts as null until bytes are put.
  EXPECT_TRUE(Fields().IsNull(record, kMemo));

  Buffers.PutBlob(kMemo, record, 0, Bytes(10));
  EXPECT_FALSE(Fields().IsNull(record, kMemo));
  Buffers.PutBlob(kMemo, record, 15, Bytes(5, 9));  // past the end: the gap is zeros
  EXPECT_EQ(Buffers.GetBlobSize(kMemo, record), 20u);

  std::vector<uint8_t> out(8, 0xEE);
  EXPECT_EQ(Buffers.GetBlob(kMemo, record, 16, out), 4u);
  EXPECT_EQ(Buffers.GetBlob(kMemo, record, 20, out), 0u);
  EXPECT_EQ(Buffers.GetBlob(kMemo, record, 99, out), 0u);
  EXPECT_EQ(Buffers.GetBlob(kMemo, record, 10, out), 8u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[5], Bytes(5, 9)[0]);

  Buffers.TruncateBlob(kMemo, record, 0);
  EXPECT_TRUE(Fields().IsNull(record, kMemo));
}

TEST_F(BlobBuffersTest, HandleErrors) {
  std::vector<uint8_t> record = Table.NewRecord();
  std::vector<uint8_t> out(4);
  // Reading, writing or freeing a field that holds no open handle is refused.
  EXPECT_EQ(CodeOf([&] { Buffers.GetBlob(kMemo, record, 0, out); }), KURA_INVALIDBLOBHANDLE);
  EXPECT_EQ(CodeOf([&] { Buffers.PutBlob(kMemo, record, 0, out); }), KURA_INVALIDBLOBHANDLE);
  EXPECT_EQ(CodeOf([&] { Buffers.FreeBlob(kMemo, record); }), KURA_INVALIDBLOBHANDLE);
  // A negative reference that no open produced. OpenBlob reports it as a bad offset, and the other
  // calls report it as a bad handle.
  Fields().PutBlobReference(record, kMemo, {-5, 0}, false);  // a handle nobody opened
  EXPECT_EQ(CodeOf([&] { Buffers.OpenBlob(kMemo, record, KuraBlobReadOnly); }),
            KURA_INVALIDBLOBOFFSET);
  EXPECT_EQ(CodeOf([&] { Buffers.GetBlobSize(kMemo, record); }), KURA_INVALIDBLOBHANDLE);

  std::vector<uint8_t> open = Table.NewRecord();
  Buffers.OpenBlob(kMemo, open, KuraBlobReadWrite);
  const int32_t handle = Fields().GetBlobReference(open, kMemo).FirstBlock;
  // A valid handle placed in the wrong field is still refused, so handles are checked against the
  // field they were opened for.
  Fields().PutBlobReference(record, kPic, {handle, 0}, false);  // the memo's handle
  EXPECT_EQ(CodeOf([&] { Buffers.GetBlobSize(kPic, record); }), KURA_INVALIDBLOBHANDLE);
  EXPECT_EQ(CodeOf([&] { Buffers.OpenBlob(kPic, record, KuraBlobReadOnly); }),
            KURA_INVALIDBLOBOFFSET);
  // The offset plus 4 bytes passes the largest int32 value, and the write is refused as too long.
  EXPECT_EQ(CodeOf([&] { Buffers.PutBlob(kMemo, open, 2147483647, out); }), KURA_INVALIDBLOBLEN);
}

TEST_F(BlobBuffersTest, ReadOnlyBuffersIgnoreWrites) {
  const uint32_t slot = InsertWithMemo(Bytes(30));
  std::vector<uint8_t> record = Slot(slot);
  Buffers.OpenBlob(kMemo, record, KuraBlobReadOnly);
  Buffers.PutBlob(kMemo, record, 0, Bytes(100));
  Buffers.TruncateBlob(kMemo, record, 0);
  // The write and the truncation left no trace: the size is still 30 and the buffer is clean.
  EXPECT_EQ(Buffers.GetBlobSize(kMemo, record), 30u);
  EXPECT_FALSE(Buffers.BufferOf(kMemo, record)->IsDirty());
}

TEST_F(BlobBuffersTest, ReopeningCountsUsesAndTheLastFreeClosesACleanBuffer) {
  const uint32_t slot = InsertWithMemo(Bytes(30));
  std::vector<uint8_t> record = Slot(slot);
  const TKuraBlobReference ref = Fields().GetBlobReference(record, kMemo);
  // The engine's own open marks the buffer engine-allocated.
  Buffers.OpenBlob(kMemo, record, KuraBlobReadOnly, /*systemBlob=*/true);
  const int32_t handle = Fields().GetBlobReference(record, kMemo).FirstBlock;
  EXPECT_TRUE(Buffers.BufferOf(kMemo, record)->EngineAllocated());

  // A second open of the same field reuses the handle already in the image and raises the use
  // count. Here it also hands the buffer to the application and makes it writable, so
  // CloseEngineBlobs leaves it open.
  Buffers.OpenBlob(kMemo, record, KuraBlobReadWrite);  // the application takes it over
  EXPECT_EQ(Fields().GetBlobReference(record, kMemo).FirstBlock, handle);
  TKuraBlobBuffer* buffer = Buffers.BufferOf(kMemo, record);
  EXPECT_EQ(buffer->UseCount(), 2);
  EXPECT_TRUE(buffer->Writable());
  EXPECT_FALSE(buffer->EngineAllocated());
  Buffers.CloseEngineBlobs();
  EXPECT_EQ(Buffers.OpenCount(), 1u);

  // The first free only lowers the count. The second one closes the clean buffer and puts the
  // stored reference back.
  Buffers.FreeBlob(kMemo, record);
  EXPECT_EQ(Buffers.OpenCount(), 1u);
  Buffers.FreeBlob(kMemo, record);
  EXPECT_EQ(Buffers.OpenCount(), 0u);
  EXPECT_EQ(Fields().GetBlobReference(record, kMemo), ref);
}

TEST_F(BlobBuffersTest, DirtyBufferOutlivesItsFreeUntilPostOrCancel) {
  const uint32_t slot = InsertWithMemo(Bytes(30));
  std::vector<uint8_t> record = Slot(slot);
  const TKuraBlobReference ref = Fields().GetBlobReference(record, kMemo);
  Buffers.OpenBlob(kMemo, record, KuraBlobReadWrite);
  // Truncating to zero nulls the field in the image. The dirty buffer survives the free that
  // follows.
  Buffers.TruncateBlob(kMemo, record, 0);
  Buffers.FreeBlob(kMemo, record);
  EXPECT_EQ(Buffers.OpenCount(), 1u);
  EXPECT_TRUE(Fields().IsNull(record, kMemo));

  Buffers.CancelAllBlobs(record);  // the change is dropped, the reference is back
  EXPECT_EQ(Buffers.OpenCount(), 0u);
  EXPECT_EQ(Fields().GetBlobReference(record, kMemo), ref);
  EXPECT_FALSE(Fields().IsNull(record, kMemo));
  EXPECT_EQ(ReadBlob(record, kMemo), Bytes(30));
}

// The record keeps its chain when the blob grows from 100 to 200 bytes and when it shrinks to 10.
// The signature changes, so images holding the old signature can tell that they are stale.
TEST_F(BlobBuffersTest, GrowingAndShrinkingRewritesTheRecordsOwnChain) {
  const uint32_t slot = InsertWithMemo(Bytes(100));
  std::vector<uint8_t> record = Slot(slot);
  const int32_t chain = Fields().GetBlobReference(record, kMemo).FirstBlock;
  const int32_t signature = Fields().GetBlobReference(record, kMemo).Signature;

  Buffers.OpenBlob(kMemo, record, KuraBlobReadWrite);
  Buffers.PutBlob(kMemo, record, 100, Bytes(100, 50));
  PostChange(record, slot);
  std::vector<uint8_t> grown = Slot(slot);
  EXPECT_EQ(Fields().GetBlobReference(grown, kMemo).FirstBlock, chain);
  EXPECT_NE(Fields().GetBlobReference(grown, kMemo).Signature, signature);
  std::vector<uint8_t> expected = Bytes(100);
  const std::vector<uint8_t> tail = Bytes(100, 50);
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(ReadBlob(grown, kMemo), expected);

  Buffers.OpenBlob(kMemo, grown, KuraBlobReadWrite);
  Buffers.TruncateBlob(kMemo, grown, 10);
  PostChange(grown, slot);
  std::vector<uint8_t> shrunk = Slot(slot);
  EXPECT_EQ(ReadBlob(shrunk, kMemo), Bytes(10));
}

TEST_F(BlobBuffersTest, TruncatingToZeroFreesTheChainAndNullsTheField) {
  const uint32_t slot = InsertWithMemo(Bytes(200));
  std::vector<uint8_t> record = Slot(slot);
  const int32_t chain = Fields().GetBlobReference(record, kMemo).FirstBlock;
  const uint32_t blocks = BlobFile().ChainLength(chain);
  // The table is new and has deleted nothing yet, so every free block counted later comes from
  // this chain.
  ASSERT_EQ(BlobFile().CountFreeBlocks(), 0u);

  Buffers.OpenBlob(kMemo, record, KuraBlobReadWrite);
  Buffers.TruncateBlob(kMemo, record, 0);
  PostChange(record, slot);
  std::vector<uint8_t> after = Slot(slot);
  EXPECT_TRUE(Fields().IsNull(after, kMemo));
  EXPECT_EQ(Fields().GetBlobReference(after, kMemo).FirstBlock, 0);
  // The 200-byte memo took (200 + 45) / 46 = 5 blocks, and all of them go to the free list.
  EXPECT_EQ(BlobFile().CountFreeBlocks(), blocks);
  EXPECT_TRUE(ReadBlob(after, kMemo).empty());

  // The freed blocks serve the next blob instead of the file growing.
  const uint32_t used = BlobFile().PhysicalBlocksUsed();
  // 100 bytes need 3 blocks, which the 5 freed blocks cover.
  InsertWithMemo(Bytes(100), 2);
  EXPECT_EQ(BlobFile().PhysicalBlocksUsed(), used);
}

TEST_F(BlobBuffersTest, DirtyBuffersOfTwoRecordsRefuseToBeWritten) {
  const uint32_t a = InsertWithMemo(Bytes(20), 1);
  const uint32_t b = InsertWithMemo(Bytes(20, 3), 2);
  std::vector<uint8_t> ra = Slot(a);
  std::vector<uint8_t> rb = Slot(b);
  Buffers.OpenBlob(kMemo, ra, KuraBlobReadWrite);
  Buffers.OpenBlob(kMemo, rb, KuraBlobReadWrite);
  Buffers.PutBlob(kMemo, ra, 0, Bytes(70, 5));
  Buffers.PutBlob(kMemo, rb, 0, Bytes(70, 6));
  const uint32_t blocks = BlobFile().PhysicalBlocksUsed();
  // The used-block count and the last signature are taken so the refused write can be shown to
  // change neither.
  const int32_t signature = Data().GetLastBlobSignature();

  // Dirty buffers of two different records are present, so WriteBlobs refuses before writing any
  // block.
  EXPECT_EQ(CodeOf([&] { Buffers.WriteBlobs(a); }), KURA_MEMOCORRUPT);
  EXPECT_EQ(BlobFile().PhysicalBlocksUsed(), blocks);
  EXPECT_EQ(Data().GetLastBlobSignature(), signature);

  Buffers.CancelAllBlobs(rb);  // one record left: its slot is written, another is refused
  EXPECT_EQ(CodeOf([&] { Buffers.WriteBlobs(b); }), KURA_MEMOCORRUPT);
  // True means something was written.
  EXPECT_TRUE(Buffers.WriteBlobs(a));
  EXPECT_FALSE(Buffers.WriteBlobs(a));  // nothing dirty any more: no header flush needed
}

TEST_F(BlobBuffersTest, CompressedFieldStoresLessAndReadsBackWhole) {
  std::vector<uint8_t> record = Table.NewRecord();
  // A run of one repeated byte compresses well. Stored plainly it would need at least 5000 / 46 =
  // 108 blocks, and the check requires fewer than that.
  const std::vector<uint8_t> picture(5000, 'a');
  Buffers.OpenBlob(kPic, record, KuraBlobReadWrite);
  Buffers.PutBlob(kPic, record, 0, picture);
  const uint32_t slot = Post(record);
  std::vector<uint8_t> stored = Slot(slot);
  EXPECT_LT(BlobFile().ChainLength(Fields().GetBlobReference(stored, kPic).FirstBlock),
            5000 / kBlockData);
  EXPECT_EQ(ReadBlob(stored, kPic), picture);
}

TEST_F(BlobBuffersTest, StaleSignatureReloadsFromTheSlot) {
  const uint32_t slot = InsertWithMemo(Bytes(40));
  std::vector<uint8_t> stale = Slot(slot);
  std::vector<uint8_t> fresh = Slot(slot);
  Buffers.OpenBlob(kMemo, fresh, KuraBlobReadWrite);
  Buffers.PutBlob(kMemo, fresh, 0, Bytes(40, 99));
  // Both images come from the same slot. Posting through `fresh` makes the signature held in
  // `stale` out of date.
  PostChange(fresh, slot);  // another cursor's change, as far as `stale` knows
  // Opening the stale image reloads the reference from the slot, so it reads the new bytes. After
  // the free, the image holds the slot's current reference.
  EXPECT_EQ(ReadBlob(stale, kMemo), Bytes(40, 99));
  EXPECT_EQ(Fields().GetBlobReference(stale, kMemo), Fields().GetBlobReference(Slot(slot), kMemo));
}

TEST_F(BlobBuffersTest, StaleImageOfADeletedRecordIsRefused) {
  const uint32_t slot = InsertWithMemo(Bytes(40));
  std::vector<uint8_t> stale = Slot(slot);
  // The slot's blobs are emptied behind the image's back, while `stale` still carries the old
  // positive chain reference.
  TKuraRecordBlobs(Data(), BlobFile()).DeleteRecord(slot, stale);  // empties its blobs
  EXPECT_EQ(CodeOf([&] { Buffers.OpenBlob(kMemo, stale, KuraBlobReadOnly); }),
            KURA_KEYORRECDELETED);
  EXPECT_EQ(Buffers.OpenCount(), 0u);
  EXPECT_GT(Fields().GetBlobReference(stale, kMemo).FirstBlock, 0);  // no handle left behind
}

TEST_F(BlobBuffersTest, TextIndexedFieldsKeepTheBytesAsRead) {
  ASSERT_TRUE(Buffers.IsTextIndexed(kMemo));
  ASSERT_FALSE(Buffers.IsTextIndexed(kPic));
  const uint32_t slot = InsertWithMemo(Bytes(12));
  std::vector<uint8_t> record = Slot(slot);
  Buffers.OpenBlob(kMemo, record, KuraBlobReadWrite);
  Buffers.PutBlob(kMemo, record, 0, Bytes(3, 77));
  const TKuraBlobBuffer* buffer = Buffers.BufferOf(kMemo, record);
  // The buffer of a text-indexed field keeps the 12 bytes that were stored before the 3-byte put,
  // alongside the new contents.
  EXPECT_EQ(buffer->OldContents(), Bytes(12));
  EXPECT_EQ(buffer->OldSize(), 12u);
}

TEST_F(BlobBuffersTest, DeleteAllBlobsEmptiesEveryBlobField) {
  std::vector<uint8_t> record = Table.NewRecord();
  Buffers.OpenBlob(kMemo, record, KuraBlobReadWrite);
  Buffers.PutBlob(kMemo, record, 0, Bytes(60));
  Buffers.OpenBlob(kPic, record, KuraBlobReadWrite);
  Buffers.PutBlob(kPic, record, 0, Bytes(60));
  const uint32_t slot = Post(record);
  // FreeAllBlobs drops the buffers the insert left open, so the image read next starts with none
  // open.
  Buffers.FreeAllBlobs();
  std::vector<uint8_t> image = Slot(slot);
  // DeleteAllBlobs nulls both blob fields in the image; the chains are only released by the post
  // that follows.
  Buffers.DeleteAllBlobs(image);
  EXPECT_TRUE(Fields().IsNull(image, kMemo));
  EXPECT_TRUE(Fields().IsNull(image, kPic));
  PostChange(image, slot);
  EXPECT_EQ(Buffers.OpenCount(), 0u);  // engine buffers close with the post
  std::vector<uint8_t> after = Slot(slot);
  EXPECT_TRUE(Fields().IsNull(after, kMemo));
  EXPECT_TRUE(Fields().IsNull(after, kPic));
}

TEST_F(BlobBuffersTest, ReusedSlotChainIsAdoptedInsteadOfAllocating) {
  const uint32_t slot = InsertWithMemo(Bytes(150));
  const std::vector<uint8_t> old = Slot(slot);
  TMD5Digest hash;
  std::copy_n(old.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
  // Deleting through the data file alone frees the slot but not its chain. The next insert
  // therefore gets the same slot with a chain reference still in it.
  Data().DeleteRecord(slot, hash);  // the freed slot keeps its chain reference
  const uint32_t used = BlobFile().PhysicalBlocksUsed();

  std::vector<uint8_t> record = Table.NewRecord();
  Buffers.OpenBlob(kMemo, record, KuraBlobReadWrite);
  Buffers.PutBlob(kMemo, record, 0, Bytes(140, 4));
  ASSERT_EQ(Data().GetNextFreeRecordNumber(), slot);
  // The new record adopts the 4-block chain left in the freed slot (150 bytes, then 140 bytes,
  // each need 4 blocks). The post then fills those blocks instead of allocating new ones.
  Buffers.CopyBlobBlocks(Slot(slot), record);
  EXPECT_EQ(Post(record), slot);
  EXPECT_EQ(BlobFile().PhysicalBlocksUsed(), used);
  std::vector<uint8_t> image = Slot(slot);
  EXPECT_EQ(Fields().GetBlobReference(image, kMemo).FirstBlock,
            Fields().GetBlobReference(old, kMemo).FirstBlock);
  EXPECT_EQ(ReadBlob(image, kMemo), Bytes(140, 4));
}

TEST_F(BlobBuffersTest, CopiedRecordGetsChainsOfItsOwn) {
  const uint32_t original = InsertWithMemo(Bytes(120), 1);
  std::vector<uint8_t> copy = Slot(original);
  // Without CreateBlobCopies, the copied image would post with the original's chain reference.
  // With it, the post writes the blobs into chains of the copy's own.
  Buffers.CreateBlobCopies(copy);
  const uint32_t slot = Post(copy);
  ASSERT_NE(slot, original);

  std::vector<uint8_t> a = Slot(original);
  std::vector<uint8_t> b = Slot(slot);
  EXPECT_NE(Fields().GetBlobReference(a, kMemo).FirstBlock,
            Fields().GetBlobReference(b, kMemo).FirstBlock);
  EXPECT_EQ(ReadBlob(b, kMemo), Bytes(120));

  Buffers.OpenBlob(kMemo, b, KuraBlobReadWrite);  // changing the copy leaves the original
  Buffers.TruncateBlob(kMemo, b, 5);
  PostChange(b, slot);
  EXPECT_EQ(ReadBlob(a, kMemo), Bytes(120));
}

TEST_F(BlobBuffersTest, HandleTableHoldsAtMost256Blobs) {
  // Capacity copies of one empty image each take a handle of their own, since a handle is kept per
  // image.
  std::vector<std::vector<uint8_t>> records(TKuraBlobBuffers::Capacity, Table.NewRecord());
  for (std::vector<uint8_t>& record : records) Buffers.OpenBlob(kMemo, record, KuraBlobReadOnly);
  std::vector<uint8_t> one = Table.NewRecord();
  try {
    Buffers.OpenBlob(kMemo, one, KuraBlobReadOnly);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Handle objects container capacity (256) exceeded");
  }
  Buffers.FreeAllBlobs();
  EXPECT_EQ(Buffers.OpenCount(), 0u);
  // Once the table is emptied, the same open succeeds instead of throwing.
  EXPECT_GT(Buffers.OpenBlob(kMemo, one, KuraBlobReadOnly) + 1, 0u);
}

}  // namespace
}  // namespace kura::test
