// Operations that must be refused with nothing changed: on a table another
// process holds exclusively, in a folder nobody may write, and on a table
// that does not exist. The folder's files are compared byte for byte
// before and after.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>

#include "HeldTable.h"
#include "SampleTable.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraTableRebuilder.h"
#include "engine/table/TKuraTableUpgrader.h"
#include "engine/table/TKuraTableVerifier.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/TempDir.h"

namespace kura::test {
namespace {

namespace fs = std::filesystem;

// What one attempt gets: the database folder and a writable temporary one.
struct TPlace {
  // The folder under test, where T lives and where every attempt is aimed.
  TTestDatabase& Database;
  // A writable scratch database: rebuilders and the upgrader are given it for their copies, and it
  // holds table S, which CopyOver reads.
  TTestDatabase& Temp;
};

// Name is the key ExpectCodes looks up in each test's expected map, so it must be unique; Action
// runs one operation on T, which is expected to throw.
struct TAttempt {
  const char* Name;
  std::function<void(TPlace&)> Action;
};

// Sets exclusive mode before opening, for the attempts that run a rebuilder, the verifier or
// EmptyTable on the open table; it returns the same reference so it can be passed inline.
TKuraTableManager& OpenExclusive(TKuraTableManager& table) {
  table.SetExclusive(true);
  table.OpenTable(false, true);
  return table;
}

// Built once, on the first call. The order matters: RunAttempts runs a prefix of this list, and
// TableThatDoesNotExist drops the last CreatingAttempts entries, so a new attempt that does not
// create T belongs before Overwrite and CopyOver.
const std::vector<TAttempt>& Attempts() {
  static const std::vector<TAttempt> attempts = {
      {"OpenShared", [](TPlace& p) { TKuraTableManager(p.Database, "T").OpenTable(false, true); }},
      {"Optimize",
       [](TPlace& p) {
         TKuraTableManager table(p.Database, "T");
         TKuraTableRebuilder(OpenExclusive(table), p.Temp, "90", {}).Optimize("", false);
       }},
      {"Alter",
       [](TPlace& p) {
         TKuraTableManager table(p.Database, "T");
         TKuraTableCreateParams structure = SampleTable();
         TKuraTableRebuilder(OpenExclusive(table), p.Temp, "90", {}).Alter(structure, false);
       }},
      {"Repair",
       [](TPlace& p) {
         TKuraTableManager table(p.Database, "T");
         // A null log and verifyOnly false make this a repair run, which writes to T.
         TKuraTableVerifier(OpenExclusive(table), nullptr, false).Run();
       }},
      {"Empty",
       [](TPlace& p) {
         TKuraTableManager table(p.Database, "T");
         OpenExclusive(table).EmptyTable();
       }},
      {"Delete", [](TPlace& p) { TKuraTableManager(p.Database, "T").DeleteTable(); }},
      {"Rename",
       [](TPlace& p) { TKuraTableManager(p.Database, "T").RenameTable(p.Database, "R", false); }},
      {"Upgrade",
       [](TPlace& p) { TKuraTableUpgrader(p.Database, "T", p.Temp, "90", {}).Upgrade(); }},
      {"Overwrite",
       [](TPlace& p) {
         TKuraTableCreateParams params = SampleTable();
         params.Overwrite = true;
         TKuraTableManager(p.Database, "T").CreateTable(params);
       }},
      {"CopyOver",
       [](TPlace& p) {
         // S was created in the temp folder by the fixture; it is copied onto T with overwrite
         // set, so T would be replaced.
         TKuraTableManager source(p.Temp, "S");
         source.OpenTable(false, true);
         TKuraTableRebuilder(source, p.Temp, "90", {}).Copy(p.Database, "T", true);
       }},
  };
  return attempts;
}

// The last two attempts create T where it does not exist.
constexpr size_t CreatingAttempts = 2;

// Runs the first `count` attempts on `folder` with a fresh registry each
// and returns the engine error codes, in order.
std::vector<uint16_t> RunAttempts(const std::string& folder, const std::string& temp,
                                  size_t count = Attempts().size()) {
  // Each attempt gets its own registry and pair of databases, so files or locks left behind by a
  // refused attempt cannot change the result of the next one.
  std::vector<uint16_t> codes;
  for (size_t i = 0; i < count; ++i) {
    const TAttempt& attempt = Attempts()[i];
    TKuraFileRegistry registry;
    // Not in memory, with session ID 7 instead of the default 1 that the fixture used.
    TTestDatabase database(folder, registry, false, 7);
    TTestDatabase tempDatabase(temp, registry, false, 7);
    TPlace place{database, tempDatabase};
    // CodeOf reduces the action to one code; the 0 expected for OpenShared in FolderNobodyMayWrite
    // shows that an attempt which does not throw yields 0.
    codes.push_back(CodeOf([&] { attempt.Action(place); }));
  }
  return codes;
}

class TableRefusalTest : public ::testing::Test {
 protected:
  // Builds T with three records in Dir and S in TempDir. The registry and databases are locals, so
  // everything opened here is closed before a test body runs.
  TableRefusalTest() {
    TKuraFileRegistry registry;
    TTestDatabase database(Folder(), registry);
    TTestDatabase temp(TempFolder(), registry);
    TKuraTableManager(database, "T").CreateTable(SampleTable());
    TKuraTableManager(temp, "S").CreateTable(SampleTable());
    TKuraTableManager table(database, "T");
    OpenExclusive(table);
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> record = table.DataFile().CreateRecord();
      // Field 2 is Name, so the records are named n0, n1 and n2.
      table.DataFile().Fields().PutField(record, 2, TKuraValue::String("n" + std::to_string(i)));
      table.DataFile().InsertRecord(record);
    }
    // Inserting through the data file does not touch the indexes, so they are rebuilt here to
    // leave T sound.
    TKuraIndexRebuilder(table).Rebuild();
    // Closed so that no table, and no lock on it, is still held by this process when the tests
    // start.
    table.CloseTable(false, false);
  }
  std::string Folder() const { return Dir.Path().string() + "/"; }
  std::string TempFolder() const { return TempDir_.Path().string() + "/"; }
  void ExpectCodes(const std::vector<uint16_t>& codes,
                   const std::map<std::string, uint16_t>& expected) {
    // Codes may be fewer than Attempts() when a test runs only a prefix; the assertion keeps the
    // index below in range.
    ASSERT_LE(codes.size(), Attempts().size());
    for (size_t i = 0; i < codes.size(); ++i) {
      // at() throws if a name is missing, so every expected map must name every attempt that ran.
      EXPECT_EQ(codes[i], expected.at(Attempts()[i].Name)) << Attempts()[i].Name;
    }
  }

