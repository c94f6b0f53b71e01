// The block cache of a buffered file: new blocks, read-ahead bounds,
// replacement in exclusive and shared mode, coalesced writes, and above all
// that no block is taken for written unless it reached the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraBufferedFile.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraMemoryOS.h"
#include "engine/os/TKuraPosixOS.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

constexpr uint32_t kBlock = 64;

// A file of kBlock-byte blocks after a 16-byte header holding the count.
class TTestBlockFile : public TKuraBufferedFile {
 public:
  explicit TTestBlockFile(TKuraFileRegistry& registry) : TKuraBufferedFile(nullptr, registry) {}

  std::unique_ptr<TKuraBuffer> CreateBuffer() override {
    return std::make_unique<TKuraBuffer>(*this, kBlock);
  }
  [[noreturn]] void RaiseBufferCorrupt() override {
    KuraRaise(KURA_FILECORRUPT, {.TableName = FileName()});
  }
  uint32_t IOBlockSize() const override { return kBlock; }
  uint32_t BufferSize() const override { return kBlock; }
  int64_t HeaderSize() const override { return 16; }
  uint32_t IOBlocksUsed() const override { return FUsed; }
  void IncIOBlocksUsed() override { ++FUsed; }
  void ReadHeader() override {
    unsigned char header[16];
    ReadAt(0, header, 16);
    std::memcpy(&FUsed, header, 4);
  }
  void WriteHeader() override {
    unsigned char header[16] = {};
    std::memcpy(header, &FUsed, 4);
    WriteAt(0, header, 16);
  }
  uint32_t GetMaxBufferCount() override { return MaxBuffers; }
  uint32_t GetReadAheadCount(TKuraCursor*) override { return ReadAhead; }
  uint32_t BufferExpand() const override { return 4; }
  bool AcceptShortRead() override { return ShortReadOk; }

  uint32_t MaxBuffers = 4;
  uint32_t ReadAhead = 1;
  bool ShortReadOk = false;

 private:
  uint32_t FUsed = 0;
};

class BufferedFile : public ::testing::Test {
 protected:
  // A file of `blocks` blocks on disk, block n filled with 'a' + n.
  void MakeFile(uint32_t blocks) {
    TTestBlockFile file(FRegistry);
    file.SetFileName(kName);
    file.CreateFile();
    file.MaxBuffers = blocks + 1;
    for (uint32_t n = 1; n <= blocks; ++n) Put(file, n, static_cast<char>('a' + n));
    file.FlushBuffers();
    file.WriteHeader();
    file.CloseFile();
  }
  // Opens the test file as a TTestBlockFile or one of its variants.
  template <typename TFile = TTestBlockFile>
  std::unique_ptr<TFile> Open(bool exclusive, uint32_t maxBuffers) {
    auto file = std::make_unique<TFile>(FRegistry);
    file->SetFileName(kName);
    file->SetExclusive(exclusive);
    file->OpenFile();
    file->ReadHeader();
    file->MaxBuffers = maxBuffers;
    file->InitializeBuffers();
    return file;
  }
  static void Put(TTestBlockFile& file, uint32_t n, char fill) {
    TKuraBuffer* b = nullptr;
    ASSERT_TRUE(file.GetBuffer(nullptr, 0, n, false, KuraDirectionNone, b));
    std::memset(b->Data(), fill, kBlock);
    b->SetDirty();
    file.PutBuffer(b);
  }
  static char Get(TTestBlockFile& file, uint32_t n, bool readAhead = false, int direction = 0) {
    TKuraBuffer* b = nullptr;
    EXPECT_TRUE(file.GetBuffer(nullptr, 0, n, readAhead, direction, b));
    char c = static_cast<char>(b->Data()[kBlock - 1]);
    file.PutBuffer(b);
    return c;
  }
  // Block n as it is in the file, bypassing every cache.
  char OnDisk(uint32_t n) {
    std::vector<unsigned char> bytes = FMemory.Contents(kName);
    size_t at = 16 + (n - 1) * kBlock;
    return at < bytes.size() ? static_cast<char>(bytes[at]) : '\0';
  }

