// Crash and repair: a worker process posts records with every flush forced
// to the disk and is killed (SIGKILL) at random moments; a power loss is
// simulated by dropping every write that was not synced. After each crash
// VERIFY must not call an unsound table sound and must change nothing;
// REPAIR must leave a consistent table (every index equal to the records,
// every blob readable) holding every record whose post had returned, at
// the version last posted, with its notes. The one post in flight at the
// crash may be there or not, old or new; its notes may be lost when its
// blob chain was being rewritten (repair then clears the reference).
//
// The executable is also the worker: "--crash-worker <folder> <fd> <seed>".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include "CrashTable.h"
#include "CrashWorker.h"
#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraOS.h"
#include "tests/support/FolderSnapshot.h"
#include "tests/support/IndexConsistency.h"
#include "tests/support/TempDir.h"

namespace kura::test {
namespace {

namespace fs = std::filesystem;

struct TRecordState {
  int32_t Version = -1;
  std::string Notes;
};

// What the journal says: each code's state after its last returned post,
// and the post in flight when the worker died (Code 0: none). After a
// crash the in-flight record is taken as repair left it.
struct TJournal {
  std::map<int32_t, TRecordState> Returned;
  TJournalEntry InFlight{0, 0, 0};

  void Add(const TJournalEntry& entry) {
    if (entry.Kind == 'B') {
      InFlight = entry;
    } else {
      Returned[entry.Code] = {entry.Version, NotesFor(entry.Code, entry.Version)};
      InFlight = {0, 0, 0};
    }
  }
  void Settle(const std::map<int32_t, TRecordState>& records) {
    const auto it = records.find(InFlight.Code);
    if (InFlight.Code != 0 && it != records.end()) Returned[InFlight.Code] = it->second;
    InFlight = {0, 0, 0};
  }
};

// An engine over the folder, the crash table open exclusively without
// header checks (the headers may be what needs repair).
class TInspector {
 public:
  explicit TInspector(const std::string& folder) {
    FEngine.SetActive(true);
    TKuraSessionManager& session = FEngine.Manager().StartSession();
    FDatabase = &session.OpenDatabase("Crash", folder);
    FTable = &FDatabase->OpenTable(CrashTableName, {}, false, false, false, false, false, true);
  }
  ~TInspector() { FDatabase->CloseTable(*FTable); }

  bool Run(bool verifyOnly) {
    Lines.clear();
    return FDatabase->RepairTable(*FTable, verifyOnly, false,
                                  [&](const std::string& line) { Lines.push_back(line); });
  }

  // Empty when the table is consistent, else what is wrong: record count,
  // record hashes, readable blobs, every index one entry per live record
  // with that record's key, sound trees and free chain.
  std::string Inconsistency() {
    TKuraDataFile& data = FTable->DataFile();
    std::vector<uint8_t> record = data.CreateRecord();
    for (uint32_t n = 1; n <= data.PhysicalRecordsUsed(); ++n) {
      data.ReadRecord(n, record);
      if (record[0] != KuraRecordLive) continue;
      if (data.Fields().RecordHash(record) != Hash(record))
        return "hash of slot " + std::to_string(n);
      try {
        TKuraRecordBlobs(data, *FTable->BlobFile()).LoadBlob(record, n, 3);
      } catch (const EKuraEngineError&) {
        return "blob of slot " + std::to_string(n);
      }
    }
    return IndexesMatchRecords(*FTable, TRecordSlots::Live);
  }

  // Code -> version and notes of the live records.
  std::map<int32_t, TRecordState> Records() {
    std::map<int32_t, TRecordState> records;
    TKuraDataFile& data = FTable->DataFile();
    std::vector<uint8_t> record = data.CreateRecord();
    for (uint32_t n = 1; n <= data.PhysicalRecordsUsed(); ++n) {
      data.ReadRecord(n, record);
      if (record[0] != KuraRecordLive) continue;
      const auto notes = TKuraRecordBlobs(data, *FTable->BlobFile()).LoadBlob(record, n, 3);
      records[int32_t(data.Fields().GetField(record, 1).AsInt64())] = {
          VersionOf(std::string(data.Fields().GetField(record, 2).Text())),
          std::string(notes.begin(), notes.end())};
    }
    return records;
  }

  std::vector<std::string> Lines;