  TempDir Dir;
  TempDir TempDir_;
};

// A child process opens T exclusively and holds it until told to stop.
TEST_F(TableRefusalTest, TableHeldExclusivelyByAnotherProcess) {
  THeldTable held(Folder());
  // Stops the test unless the child really holds T; otherwise the refusals would not be caused by
  // the hold.
  ASSERT_TRUE(held.Held());
  // Taken only once T is held, so the snapshot reflects the folder as the child leaves it.
  const auto before = FolderSnapshot(Dir.Path());
  const std::vector<uint16_t> codes = RunAttempts(Folder(), TempFolder());
  EXPECT_EQ(FolderSnapshot(Dir.Path()), before);
  held.Release();
  std::map<std::string, uint16_t> expected;
  // Every attempt, the creating ones included, must fail with the same access error.
  for (const TAttempt& attempt : Attempts()) expected[attempt.Name] = KURA_OSEACCES;
  ExpectCodes(codes, expected);
}

// The folder and its files are not writable: as root the attempts run in
// a child process that gives up its rights first (root may write anywhere).
TEST_F(TableRefusalTest, FolderNobodyMayWrite) {
  const auto before = FolderSnapshot(Dir.Path());
  // The scratch folder and its entries are opened to everyone, so the child can still write its
  // copies after giving up root.
  fs::permissions(TempDir_.Path(), fs::perms::all);
  for (const auto& entry : fs::directory_iterator(TempDir_.Path())) {
    fs::permissions(entry.path(), fs::perms::all);
  }
  for (const auto& entry : fs::directory_iterator(Dir.Path())) {
    // Table files become read-only for owner, group and others.
    fs::permissions(entry.path(),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  // The folder keeps read and search rights but no write right, so its files can be opened but no
  // entry can be created, removed or renamed.
  fs::permissions(Dir.Path(), fs::perms::owner_read | fs::perms::owner_exec |
                                  fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
  int results[2];
  // The child sends its codes back through this pipe as a raw array of uint16_t.
  ASSERT_EQ(pipe(results), 0);
  const pid_t child = fork();
  if (child == 0) {
    // As root, the group is dropped before the user, since setgid needs the root rights that
    // setuid(65534) gives up. The child exits with status 2 without writing any codes if either
    // call fails.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(2);
    const std::vector<uint16_t> codes = RunAttempts(Folder(), TempFolder());
    (void)!write(results[1], codes.data(), codes.size() * sizeof(uint16_t));
    _exit(0);
  }
  std::vector<uint16_t> codes(Attempts().size());
  const ssize_t got = read(results[0], codes.data(), codes.size() * sizeof(uint16_t));
  int status = 0;
  waitpid(child, &status, 0);
  close(results[0]);
  close(results[1]);
  // Owner rights come back before any assertion can end the test, so TempDir can still remove the
  // folder. The files inside stay read-only, but removing them needs only write rights on the
  // folder.
  fs::permissions(Dir.Path(), fs::perms::owner_all, fs::perm_options::add);
  ASSERT_EQ(got, ssize_t(codes.size() * sizeof(uint16_t)));
  EXPECT_EQ(FolderSnapshot(Dir.Path()), before);
  std::map<std::string, uint16_t> expected;
  for (const TAttempt& attempt : Attempts()) expected[attempt.Name] = KURA_OSEACCES;
  expected["OpenShared"] = 0;  // a read-only folder opens read-only
  ExpectCodes(codes, expected);
}

TEST_F(TableRefusalTest, TableThatDoesNotExist) {
  // Removes T's three files; S, in the other folder, stays.
  fs::remove(Dir.Path() / "T.dat");
  fs::remove(Dir.Path() / "T.idx");
  fs::remove(Dir.Path() / "T.blb");
  // Overwrite and CopyOver are left out: they would create T, while this test expects nothing to
  // appear.
  const std::vector<uint16_t> codes =
      RunAttempts(Folder(), TempFolder(), Attempts().size() - CreatingAttempts);
  EXPECT_TRUE(FolderSnapshot(Dir.Path()).empty());
  std::map<std::string, uint16_t> expected;
  // The map names every attempt, the skipped ones too; ExpectCodes looks up only those that ran.
  for (const TAttempt& attempt : Attempts()) expected[attempt.Name] = KURA_OSENOENT;
  ExpectCodes(codes, expected);
}

}  // namespace
}  // namespace kura::test
