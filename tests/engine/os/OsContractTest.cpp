// The rules every TKuraOS implementation keeps, run against the POSIX and
// the in-memory implementation alike.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/os/TKuraMemoryOS.h"
#include "engine/os/TKuraOS.h"
#include "engine/os/TKuraPosixOS.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

// Make builds a fresh implementation for every test. Name becomes the test-name suffix.
struct TOSCase {
  const char* Name;
  std::function<std::unique_ptr<TKuraOS>()> Make;
};

// Each test gets its own TempDir. The in-memory implementation is addressed with the same
// directory paths, so both implementations run the same test bodies.
class OsContract : public ::testing::TestWithParam<TOSCase> {
 protected:
  void SetUp() override { FOS = GetParam().Make(); }
  std::string Path(const std::string& name) { return FDir.File(name); }
  // A failed open is only a non-fatal expectation here. The returned handle may then be invalid,
  // and the test carries on.
  TKuraOSHandle OpenOk(const std::string& name, TKuraOpenFlags flags) {
    TKuraOSHandle h = KuraInvalidOSHandle;
    EXPECT_EQ(FOS->Open(Path(name), flags, h), 0);
    return h;
  }

  test::TempDir FDir;
  std::unique_ptr<TKuraOS> FOS;
};

constexpr TKuraOpenFlags kCreate{.Write = true, .Create = true};

// Writing 5 bytes at offset 100 into an empty file makes it 105 bytes long. A 16-byte read at 98
// returns 7 bytes: two zero bytes from the gap, then "hello". Truncate to 3 then shrinks the size.
TEST_P(OsContract, TransfersAtOffsetsAndReportsEndOfFile) {
  TKuraOSHandle h = OpenOk("a", kCreate);
  size_t done = 0;
  ASSERT_EQ(FOS->WriteAt(h, "hello", 5, 100, done), 0);
  EXPECT_EQ(done, 5u);
  int64_t size = 0;
  ASSERT_EQ(FOS->GetSize(h, size), 0);
  EXPECT_EQ(size, 105);
  char buffer[16] = {};
  ASSERT_EQ(FOS->ReadAt(h, buffer, 16, 98, done), 0);
  EXPECT_EQ(done, 7u);  // only up to the end
  EXPECT_EQ(std::string(buffer, 7), std::string("\0\0hello", 7));
  ASSERT_EQ(FOS->Truncate(h, 3), 0);
  ASSERT_EQ(FOS->GetSize(h, size), 0);
  EXPECT_EQ(size, 3);
  EXPECT_EQ(FOS->Sync(h), 0);
  EXPECT_EQ(FOS->Close(h), 0);
}

// Every seventh slice is empty and adds nothing. done must equal the total length, and the bytes
// must lie back to back starting at offset 10, with no gap or overlap where the implementation
// splits the slices into several system calls.
TEST_P(OsContract, GatherWriteLaysSlicesBackToBackBeyondOneSystemCall) {
  TKuraOSHandle h = OpenOk("a", kCreate);
  std::vector<std::string> pieces;
  std::vector<TKuraIOSlice> slices;
  std::string expected;
  for (int i = 0; i < 2500; ++i) {  // more slices than one pwritev takes
    pieces.push_back(i % 7 == 0 ? std::string()
                                : std::string(i % 13 + 1, static_cast<char>('a' + i % 26)));
    expected += pieces.back();
  }
  for (const std::string& p : pieces) slices.push_back({p.data(), p.size()});
  size_t done = 0;
  ASSERT_EQ(FOS->WriteGatherAt(h, slices.data(), slices.size(), 10, done), 0);
  EXPECT_EQ(done, expected.size());
  std::string back(expected.size(), '\0');
  ASSERT_EQ(FOS->ReadAt(h, back.data(), back.size(), 10, done), 0);
  EXPECT_EQ(back, expected);
  FOS->Close(h);
}

// The file ends inside one target: the targets before it are full, that
// one holds what there was, the later ones are untouched.
TEST_P(OsContract, ScatterReadFillsTargetsBackToBackUpToTheEndOfTheFile) {
  // The file is 30000 bytes of a repeating 23-letter pattern. Every target is pre-filled with '#',
  // so untouched bytes stay visible. done must equal the 29997 bytes from offset 3 to the end.
  TKuraOSHandle h = OpenOk("a", kCreate);
  std::string file;
  for (int i = 0; i < 30000; ++i) file += static_cast<char>('a' + i % 23);
  size_t done = 0;
  ASSERT_EQ(FOS->WriteAt(h, file.data(), file.size(), 0, done), 0);
  std::vector<std::string> pieces;
  for (int i = 0; i < 2500; ++i) pieces.emplace_back(i % 7 == 0 ? 0 : i % 29 + 1, '#');
  std::vector<TKuraIOTarget> targets;
  for (std::string& p : pieces) targets.push_back({p.data(), p.size()});
  const int64_t offset = 3;
  ASSERT_EQ(FOS->ReadScatterAt(h, targets.data(), targets.size(), offset, done), 0);
  EXPECT_EQ(done, file.size() - offset);
  size_t at = offset;
  for (const std::string& p : pieces) {
    // have is how many of this target's bytes the file should fill: its full size, the remainder
    // of the file, or 0 once the end has been passed.
    const size_t have = at < file.size() ? std::min(p.size(), file.size() - at) : 0;
    ASSERT_EQ(p.substr(0, have), file.substr(std::min(at, file.size()), have)) << at;
    ASSERT_EQ(p.substr(have), std::string(p.size() - have, '#')) << at;
    at += p.size();
  }
  FOS->Close(h);
}