  static constexpr const char* kName = "/db/t.dat";
  TKuraMemoryOS FMemory;
  TKuraFaultOS FOS{FMemory};
  TKuraFileRegistry FRegistry{&FOS};
};

TEST_F(BufferedFile, BlockZeroIsCorruptAndAppendingMakesANewBlockEachTime) {
  MakeFile(0);
  auto file = Open(true, 4);
  TKuraBuffer* b = nullptr;
  EXPECT_THROW(file->GetBuffer(nullptr, 0, 0, false, 0, b), EKuraEngineError);
  TKuraBuffer *first = nullptr, *second = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, 1, false, 0, first));
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, 2, false, 0, second));
  EXPECT_NE(first, second);
  EXPECT_EQ(second->Number(), 2u);
  EXPECT_EQ(file->IOBlocksUsed(), 2u);
  EXPECT_EQ(file->Reads(), 0u);  // nothing read for new blocks
  file->PutBuffer(first);
  file->PutBuffer(second);
  EXPECT_THROW(file->PutBuffer(second), EKuraEngineError);  // not pinned any more
}

TEST_F(BufferedFile, ForwardReadAheadStopsBeforeTheNextCachedBlockWhichKeepsItsBytes) {
  MakeFile(20);
  auto file = Open(true, 16);
  Put(*file, 10, 'X');
  file->ReadAhead = 8;
  EXPECT_EQ(Get(*file, 7, true, KuraForward), 'a' + 7);
  EXPECT_EQ(file->TotalReads(), 4 * kBlock);  // block 10, then 7..9
  EXPECT_EQ(Get(*file, 10), 'X');
  uint32_t reads = file->Reads();
  EXPECT_EQ(Get(*file, 9), 'a' + 9);
  EXPECT_EQ(file->Reads(), reads);  // read ahead
  // Not past the end of the file either.
  EXPECT_EQ(Get(*file, 18, true, KuraForward), 'a' + 18);
  EXPECT_EQ(file->TotalReads(), 7 * kBlock);
}

TEST_F(BufferedFile, BackwardReadAheadEndsWithTheWantedBlockAndStopsAtBlockOne) {
  MakeFile(20);
  auto file = Open(true, 16);
  file->ReadAhead = 8;
  EXPECT_EQ(Get(*file, 5, true, KuraBackward), 'a' + 5);
  EXPECT_EQ(file->TotalReads(), 5 * kBlock);
  EXPECT_EQ(Get(*file, 1), 'a' + 1);
  EXPECT_EQ(file->Reads(), 1u);
}

TEST_F(BufferedFile, LeastRecentlyUsedCleanBlockIsReplaced) {
  MakeFile(8);
  auto file = Open(false, 4);
  for (uint32_t n : {1, 2, 3, 4, 1}) Get(*file, n);
  Get(*file, 5);  // replaces 2, the least recently used
  uint32_t misses = file->CacheMisses();
  Get(*file, 1);
  EXPECT_EQ(file->CacheMisses(), misses);
  Get(*file, 2);
  EXPECT_EQ(file->CacheMisses(), misses + 1);
  EXPECT_EQ(file->BufferCount(), 4u);
}

TEST_F(BufferedFile, SharedCacheFullOfDirtyBlocksGrowsInsteadOfWriting) {
  MakeFile(8);
  auto file = Open(false, 4);
  for (uint32_t n = 1; n <= 4; ++n) Put(*file, n, 'D');
  uint32_t writes = FOS.Calls(TKuraFaultOp::Write);
  EXPECT_EQ(Get(*file, 5), 'a' + 5);
  EXPECT_EQ(FOS.Calls(TKuraFaultOp::Write), writes);
  EXPECT_EQ(file->Capacity(), 8u);
  EXPECT_EQ(file->QueuedCount(), 4u);
}

