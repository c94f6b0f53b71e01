// Which writes reach the disk: a change is synced when it is flushed with
// force (the session's ForceBufferFlush, or a commit asked to flush) and
// only then. Forced changes survive a power loss; unforced ones are handed
// to the operating system (another opener sees them at once) but cost no
// sync, so a long statement's intermediate commits stay cheap.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CrashTable.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraOS.h"
#include "tests/support/TempDir.h"

namespace kura::test {
namespace {

enum class TWay { Post, CommitUnforced, CommitForced };

struct TSyncCase {
  const char* What;
  TWay Way;
  bool SessionForces;
  bool Synced;
};

class FlushSync : public ::testing::TestWithParam<TSyncCase> {
 protected:
  FlushSync() : FFaults(KuraOS()) {
    TKuraEngineInstance engine(&FFaults);
    engine.SetActive(true);
    engine.Manager()
        .StartSession()
        .OpenDatabase("Sync", Folder())
        .CreateTable(CrashTableName, CrashTableParams());
  }
  std::string Folder() const { return FDir.Path().string(); }

  // Appends records 1..count the way the case says; the syncs it made.
  uint32_t Append(int32_t count) {
    const TSyncCase& c = GetParam();
    TKuraEngineInstance engine(&FFaults);
    engine.SetActive(true);
    TKuraSessionManager& session = engine.Manager().StartSession();
    session.SetForceBufferFlush(c.SessionForces);
    TKuraDatabaseManager& database = session.OpenDatabase("Sync", Folder());
    TKuraCursor cursor(database, CrashTableName);
    cursor.OpenCursor();
    FFaults.RecordUnsynced(true);
    const uint32_t before = FFaults.Calls(TKuraFaultOp::Sync);
    if (c.Way != TWay::Post) database.StartTransaction({CrashTableName});
    for (int32_t code = 1; code <= count; ++code) {
      std::vector<uint8_t> record = cursor.NewRecordBuffer();
      cursor.InitRecord(record);
      cursor.Fields().PutField(record, 1, TKuraValue::Integer(code));
      cursor.Fields().PutField(record, 2, TKuraValue::String(NameFor(code, 0)));
      cursor.AppendRecord(record);
    }
    if (c.Way != TWay::Post) database.CommitTransaction(c.Way == TWay::CommitForced, true);
    return FFaults.Calls(TKuraFaultOp::Sync) - before;
  }

  int32_t RecordCount() {
    TKuraEngineInstance engine(&FFaults);
    engine.SetActive(true);
    TKuraCursor cursor(engine.Manager().StartSession().OpenDatabase("Sync", Folder()),
                       CrashTableName);
    cursor.OpenCursor();
    return cursor.GetRecordCount();
  }

  TempDir FDir;
  TKuraFaultOS FFaults;
};

TEST_P(FlushSync, SyncsExactlyWhenForced) {
  const uint32_t syncs = Append(20);
  EXPECT_EQ(syncs > 0, GetParam().Synced);
  EXPECT_EQ(RecordCount(), 20) << "written for every other opener";
  FFaults.SimulateCrash();
  FFaults.RecordUnsynced(false);
  if (GetParam().Synced) {
    EXPECT_EQ(RecordCount(), 20) << "a forced change survives a power loss";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FlushSync,
    ::testing::Values(TSyncCase{"PostUnforced", TWay::Post, false, false},
                      TSyncCase{"PostSessionForces", TWay::Post, true, true},
                      TSyncCase{"CommitUnforced", TWay::CommitUnforced, false, false},
                      TSyncCase{"CommitForced", TWay::CommitForced, false, true},
                      TSyncCase{"CommitSessionForces", TWay::CommitUnforced, true, true}),
    [](const auto& info) { return std::string(info.param.What); });

}  // namespace
}  // namespace kura::test