// Opening a missing file fails with ENOENT. Looking one up by path succeeds and reports Exists as
// false.
TEST_P(OsContract, MissingFileIsENOENT) {
  TKuraOSHandle h;
  EXPECT_EQ(FOS->Open(Path("none"), TKuraOpenFlags{}, h), ENOENT);
  TKuraFileAttributes attributes;
  EXPECT_EQ(FOS->GetAttributes(Path("none"), attributes), 0);
  EXPECT_FALSE(attributes.Exists);
}

// A shared open keeps an exclusive open out. An exclusive holder keeps out even a read-only open.
// A refused truncating open leaves the holder's 4 bytes in place.
TEST_P(OsContract, ExclusiveOpenExcludesEveryOtherOpen) {
  TKuraOSHandle shared = OpenOk("a", kCreate);
  TKuraOSHandle h;
  EXPECT_EQ(FOS->Open(Path("a"), {.Exclusive = true}, h), EACCES);
  ASSERT_EQ(FOS->Close(shared), 0);
  TKuraOSHandle exclusive = OpenOk("a", {.Write = true, .Exclusive = true});
  EXPECT_EQ(FOS->Open(Path("a"), TKuraOpenFlags{}, h), EACCES);
  // A refused truncating open must not destroy the holder's data.
  size_t done;
  ASSERT_EQ(FOS->WriteAt(exclusive, "data", 4, 0, done), 0);
  EXPECT_EQ(FOS->Open(Path("a"), {.Write = true, .Truncate = true}, h), EACCES);
  int64_t size = 0;
  FOS->GetSize(exclusive, size);
  EXPECT_EQ(size, 4);
  ASSERT_EQ(FOS->Close(exclusive), 0);
  EXPECT_EQ(FOS->Open(Path("a"), TKuraOpenFlags{}, h), 0);
  FOS->Close(h);
}

// top is 2^63 − 1. Handle a locks [top−1000, top). A 1-byte lock by b at top−1 overlaps it and is
// refused at once with EAGAIN. The block [top−2000, top−1000) only touches it and is granted.
// Closing c, a third handle on the same file, keeps a's lock on 10..19, so b is refused at 15
// until a itself closes.
TEST_P(OsContract, LocksBelongToTheHandleAndNeverWait) {
  TKuraOSHandle a = OpenOk("a", kCreate);
  TKuraOSHandle b = OpenOk("a", {.Write = true});
  constexpr uint64_t top = 0x7FFFFFFFFFFFFFFFULL;
  EXPECT_EQ(FOS->LockRange(a, top - 1000, 1000), 0);  // the very top of the range
  EXPECT_EQ(FOS->LockRange(b, top - 1, 1), EAGAIN);
  EXPECT_EQ(FOS->LockRange(b, top - 2000, 1000), 0);  // adjacent
  EXPECT_EQ(FOS->UnlockRange(a, top - 1000, 1000), 0);
  EXPECT_EQ(FOS->LockRange(b, top - 1, 1), 0);
  // Closing a handle releases its locks and nothing else.
  TKuraOSHandle c = OpenOk("a", TKuraOpenFlags{});
  EXPECT_EQ(FOS->LockRange(a, 10, 10), 0);
  FOS->Close(c);
  EXPECT_EQ(FOS->LockRange(b, 15, 1), EAGAIN);
  FOS->Close(a);
  EXPECT_EQ(FOS->LockRange(b, 15, 1), 0);
  FOS->Close(b);
}

// A zero length is EINVAL. So is a range starting at 2^63 − 1 with length 2, which ends past that
// limit, and a start above it.
TEST_P(OsContract, RejectsEmptyAndOverflowingLockRanges) {
  TKuraOSHandle a = OpenOk("a", kCreate);
  EXPECT_EQ(FOS->LockRange(a, 5, 0), EINVAL);
  EXPECT_EQ(FOS->LockRange(a, 0x7FFFFFFFFFFFFFFFULL, 2), EINVAL);
  EXPECT_EQ(FOS->LockRange(a, 0xFFFFFFFFFFFFFFF0ULL, 1), EINVAL);
  FOS->Close(a);
}

