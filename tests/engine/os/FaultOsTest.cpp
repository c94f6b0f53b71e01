// The fault-injecting layer: counted failures, short writes and the crash
// simulation that later tests rely on.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraMemoryOS.h"
#include "engine/os/TKuraPosixOS.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

// FOS injects faults in front of FInner, an in-memory layer. Tests write through FOS, while
// Contents reads straight from FInner, so an injected fault can never disturb the check itself.
// SetUp creates the file through FOS.
class FaultOs : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FOS.Open(FPath, {.Write = true, .Create = true}, FHandle), 0); }
  void TearDown() override { FOS.Close(FHandle); }

  // Returns only the error code; the byte count is discarded.
  int Write(const std::string& text, int64_t offset) {
    size_t done = 0;
    return FOS.WriteAt(FHandle, text.data(), text.size(), offset, done);
  }
  // Reads the whole file through the inner layer, sizing the buffer from GetSize.
  std::string Contents() {
    TKuraOSHandle h;
    EXPECT_EQ(FInner.Open(FPath, TKuraOpenFlags{}, h), 0);
    int64_t size = 0;
    FInner.GetSize(h, size);
    std::string text(static_cast<size_t>(size), '\0');
    size_t done = 0;
    FInner.ReadAt(h, text.data(), text.size(), 0, done);
    FInner.Close(h);
    return text;
  }

  TKuraMemoryOS FInner;
  TKuraFaultOS FOS{FInner};
  std::string FPath = "/db/t.dat";
  TKuraOSHandle FHandle = KuraInvalidOSHandle;
};

// Fail(op, n, error, persistent) makes the n-th call of that operation fail. A non-persistent
// fault fails that one call only; a persistent one fails it and every later call. Heal clears the
// fault and restarts the count, which is why the second case again fails on call 2 rather than at
// once. After the final Heal, writes succeed again.
TEST_F(FaultOs, FailsTheNthCallOnceOrFromThenOn) {
  struct {
    bool Persistent;
    int Expected[4];
  } cases[] = {{false, {0, ENOSPC, 0, 0}}, {true, {0, ENOSPC, ENOSPC, ENOSPC}}};
  for (const auto& c : cases) {
    FOS.Fail(TKuraFaultOp::Write, 2, ENOSPC, c.Persistent);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Write("x", i), c.Expected[i]) << c.Persistent << i;
    FOS.Heal();
  }
  EXPECT_EQ(Write("y", 0), 0);
}

// Each operation keeps its own call counter, so the first read, sync and lock all fail. A failed
// read reports done as 0, replacing the 7 it held. The second lock is call 2 and succeeds.
TEST_F(FaultOs, FailsReadsSyncsAndLocks) {
  FOS.Fail(TKuraFaultOp::Read, 1, EIO);
  FOS.Fail(TKuraFaultOp::Sync, 1, EIO);
  FOS.Fail(TKuraFaultOp::Lock, 1, EIO);
  char c;
  size_t done = 7;
  EXPECT_EQ(FOS.ReadAt(FHandle, &c, 1, 0, done), EIO);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(FOS.Sync(FHandle), EIO);
  EXPECT_EQ(FOS.LockRange(FHandle, 0, 1), EIO);
  EXPECT_EQ(FOS.LockRange(FHandle, 0, 1), 0);
}

// ShortWrite(1, 3) makes the first write store only 3 bytes. The write reports ENOSPC, yet done is
// 3 and the file holds "abc".
TEST_F(FaultOs, ShortWriteStoresAPrefixAndReportsENOSPC) {
  FOS.ShortWrite(1, 3);
  size_t done = 0;
  EXPECT_EQ(FOS.WriteAt(FHandle, "abcdef", 6, 0, done), ENOSPC);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(Contents(), "abc");
}

// With recording on, a crash rolls the file back to its last synced state. The in-place overwrite,
// the growth to offset 104, the truncation and the later write are all dropped, leaving exactly
// "synced".
TEST_F(FaultOs, CrashKeepsSyncedAndDropsUnsyncedChanges) {
  FOS.RecordUnsynced(true);
  ASSERT_EQ(Write("synced", 0), 0);
  ASSERT_EQ(FOS.Sync(FHandle), 0);
  ASSERT_EQ(Write("LOST", 2), 0);    // overwrite inside
  ASSERT_EQ(Write("tail", 100), 0);  // growth
  ASSERT_EQ(FOS.Truncate(FHandle, 4), 0);
  ASSERT_EQ(Write("more", 10), 0);
  FOS.SimulateCrash();
  EXPECT_EQ(Contents(), "synced");
}

// A truncating open also counts as an unsynced change. The file reads empty before the crash, and
// the crash restores "keep".
TEST_F(FaultOs, CrashUndoesATruncatingOpen) {
  FOS.RecordUnsynced(true);
  ASSERT_EQ(Write("keep", 0), 0);
  ASSERT_EQ(FOS.Sync(FHandle), 0);
  TKuraOSHandle h;
  ASSERT_EQ(FOS.Open(FPath, {.Write = true, .Truncate = true}, h), 0);
  FOS.Close(h);
  EXPECT_EQ(Contents(), "");
  FOS.SimulateCrash();
  EXPECT_EQ(Contents(), "keep");
}

// The same rollback works over real files: the unsynced "two" at offset 3 is removed, and the file
// is back to its 3 synced bytes.
TEST(FaultOsOverDisk, CrashSimulationWorksOnRealFiles) {
  test::TempDir dir;
  TKuraPosixOS posix;
  TKuraFaultOS os(posix);
  os.RecordUnsynced(true);
  TKuraOSHandle h;
  ASSERT_EQ(os.Open(dir.File("f"), {.Write = true, .Create = true}, h), 0);
  size_t done;
  ASSERT_EQ(os.WriteAt(h, "one", 3, 0, done), 0);
  ASSERT_EQ(os.Sync(h), 0);
  ASSERT_EQ(os.WriteAt(h, "two", 3, 3, done), 0);
  os.Close(h);
  os.SimulateCrash();
  TKuraFileAttributes attributes;
  posix.GetAttributes(dir.File("f"), attributes);
  EXPECT_EQ(attributes.Size, 3);
}

}  // namespace
}  // namespace kura