TEST_F(BufferedFile, ExclusiveCacheFullOfDirtyBlocksWritesThemInOneCall) {
  MakeFile(0);
  auto file = Open(true, 4);
  for (uint32_t n = 1; n <= 4; ++n) Put(*file, n, static_cast<char>('0' + n));
  uint32_t writes = FOS.Calls(TKuraFaultOp::Write);
  Put(*file, 5, '5');
  EXPECT_EQ(FOS.Calls(TKuraFaultOp::Write), writes + 1);
  EXPECT_EQ(file->Writes(), 1u);
  EXPECT_EQ(file->Capacity(), 4u);
  for (uint32_t n = 1; n <= 4; ++n) EXPECT_EQ(OnDisk(n), '0' + n);
}

TEST_F(BufferedFile, BufferAllNeverWritesToMakeRoom) {
  MakeFile(0);
  auto file = Open(true, 2);
  file->SetBufferAll(true);
  for (uint32_t n = 1; n <= 10; ++n) Put(*file, n, 'x');
  EXPECT_EQ(file->BufferCount(), 10u);
  EXPECT_EQ(file->Writes(), 0u);
  EXPECT_TRUE(file->FlushBuffers());
  EXPECT_EQ(file->Writes(), 1u);  // one run, one write
}

// A transaction reading far more than the cache holds: the clean blocks
// it read give way to the next ones, the dirty ones stay, nothing is
// written, and the cache stops growing.
TEST_F(BufferedFile, BufferAllReusesCleanBlocksAndKeepsDirtyOnes) {
  MakeFile(20);
  auto file = Open(true, 4);
  file->SetBufferAll(true);
  for (uint32_t n = 1; n <= 6; ++n) Put(*file, n, 'x');
  for (uint32_t n = 7; n <= 20; ++n) EXPECT_EQ(Get(*file, n), 'a' + n);
  EXPECT_EQ(file->BufferCount(), 8u);
  EXPECT_EQ(file->Writes(), 0u);
  EXPECT_EQ(file->QueuedCount(), 6u);
  for (uint32_t n = 1; n <= 6; ++n) EXPECT_EQ(Get(*file, n), 'x');
  EXPECT_EQ(OnDisk(1), 'a' + 1);
}

TEST_F(BufferedFile, FailedWritesLeaveBlocksDirtyAndQueuedUntilTheyReachTheFile) {
  struct {
    const char* What;
    uint32_t FailingCall;  // of the two runs 1..3 and 5..6
    bool Short;
    int Error;
  } cases[] = {
      {"disk full in the first run", 1, false, ENOSPC},
      {"I/O error in the second run", 2, false, EIO},
      {"short write in the first run", 1, true, ENOSPC},
      {"short write in the second run", 2, true, ENOSPC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    MakeFile(6);
    auto file = Open(true, 16);
    for (uint32_t n : {1, 2, 3, 5, 6}) Put(*file, n, 'N');
    if (c.Short) {
      FOS.ShortWrite(c.FailingCall, kBlock + 1);
    } else {
      FOS.Fail(TKuraFaultOp::Write, c.FailingCall, c.Error);
    }
    try {
      file->FlushBuffers();
      ADD_FAILURE() << "no error";
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), KURA_WRITEERR);
      EXPECT_EQ(e.OSErrorCode(), c.Error);
    }
    EXPECT_EQ(file->QueuedCount(), c.FailingCall == 1 ? 5u : 2u);
    FOS.Heal();
    EXPECT_TRUE(file->FlushBuffers());
    EXPECT_EQ(file->QueuedCount(), 0u);
    for (uint32_t n : {1, 2, 3, 5, 6}) EXPECT_EQ(OnDisk(n), 'N') << n;
    EXPECT_EQ(OnDisk(4), 'a' + 4);
    EXPECT_FALSE(file->FlushBuffers());
  }
}

TEST_F(BufferedFile, FailedWritesInSharedModeAreRetriedToo) {
  MakeFile(3);
  auto file = Open(false, 16);
  Put(*file, 2, 'S');
  FOS.Fail(TKuraFaultOp::Write, 1, ENOSPC);
  EXPECT_THROW(file->FlushBuffers(), EKuraEngineError);
  // Dirty blocks are never replaced, so the cache keeps the only copy.
  file->MaxBuffers = 1;
  file->AdjustBuffers();
  EXPECT_EQ(Get(*file, 2), 'S');
  EXPECT_TRUE(file->FlushBuffers());
  EXPECT_EQ(OnDisk(2), 'S');
}

