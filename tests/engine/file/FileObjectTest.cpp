// File objects below the engine file: memory chunks, the in-process lock
// list, handles and positions. Nothing here may throw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/error/KuraErrorCodes.h"
#include "engine/file/TKuraMemoryFile.h"

namespace kura {
namespace {

TEST(MemoryFile, GrowsInWholeChunksAndReadsAcrossChunkBoundaries) {
  TKuraMemoryFile file("/mem/t.dat");
  int32_t h = file.CreateNew();
  ASSERT_EQ(h, 1);
  ASSERT_EQ(file.WriteAt(70000, "0123456789", 10), 10);
  EXPECT_EQ(file.FileBufferSize(), 131072);
  EXPECT_EQ(file.GetFileSize(), 70010);
  std::vector<char> pattern(20);
  for (int i = 0; i < 20; ++i) pattern[i] = static_cast<char>('a' + i);
  ASSERT_EQ(file.WriteAt(65526, pattern.data(), 20), 20);
  char out[10];
  ASSERT_EQ(file.ReadAt(65530, out, 10), 10);
  EXPECT_EQ(std::memcmp(out, pattern.data() + 4, 10), 0);
  EXPECT_EQ(file.ReadAt(70005, out, 10), 5);  // short at the end
  EXPECT_EQ(file.ReadAt(80000, out, 10), 0);
}

TEST(MemoryFile, ShrinkingThenGrowingReadsZerosNotOldBytes) {
  TKuraMemoryFile file("/mem/t.dat");
  int32_t h = file.CreateNew();
  std::vector<char> ones(200000, 1);
  ASSERT_EQ(file.WriteAt(0, ones.data(), 200000), 200000);
  ASSERT_EQ(file.Seek(h, 100, 0), 100);
  ASSERT_EQ(file.Write(h, nullptr, 0), 0);  // truncates at the position
  EXPECT_EQ(file.GetFileSize(), 100);
  EXPECT_EQ(file.FileBufferSize(), 65536);
  ASSERT_EQ(file.SetSize(150000), 0);
  std::vector<char> back(150000 - 100);
  ASSERT_EQ(file.ReadAt(100, back.data(), static_cast<int64_t>(back.size())),
            static_cast<int64_t>(back.size()));
  EXPECT_EQ(std::count(back.begin(), back.end(), 0), static_cast<long>(back.size()));
}

TEST(MemoryFile, HandlesHaveTheirOwnPositionsAndAreNeverReused) {
  TKuraMemoryFile file("/mem/t.dat");
  int32_t a = file.CreateNew();
  int32_t b = file.Open();
  EXPECT_EQ(b, a + 1);
  ASSERT_EQ(file.Write(a, "abcdef", 6), 6);
  char c = 0;
  ASSERT_EQ(file.Read(b, &c, 1), 1);
  EXPECT_EQ(c, 'a');
  EXPECT_EQ(file.Seek(a, 0, 1), 6);
  EXPECT_EQ(file.Seek(b, -1, 2), 5);
  EXPECT_EQ(file.Seek(b, -10, 1), -KURA_OSUNKNOWN);  // before the start
  EXPECT_EQ(file.Close(a), 0);
  EXPECT_EQ(file.Close(a), -KURA_OSEBADF);
  EXPECT_EQ(file.Open(), b + 1);
  EXPECT_EQ(file.Read(a, &c, 1), -KURA_OSEBADF);
}

TEST(LockList, RefusesOverlapsIncludingTheSameOpenersAndUnlocksByFirstByte) {
  TKuraMemoryFile file("/mem/t.dat");
  struct {
    uint64_t Offset, Length;
    int32_t Expected;
  } steps[] = {
      {0, 10, 1},        {10, 10, 1},
      {5, 10, 0},        {0, 10, 0},  // overlap, also the same range again
      {25, 5, 1},        {20, 5, 1},
      {19, 1, 0},        {30, 0, 0},     // zero length never locks
      {~0ULL - 1, 2, 1}, {~0ULL, 1, 0},  // the very top of the range
  };
  for (const auto& s : steps) {
    EXPECT_EQ(file.Lock(s.Offset, s.Length), s.Expected) << s.Offset << "+" << s.Length;
  }
  EXPECT_EQ(file.Unlock(5, 10), 0);  // no entry starts at 5
  EXPECT_EQ(file.Unlock(10, 1), 1);  // the length is not compared
  EXPECT_EQ(file.Lock(12, 3), 1);
  EXPECT_EQ(file.Unlock(10, 10), 0);
}

// Records the operating-system side of each unlock.
class TUnlockRecorder : public TKuraMemoryFile {
 public:
  using TKuraMemoryFile::TKuraMemoryFile;
  std::vector<std::pair<uint64_t, uint64_t>> Calls;  // (offset, length)

 protected:
  void UnlockOS(uint64_t offset, uint64_t lockLength) override {
    Calls.emplace_back(offset, lockLength);
  }
};

// Held: 10, 11, 12, 14, 20-29, 30, 40. The span 11..30 takes 11-12 in one
// call, 14 alone and 20-30 in one call; 10 and 40 outside it stay held,
// and so does a lock reaching past the span's end.
TEST(LockList, UnlockSpanReleasesExactlyTheLocksInsideInOneCallPerRun) {
  TUnlockRecorder file("/mem/t.dat");
  const std::pair<uint64_t, uint64_t> held[] = {{10, 1},  {11, 1}, {12, 1}, {14, 1},
                                                {20, 10}, {30, 1}, {40, 1}, {50, 5}};
  for (const auto& [offset, length] : held) ASSERT_EQ(file.Lock(offset, length), 1);
  EXPECT_EQ(file.UnlockSpan(11, 30), 5u);
  const std::vector<std::pair<uint64_t, uint64_t>> calls = {{11, 2}, {14, 1}, {20, 11}};
  EXPECT_EQ(file.Calls, calls);
  for (uint64_t offset : {11, 12, 14, 20, 29, 30, 13, 31}) {
    EXPECT_EQ(file.Lock(offset, 1), 1) << offset;
  }
  for (uint64_t offset : {10, 40, 52}) EXPECT_EQ(file.Lock(offset, 1), 0) << offset;
  file.Calls.clear();
  EXPECT_EQ(file.UnlockSpan(50, 53), 0u) << "50-54 reaches past the span";
  EXPECT_TRUE(file.Calls.empty());
  EXPECT_EQ(file.UnlockSpan(0, ~0ULL), 11u);
  for (uint64_t offset : {10, 40, 52}) EXPECT_EQ(file.Lock(offset, 1), 1) << offset;
}

}  // namespace
}  // namespace kura
