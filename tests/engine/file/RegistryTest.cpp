// The file registry and the engine file over it: sharing, exclusivity,
// lifetimes, read-only fallbacks, case-insensitive names, errors raised with
// the file name and the operating-system number.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/file/TKuraEngineFile.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraMemoryOS.h"
#include "engine/os/TKuraPosixOS.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

// Runs `action` and returns the engine error it raised.
template <typename F>
EKuraEngineError RaisedBy(F action) {
  // Only EKuraEngineError is caught here; any other exception propagates and fails the test.
  try {
    action();
  } catch (const EKuraEngineError& e) {
    return e;
  }
  ADD_FAILURE() << "no engine error raised";
  // A default error is returned after the failure is recorded, so the caller's checks on its
  // fields still run.
  return EKuraEngineError(TKuraErrorInfo{});
}

class Registry : public ::testing::Test {
 protected:
  // Memory names are used as given, while disk names are placed inside the test's temporary
  // folder.
  std::unique_ptr<TKuraEngineFile> File(const std::string& name, bool memory = false) {
    auto file = std::make_unique<TKuraEngineFile>(FRegistry);
    file->SetFileName(memory ? name : FDir.File(name));
    file->SetInMemory(memory);
    return file;
  }

  test::TempDir FDir;
  TKuraPosixOS FPosix;
  // Members are built in declaration order, so FPosix already exists when the registry takes its
  // address.
  TKuraFileRegistry FRegistry{&FPosix};
};

TEST_F(Registry, OpenersShareOneObjectWithTheirOwnHandles) {
  auto a = File("t.dat");
  a->CreateFile();
  a->CloseFile();
  auto b = File("t.dat");
  auto c = File("t.dat");
  b->OpenFile();
  c->OpenFile();
  EXPECT_EQ(b->BaseFile(), c->BaseFile());
  EXPECT_NE(b->Handle(), c->Handle());
  b->Write("abc", 3);
  char x;
  c->Read(&x, 1);
  EXPECT_EQ(x, 'a');
  // Count(false) counts physical objects. It is 1 while two openers hold the file, so they share
  // one object.
  EXPECT_EQ(FRegistry.Count(false), 1u);
  b->CloseFile();
  c->CloseFile();
  EXPECT_EQ(FRegistry.Count(false), 0u);  // physical objects leave with their last handle
}

TEST_F(Registry, ExclusiveUseIsRefusedBothWaysWith11013) {
  struct {
    bool FirstExclusive, SecondExclusive;
  } cases[] = {{true, false}, {false, true}, {true, true}};
  // The case where neither opener is exclusive is left out, since the first test shows that two
  // shared openers succeed.
  for (const auto& c : cases) {
    auto first = File("t.dat");
    first->CreateFile();
    first->CloseFile();
    first->SetExclusive(c.FirstExclusive);
    first->OpenFile();
    auto second = File("t.dat");
    second->SetExclusive(c.SecondExclusive);
    // KURA_OSEACCES is the 11013 in the test name.
    EXPECT_EQ(RaisedBy([&] { second->OpenFile(); }).ErrorCode(), KURA_OSEACCES);
    EXPECT_FALSE(second->IsOpen());
  }
}

TEST_F(Registry, MissingFilesRaise11010NamingTheFile) {
  auto file = File("none.dat");
  EKuraEngineError e = RaisedBy([&] { file->OpenFile(); });
  EXPECT_EQ(e.ErrorCode(), KURA_OSENOENT);
  // The error carries the full path the file was opened by.
  EXPECT_EQ(e.ErrorTableName(), FDir.File("none.dat"));
  auto memory = File("none", true);
  // A memory file that was never created fails with not-found for both open and delete.
  EXPECT_EQ(RaisedBy([&] { memory->OpenFile(); }).ErrorCode(), KURA_OSENOENT);
  EXPECT_EQ(RaisedBy([&] { memory->DeleteFile(); }).ErrorCode(), KURA_OSENOENT);
}