TEST_F(BufferedFile, AFlushDuringABackwardReadCannotBringBackOldBytes) {
  MakeFile(8);
  auto file = Open(true, 4);
  for (uint32_t n : {1, 2, 8}) Put(*file, n, 'Y');
  Put(*file, 4, 'X');
  file->ReadAhead = 4;
  // Blocks 3..6 are read; making room flushes block 4 while the read's
  // bytes for it are the old ones.
  EXPECT_EQ(Get(*file, 6, true, KuraBackward), 'a' + 6);
  EXPECT_EQ(Get(*file, 4), 'X');
  EXPECT_EQ(OnDisk(4), 'X');
}

TEST_F(BufferedFile, BlocksMissingFromTheFileAreAReadErrorUnlessShortReadsAreAccepted) {
  MakeFile(3);
  auto file = Open(true, 8);
  for (int i = 0; i < 2; ++i) file->IncIOBlocksUsed();  // the header claims 5 blocks
  TKuraBuffer* b = nullptr;
  try {
    file->GetBuffer(nullptr, 0, 4, false, 0, b);
    ADD_FAILURE() << "no error";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KURA_READERR);
    EXPECT_EQ(e.ErrorTableName(), kName);
  }
  file->ShortReadOk = true;
  EXPECT_EQ(Get(*file, 4), '\0');
}

TEST_F(BufferedFile, CrashLosesWhatWasNotFlushedAndKeepsWhatWas) {
  FOS.RecordUnsynced(true);
  MakeFile(0);
  {
    auto file = Open(true, 8);
    Put(*file, 1, 'S');
    file->FlushBuffers();
    file->WriteHeader();
    file->Flush();  // durable from here
    Put(*file, 1, 'U');
    Put(*file, 2, 'U');
    file->FlushBuffers();
    file->WriteHeader();  // written, never synced
  }
  FOS.SimulateCrash();
  auto file = Open(true, 8);
  EXPECT_EQ(file->IOBlocksUsed(), 1u);
  EXPECT_EQ(Get(*file, 1), 'S');
}

TEST_F(BufferedFile, FileSizeAndTruncationAfterTheHeader) {
  MakeFile(5);
  auto file = Open(true, 8);
  EXPECT_EQ(file->GetFileSize(), 16 + 5 * kBlock);
  Put(*file, 2, 'Z');
  file->TruncateAfterHeader();
  EXPECT_EQ(file->GetSize(), 16);
  EXPECT_EQ(file->BufferCount(), 0u);
}

// A block class whose Read fails for one block number, like a block that
// does not decrypt.
class TFailingBlock : public TKuraBuffer {
 public:
  TFailingBlock(TKuraBufferedFile& file, uint32_t* failing)
      : TKuraBuffer(file, kBlock), FFailing(failing) {}
  void Read(const unsigned char* diskImage) override {
    if (Number() == *FFailing) KuraRaise(KURA_FILECORRUPT);
    TKuraBuffer::Read(diskImage);
  }

 private:
  uint32_t* FFailing;
};

class TFailingBlockFile : public TTestBlockFile {
 public:
  using TTestBlockFile::TTestBlockFile;
  std::unique_ptr<TKuraBuffer> CreateBuffer() override {
    return std::make_unique<TFailingBlock>(*this, &Failing);
  }
  uint32_t Failing = 0;
};

TEST_F(BufferedFile, ABlockThatFailsToLoadLeavesTheCacheAndUnpinsTheWantedBlock) {
  MakeFile(8);
  TFailingBlockFile file(FRegistry);
  file.SetFileName(kName);
  file.OpenFile();
  file.ReadHeader();
  file.MaxBuffers = 8;
  file.ReadAhead = 4;
  file.Failing = 4;  // a neighbour of the wanted block 3
  TKuraBuffer* b = nullptr;
  EXPECT_THROW(file.GetBuffer(nullptr, 0, 3, true, KuraForward, b), EKuraEngineError);
  EXPECT_EQ(b, nullptr);
  ASSERT_TRUE(file.GetBuffer(nullptr, 0, 3, false, 0, b));  // cached, and pinned only once
  EXPECT_EQ(b->UseCount(), 1);
  file.PutBuffer(b);
  EXPECT_THROW(file.GetBuffer(nullptr, 0, 4, false, 0, b), EKuraEngineError);
  file.Failing = 0;
  EXPECT_EQ(Get(file, 4), 'a' + 4);  // read again, not taken from a broken fill
}

