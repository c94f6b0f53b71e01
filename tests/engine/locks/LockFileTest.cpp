// The lock file: its creation from the folder's tables, the table list and
// its IDs across processes, its limits and corruption, and the read-only
// fallback when it cannot be written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "LockTestSupport.h"
#include "engine/file/TKuraFileRegistry.h"
#include "engine/os/TKuraMemoryOS.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::Guarded;
using test::TChild;

// Builds the expected lock file image: an 8-byte header holding the update count and then a size,
// followed by each name as one length byte and its characters. For {"abc", "de"} that is 8 + 4 + 3
// = 15 bytes.
std::vector<uint8_t> ListBytes(int32_t count, const std::vector<std::string>& names) {
  std::vector<uint8_t> bytes(8, 0);
  for (const std::string& name : names) {
    bytes.push_back(uint8_t(name.size()));
    bytes.insert(bytes.end(), name.begin(), name.end());
  }
  // The size counts every byte after the count field, its own four included: 15 - 4 = 11 for
  // {"abc", "de"}.
  const uint32_t size = uint32_t(bytes.size() - 4);
  std::memcpy(bytes.data(), &count, 4);
  std::memcpy(bytes.data() + 4, &size, 4);
  return bytes;
}

class LockFile : public ::testing::Test {
 protected:
  std::string Folder() const { return FDir.Path().string(); }
  std::string LockPath() const { return FDir.File("kura.lck"); }