TEST_F(Registry, MemoryFilesKeepTheirDataUntilDeletedUnlessTemporary) {
  auto file = File("Memory/t.dat", true);
  file->CreateFile();
  file->Write("kept", 4);
  file->CloseFile();
  EXPECT_TRUE(FRegistry.FileExists("memory/T.DAT", true));  // names without regard to case
  auto again = File("memory/T.DAT", true);
  again->OpenFile();
  char text[4];
  again->Read(text, 4);
  EXPECT_EQ(std::string(text, 4), "kept");
  // The delete is refused because `again` still has the file open.
  EXPECT_EQ(RaisedBy([&] { File("Memory/t.dat", true)->DeleteFile(); }).ErrorCode(), KURA_OSEACCES);
  again->CloseFile();
  again->DeleteFile();
  EXPECT_FALSE(FRegistry.FileExists("Memory/t.dat", true));

  auto temp = File("Memory/tmp", true);
  // The flag is set before CreateFile, and closing the last handle then removes the memory file.
  temp->SetTemporary(true);
  temp->CreateFile();
  temp->CloseFile();
  EXPECT_FALSE(FRegistry.FileExists("Memory/tmp", true));
}

TEST_F(Registry, TemporaryPhysicalFileIsDeletedWithItsLastHandle) {
  auto file = File("t.tmp");
  file->SetTemporary(true);
  file->CreateFile();
  EXPECT_TRUE(FRegistry.FileExists(FDir.File("t.tmp"), false));
  file->CloseFile();
  EXPECT_FALSE(FRegistry.FileExists(FDir.File("t.tmp"), false));
}