// Blocks that are their own disk image go out by gather writes straight
// from memory; on a real file system the runs must land where they belong.
class TPlainBlock : public TKuraBuffer {
 public:
  using TKuraBuffer::TKuraBuffer;
  const unsigned char* DiskImage() const override { return FBuffer.data(); }
};

class TPlainBlockFile : public TTestBlockFile {
 public:
  using TTestBlockFile::TTestBlockFile;
  std::unique_ptr<TKuraBuffer> CreateBuffer() override {
    return std::make_unique<TPlainBlock>(*this, kBlock);
  }
  bool DirectReads() const override { return true; }
};

// Misses read straight into the cache blocks: one read per run, dirty and
// pinned blocks of the run keep their bytes, and a failed or short read
// leaves none of the run's blocks behind.
class DirectReads : public BufferedFile {};

TEST_F(DirectReads, ARunLandsInTheBlocksAndKeepsNewerBytesInMemory) {
  MakeFile(12);
  auto file = Open<TPlainBlockFile>(false, 8);
  Put(*file, 4, 'X');  // dirty, in the middle of the run
  TKuraBuffer* pinned = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, 5, false, 0, pinned));
  std::memset(pinned->Data(), 'P', kBlock);  // pinned and being changed
  const uint32_t reads = file->Reads();
  file->ReadAhead = 6;
  EXPECT_EQ(Get(*file, 7, true, KuraBackward), 'a' + 7);
  EXPECT_EQ(file->Reads(), reads + 1);
  EXPECT_EQ(Get(*file, 4), 'X');
  EXPECT_EQ(static_cast<char>(pinned->Data()[0]), 'P');
  for (uint32_t n : {2u, 3u, 6u}) EXPECT_EQ(Get(*file, n), 'a' + n) << n;
  EXPECT_EQ(file->Reads(), reads + 1);
  file->PutBuffer(pinned);
  EXPECT_EQ(pinned->UseCount(), 0);
}

TEST_F(DirectReads, AFailedOrShortReadLeavesNoneOfTheRunsBlocks) {
  MakeFile(6);
  auto file = Open<TPlainBlockFile>(true, 8);
  Get(*file, 1);
  file->ReadAhead = 4;
  FOS.Fail(TKuraFaultOp::Read, 1, EIO);
  TKuraBuffer* b = nullptr;
  EXPECT_THROW(file->GetBuffer(nullptr, 0, 2, true, KuraForward, b), EKuraEngineError);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(file->BufferCount(), 1u);
  EXPECT_EQ(Get(*file, 1), 'a' + 1);                    // the block cached before is untouched
  for (int i = 0; i < 3; ++i) file->IncIOBlocksUsed();  // the header claims 9 blocks
  EXPECT_THROW(file->GetBuffer(nullptr, 0, 5, true, KuraForward, b), EKuraEngineError);
  EXPECT_EQ(file->BufferCount(), 1u);
  file->ShortReadOk = true;  // the end not on disk yet: zeros
  EXPECT_EQ(Get(*file, 6, true, KuraForward), 'a' + 6);
  EXPECT_EQ(Get(*file, 7), '\0');
  EXPECT_EQ(Get(*file, 2, true, KuraForward), 'a' + 2);
}