  // Each call makes a separate manager with session 7, named after the folder, and opens it at
  // once, so a returned manager has already read or created the lock file.
  std::unique_ptr<TKuraDatabaseLockManager> OpenDatabase(TKuraFileRegistry& registry,
                                                         uint32_t timeoutMs = 150) {
    auto database = std::make_unique<TKuraDatabaseLockManager>(
        TKuraLockIdentity{.SessionID = 7, .DatabaseName = Folder()}, Folder() + "/", false,
        test::ShortSettings(timeoutMs), registry);
    database->Open();
    return database;
  }
  std::vector<uint8_t> LockFileBytes() const {
    std::ifstream in(LockPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Replaces the whole lock file; an empty vector leaves an empty file behind.
  void WriteLockFile(const std::vector<uint8_t>& bytes) const {
    std::ofstream out(LockPath(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  test::TempDir FDir;
  TKuraFileRegistry FRegistry;
};

// Only the .dat files count: the .idx and .blb files stay out. Names lose their extension but keep
// their case, a new file starts at update count 1, and IDs follow list position from 1 while
// lookup ignores case.
TEST_F(LockFile, CreationListsTheFoldersTablesInListingOrder) {
  for (const char* name : {"beta.dat", "Alpha.dat", "gamma.idx", "delta.blb"}) {
    test::Touch(FDir.File(name));
  }
  auto database = OpenDatabase(FRegistry);
  EXPECT_FALSE(database->ReadOnly());
  EXPECT_EQ(LockFileBytes(), ListBytes(1, {"Alpha", "beta"}));
  ASSERT_NE(database->FindTable("ALPHA"), nullptr);
  EXPECT_EQ(database->FindTable("ALPHA")->TableID(), 1u);
  EXPECT_EQ(database->FindTable("beta")->TableID(), 2u);
}

// The update count goes up by one per write: 1 at creation, then a, b, c, d and e bring it to 6.
TEST_F(LockFile, NamesKeepTheirIDsInEveryProcess) {
  auto database = OpenDatabase(FRegistry);
  for (const char* name : {"a", "b", "c"}) database->AddTable(name);
  // The child opens its own registry, as another program would, and returns the ID it got for "d"
  // as its exit code, or 1 when any earlier ID differed.
  TChild child([this](TChild&) {
    return Guarded([&] {
      TKuraFileRegistry registry;
      auto other = OpenDatabase(registry);
      // Opened in another order, with another case: same IDs.
      const bool same = other->AddTable("C").TableID() == 3 &&
                        other->AddTable("a").TableID() == 1 && other->AddTable("B").TableID() == 2;
      return same ? int(other->AddTable("d").TableID()) : 1;
    });
  });
  EXPECT_EQ(child.Wait(), 4);
  // The parent never wrote "d", so ID 4 must come from rereading the file the child extended.
  EXPECT_EQ(database->AddTable("D").TableID(), 4u) << "learnt from the other process's write";
  EXPECT_EQ(database->AddTable("e").TableID(), 5u);
  EXPECT_EQ(LockFileBytes(), ListBytes(6, {"a", "b", "c", "d", "e"}));
}

TEST_F(LockFile, RacingCreatorsAgreeOnOneList) {
  constexpr int kProcesses = 4;
  std::vector<std::unique_ptr<TChild>> children;
  for (int i = 0; i < kProcesses; ++i) {
    // Each child blocks in Listen until the parent's 'g', so all four opens start together; the
    // 5000 ms timeout lets them wait for one another instead of failing.
    children.push_back(std::make_unique<TChild>([this, i](TChild& self) {
      self.Listen();
      return Guarded([&] {
        TKuraFileRegistry registry;
        auto database = OpenDatabase(registry, 5000);
        // Exit code ID + 10 keeps IDs apart from 1 (read-only) and from Guarded's engine error
        // codes, which start at 50. Four distinct IDs 1..4 give {11, 12, 13, 14}; a shared ID
        // would shrink the set.
        return database->ReadOnly()
                   ? 1
                   : int(database->AddTable("t" + std::to_string(i)).TableID()) + 10;
      });
    }));
  }
  for (auto& child : children) child->Send('g');
  std::set<int> ids;
  for (auto& child : children) ids.insert(child->Wait());
  EXPECT_EQ(ids, (std::set<int>{11, 12, 13, 14}));
  auto database = OpenDatabase(FRegistry);
  EXPECT_EQ(database->TableCount(), size_t(kProcesses));
}

// 4095 names fill the list. "T4094" matches the existing "t4094" regardless of case, so it gets ID
// 4095 without a write; the next new name is refused and the file keeps its size.
TEST_F(LockFile, The4096thNameIsRefused) {
  std::vector<std::string> names;
  for (int i = 0; i < 4095; ++i) names.push_back("t" + std::to_string(i));
  WriteLockFile(ListBytes(9, names));
  auto database = OpenDatabase(FRegistry);
  EXPECT_EQ(database->AddTable("T4094").TableID(), 4095u);
  try {
    database->AddTable("one-more");
    FAIL() << "no error";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KURA_DATABASEFULL);
    EXPECT_EQ(e.ErrorDatabaseName(), Folder());
  }
  EXPECT_EQ(LockFileBytes().size(), ListBytes(9, names).size()) << "nothing written";
}

TEST_F(LockFile, UpdateCountWrapsToOne) {
  // 2147483647 is the largest int32_t; the add that would push the count past it writes count 1
  // instead.
  WriteLockFile(ListBytes(2147483647, {"x"}));
  auto database = OpenDatabase(FRegistry);
  database->AddTable("y");
  EXPECT_EQ(LockFileBytes(), ListBytes(1, {"x", "y"}));
}

TEST_F(LockFile, CorruptListsAreReportedNotGuessed) {
  const std::vector<uint8_t> good = ListBytes(3, {"abc", "de"});
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
  };
  // All three start from good, 15 bytes: byte 4 is the first byte of the size field, byte 8 the
  // length of "abc" and byte 12 the length of "de". A length of 7 at byte 8 asks for more than the
  // 6 bytes left.
  std::vector<TCase> cases = {
      {"size past the end", good}, {"name past the list", good}, {"empty name", good}};
  cases[0].Bytes[4] = 200;
  cases[1].Bytes[8] = 7;
  cases[2].Bytes[12] = 0;
  for (const TCase& c : cases) {
    WriteLockFile(c.Bytes);
    TKuraFileRegistry registry;
    try {
      OpenDatabase(registry);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), KURA_HEADERCORRUPT) << c.Name;
    }
  }
  WriteLockFile(good);
  EXPECT_EQ(OpenDatabase(FRegistry)->TableCount(), 2u) << "the failed opens left no lock behind";
}

// An empty lock file reads as a list with count 0, so the first add writes count 1.
TEST_F(LockFile, AnEmptyLockFileLeftByADeadCreatorIsAnEmptyList) {
  WriteLockFile({});
  auto database = OpenDatabase(FRegistry);
  EXPECT_FALSE(database->ReadOnly());
  EXPECT_EQ(database->AddTable("first").TableID(), 1u);
  EXPECT_EQ(LockFileBytes(), ListBytes(1, {"first"}));
}

// Every lock succeeds at once and nothing is locked for real: two sessions
// both "hold" the same write lock and record.
void ExpectLocksDisabled(TKuraDatabaseLockManager& one, TKuraDatabaseLockManager& two,
                         TKuraEngineFile& dataFile) {
  ASSERT_TRUE(one.ReadOnly());
  ASSERT_TRUE(two.ReadOnly());
  test::TFakeDetection detection;
  TKuraTableLocks first(one, &one.AddTable("t"), dataFile, detection, "t", false);
  TKuraTableLocks second(two, &two.AddTable("t"), dataFile, detection, "t", false);
  first.WriteLockTable();
  second.WriteLockTable();
  // The second session takes record 1 while the first holds it; with working locks this would
  // raise KURA_RECLOCKFAILED, and the table lock below would meet the first session's record.
  first.LockRecord(1);
  second.LockRecord(1);
  second.UnlockRecord(1);
  second.LockTable();
  one.TransLockDatabase();
  two.TransLockDatabase();
  EXPECT_TRUE(second.TableIsLocked());
  EXPECT_TRUE(first.RecordIsLocked(1));
}

TEST_F(LockFile, AReadOnlyLockFileMakesTheDatabaseReadOnly) {
  test::Touch(FDir.File("t.dat"));
  WriteLockFile(ListBytes(1, {"t"}));
  // Mode 0444 makes the existing lock file unwritable, so both opens fall back to read-only
  // instead of failing.
  ASSERT_EQ(chmod(LockPath().c_str(), 0444), 0);
  auto one = OpenDatabase(FRegistry);
  auto two = OpenDatabase(FRegistry);
  TKuraEngineFile dataFile(FRegistry);
  dataFile.SetFileName(FDir.File("t.dat"));
  dataFile.OpenFile();
  ExpectLocksDisabled(*one, *two, dataFile);
}

// A medium that refuses every write open, like a mounted read-only disc.
class TReadOnlyMediumOS : public TKuraMemoryOS {
 public:
  // Refuses any open that asks for writing with EROFS and passes read-only opens on to the
  // in-memory files.
  int Open(const std::string& path, const TKuraOpenFlags& flags, TKuraOSHandle& handle) override {
    if (flags.Write) return EROFS;
    return TKuraMemoryOS::Open(path, flags, handle);
  }
};

TEST_F(LockFile, AMissingLockFileOnReadOnlyMediaMakesTheDatabaseReadOnly) {
  TReadOnlyMediumOS os;
  TKuraFileRegistry registry(&os);
  {
    // Open is virtual, so only the qualified TKuraMemoryOS::Open call skips the refusing override
    // and can create t.dat.
    TKuraMemoryOS& setup = os;
    TKuraOSHandle h;
    ASSERT_EQ(setup.TKuraMemoryOS::Open("/disc/t.dat", {.Write = true, .Create = true}, h), 0);
    setup.Close(h);
  }
  auto makeDatabase = [&] {
    auto database = std::make_unique<TKuraDatabaseLockManager>(
        TKuraLockIdentity{.DatabaseName = "/disc"}, "/disc/", false, test::ShortSettings(),
        registry);
    database->Open();
    return database;
  };
  auto one = makeDatabase();
  auto two = makeDatabase();
  TKuraEngineFile dataFile(registry);
  dataFile.SetFileName("/disc/t.dat");
  dataFile.OpenFile();
  EXPECT_TRUE(dataFile.ReadOnly());
  ExpectLocksDisabled(*one, *two, dataFile);
  TKuraFileAttributes attributes;
  os.GetAttributes("/disc/kura.lck", attributes);
  // The read-only fallback created no lock file on the medium.
  EXPECT_FALSE(attributes.Exists);
}

TEST_F(LockFile, TheInMemoryDatabaseKeepsItsLockFileInMemory) {
  TKuraMemoryOS os;
  TKuraFileRegistry registry(&os);
  auto open = [&] {
    // The third argument true keeps the lock file in the registry: it exists there but never
    // reaches os, while the two sessions still share IDs and exclude each other's locks.
    auto database = std::make_unique<TKuraDatabaseLockManager>(
        TKuraLockIdentity{.DatabaseName = "Memory"}, "Memory/", true, test::ShortSettings(),
        registry);
    database->Open();
    return database;
  };
  auto one = open();
  auto two = open();
  EXPECT_FALSE(one->ReadOnly());
  EXPECT_TRUE(registry.FileExists("Memory/kura.lck", true));
  EXPECT_EQ(one->AddTable("x").TableID(), 1u);
  EXPECT_EQ(two->AddTable("y").TableID(), 2u);
  one->AddTable("x").WriteLock(false);
  EXPECT_THROW(two->AddTable("x").ReadLock(), EKuraEngineError);
  TKuraFileAttributes attributes;
  os.GetAttributes("Memory/kura.lck", attributes);
  EXPECT_FALSE(attributes.Exists) << "nothing reached the operating system";
}

}  // namespace
}  // namespace kura