// A folder is no file, by its own spelling or by another one.
TEST_F(Registry, AFolderIsNotAFile) {
  // A folder is made under a file-like name. Looking it up by the upper-case spelling checks that
  // case-insensitive lookup also skips folders.
  std::filesystem::create_directory(FDir.File("d.dat"));
  for (const char* name : {"d.dat", "D.DAT"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(FRegistry.FileExists(FDir.File(name), false));
    EXPECT_EQ(RaisedBy([&] { File(name)->OpenFile(); }).ErrorCode(), KURA_OSENOENT);
  }
}

TEST_F(Registry, RenameAndDeleteAreRefusedWhileOpenOrOntoAnExistingName) {
  auto a = File("a.dat");
  a->CreateFile();
  // Renaming is refused while `a` itself still holds the file open.
  EXPECT_EQ(RaisedBy([&] { a->RenameFile(FDir.File("b.dat")); }).ErrorCode(), KURA_OSEACCES);
  EXPECT_EQ(RaisedBy([&] { File("a.dat")->DeleteFile(); }).ErrorCode(), KURA_OSEACCES);
  a->CloseFile();
  File("c.dat")->CreateFile();
  // The target C.DAT is refused because c.dat exists and names are compared without regard to
  // case.
  EXPECT_EQ(RaisedBy([&] { a->RenameFile(FDir.File("C.DAT")); }).ErrorCode(), KURA_OSEACCES);
  a->RenameFile(FDir.File("b.dat"));
  EXPECT_EQ(a->FileName(), FDir.File("b.dat"));
  EXPECT_TRUE(FRegistry.FileExists(FDir.File("b.dat"), false));
  a->DeleteFile();
  EXPECT_FALSE(FRegistry.FileExists(FDir.File("b.dat"), false));
}

TEST_F(Registry, TableNamesResolveWithoutRegardToCaseAndNeverMakeASecondFile) {
  auto created = File("ToDoList.dat");
  created->CreateFile();
  created->Write("x", 1);
  created->CloseFile();
  EXPECT_TRUE(FRegistry.FileExists(FDir.File("todolist.dat"), false));
  auto opened = File("todolist.dat");
  opened->OpenFile();
  // The shared object keeps the spelling used when the file was created.
  EXPECT_EQ(opened->BaseFile()->FileName(), FDir.File("ToDoList.dat"));
  EXPECT_EQ(opened->GetSize(), 1);
  // A second opener by yet another spelling shares the same object.
  auto third = File("TODOLIST.DAT");
  third->OpenFile();
  EXPECT_EQ(third->BaseFile(), opened->BaseFile());
  opened->CloseFile();
  third->CloseFile();
  // Creating the file under another spelling reuses the existing file. The listing therefore shows
  // a single name in its first spelling.
  File("TODOLIST.dat")->CreateFile();
  std::vector<std::string> names;
  // From the listing test below, the flags are: memory files, pattern, output, keep extension,
  // keep path.
  FRegistry.GetFileNames(false, FDir.File("*"), names, true, false);
  EXPECT_EQ(names, std::vector<std::string>{"ToDoList.dat"});
  EXPECT_EQ(File("todolist.dat")->ProperFileName(FDir.File("todolist.dat")),
            FDir.File("ToDoList.dat"));
}

TEST_F(Registry, AnExactNameWinsOverACaseVariant) {
  File("a.dat")->CreateFile();
  // Both creates go through the registry, so only a.dat exists on disk after them.
  File("A.dat")->CreateFile();  // resolves to a.dat: still one file
  TKuraOSHandle h;
  // Opening the file directly through the OS makes a real A.dat, which the registry never saw.
  ASSERT_EQ(FPosix.Open(FDir.File("A.dat"), {.Write = true, .Create = true}, h), 0);
  FPosix.Close(h);  // made behind the registry's back
  // With two files on disk, each exact spelling resolves to itself instead of to its case variant.
  EXPECT_EQ(FRegistry.ResolvePhysicalName(FDir.File("A.dat")), FDir.File("A.dat"));
  EXPECT_EQ(FRegistry.ResolvePhysicalName(FDir.File("a.dat")), FDir.File("a.dat"));
}

TEST_F(Registry, ReadOnlyAttributeOpensReadOnlyAndMarked) {
  File("ro.dat")->CreateFile();
  // The attribute is set straight through the OS, not through the engine file.
  ASSERT_EQ(FPosix.SetReadOnly(FDir.File("ro.dat"), true), 0);
  auto file = File("ro.dat");
  file->OpenFile();
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_TRUE(file->MarkedReadOnly());
  EKuraEngineError e = RaisedBy([&] { file->Write("x", 1); });
  EXPECT_EQ(e.ErrorCode(), KURA_WRITEERR);
  // The write error carries the OS number EACCES next to the engine code.
  EXPECT_EQ(e.OSErrorCode(), EACCES);
}

// An OS where nothing may be opened for writing, without the attribute.
class TNoWriteOS : public TKuraMemoryOS {
 public:
  int Open(const std::string& path, const TKuraOpenFlags& flags, TKuraOSHandle& handle) override {
    // Opening an existing file for writing fails with EROFS, while opens that create still pass.
    // This lets the test below make its file.
    if (flags.Write && !flags.Create) return EROFS;
    return TKuraMemoryOS::Open(path, flags, handle);
  }
};

// An OS that counts its opens.
class TCountingOS : public TKuraMemoryOS {
 public:
  int Open(const std::string& path, const TKuraOpenFlags& flags, TKuraOSHandle& handle) override {
    // Every open is counted, including the ones made by CreateFile.
    ++Opens;
    return TKuraMemoryOS::Open(path, flags, handle);
  }
  int Opens = 0;
};

TEST(RegistryExclusive, ASecondOpenerIsRefusedWithoutAskingTheOperatingSystem) {
  TCountingOS os;
  TKuraFileRegistry registry(&os);
  TKuraEngineFile first(registry), second(registry);
  first.SetFileName("/db/t.dat");
  second.SetFileName("/db/t.dat");
  first.CreateFile();
  // The count taken after creation is the baseline. An unchanged count after the refused open
  // shows the registry refused it from its own state.
  int opens = os.Opens;
  EXPECT_THROW(second.OpenFile(), EKuraEngineError);
  EXPECT_EQ(os.Opens, opens);
}

TEST(RegistryFallback, AFileThatCannotBeWrittenOpensReadOnlyWithoutTheMark) {
  TNoWriteOS os;
  TKuraFileRegistry registry(&os);
  TKuraOSHandle h;
  ASSERT_EQ(os.Open("/db/t.dat", {.Write = true, .Create = true}, h), 0);
  os.Close(h);
  TKuraEngineFile file(registry);
  file.SetFileName("/db/t.dat");
  // After EROFS the open falls back to read-only. It is not marked read-only, because no attribute
  // was set.
  file.OpenFile();
  EXPECT_TRUE(file.ReadOnly());
  EXPECT_FALSE(file.MarkedReadOnly());
}

TEST_F(Registry, FailuresCarryTheOperatingSystemNumber) {
  TKuraMemoryOS memory;
  // The fault layer wraps the memory OS and injects failures chosen by each case.
  TKuraFaultOS faults(memory);
  TKuraFileRegistry registry(&faults);
  TKuraEngineFile file(registry);
  file.SetFileName("/db/t.dat");
  file.CreateFile();
  struct {
    TKuraFaultOp Op;
    int Error;
    uint16_t Code;
    std::function<void()> Action;
  } cases[] = {
      {TKuraFaultOp::Write, ENOSPC, KURA_WRITEERR, [&] { file.Write("abc", 3); }},
      {TKuraFaultOp::Write, EIO, KURA_WRITEERR, [&] { file.WriteAt(0, "abc", 3); }},
      {TKuraFaultOp::Read, EIO, KURA_READERR,
       [&] {
         char c;
         file.ReadAt(0, &c, 1);
       }},
      {TKuraFaultOp::Sync, EIO, KURA_OSUNKNOWN, [&] { file.Flush(); }},
  };
  for (const auto& c : cases) {
    // A failure of the case's operation is armed with its OS number before the action runs.
    faults.Fail(c.Op, 1, c.Error);
    EKuraEngineError e = RaisedBy(c.Action);
    EXPECT_EQ(e.ErrorCode(), c.Code);
    EXPECT_EQ(e.OSErrorCode(), c.Error);
    // Each error names the file by the path it was opened with.
    EXPECT_EQ(e.ErrorTableName(), "/db/t.dat");
  }
  faults.ShortWrite(1, 1);
  // The short write set up here is reported with ENOSPC.
  EXPECT_EQ(RaisedBy([&] { file.WriteAt(0, "abc", 3); }).OSErrorCode(), ENOSPC);
  // ReadAt asking for more bytes than the file holds raises KURA_READERR instead of returning a
  // short count.
  EXPECT_EQ(RaisedBy([&] {
              char c[9];
              file.ReadAt(0, c, 9);
            }).ErrorCode(),
            KURA_READERR);
}

// A flush syncs exactly when something was written through the file object
// since its last successful sync, whichever opener wrote it: a repeated
// flush costs no system call, and nothing written is ever left unsynced
// (a failed write or sync leaves the next flush to sync).
TEST_F(Registry, FlushSyncsOnlyWhatWasWrittenSinceTheLastSync) {
  TKuraMemoryOS memory;
  TKuraFaultOS faults(memory);
  TKuraFileRegistry registry(&faults);
  {
    // The scope ends `maker` before the two openers are used, so they are the only openers of the
    // file.
    TKuraEngineFile maker(registry);
    maker.SetFileName("/db/t.dat");
    maker.CreateFile();
  }
  TKuraEngineFile file(registry);
  TKuraEngineFile other(registry);
  file.SetFileName("/db/t.dat");
  other.SetFileName("/db/t.dat");
  file.OpenFile();
  other.OpenFile();
  // Writes are recorded as unsynced until a sync, so the later simulated crash can drop whatever
  // was never synced.
  faults.RecordUnsynced(true);
  const char bytes[] = "abcdef";
  // The two slices write "ab" then "cd", 4 bytes in all.
  const TKuraIOSlice slices[] = {{bytes, 2}, {bytes + 2, 2}};
  struct {
    const char* What;
    std::function<void()> Change;
    uint32_t Syncs;
  } steps[] = {
      {"opened", [] {}, 1},
      {"nothing written", [] {}, 0},
      {"write", [&] { file.WriteAt(0, bytes, 6); }, 1},
      {"flushed again", [] {}, 0},
      {"another opener's write", [&] { other.WriteAt(6, bytes, 3); }, 1},
      {"gather write", [&] { file.WriteGatherAt(9, slices, 2); }, 1},
      {"truncation", [&] { file.Truncate(12); }, 1},
      {"failed write",
       [&] {
         // A failed write still leaves one sync owed, which the flush in this step pays.
         faults.Fail(TKuraFaultOp::Write, 1, EIO);
         EXPECT_EQ(RaisedBy([&] { file.WriteAt(0, "x", 1); }).ErrorCode(), KURA_WRITEERR);
       },
       1},
      {"failed sync",
       [&] {
         file.WriteAt(12, "gh", 2);
         faults.Fail(TKuraFaultOp::Sync, 1, EIO);
         // The sync that fails here leaves the write of "gh" pending, and the following flush
         // through `other` syncs it.
         EXPECT_EQ(RaisedBy([&] { file.Flush(); }).OSErrorCode(), EIO);
       },
       1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.What);
    step.Change();
    const uint32_t before = faults.Calls(TKuraFaultOp::Sync);
    // Every flush goes through `other`, even after writes made by `file`, so the need to sync is
    // tracked on the shared object.
    other.Flush();
    EXPECT_EQ(faults.Calls(TKuraFaultOp::Sync) - before, step.Syncs);
  }
  // By this point the file holds "abcdef" at 0, "abc" at 6, "abcd" at 9 cut to 12 bytes, and "gh"
  // at 12, for 14 bytes in total.
  faults.SimulateCrash();
  faults.RecordUnsynced(false);
  char back[14] = {};
  EXPECT_EQ(file.ReadAt(0, back, 14), 14);
  EXPECT_EQ(std::string(back, 14), "abcdefabcabcgh") << "every flushed byte survives a power loss";
}

TEST_F(Registry, StringsAndLockRegions) {
  auto file = File("t.dat");
  file->CreateFile();
  file->WriteString("todolist");
  // The 300-character string is stored as its first 255 characters.
  file->WriteString(std::string(300, 'x'));  // at most 255 characters
  file->Seek(0);
  EXPECT_EQ(file->ReadString(), "todolist");
  EXPECT_EQ(file->ReadString().size(), 255u);
  // The first argument chooses lock or unlock. A second lock on the same region is refused, and
  // the unlock that follows succeeds.
  EXPECT_TRUE(file->LockRegion(true, 1, 0x7FFFFFFFFFFFFFFEULL));
  EXPECT_FALSE(file->LockRegion(true, 1, 0x7FFFFFFFFFFFFFFEULL));
  EXPECT_TRUE(file->LockRegion(false, 1, 0x7FFFFFFFFFFFFFFEULL));
}

TEST_F(Registry, TempFileNamesSkipNamesThatExist) {
  // In this empty folder the first temporary name ends in "0.tmp".
  std::string first = FRegistry.GetTempFileName(FDir.Path().string(), ".tmp", false, false);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.substr(first.size() - 5), "0.tmp");
  auto taken = std::make_unique<TKuraEngineFile>(FRegistry);
  taken->SetFileName(first);
  taken->CreateFile();
  // Once the first name exists as a file, the next name moves on to "1.tmp".
  std::string second = FRegistry.GetTempFileName(FDir.Path().string(), ".tmp", false, false);
  EXPECT_NE(second, first);
  EXPECT_EQ(second.substr(second.size() - 5), "1.tmp");
}

TEST_F(Registry, ListsFileNamesWithOrWithoutExtensionAndPath) {
  File("a.dat")->CreateFile();
  File("b.DAT")->CreateFile();
  File("a.idx")->CreateFile();
  std::vector<std::string> names;
  // The pattern "*.dat" also matches b.DAT, and names come back without extension or path.
  FRegistry.GetFileNames(false, FDir.File("*.dat"), names, false, false);
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
  FRegistry.GetFileNames(false, FDir.File("a.*"), names, true, true);
  EXPECT_EQ(names, (std::vector<std::string>{FDir.File("a.dat"), FDir.File("a.idx")}));
  File("Memory/x.dat", true)->CreateFile();
  // Memory files are listed separately, with their extension but no path.
  FRegistry.GetFileNames(true, "memory/*.dat", names, true, false);
  EXPECT_EQ(names, std::vector<std::string>{"x.dat"});
}

}  // namespace
}  // namespace kura
