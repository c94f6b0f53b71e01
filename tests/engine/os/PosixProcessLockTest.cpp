// Byte-range locks and share modes between processes (fork), where the
// open-file-description semantics matter: refusal is immediate, a closed
// second descriptor does not release anything, a dead process's locks go.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "engine/os/TKuraPosixOS.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

constexpr uint64_t kRecordByte = 0x7FFFFFFFFFFFFFFFULL;  // far beyond any data

class PosixProcessLocks : public ::testing::Test {
 protected:
  void SetUp() override {
    FPath = FDir.File("t.dat");
    TKuraOSHandle h;
    ASSERT_EQ(FOS.Open(FPath, {.Write = true, .Create = true}, h), 0);
    FOS.Close(h);
  }

  // Runs `body` in a child process; returns its result (0..255).
  int InChild(const std::function<int()>& body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  }

  // The lock result a fresh process gets for one byte below kRecordByte.
  int ChildLockResult(uint64_t offset) {
    return InChild([&] {
      TKuraOSHandle h;
      if (FOS.Open(FPath, {.Write = true}, h) != 0) return 254;
      return FOS.LockRange(h, offset, 1);
    });
  }

  test::TempDir FDir;
  std::string FPath;
  TKuraPosixOS FOS;
};

TEST_F(PosixProcessLocks, SecondProcessIsRefusedAtOnceOnTheSameRangeOnly) {
  TKuraOSHandle h;
  ASSERT_EQ(FOS.Open(FPath, {.Write = true}, h), 0);
  ASSERT_EQ(FOS.LockRange(h, kRecordByte - 10, 10), 0);
  EXPECT_EQ(ChildLockResult(kRecordByte - 5), EAGAIN);
  EXPECT_EQ(ChildLockResult(kRecordByte - 11), 0);
  FOS.UnlockRange(h, kRecordByte - 10, 10);
  EXPECT_EQ(ChildLockResult(kRecordByte - 5), 0);
  FOS.Close(h);
}

TEST_F(PosixProcessLocks, ClosingAnotherDescriptorOfTheFileKeepsTheLocks) {
  TKuraOSHandle locker, other;
  ASSERT_EQ(FOS.Open(FPath, {.Write = true}, locker), 0);
  ASSERT_EQ(FOS.LockRange(locker, kRecordByte - 1, 1), 0);
  ASSERT_EQ(FOS.Open(FPath, TKuraOpenFlags{}, other), 0);
  FOS.Close(other);  // would drop classic process-wide record locks
  EXPECT_EQ(ChildLockResult(kRecordByte - 1), EAGAIN);
  FOS.Close(locker);
}

TEST_F(PosixProcessLocks, ADeadProcessLosesItsLocks) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t pid = fork();
  if (pid == 0) {
    TKuraOSHandle h;
    char c = FOS.Open(FPath, {.Write = true}, h) == 0 && FOS.LockRange(h, kRecordByte - 1, 1) == 0;
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);  // returns when the parent closes its end or kills us
    _exit(0);
  }
  char locked = 0;
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  ASSERT_TRUE(locked);
  TKuraOSHandle h;
  ASSERT_EQ(FOS.Open(FPath, {.Write = true}, h), 0);
  EXPECT_EQ(FOS.LockRange(h, kRecordByte - 1, 1), EAGAIN);
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  EXPECT_EQ(FOS.LockRange(h, kRecordByte - 1, 1), 0);
  FOS.Close(h);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(PosixProcessLocks, ShareModesHoldBetweenProcesses) {
  TKuraOSHandle h;
  ASSERT_EQ(FOS.Open(FPath, {.Write = true, .Exclusive = true}, h), 0);
  EXPECT_EQ(InChild([&] {
              TKuraOSHandle c;
              return FOS.Open(FPath, TKuraOpenFlags{}, c);
            }),
            EACCES);
  EXPECT_EQ(InChild([&] {  // the exclusive byte alone says it is taken
              TKuraOSHandle c;
              return FOS.Open(FPath, {.Exclusive = true}, c);
            }),
            EACCES);
  FOS.Close(h);
  ASSERT_EQ(FOS.Open(FPath, TKuraOpenFlags{}, h), 0);  // shared, read-only
  EXPECT_EQ(InChild([&] {
              TKuraOSHandle c;
              return FOS.Open(FPath, {.Exclusive = true}, c);
            }),
            EACCES);
  EXPECT_EQ(InChild([&] {
              TKuraOSHandle c;
              return FOS.Open(FPath, {.Write = true}, c);
            }),
            0);
  FOS.Close(h);
}

}  // namespace
}  // namespace kura