// A strided miss reads blocks n, n + s, ... in one call and caches only
// those; a dirty or pinned one keeps its bytes; the stride stops at the
// last block; a failed read caches none of them, a short one gives zeros.
TEST_F(DirectReads, AStrideReadsOnlyItsBlocksInOneCall) {
  MakeFile(20);
  auto file = Open<TPlainBlockFile>(false, 16);
  Put(*file, 9, 'X');
  TKuraBuffer* pinned = nullptr;
  ASSERT_TRUE(file->GetBuffer(nullptr, 0, 12, false, 0, pinned));
  std::memset(pinned->Data(), 'P', kBlock);
  const uint32_t reads = file->Reads();
  TKuraBuffer* b = nullptr;
  ASSERT_TRUE(file->GetStridedBuffer(3, 3, 8, b));  // 3, 6, 9, 12, 15, 18 (20 blocks)
  EXPECT_EQ(static_cast<char>(b->Data()[0]), 'a' + 3);
  file->PutBuffer(b);
  EXPECT_EQ(file->Reads(), reads + 1);
  for (uint32_t n = 1; n <= 20; ++n) {
    const bool stride = n >= 3 && n % 3 == 0;
    EXPECT_EQ(file->IsCached(n), stride || n == 9 || n == 12) << n;
  }
  for (uint32_t n : {6u, 15u, 18u}) EXPECT_EQ(Get(*file, n), 'a' + n) << n;
  EXPECT_EQ(Get(*file, 9), 'X');
  EXPECT_EQ(static_cast<char>(pinned->Data()[0]), 'P');
  EXPECT_EQ(file->Reads(), reads + 1);
  file->PutBuffer(pinned);

  const size_t cached = file->BufferCount();
  FOS.Fail(TKuraFaultOp::Read, 1, EIO);
  b = nullptr;
  EXPECT_THROW(file->GetStridedBuffer(1, 4, 4, b), EKuraEngineError);  // 1, 5, 9, 13
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(file->BufferCount(), cached);
  for (int i = 0; i < 4; ++i) file->IncIOBlocksUsed();  // the header claims 24 blocks
  EXPECT_THROW(file->GetStridedBuffer(16, 4, 4, b), EKuraEngineError);
  EXPECT_EQ(file->BufferCount(), cached);
  file->ShortReadOk = true;                          // the end not on disk yet: zeros
  ASSERT_TRUE(file->GetStridedBuffer(16, 4, 4, b));  // 16, 20, 24
  EXPECT_EQ(static_cast<char>(b->Data()[0]), 'a' + 16);
  file->PutBuffer(b);
  EXPECT_EQ(Get(*file, 20), 'a' + 20);
  EXPECT_EQ(Get(*file, 24), '\0');
  EXPECT_FALSE(file->IsCached(22));
}

