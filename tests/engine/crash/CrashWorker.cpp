/*
 * Posts records to the crash table in an endless loop through one cursor whose session forces
 * every flush, journaling each post to a pipe. The constructor opens the engine and cursor, then
 * reads the stored records into FVersions, so a worker restarted after a crash continues every
 * code at its stored version. Run chooses between appending a new code and modifying a known one.
 * Each post writes a 'B' entry, fills the name and notes, posts and releases the blob, then
 * updates FVersions and writes 'E'.
 */
#include "CrashWorker.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <random>
#include <span>
#include <vector>

#include "CrashTable.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"

namespace kura::test {

namespace {

class TWorker {
 public:
  TWorker(const std::string& folder, int journalFd, unsigned seed)
      : FJournal(journalFd), FRandom(seed) {
    FEngine.SetActive(true);
    TKuraSessionManager& session = FEngine.Manager().StartSession();
    session.SetForceBufferFlush(true);
    TKuraDatabaseManager& database = session.OpenDatabase("Crash", folder);
    FCursor = std::make_unique<TKuraCursor>(database, CrashTableName);
    FCursor->OpenCursor();
    ReadVersions();
  }

  void Run() {
    for (;;) {
      // Two rounds in three append a new code; with no known records the worker always appends.
      if (FVersions.empty() || FRandom() % 3 != 0) {
        Append(FNextCode++);
      } else {
        auto it = FVersions.begin();
        // A random index into the map picks one known code, each with equal chance.
        std::advance(it, FRandom() % FVersions.size());
        Modify(it->first);
      }
    }
  }

 private:
  // Scans every record from the start; FNextCode ends one past the highest code seen, so appends
  // never reuse a code under the unique primary index.
  void ReadVersions() {
    std::vector<uint8_t> record = FCursor->NewRecordBuffer();
    FCursor->SetToBegin();
    while (FCursor->GetNextRecord(record) == 0) {
      const int32_t code = int32_t(FCursor->Fields().GetField(record, 1).AsInt64());
      FVersions[code] = VersionOf(std::string(FCursor->Fields().GetField(record, 2).Text()));
      FNextCode = std::max(FNextCode, code + 1);
    }
  }
  // The entry goes out as raw struct bytes in one write, matching the size the reader expects; a
  // failed write is ignored.
  void Note(char kind, int32_t code, int32_t version) {
    const TJournalEntry entry{kind, code, version};
    (void)!write(FJournal, &entry, sizeof entry);
  }
  void Fill(std::vector<uint8_t>& record, int32_t code, int32_t version) {
    FCursor->Fields().PutField(record, 2, TKuraValue::String(NameFor(code, version)));
    const std::string notes = NotesFor(code, version);
    FCursor->OpenBlob(3, record, 2);
    // Truncating to 0 first makes the blob exactly as long as the new notes even when the previous
    // version was longer.
    FCursor->TruncateBlob(3, record, 0);
    FCursor->PutBlob(3, record, 0,
                     std::span(reinterpret_cast<const uint8_t*>(notes.data()), notes.size()));
  }
  void Append(int32_t code) {
    std::vector<uint8_t> record = FCursor->NewRecordBuffer();
    FCursor->InitRecord(record);
    FCursor->Fields().PutField(record, 1, TKuraValue::Integer(code));
    // 'B' goes out before any change, while 'E' and the new FVersions entry follow only after
    // AppendRecord returned, so an 'E' marks a completed post.
    Note('B', code, 0);
    Fill(record, code, 0);
    FCursor->AppendRecord(record);
    // Releases the blob opened in Fill once the post has written it.
    FCursor->FreeBlob(3, record);
    FVersions[code] = 0;
    Note('E', code, 0);
  }
  void Modify(int32_t code) {
    std::vector<uint8_t> record = FCursor->NewRecordBuffer();
    FCursor->Fields().PutField(record, 1, TKuraValue::Integer(code));
    FCursor->SetIndexPos(0);
    // A code not found, or a read that fails, ends the round with no journal entry.
    if (!FCursor->SetToKey(FCursor->GetKeyValues(record), 0, false)) return;
    // The lock compares the slot with the record as this worker read it.
    if (FCursor->GetCurrentRecord(record) != 0) return;
    if (FCursor->GetCurrentRecord(record, true) != 0) return;
    // Each returned modify raises the version by exactly one.
    const int32_t version = FVersions[code] + 1;
    Note('B', code, version);
    Fill(record, code, version);
    FCursor->ModifyRecord(record);
    FCursor->FreeBlob(3, record);
    FVersions[code] = version;
    Note('E', code, version);
  }

  int FJournal;
  std::mt19937 FRandom;
  // FEngine is declared before FCursor, so the cursor is destroyed first.
  TKuraEngineInstance FEngine;
  std::unique_ptr<TKuraCursor> FCursor;
  std::map<int32_t, int32_t> FVersions;
  int32_t FNextCode = 1;
};

}  // namespace

// An exception that escapes becomes exit status 3 with its message on stderr, which the parent
// sees as a normal exit instead of the kill it expects.
int RunCrashWorker(const std::string& folder, int journalFd, unsigned seed) {
  try {
    TWorker(folder, journalFd, seed).Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "crash worker: %s\n", e.what());
    return 3;
  }
  return 0;
}

}  // namespace kura::test
