// Whole and counted copies, plain and compressed, and what damaged
// compressed input does (an error, never a crash).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/file/TKuraEngineFile.h"
#include "engine/os/TKuraMemoryOS.h"

namespace kura {
namespace {

class FileCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    // Mixed contents: compressible runs and random bytes, 3.5 pieces long.
    std::mt19937 random(7);
    // The buffer is 3 * 65536 + 32768 = 229376 bytes, so a copy made in 65536-byte steps ends on a
    // partial step.
    FData.resize(3 * 65536 + 32768);
    for (size_t i = 0; i < FData.size(); ++i) {
      // Runs alternate every 1000 bytes: when i / 1000 is even the byte is that quotient (i = 2500
      // gives 2), and when it is odd the byte is random (i = 1500). The fixed seed 7 makes the
      // random bytes the same on every run.
      FData[i] = (i / 1000) % 2 ? static_cast<char>(random()) : static_cast<char>(i / 1000);
    }
    FSource = Make("/db/source.dat");
    FSource->CreateFile();
    // The write leaves the source open, so the counted-copy test seeks it back to 0 before
    // copying.
    FSource->Write(FData.data(), static_cast<int64_t>(FData.size()));
  }

  std::unique_ptr<TKuraEngineFile> Make(const std::string& name) {
    auto file = std::make_unique<TKuraEngineFile>(FRegistry);
    file->SetFileName(name);
    return file;
  }

  std::string Contents(TKuraEngineFile& file) {
    std::string text(static_cast<size_t>(file.GetSize()), '\0');
    file.ReadAt(0, text.data(), static_cast<int64_t>(text.size()));
    return text;
  }

  TKuraMemoryOS FOS;
  TKuraFileRegistry FRegistry{&FOS};
  std::string FData;
  std::unique_ptr<TKuraEngineFile> FSource;
};

TEST_F(FileCopy, WholeFileRoundTripsAtEveryLevelAndCompressedIsSmaller) {
  // Level 0 writes a plain copy and is checked only for a correct round trip; the size check below
  // applies only to levels above 0.
  for (int level : {0, 1, 6, 9}) {
    FSource->CopyToFile("/db/copy.bak", level);
    auto restored = Make("/db/restored.dat");
    restored->CreateFile();
    // The restore is read with the same level that wrote the copy.
    restored->CopyFromFile("/db/copy.bak", level);
    EXPECT_EQ(Contents(*restored), FData) << level;
    auto copy = Make("/db/copy.bak");
    copy->OpenFile();
    if (level > 0) {
      EXPECT_LT(copy->GetSize(), static_cast<int64_t>(FData.size()));
    }
  }
}

TEST_F(FileCopy, CountedSectionsCanBeReadOrSkippedInAStream) {
  auto stream = Make("/db/backup");
  stream->CreateFile();
  FSource->Seek(0);
  // CopyTo carries on from the source position, so section two holds bytes 70000 to 70099.
  FSource->CopyTo(*stream, 70000, 6);  // section one
  FSource->CopyTo(*stream, 100, 6);    // section two
  stream->Seek(0);
  auto second = Make("/db/second");
  second->CreateFile();
  // SkipFrom passes over section one without writing it, which leaves the stream at section two.
  second->SkipFrom(*stream, 70000, 6);
  second->CopyFrom(*stream, 100, 6);
  EXPECT_EQ(Contents(*second), FData.substr(70000, 100));
}

TEST_F(FileCopy, ProgressGrowsByTheStepAndEndsWith100) {
  std::vector<int> reported;
  TKuraCopyProgress progress{[&](const std::string&, int p) { reported.push_back(p); }, 25};
  FSource->CopyToFile("/db/copy.bak", 0, progress);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported.back(), 100);
  // The loop stops before the last pair, so the final jump to 100 may be smaller than the step of
  // 25.
  for (size_t i = 1; i + 1 < reported.size(); ++i) EXPECT_GE(reported[i] - reported[i - 1], 25);
}

TEST_F(FileCopy, DamagedCompressedCopiesRaise15002) {
  FSource->CopyToFile("/db/copy.bak", 6);
  auto copy = Make("/db/copy.bak");
  copy->OpenFile();
  std::string good = Contents(*copy);
  copy->CloseFile();
  // Each case patches the good copy at Offset with Bytes, and may then cut it to a given size. The
  // labels say which part each offset hits.
  struct {
    const char* What;
    size_t Offset;
    std::string Bytes;
    int64_t Cut;  // size to cut the copy to, -1 none
  } cases[] = {
      {"signature", 0, "X", -1},
      {"level 0", 16, std::string(1, '\0'), -1},
      {"level 10", 16, "\x0a", -1},
      {"huge count", 17, "\xff\xff\xff\x7f", -1},
      {"zero count", 17, std::string(4, '\0'), -1},
      {"garbage data", 25, "garbage!", -1},
      {"truncated", 0, "", 1000},
      {"only header", 0, "", 10},
  };
  for (const auto& c : cases) {
    std::string bad = good;
    // When Bytes is empty, replace changes nothing, so the two truncation cases only cut.
    bad.replace(c.Offset, c.Bytes.size(), c.Bytes);
    if (c.Cut >= 0) bad.resize(static_cast<size_t>(c.Cut));
    auto damaged = Make("/db/damaged.bak");
    damaged->CreateFile();
    damaged->Write(bad.data(), static_cast<int64_t>(bad.size()));
    damaged->CloseFile();
    auto target = Make("/db/target.dat");
    target->CreateFile();
    try {
      target->CopyFromFile("/db/damaged.bak", 6);
      // Reaching this line means the damaged copy was accepted. Any exception of another type
      // escapes and fails the test.
      ADD_FAILURE() << c.What << ": no error";
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), KURA_UNCOMPRESS) << c.What;
    }
  }
}

}  // namespace
}  // namespace kura
