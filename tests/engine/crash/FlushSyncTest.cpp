// Which writes reach the disk: a change is synced when it is flushed with
// force (the session's ForceBufferFlush, or a commit asked to flush) and
// only then. Forced changes survive a power loss; unforced ones are handed
// to the operating system (another opener sees them at once) but cost no
// sync, so a long statement's intermediate commits stay cheap.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "CrashTable.h"
#include "engine/blobs/TKuraBlobFile.h"
#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraOS.h"
#include "engine/records/TKuraDataFile.h"
#include "engine/table/TKuraTableManager.h"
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

// The crash table, created in a folder of its own, whose files every
// engine of a test reaches through one fault-injecting layer.
class TSyncTable {
 protected:
  TSyncTable() : FFaults(KuraOS()) {
    TKuraEngineInstance engine(&FFaults);
    engine.SetActive(true);
    engine.Manager()
        .StartSession()
        .OpenDatabase("Sync", Folder())
        .CreateTable(CrashTableName, CrashTableParams());
  }
  std::string Folder() const { return FDir.Path().string(); }

  TempDir FDir;
  TKuraFaultOS FFaults;
};

class FlushSync : public TSyncTable, public ::testing::TestWithParam<TSyncCase> {
 protected:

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


// A forced post syncs what it wrote, and only that: a record posted
// without a blob change leaves the blob file as it was (its header is not
// rewritten, so it is not synced either), while a later post that writes
// notes still makes them survive a power loss.
class BlobFileSync : public TSyncTable, public ::testing::Test {
 protected:
  std::string BlobBytes() const {
    std::ifstream in(FDir.Path() / (std::string(CrashTableName) + ".blb"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static void Append(TKuraCursor& cursor, int32_t code, const std::string* notes) {
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.InitRecord(record);
    cursor.Fields().PutField(record, 1, TKuraValue::Integer(code));
    cursor.Fields().PutField(record, 2, TKuraValue::String(NameFor(code, 0)));
    if (notes) {
      cursor.OpenBlob(3, record, 2);
      cursor.PutBlob(3, record, 0,
                     std::span(reinterpret_cast<const uint8_t*>(notes->data()), notes->size()));
    }
    cursor.AppendRecord(record);
    if (notes) cursor.FreeBlob(3, record);
  }
  // Code -> notes of the live records, read straight from the files.
  std::map<int32_t, std::string> Notes() {
    TKuraEngineInstance engine(&FFaults);
    engine.SetActive(true);
    TKuraDatabaseManager& database = engine.Manager().StartSession().OpenDatabase("Sync", Folder());
    TKuraCursor cursor(database, CrashTableName);
    cursor.OpenCursor();
    TKuraDataFile& data = cursor.TableManager().DataFile();
    std::map<int32_t, std::string> notes;
    std::vector<uint8_t> record = data.CreateRecord();
    for (uint32_t n = 1; n <= data.PhysicalRecordsUsed(); ++n) {
      data.ReadRecord(n, record);
      if (record[0] != KuraRecordLive) continue;
      const auto bytes =
          TKuraRecordBlobs(data, *cursor.TableManager().BlobFile()).LoadBlob(record, n, 3);
      notes[int32_t(data.Fields().GetField(record, 1).AsInt64())] =
          std::string(bytes.begin(), bytes.end());
    }
    return notes;
  }
};

TEST_F(BlobFileSync, APostWithoutBlobsLeavesTheBlobFileAloneAndNotesStayDurable) {
  const std::string notes = NotesFor(7, 1) + NotesFor(8, 1);
  ASSERT_GT(notes.size(), 200u) << "a chain of several 128-byte blocks";
  {
    TKuraEngineInstance engine(&FFaults);
    engine.SetActive(true);
    TKuraSessionManager& session = engine.Manager().StartSession();
    session.SetForceBufferFlush(true);
    TKuraCursor cursor(session.OpenDatabase("Sync", Folder()), CrashTableName);
    cursor.OpenCursor();
    FFaults.RecordUnsynced(true);
    const std::string before = BlobBytes();
    for (int32_t code = 1; code <= 3; ++code) Append(cursor, code, nullptr);
    EXPECT_EQ(BlobBytes(), before) << "no blob written, so no blob header rewritten";
    Append(cursor, 4, &notes);
    EXPECT_NE(BlobBytes(), before);
    FFaults.SimulateCrash();
    cursor.FreeAllBlobs();
  }
  FFaults.RecordUnsynced(false);
  const std::map<int32_t, std::string> expected{{1, ""}, {2, ""}, {3, ""}, {4, notes}};
  EXPECT_EQ(Notes(), expected) << "every forced post survives the power loss";
}

}  // namespace
}  // namespace kura::test
