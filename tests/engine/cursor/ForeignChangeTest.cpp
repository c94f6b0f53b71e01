// Normal (lax) change detection between processes: a cursor notices
// another process's write at its next cache miss, drops its caches and
// restarts the step on the new table, never mixing stale and fresh pages.
// The other process is a forked child with its own engine on the folder.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

#include "CursorFixture.h"
#include "engine/cursor/TKuraMissWatch.h"

namespace kura {
namespace {

using test::TRow;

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

}  // namespace
}  // namespace kura