// The mask ignores case, so "*.dat" finds both t1.dat and T2.DAT, listed in byte order with 'T'
// before 't'. The second call gives 3 names, not 5, so ListFolder replaces the vector's contents
// instead of appending.
TEST_P(OsContract, ListsFilesMatchingAWildcardWithoutFolders) {
  for (const char* name : {"t1.dat", "t1.idx", "T2.DAT", "x.txt"})
    FOS->Close(OpenOk(name, kCreate));
  std::vector<std::string> names;
  ASSERT_EQ(FOS->ListFolder(FDir.Path().string(), "*.dat", names), 0);
  EXPECT_EQ(names, (std::vector<std::string>{"T2.DAT", "t1.dat"}));
  ASSERT_EQ(FOS->ListFolder(FDir.Path().string(), "t?.*", names), 0);
  EXPECT_EQ(names.size(), 3u);
}

// Removing a file that is already gone reports ENOENT.
TEST_P(OsContract, RenameAndRemove) {
  FOS->Close(OpenOk("a", kCreate));
  EXPECT_EQ(FOS->Rename(Path("a"), Path("b")), 0);
  TKuraFileAttributes attributes;
  FOS->GetAttributes(Path("b"), attributes);
  EXPECT_TRUE(attributes.Exists);
  EXPECT_EQ(FOS->Remove(Path("b")), 0);
  EXPECT_EQ(FOS->Remove(Path("b")), ENOENT);
}

TEST_P(OsContract, ReadOnlyAttributeIsReported) {
  FOS->Close(OpenOk("a", kCreate));
  ASSERT_EQ(FOS->SetReadOnly(Path("a"), true), 0);
  TKuraFileAttributes attributes;
  FOS->GetAttributes(Path("a"), attributes);
  EXPECT_TRUE(attributes.ReadOnly);
  ASSERT_EQ(FOS->SetReadOnly(Path("a"), false), 0);
  FOS->GetAttributes(Path("a"), attributes);
  EXPECT_FALSE(attributes.ReadOnly);
}

// Opening describes the opened file as a look-up by path would, including
// the read-only mark and the size; failures describe nothing.
TEST_P(OsContract, OpenDescribedReportsWhatGetAttributesReports) {
  // The file is written with 5 bytes and closed first, so the reported size is known.
  TKuraOSHandle h = OpenOk("a", kCreate);
  size_t done = 0;
  ASSERT_EQ(FOS->WriteAt(h, "hello", 5, 0, done), 0);
  FOS->Close(h);
  for (bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly);
    ASSERT_EQ(FOS->SetReadOnly(Path("a"), readOnly), 0);
    TKuraFileAttributes byPath, opened;
    ASSERT_EQ(FOS->GetAttributes(Path("a"), byPath), 0);
    ASSERT_EQ(FOS->OpenDescribed(Path("a"), TKuraOpenFlags{}, h, opened), 0);
    EXPECT_TRUE(opened.Exists);
    EXPECT_FALSE(opened.IsDirectory);
    EXPECT_EQ(opened.ReadOnly, byPath.ReadOnly);
    EXPECT_EQ(opened.Size, 5);
    FOS->Close(h);
  }
  // The outputs are preset to true and a handle from the loop. A failed OpenDescribed must reset
  // both: Exists becomes false and the handle becomes invalid.
  TKuraFileAttributes missing;
  missing.Exists = true;
  EXPECT_EQ(FOS->OpenDescribed(Path("none"), TKuraOpenFlags{}, h, missing), ENOENT);
  EXPECT_FALSE(missing.Exists);
  EXPECT_EQ(h, KuraInvalidOSHandle);
}

// The generator turns Name into the test suffix, giving Implementations/OsContract.<test>/Posix
// and /Memory.
INSTANTIATE_TEST_SUITE_P(
    Implementations, OsContract,
    ::testing::Values(TOSCase{"Posix", [] { return std::make_unique<TKuraPosixOS>(); }},
                      TOSCase{"Memory", [] { return std::make_unique<TKuraMemoryOS>(); }}),
    [](const ::testing::TestParamInfo<TOSCase>& info) { return info.param.Name; });

// '*' matches any run of characters, including an empty one, and '?' matches exactly one
// character. Case is ignored. "*.*" matches "noext", so a trailing ".*" may match nothing at all.
// The last case, with many stars and no 'c' in the name, must simply return false.
TEST(Wildcard, Matches) {
  struct {
    const char* Name;
    const char* Mask;
    bool Match;
  } cases[] = {
      {"todolist.dat", "*.dat", true},
      {"ToDoList.DAT", "*.dat", true},
      {"todolist.idx", "*.dat", false},
      {"a", "?", true},
      {"ab", "?", false},
      {"abc", "a*c", true},
      {"abcbc", "a*bc", true},
      {"ab", "a*c", false},
      {"", "*", true},
      {"noext", "*.*", true},
      {"aaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*c", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KuraMatchWildcard(c.Name, c.Mask), c.Match) << c.Name << " ~ " << c.Mask;
  }
}

}  // namespace
}  // namespace kura
