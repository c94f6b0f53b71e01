// Normal (lax) change detection between processes: a cursor notices
// another process's write at its next cache miss, drops its caches and
// restarts the step on the new table, never mixing stale and fresh pages.
// The other process is a forked child with its own engine on the folder.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <stdexcept>
#include <utility>

#include "CursorFixture.h"
#include "engine/cursor/TKuraMissWatch.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraScopedOS.h"

namespace kura {
namespace {

using test::TRow;

// Runs BeforeLock once, at the next byte-range lock asked of this OS, then
// takes the lock: an open asks for none between its first header reads and
// the table read lock, so that is where the hook lands.
class TLockHookOS : public TKuraFaultOS {
 public:
  using TKuraFaultOS::TKuraFaultOS;
  int LockRange(TKuraOSHandle handle, uint64_t offset, uint64_t length) override {
    if (std::function<void()> hook = std::exchange(BeforeLock, nullptr)) hook();
    return TKuraFaultOS::LockRange(handle, offset, length);
  }
  std::function<void()> BeforeLock;
};

class ForeignChangeTest : public test::CursorTest {
 protected:
  // Codes 10, 20, ..., 30000 in one transaction (no flush per record).
  void Load() {
    Main.Database->StartTransaction();
    for (int32_t code = 10; code <= 30000; code += 10) {
      Append({code, "n" + std::to_string(code), code % 7, ""});
      Codes.insert(code);
    }
    Main.Database->CommitTransaction(true, true);
  }
  // A few records' worth of cache, so that walking on soon misses.
  void ShrinkCaches() {
    TKuraTableManager& table = Cursor->TableManager();
    table.DataFile().SetBufferSettings(8u * Cursor->RecordSize(), 8);
    table.IndexFile().SetBufferSettings(4u * 4096, 4);
  }
  // `work` runs in a forked process with an engine of its own; it must
  // get through without an exception.
  void InOtherProcess(const std::function<void(TKuraCursor&)>& work) {
    const pid_t child = fork();
    if (child == 0) {
      int status = 0;
      try {
        test::TEngine other(Dir.Path().string());
        work(*other.Open());
      } catch (...) {
        status = 1;
      }
      _exit(status);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
  }
  uint32_t ChangesFound() {
    auto* watch = dynamic_cast<TKuraMissWatch*>(Cursor->TableManager().DataFile().MissWatch());
    return watch != nullptr ? watch->ChangesFound() : 0;
  }

  void LookupsAroundAnotherProcessesChange();

  std::set<int32_t> Codes;
};

TEST_F(ForeignChangeTest, WalkPicksUpAnotherProcessesWritesAtTheNextMiss) {
  struct TCase {
    const char* Name;
    bool Forward;
    int32_t StopAt;        // where the walk pauses
    int32_t ChangedFrom;   // the other process writes in [ChangedFrom,
    int32_t ChangedUntil;  // ChangedUntil), far from the pause
  };
  for (const TCase& c :
       {TCase{"forward", true, 10000, 20000, 21000}, TCase{"backward", false, 20000, 5000, 6000}}) {
    SCOPED_TRACE(c.Name);
    Cursor->CloseCursor();
    Main.Database->DeleteTable("sample");
    Main.Database->CreateTable("sample", test::SampleParams());
    Cursor = Main.Open();
    Codes.clear();
    Load();
    ShrinkCaches();
    std::vector<uint8_t> record = Cursor->NewRecordBuffer();
    const auto step = [&] {
      return c.Forward ? Cursor->GetNextRecord(record) : Cursor->GetPriorRecord(record);
    };
    c.Forward ? Cursor->SetToBegin() : Cursor->SetToEnd();
    while (step() == 0 && CodeIn(*Cursor, record) != c.StopAt) {
    }
    const uint32_t changesBefore = ChangesFound();
    InOtherProcess([&](TKuraCursor& theirs) {
      for (int32_t code = c.ChangedFrom + 5; code < c.ChangedUntil; code += 10) {
        Append(theirs, {code, "theirs", 1, ""});  // new slots past the old end
      }
      for (int32_t code = c.ChangedFrom + 100; code < c.ChangedUntil; code += 200) {
        EXPECT_TRUE(theirs.SetToKey(Key(theirs, code)));
        std::vector<uint8_t> doomed = theirs.NewRecordBuffer();
        theirs.GetCurrentRecord(doomed);
        theirs.DeleteRecord(doomed);
      }
    });
    for (int32_t code = c.ChangedFrom + 5; code < c.ChangedUntil; code += 10) Codes.insert(code);
    for (int32_t code = c.ChangedFrom + 100; code < c.ChangedUntil; code += 200) Codes.erase(code);

    std::vector<int32_t> seen;
    while (step() == 0) seen.push_back(CodeIn(*Cursor, record));
    std::vector<int32_t> expected;
    for (int32_t code : Codes) {
      if (c.Forward ? code > c.StopAt : code < c.StopAt) expected.push_back(code);
    }
    if (!c.Forward) std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
    EXPECT_GT(ChangesFound(), changesBefore);
    EXPECT_EQ(Cursor->GetRecordCount(), int32_t(Codes.size()));
  }
}

// A key search after the other process's write descends the new tree.
TEST_F(ForeignChangeTest, KeySearchAfterAnotherProcessesWriteFindsItsRecord) {
  Load();
  ShrinkCaches();
  ASSERT_TRUE(Cursor->SetToKey(Key(*Cursor, 15000)));
  InOtherProcess([&](TKuraCursor& theirs) {
    for (int32_t code = 25005; code < 26000; code += 10) {
      Append(theirs, {code, "theirs", 1, ""});
    }
  });
  EXPECT_TRUE(Cursor->SetToKey(Key(*Cursor, 25505)));
  EXPECT_EQ(NameOf(*Cursor, Cursor->CurrentRecord()), "theirs");
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
}

// Our appends in key order leave the primary index's right edge on its
// last leaf; the other process then appends past our last key. Our next
// appends fall between its keys and past them: each finds the tree the
// other process left (its splits, its last leaf), never the old edge.
TEST_F(ForeignChangeTest, AppendsAfterAnotherProcessesAppendsGoWhereItsTreeSays) {
  Load();
  ShrinkCaches();
  for (int32_t code = 30001; code <= 30009; ++code) {  // each its own write, in key order
    Append({code, "mine", 1, ""});
    Codes.insert(code);
  }
  InOtherProcess([&](TKuraCursor& theirs) {
    for (int32_t code = 30020; code <= 32000; code += 20) Append(theirs, {code, "theirs", 1, ""});
  });
  for (int32_t code = 30020; code <= 32000; code += 20) Codes.insert(code);
  for (int32_t code = 30015; code <= 32015; code += 20) {
    Append({code, "mine", 1, ""});
    Codes.insert(code);
  }
  EXPECT_EQ(test::CursorTest::Codes(*Cursor), std::vector<int32_t>(Codes.begin(), Codes.end()));
  EXPECT_EQ(Cursor->GetRecordCount(), int32_t(Codes.size()));
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
}

// Lookups leave a leaf expanded only up to the keys looked up; the other
// process then adds keys right after one of them and deletes one before
// it: lookups around there, hits and misses, see the table it left, and a
// record found has its record number in that table.
// Every compression of the primary index.
TEST_F(ForeignChangeTest, LookupsInALeafAnotherProcessChangedSeeItsChanges) {
  for (const uint8_t mode : {kcNone, kcDupByte, kcTrailByte, kcFull}) {
    SCOPED_TRACE(testing::Message() << "compression " << int(mode));
    Cursor->CloseCursor();
    Main.Database->DeleteTable("sample");
    TKuraTableCreateParams params = test::SampleParams();
    params.Primary.KeyCompressionType = mode;
    Main.Database->CreateTable("sample", params);
    Cursor = Main.Open();
    Codes.clear();
    LookupsAroundAnotherProcessesChange();
  }
}

void ForeignChangeTest::LookupsAroundAnotherProcessesChange() {
  Load();
  ShrinkCaches();
  ASSERT_TRUE(Cursor->SetToKey(Key(*Cursor, 15000)));
  ASSERT_TRUE(Cursor->SetToKey(Key(*Cursor, 14950)));
  InOtherProcess([&](TKuraCursor& theirs) {
    for (int32_t code = 15001; code < 15010; ++code) Append(theirs, {code, "theirs", 1, ""});
    if (!theirs.SetToKey(Key(theirs, 14990))) throw std::runtime_error("14990 missing");
    std::vector<uint8_t> doomed = theirs.NewRecordBuffer();
    theirs.GetCurrentRecord(doomed);
    theirs.DeleteRecord(doomed);
  });
  for (int32_t code = 15001; code < 15010; ++code) Codes.insert(code);
  Codes.erase(14990);
  struct TProbe {
    int32_t Code;
    bool Found;
    const char* Name;
  };
  for (const TProbe& p : {TProbe{15001, true, "theirs"}, TProbe{15000, true, "n15000"},
                          TProbe{15009, true, "theirs"}, TProbe{15010, true, "n15010"},
                          TProbe{14990, false, ""}, TProbe{14995, false, ""},
                          TProbe{14980, true, "n14980"}, TProbe{5, false, ""},
                          TProbe{30005, false, ""}}) {
    SCOPED_TRACE(p.Code);
    EXPECT_EQ(Cursor->SetToKey(Key(*Cursor, p.Code)), p.Found);
    if (p.Found) {
      EXPECT_EQ(NameOf(*Cursor, Cursor->CurrentRecord()), p.Name);
      // Its position in key order in the table the other process left.
      const auto rank = std::distance(Codes.begin(), Codes.lower_bound(p.Code));
      EXPECT_EQ(Cursor->GetRecordNumber(), int32_t(rank) + 1);
    }
  }
  EXPECT_GT(ChangesFound(), 0u);
  EXPECT_EQ(IndexesMatchRecords(*Cursor), "");
}

// A key search on cold caches misses on index pages and on the record;
// the first miss takes the read lock and checks, the later ones of the
// same step read under that lock, and the lock goes with the step.
TEST_F(ForeignChangeTest, OneCheckPerStepWhateverItsMisses) {
  Load();
  ShrinkCaches();
  TKuraTableManager& table = Cursor->TableManager();
  ASSERT_TRUE(Cursor->SetToKey(Key(*Cursor, 20000)));
  auto* watch = dynamic_cast<TKuraMissWatch*>(table.DataFile().MissWatch());
  ASSERT_NE(watch, nullptr);
  for (int32_t code : {10, 15000, 29990}) {
    SCOPED_TRACE(code);
    table.DataFile().FreeBuffers();
    table.IndexFile().FreeBuffers();
    const uint32_t misses = table.DataFile().CacheMisses() + table.IndexFile().CacheMisses();
    const uint32_t checks = watch->Checks();
    ASSERT_TRUE(Cursor->SetToKey(Key(*Cursor, code)));
    EXPECT_GE(table.DataFile().CacheMisses() + table.IndexFile().CacheMisses(), misses + 2);
    EXPECT_EQ(watch->Checks(), checks + 1);
    EXPECT_FALSE(table.Locks().TableLockManager()->IsReadLocked());
  }
}

// Locking the current record after a miss of the same step: the record
// lock's wait runs without the table read lock, so another process that
// holds the record can post (its write lock) and let it go.
TEST_F(ForeignChangeTest, RecordLockAfterAMissWaitsWithoutTheReadLock) {
  Load();
  ShrinkCaches();
  Main.Session->SetLockRetries(40);
  Main.Session->SetLockWait(50);
  TKuraTableManager& table = Cursor->TableManager();
  ASSERT_TRUE(Cursor->SetToKey(Key(*Cursor, 20000)));
  std::vector<uint8_t> mine = Cursor->NewRecordBuffer();
  ASSERT_EQ(Cursor->GetCurrentRecord(mine), 0);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  if (child == 0) {
    int status = 0;
    try {
      test::TEngine other(Dir.Path().string());
      auto theirs = other.Open();
      theirs->SetToKey(Key(*theirs, 20000));
      std::vector<uint8_t> record = theirs->NewRecordBuffer();
      theirs->GetCurrentRecord(record);
      theirs->GetCurrentRecord(record, true);
      (void)!write(ready[1], "x", 1);
      usleep(200000);  // the parent now waits on the record
      theirs->Fields().PutField(record, 2, TKuraValue::String("theirs"));
      theirs->ModifyRecord(record);  // needs the table write lock
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  table.DataFile().FreeBuffers();  // the step below misses before it locks
  table.IndexFile().FreeBuffers();
  uint16_t code = 0;
  const uint16_t error = test::CodeOf([&] { code = Cursor->GetCurrentRecord(mine, true); });
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other process failed";
  // Their post changed the record: ours is a lost update now (8708), which
  // is only found because the lock could be had at all.
  EXPECT_EQ(error, KURA_KEYORRECDELETED);
  (void)code;
}

// An open reads each header before it takes the table read lock and once
// more under it, where the data header's read is also the change check.
// Another process's appends that land between the two are what the table
// opens on: header counts, index headers and records agree.
TEST_F(ForeignChangeTest, OpenSeesWritesMadeBetweenItsFirstReadsAndItsReadLock) {
  for (int32_t code : {10, 20, 30}) Append({code, "n" + std::to_string(code), 1, ""});
  TLockHookOS os(KuraOS());
  TKuraScopedOS scope(os);
  test::TEngine reader(Dir.Path().string());  // its files go through `os`
  bool ran = false;
  os.BeforeLock = [&] {
    ran = true;
    InOtherProcess([](TKuraCursor& theirs) {
      for (int32_t code : {15, 40}) Append(theirs, {code, "late", 2, ""});
    });
  };
  std::unique_ptr<TKuraCursor> cursor = reader.Open();
  ASSERT_TRUE(ran);
  const TKuraDataHeader& header = cursor->TableManager().DataFile().FileHeader().Header();
  EXPECT_EQ(header.RecordCount, 5);
  EXPECT_EQ(header.NextEndingRecord, 6);
  EXPECT_EQ(CursorTest::Codes(*cursor), (std::vector<int32_t>{10, 15, 20, 30, 40}));
  EXPECT_EQ(IndexesMatchRecords(*cursor), "");
}

}  // namespace
}  // namespace kura