 private:
  static TMD5Digest Hash(const std::vector<uint8_t>& record) {
    TMD5Digest hash{};
    std::copy_n(record.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
    return hash;
  }

  TKuraEngineInstance FEngine;
  TKuraDatabaseManager* FDatabase = nullptr;
  TKuraTableManager* FTable = nullptr;
};

// After a crash: verification truthful and read-only; repair consistent;
// every returned post there. Settles the journal.
void CheckAfterCrash(const fs::path& folder, TJournal& journal) {
  TInspector inspector(folder.string());
  const auto before = FolderSnapshot(folder);
  const bool sound = inspector.Run(true);
  EXPECT_EQ(FolderSnapshot(folder), before) << "verification wrote";
  const std::string found = inspector.Inconsistency();
  if (sound) {
    EXPECT_EQ(found, "") << "verification called an unsound table sound";
  }
  inspector.Run(false);
  EXPECT_TRUE(inspector.Run(true)) << "not sound after repair";
  EXPECT_EQ(inspector.Inconsistency(), "");
  const std::map<int32_t, TRecordState> records = inspector.Records();
  for (const auto& [code, state] : journal.Returned) {
    const auto it = records.find(code);
    ASSERT_NE(it, records.end()) << "posted record " << code << " lost";
    if (journal.InFlight.Code != code) {
      EXPECT_EQ(it->second.Version, state.Version) << code;
      EXPECT_EQ(it->second.Notes, state.Notes) << code;
    } else {
      EXPECT_TRUE(it->second.Version == state.Version ||
                  it->second.Version == journal.InFlight.Version);
    }
  }
  journal.Settle(records);
}

void CreateTable(const std::string& folder, TKuraOS* os = nullptr) {
  TKuraEngineInstance engine(os);
  engine.SetActive(true);
  engine.Manager()
      .StartSession()
      .OpenDatabase("Crash", folder)
      .CreateTable(CrashTableName, CrashTableParams());
}

void ReadJournal(int fd, TJournal& journal) {
  TJournalEntry entry{};
  while (read(fd, &entry, sizeof entry) == ssize_t(sizeof entry)) journal.Add(entry);
}

TEST(CrashRepair, WorkerKilledAtRandomMomentsLosesNoReturnedPost) {
  TempDir dir;
  CreateTable(dir.Path().string());
  std::mt19937 random(20261212);
  TJournal journal;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const std::string seed = std::to_string(random());
    const pid_t child = fork();
    if (child == 0) {
      close(pipeFds[0]);
      const std::string fd = std::to_string(pipeFds[1]);
      execl("/proc/self/exe", "test_engine_crash", "--crash-worker", dir.Path().c_str(), fd.c_str(),
            seed.c_str(), nullptr);
      _exit(127);
    }
    close(pipeFds[1]);
    // Kill only once the worker is at work: after its first returned post.
    TJournalEntry entry{};
    while (read(pipeFds[0], &entry, sizeof entry) == ssize_t(sizeof entry)) {
      journal.Add(entry);
      if (entry.Kind == 'E') break;
    }
    usleep(useconds_t(random() % 40000));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ReadJournal(pipeFds[0], journal);
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status)) << "worker stopped by itself: " << WEXITSTATUS(status);
    CheckAfterCrash(dir.Path(), journal);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(journal.Returned.size(), 40u);
}

// Power loss: every write not yet synced is dropped. The posts run in this
// process over the fault layer; a write fails at a random call (the moment
// the power goes), every later one fails too, and the unsynced writes are
// undone.
TEST(CrashRepair, PowerLossDropsOnlyUnsyncedWrites) {
  TempDir dir;
  TKuraFaultOS faults(KuraOS());
  CreateTable(dir.Path().string());
  std::mt19937 random(1212);
  TJournal journal;
  int32_t nextCode = 1;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    {
      TKuraEngineInstance engine(&faults);
      engine.SetActive(true);
      TKuraSessionManager& session = engine.Manager().StartSession();
      session.SetForceBufferFlush(true);
      TKuraCursor cursor(session.OpenDatabase("Crash", dir.Path().string()), CrashTableName);
      cursor.OpenCursor();
      faults.RecordUnsynced(true);
      faults.Fail(TKuraFaultOp::Write, 1 + random() % 120, EIO, true);
      try {
        for (;;) {
          const int32_t code = nextCode++;
          std::vector<uint8_t> record = cursor.NewRecordBuffer();
          cursor.InitRecord(record);
          cursor.Fields().PutField(record, 1, TKuraValue::Integer(code));
          cursor.Fields().PutField(record, 2, TKuraValue::String(NameFor(code, 0)));
          const std::string notes = NotesFor(code, 0);
          journal.Add({'B', code, 0});
          cursor.OpenBlob(3, record, 2);
          cursor.PutBlob(3, record, 0,
                         std::span(reinterpret_cast<const uint8_t*>(notes.data()), notes.size()));
          cursor.AppendRecord(record);
          cursor.FreeBlob(3, record);
          journal.Add({'E', code, 0});
        }
      } catch (const EKuraEngineError&) {
      }
      faults.SimulateCrash();
      cursor.FreeAllBlobs();
    }  // the engine goes while every write still fails
    faults.RecordUnsynced(false);
    faults.Heal();
    CheckAfterCrash(dir.Path(), journal);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace kura::test

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == "--crash-worker") {
    return kura::test::RunCrashWorker(argv[2], std::atoi(argv[3]), unsigned(std::atol(argv[4])));
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