// Queued blocks a few blocks apart go out in one write with the file's own
// bytes between them: whatever the cache holds for a block in a gap (newer
// bytes of a pinned block) stays out of the file. Fewer than three pieces,
// gaps too wide, or a failed read of the gaps: one write per piece.
TEST_F(DirectReads, QueuedBlocksAFewApartGoOutInOneWriteWithTheFilesBytesBetween) {
  struct TCase {
    const char* Name;
    std::vector<uint32_t> Dirty;
    bool FailRead;
    uint32_t Writes;
  };
  const TCase cases[] = {
      {"three pieces", {2, 5, 6, 9}, false, 1},
      {"two pieces", {2, 9}, false, 2},
      {"too wide", {1, 70, 140}, false, 3},
      {"gaps unreadable", {2, 5, 9}, true, 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FMemory.Remove(kName);
    MakeFile(150);
    auto file = Open<TPlainBlockFile>(false, 200);
    TKuraBuffer* pinned = nullptr;
    ASSERT_TRUE(file->GetBuffer(nullptr, 0, 4, false, 0, pinned));
    std::memset(pinned->Data(), 'P', kBlock);  // newer bytes, not released
    pinned->SetDirty();
    for (uint32_t n : c.Dirty) Put(*file, n, 'W');
    const uint32_t writes = file->Writes();
    if (c.FailRead) FOS.Fail(TKuraFaultOp::Read, 1, EIO);
    EXPECT_TRUE(file->FlushBuffers());
    EXPECT_EQ(file->Writes() - writes, c.Writes);
    for (uint32_t n = 1; n <= 150; ++n) {
      const bool dirty = std::find(c.Dirty.begin(), c.Dirty.end(), n) != c.Dirty.end();
      EXPECT_EQ(OnDisk(n), dirty ? 'W' : char('a' + n)) << n;
    }
    EXPECT_TRUE(pinned->IsDirty());
    file->PutBuffer(pinned);
    file->FreeBuffers();
  }
}

// A miss that continues the last run in its direction reads a run twice as
// long, up to what the cache can give without growing (capacity less the
// dirty and pinned blocks); a miss elsewhere starts again at the base.
TEST_F(DirectReads, SequentialMissesGrowTheRunWithinTheCache) {
  constexpr uint32_t kBlocks = 300, kCache = 40, kBase = 4;
  for (int direction : {int(KuraForward), int(KuraBackward)}) {
    SCOPED_TRACE(direction == KuraForward ? "forward" : "backward");
    MakeFile(kBlocks);
    auto file = Open<TPlainBlockFile>(false, kCache);
    Put(*file, 150, 'X');  // dirty: keeps its bytes, never a victim
    TKuraBuffer* pinned = nullptr;
    ASSERT_TRUE(file->GetBuffer(nullptr, 0, 151, false, 0, pinned));
    file->ReadAhead = kBase;
    const uint32_t reads = file->Reads();
    for (uint32_t i = 1; i <= kBlocks; ++i) {
      const uint32_t n = direction == KuraForward ? i : kBlocks + 1 - i;
      const char want = n == 150 ? 'X' : static_cast<char>('a' + n);
      ASSERT_EQ(Get(*file, n, true, direction), want) << n;
      ASSERT_LE(file->BufferCount(), kCache);
    }
    // 4, 8, 16, 32, then runs of up to 38 (40 less the dirty and the
    // pinned block; the cached pair cuts one short and the run goes on
    // growing past it): 11 reads where runs of 4 would take 75.
    EXPECT_LE(file->Reads() - reads, 11u);
    EXPECT_EQ(file->Capacity(), kCache);
    // A miss away from the run starts at the base length again.
    const uint64_t bytes = file->TotalReads();
    const uint32_t far = direction == KuraForward ? 20 : 280;
    EXPECT_EQ(Get(*file, far, true, direction), static_cast<char>('a' + far));
    EXPECT_EQ(file->TotalReads() - bytes, uint64_t(kBase) * kBlock);
    file->PutBuffer(pinned);
  }
}

TEST(BufferedFileOnDisk, DirectRunsLandInPlaceAndSurviveReopening) {
  test::TempDir dir;
  TKuraPosixOS posix;
  TKuraFileRegistry registry(&posix);
  {
    TPlainBlockFile file(registry);
    file.SetFileName(dir.File("t.dat"));
    file.CreateFile();
    file.MaxBuffers = 3000;
    for (uint32_t n = 1; n <= 2100; ++n) {  // one run longer than one pwritev
      TKuraBuffer* b = nullptr;
      file.GetBuffer(nullptr, 0, n, false, 0, b);
      std::memset(b->Data(), static_cast<int>(n % 251), kBlock);
      b->SetDirty();
      file.PutBuffer(b);
    }
    for (uint32_t n : {7u, 9u}) {  // and two short runs after it
      TKuraBuffer* b = nullptr;
      file.GetBuffer(nullptr, 0, n, false, 0, b);
      b->Data()[0] = 'R';
      b->SetDirty();
      file.PutBuffer(b);
    }
    EXPECT_TRUE(file.FlushBuffers());
    file.WriteHeader();
  }
  TPlainBlockFile file(registry);
  file.SetFileName(dir.File("t.dat"));
  file.OpenFile();
  file.ReadHeader();
  ASSERT_EQ(file.IOBlocksUsed(), 2100u);
  EXPECT_EQ(file.GetSize(), 16 + 2100 * kBlock);
  for (uint32_t n : {1u, 7u, 8u, 9u, 1024u, 1025u, 2100u}) {
    TKuraBuffer* b = nullptr;
    ASSERT_TRUE(file.GetBuffer(nullptr, 0, n, false, 0, b));
    EXPECT_EQ(b->Data()[0], n == 7 || n == 9 ? 'R' : n % 251) << n;
    EXPECT_EQ(b->Data()[kBlock - 1], n % 251) << n;
    file.PutBuffer(b);
  }
}

}  // namespace
}  // namespace kura
