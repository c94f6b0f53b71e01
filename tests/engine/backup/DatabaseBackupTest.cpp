// Database backups: the file layout, round trips into an empty folder with
// and without compression, restoring a chosen table, the log and progress,
// and damaged or crafted backup files, which must leave the tables that a
// restore would replace exactly as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "engine/backup/TKuraDatabaseBackup.h"
#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/crypto/TKuraMD5.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraScopedOS.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestField.h"

namespace kura {
namespace {

namespace fs = std::filesystem;
using test::Field;
using test::TempDir;
using TBytes = std::vector<uint8_t>;

// Reads a whole file into a byte vector. A file that cannot be opened gives an empty vector, which
// TableFiles relies on for tables without a blob file.
TBytes ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return TBytes(std::istreambuf_iterator<char>(in), {});
}

// Truncates and rewrites the file. The tests use this to put damaged or crafted bytes in place of
// a backup they made.
void WriteAll(const fs::path& path, const TBytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Sets the table read, write and transaction lock timeouts to 1 before activating the instance, so
// every session of the fixture starts on an active engine with short lock waits.
struct TActiveEngine {
  TActiveEngine() {
    Instance.SetTableReadLockTimeout(1);
    Instance.SetTableWriteLockTimeout(1);
    Instance.SetTableTransLockTimeout(1);
    Instance.SetActive(true);
  }
  TKuraEngineInstance Instance;
};

class DatabaseBackupTest : public ::testing::Test {
 protected:
  // Source gets Notes with three records and long memos, and Plain with 40 records. Every test
  // backs up from these.
  void SetUp() override {
    MakeNotes(Source, {"日記の一行目", "second", "三番目"});
    MakePlain(Source, 40);
  }

  // Notes: ID, Name (Japanese text) and a memo holding a long blob.
  void MakeNotes(TKuraDatabaseManager& db, const std::vector<std::string>& names) {
    // The memo is field 3, the blob field; Name holds up to 40 characters, enough for the Japanese
    // names.
    TKuraTableCreateParams params;
    params.Fields = {Field("ID", dtInteger), Field("Name", dtString, 40),
                     Field("Memo", dtBlob, 0, sbMemo)};
    params.Overwrite = true;
    db.CreateTable("Notes", params);
    TKuraTableManager& table = db.OpenTable("Notes");
    TKuraRecordBlobs blobs(table.DataFile(), *table.BlobFile());
    // Record i gets ID i+1 and a memo of 3000*(i+1) copies of 'a'+i. For example, the third record
    // holds 9000 'c', as the restore test expects.
    for (size_t i = 0; i < names.size(); ++i) {
      TBytes record = table.DataFile().CreateRecord();
      table.DataFile().Fields().PutField(record, 1, TKuraValue::Integer(int32_t(i + 1)));
      table.DataFile().Fields().PutField(record, 2, TKuraValue::String(names[i]));
      std::string memo(3000 * (i + 1), char('a' + i));
      TKuraBlobValue blob{3, {reinterpret_cast<const uint8_t*>(memo.data()), memo.size()}};
      blobs.InsertRecord(record, {&blob, 1});
    }
    // The blobs are flushed before the table buffers, and the table is then closed, so the files
    // on disk are complete before a backup or comparison reads them.
    blobs.Flush(true);
    table.FlushBuffers(true, true);
    db.CloseTable(table);
  }

  // IDs run 0..count-1 and Name stays as CreateRecord left it. The table has no blob field, so it
  // has no .blb file.
  void MakePlain(TKuraDatabaseManager& db, int count) {
    TKuraTableCreateParams params;
    params.Fields = {Field("ID", dtInteger), Field("Name", dtString, 10)};
    params.Overwrite = true;
    db.CreateTable("Plain", params);
    TKuraTableManager& table = db.OpenTable("Plain");
    for (int i = 0; i < count; ++i) {
      TBytes record = table.DataFile().CreateRecord();
      table.DataFile().Fields().PutField(record, 1, TKuraValue::Integer(i));
      table.DataFile().InsertRecord(record);
    }
    table.FlushBuffers(true, true);
    db.CloseTable(table);
  }

  // The backup lives in its own folder, so listings of TargetDir show only table files and the
  // lock file.
  std::string BackupFile() const { return Work.File("db.kbk"); }

  // The default list names Plain with its extension. The layout test shows it is stored as
  // "Plain", so the extension is accepted and dropped. The last argument is the compression level,
  // and 0 writes the entries uncompressed.
  bool MakeBackup(int level, const std::vector<std::string>& tables = {"Notes", "Plain.dat"}) {
    TKuraDatabaseBackup backup(Source);
    return backup.Backup(BackupFile(), "nightly", false, false, tables, level);
  }

  // Concatenates a table's .dat, .idx and .blb contents, each followed by a marker byte ('d', 'i',
  // 'b'). Bytes that moved from one file to another therefore do not compare equal, and a missing
  // file adds only its marker.
  static TBytes TableFiles(const fs::path& folder, const std::string& table) {
    TBytes all;
    for (const char* ext : {".dat", ".idx", ".blb"}) {
      TBytes part = ReadAll(folder / (table + ext));
      all.insert(all.end(), part.begin(), part.end());
      all.push_back(ext[1]);
    }
    return all;
  }

  // Sorted so that comparisons do not depend on the order the directory yields entries.
  static std::vector<std::string> FolderListing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // Members are initialized in declaration order: the folders exist and the engine is active
  // before the session starts and opens Source and Target on those folders.
  TempDir SourceDir, TargetDir, Work;
  TActiveEngine Active;
  TKuraSessionManager& Session = Active.Instance.Manager().StartSession();
  TKuraDatabaseManager& Source = Session.OpenDatabase("Source", SourceDir.Path().string());
  TKuraDatabaseManager& Target = Session.OpenDatabase("Target", TargetDir.Path().string());
};

// Reads the layout back with plain stream reads.
class TLayoutReader {
 public:
  // Walks the backup bytes with a cursor that only moves forward.
  explicit TLayoutReader(TBytes bytes) : FBytes(std::move(bytes)) {}
  // Copies `size` bytes into the first bytes of a zeroed int64, so a 4-byte count reads as its
  // value in host byte order.
  int64_t Int(int size) {
    int64_t value = 0;
    std::memcpy(&value, Take(size), size_t(size));
    return value;
  }
  // One length byte followed by that many bytes, so a stored name is at most 255 bytes long.
  std::string Text() {
    size_t length = *Take(1);
    return std::string(reinterpret_cast<const char*>(Take(length)), length);
  }
  // The EXPECT reports a read past the end of the bytes. The cursor advances in every case.
  const uint8_t* Take(size_t size) {
    EXPECT_LE(FPos + size, FBytes.size());
    const uint8_t* at = FBytes.data() + FPos;
    FPos += size;
    return at;
  }
  size_t Left() const { return FBytes.size() - FPos; }

 private:
  TBytes FBytes;
  size_t FPos = 0;
};

TEST_F(DatabaseBackupTest, UncompressedFileHoldsHeaderAndEntriesInOrder) {
  ASSERT_TRUE(MakeBackup(0));
  TLayoutReader file(ReadAll(BackupFile()));
  // The first 16 bytes are the MD5 digest of the text "KURA_SIG", followed by an 8-byte value of
  // 45000.
  const TMD5Digest signature = KuraMD5Text("KURA_SIG");
  EXPECT_EQ(std::memcmp(file.Take(16), signature.data(), 16), 0);
  EXPECT_EQ(file.Int(8), 45000);
  double created = 0;
  std::memcpy(&created, file.Take(8), 8);
  // The creation time is a double day count; it must be within one day of today minus
  // kKuraDateDelta.
  EXPECT_NEAR(created, double(KuraToday() - kKuraDateDelta), 1.0);
  EXPECT_EQ(file.Text(), "nightly");
  // The head ends with a 4-byte table count and one name per table, before any file entry.
  EXPECT_EQ(file.Int(4), 2);
  EXPECT_EQ(file.Text(), "Notes");
  EXPECT_EQ(file.Text(), "Plain");
  struct TExpect {
    std::string Table;
    int Blobs;
    std::vector<std::string> Files;
  };
  // Each file entry is its name, then an 8-byte size and the raw contents. Only a table's first
  // file, the data file, also carries a 4-byte blob field count. Notes has one blob field; Plain
  // has none and no .blb entry.
  for (const TExpect& expect : {TExpect{"Notes", 1, {"Notes.dat", "Notes.idx", "Notes.blb"}},
                                TExpect{"Plain", 0, {"Plain.dat", "Plain.idx"}}}) {
    for (size_t i = 0; i < expect.Files.size(); ++i) {
      EXPECT_EQ(file.Text(), expect.Files[i]);
      if (i == 0) {
        EXPECT_EQ(file.Int(4), expect.Blobs);
      }
      const TBytes original = ReadAll(SourceDir.Path() / expect.Files[i]);
      ASSERT_EQ(file.Int(8), int64_t(original.size()));
      const uint8_t* contents = file.Take(original.size());
      EXPECT_EQ(TBytes(contents, contents + original.size()), original) << expect.Files[i];
    }
  }
  // At level 0 exactly 32 bytes follow the last entry.
  EXPECT_EQ(file.Left(), 32u);  // the seal
}

TEST_F(DatabaseBackupTest, RestoreIntoEmptyFolderReproducesEveryFile) {
  // Restores at levels 0, 1 and 9 into the same Target, so every pass after the first replaces
  // tables that already exist.
  for (int level : {0, 1, 9}) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(MakeBackup(level));
    TKuraDatabaseBackup restore(Target);
    // "notes" in lower case still selects the stored Notes table.
    ASSERT_TRUE(restore.Restore(BackupFile(), {"notes", "Plain"}, false, false))
        << restore.LastError();
    EXPECT_EQ(TableFiles(TargetDir.Path(), "Notes"), TableFiles(SourceDir.Path(), "Notes"));
    EXPECT_EQ(TableFiles(TargetDir.Path(), "Plain"), TableFiles(SourceDir.Path(), "Plain"));
    TKuraTableManager& notes = Target.OpenTable("Notes");
    EXPECT_EQ(notes.DataFile().GetRecordCount(), 3);
    TKuraRecordBlobs blobs(notes.DataFile(), *notes.BlobFile());
    TBytes record = notes.DataFile().CreateRecord();
    // Record 3 is the third note: Name "三番目" and a memo of 3000*3 = 9000 'c' ('a'+2).
    notes.DataFile().ReadRecord(3, record);
    EXPECT_EQ(notes.DataFile().Fields().GetField(record, 2).Text(), "三番目");
    EXPECT_EQ(blobs.LoadBlob(record, 3, 3), TBytes(9000, 'c'));
    Target.CloseTable(notes);
    // Restore works through files whose names contain ".rst", and none may be left behind after
    // success.
    for (const std::string& name : FolderListing(TargetDir.Path())) {
      EXPECT_EQ(name.find(".rst"), std::string::npos) << name;
    }
  }
}

TEST_F(DatabaseBackupTest, RestoringTheSecondTableSkipsTheFirstExactly) {
  // Level 6 checks that a restore of Plain alone steps over Notes' compressed entries and still
  // finds Plain's data exactly.
  for (int level : {0, 6}) {
    SCOPED_TRACE(level);
    ASSERT_TRUE(MakeBackup(level));
    TempDir other;
    TKuraDatabaseManager& db = Session.OpenDatabase("Other", other.Path().string());
    TKuraDatabaseBackup restore(db);
    ASSERT_TRUE(restore.Restore(BackupFile(), {"Plain"}, false, false)) << restore.LastError();
    EXPECT_EQ(ReadAll(other.Path() / "Plain.dat"), ReadAll(SourceDir.Path() / "Plain.dat"));
    EXPECT_FALSE(fs::exists(other.Path() / "Notes.dat"));
    Session.CloseDatabase(db);
  }
}

TEST_F(DatabaseBackupTest, RestoreReplacesAnExistingTableAndItsStaleBlobFile) {
  // Target already holds a one-record Notes with its own blob file. After the restore only the
  // three restored Notes files and kura.lck may remain.
  MakeNotes(Target, {"old"});
  ASSERT_TRUE(MakeBackup(0, {"Notes"}));
  TKuraDatabaseBackup restore(Target);
  ASSERT_TRUE(restore.Restore(BackupFile(), {"Notes"}, false, false)) << restore.LastError();
  EXPECT_EQ(TableFiles(TargetDir.Path(), "Notes"), TableFiles(SourceDir.Path(), "Notes"));
  EXPECT_EQ(FolderListing(TargetDir.Path()),
            (std::vector<std::string>{"Notes.blb", "Notes.dat", "Notes.idx", "kura.lck"}));
}

TEST_F(DatabaseBackupTest, InMemoryDatabasesBackUpAndRestore) {
  // Both databases are opened with paths that are not folders under TargetDir. The final listing
  // shows the restore wrote nothing into the on-disk target folder.
  TKuraDatabaseManager& memory = Session.OpenDatabase("Memory", "MemorySource");
  MakeNotes(memory, {"メモリ", "two"});
  TKuraDatabaseBackup backup(memory);
  ASSERT_TRUE(backup.Backup(BackupFile(), "", false, false, {"Notes"}, 5)) << backup.LastError();
  TKuraDatabaseManager& other = Session.OpenDatabase("Memory", "MemoryTarget");
  TKuraDatabaseBackup restore(other);
  ASSERT_TRUE(restore.Restore(BackupFile(), {"Notes"}, false, false)) << restore.LastError();
  TKuraTableManager& notes = other.OpenTable("Notes");
  EXPECT_EQ(notes.DataFile().GetRecordCount(), 2);
  TBytes record = notes.DataFile().CreateRecord();
  notes.DataFile().ReadRecord(1, record);
  EXPECT_EQ(notes.DataFile().Fields().GetField(record, 2).Text(), "メモリ");
  EXPECT_EQ(TKuraRecordBlobs(notes.DataFile(), *notes.BlobFile()).LoadBlob(record, 1, 3),
            TBytes(3000, 'a'));
  other.CloseTable(notes);
  EXPECT_EQ(FolderListing(TargetDir.Path()), std::vector<std::string>{"kura.lck"});
}

TEST_F(DatabaseBackupTest, BackupInfoTellsWhatTheFileHolds) {
  ASSERT_TRUE(MakeBackup(3));
  TKuraDatabaseBackup info(Target);
  std::string description;
  // The stale entry checks that BackupInfo replaces the vector rather than appending to it.
  std::vector<std::string> tables = {"stale"};
  TDateTime created = 0;
  ASSERT_TRUE(info.BackupInfo(BackupFile(), description, tables, created));
  EXPECT_EQ(description, "nightly");
  EXPECT_EQ(tables, (std::vector<std::string>{"Notes", "Plain"}));
  // 40000 is a low bound for the day count of a backup made today.
  EXPECT_GT(created, 40000.0);

  TBytes bytes = ReadAll(BackupFile());
  // Byte 5 lies inside the 16-byte signature digest, so the file no longer starts with the
  // expected signature.
  bytes[5] ^= 0x40;  // the signature digest
  WriteAll(BackupFile(), bytes);
  EXPECT_FALSE(info.BackupInfo(BackupFile(), description, tables, created));
  EXPECT_EQ(info.LastErrorCode(), KURA_BADSIGNATURE);
  // On failure the table list is cleared, not left holding the previous answer.
  EXPECT_TRUE(tables.empty());
}

TEST_F(DatabaseBackupTest, LogAndProgressFollowTheWork) {
  TKuraDatabaseBackup backup(Source);
  std::vector<std::string> log;
  std::map<std::string, int> last;
  backup.SetOnLog([&](const std::string& line) { log.push_back(line); });
  // Each status must report non-decreasing percentages, and the map keeps the last one reported
  // for each status.
  backup.SetOnSteppedProgress([&](const std::string& status, int percent) {
    EXPECT_GE(percent, last[status]);
    last[status] = percent;
  });
  ASSERT_TRUE(backup.Backup(BackupFile(), "", true, true, {"Notes"}, 0));
  // Eight lines: database start, file created, table start, one line per data, index and BLOB file
  // with its byte size, table completed, database completed.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0].rfind("Backup of database Source started at ", 0), 0u);
  EXPECT_EQ(log[1], "Backup file " + BackupFile() + " created");
  EXPECT_EQ(log[2], "Starting backup of table Notes");
  const auto size = [&](const char* ext) {
    return std::to_string(fs::file_size(SourceDir.Path() / (std::string("Notes") + ext)));
  };
  EXPECT_EQ(log[3], "Backing up table Notes (data) " + size(".dat") + " bytes");
  EXPECT_EQ(log[4], "Backing up table Notes (index) " + size(".idx") + " bytes");
  EXPECT_EQ(log[5], "Backing up table Notes (BLOBs) " + size(".blb") + " bytes");
  EXPECT_EQ(log[6], "Backup of table Notes completed");
  EXPECT_EQ(log[7].rfind("Backup of database Source completed at ", 0), 0u);
  // Each of the three parts of Notes ends at 100 percent. The statuses call the index part
  // "indexes", while the backup log line says "index".
  EXPECT_EQ(last, (std::map<std::string, int>{
                      {"Notes (data)", 100}, {"Notes (indexes)", 100}, {"Notes (BLOBs)", 100}}));

  log.clear();
  TKuraDatabaseBackup restore(Target);
  restore.SetOnLog([&](const std::string& line) { log.push_back(line); });
  ASSERT_TRUE(restore.Restore(BackupFile(), {"Notes"}, true, false));
  // Restore also logs eight lines, and it names the index part "indexes".
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[1], "Backup file " + BackupFile() + " read");
  EXPECT_EQ(log[2], "Starting restore of table Notes");
  EXPECT_EQ(log[3], "Restoring table Notes (data) " + size(".dat") + " bytes");
  EXPECT_EQ(log[4], "Restoring table Notes (indexes) " + size(".idx") + " bytes");
  EXPECT_EQ(log[6], "Restore of table Notes completed");
}

TEST_F(DatabaseBackupTest, FailedBackupLeavesNoFile) {
  TKuraDatabaseBackup backup(Source);
  std::vector<std::string> log;
  backup.SetOnLog([&](const std::string& line) { log.push_back(line); });
  // Notes comes first and "Missing" does not exist, so the backup fails with KURA_OSENOENT while
  // already under way.
  EXPECT_FALSE(backup.Backup(BackupFile(), "", true, false, {"Notes", "Missing"}, 0));
  EXPECT_EQ(backup.LastErrorCode(), KURA_OSENOENT);
  EXPECT_FALSE(fs::exists(BackupFile()));
  // The last log line carries the same text as LastError.
  EXPECT_EQ(log.back(), "Error during backup of database Source - " + backup.LastError());
}

// Damage at many places: each restore fails and the tables it would have
// replaced keep every byte; no temporary file is left behind.
TEST_F(DatabaseBackupTest, DamagedBackupNeverTouchesTheOldTables) {
  // Target gets its own Notes and Plain first, and their bytes and the folder listing are kept to
  // compare after each failed restore.
  MakeNotes(Target, {"kept"});
  MakePlain(Target, 3);
  const TBytes notesBefore = TableFiles(TargetDir.Path(), "Notes");
  const TBytes plainBefore = TableFiles(TargetDir.Path(), "Plain");
  const std::vector<std::string> listing = FolderListing(TargetDir.Path());
  for (int level : {0, 6}) {
    ASSERT_TRUE(MakeBackup(level));
    const TBytes good = ReadAll(BackupFile());
    std::vector<std::pair<std::string, TBytes>> cases;
    // Cuts run from inside the signature (10) to a file short by only its last byte (size-1),
    // which leaves just the seal incomplete.
    for (size_t cut : {size_t(10), size_t(60), good.size() / 3, good.size() / 2, good.size() - 40,
                       good.size() - 1}) {
      cases.push_back({"cut at " + std::to_string(cut), TBytes(good.begin(), good.begin() + cut)});
    }
    // With the 16-byte signature and 8-byte version first, offset 30 falls inside the creation
    // date. size-33 is the last byte before the 32-byte seal, and size-5 lies inside the seal.
    for (size_t at :
         {size_t(30), good.size() / 4, good.size() / 2, good.size() - 33, good.size() - 5}) {
      TBytes flipped = good;
      flipped[at] ^= 0x01;
      cases.push_back({"flip at " + std::to_string(at), flipped});
    }
    TBytes extra = good;
    extra.push_back(0);
    cases.push_back({"one byte more", extra});
    for (const auto& [what, bytes] : cases) {
      SCOPED_TRACE("level " + std::to_string(level) + ", " + what);
      WriteAll(BackupFile(), bytes);
      TKuraDatabaseBackup restore(Target);
      // Every case must fail with a nonzero code and leave both tables and the folder listing as
      // they were.
      EXPECT_FALSE(restore.Restore(BackupFile(), {"Notes", "Plain"}, false, false));
      EXPECT_NE(restore.LastErrorCode(), 0);
      EXPECT_EQ(TableFiles(TargetDir.Path(), "Notes"), notesBefore);
      EXPECT_EQ(TableFiles(TargetDir.Path(), "Plain"), plainBefore);
      EXPECT_EQ(FolderListing(TargetDir.Path()), listing);
    }
  }
}

// A backup written without the seal is still restored, and its structure
// alone must then catch a cut.
TEST_F(DatabaseBackupTest, UnsealedBackupRestoresAndItsCutIsFound) {
  ASSERT_TRUE(MakeBackup(0));
  TBytes bytes = ReadAll(BackupFile());
  // Dropping the 32 seal bytes leaves an unsealed backup that still restores.
  bytes.resize(bytes.size() - 32);
  WriteAll(BackupFile(), bytes);
  TKuraDatabaseBackup restore(Target);
  ASSERT_TRUE(restore.Restore(BackupFile(), {"Plain"}, false, false)) << restore.LastError();
  EXPECT_EQ(ReadAll(TargetDir.Path() / "Plain.dat"), ReadAll(SourceDir.Path() / "Plain.dat"));
  // Seven more bytes cut away end the last entry, Plain.idx, early. Plain.dat is removed first, so
  // a failed restore must not create it again.
  bytes.resize(bytes.size() - 7);
  WriteAll(BackupFile(), bytes);
  fs::remove(TargetDir.Path() / "Plain.dat");
  EXPECT_FALSE(restore.Restore(BackupFile(), {"Plain"}, false, false));
  EXPECT_FALSE(fs::exists(TargetDir.Path() / "Plain.dat"));
}

// Refuses the n-th file rename (1-based), like a folder that turns
// read-only half-way.
class TRenameFault : public TKuraFaultOS {
 public:
  // Renames is incremented before the compare, so the first rename counts as 1. A failing value of
  // 0 never matches, and the fault then only counts renames.
  TRenameFault(TKuraOS& inner, int failing) : TKuraFaultOS(inner), FFailing(failing) {}
  int Rename(const std::string& from, const std::string& to) override {
    return ++Renames == FFailing ? EACCES : TKuraFaultOS::Rename(from, to);
  }
  int Renames = 0;

 private:
  int FFailing;
};

// The swap renames the old files aside and the new ones in: a failure at
// any rename puts every old file back.
TEST_F(DatabaseBackupTest, FailedSwapPutsTheOldTablesBack) {
  // The first pass uses failing 0 only to learn how many renames a successful swap of both tables
  // makes.
  ASSERT_TRUE(MakeBackup(0));
  int renames = 0;
  {
    MakeNotes(Target, {"kept"});
    MakePlain(Target, 3);
    TRenameFault counting(KuraOS(), 0);
    TKuraScopedOS scope(counting);
    TKuraDatabaseBackup restore(Target);
    ASSERT_TRUE(restore.Restore(BackupFile(), {"Notes", "Plain"}, false, false));
    renames = counting.Renames;
  }
  // Notes has three files and Plain two, so 5 old files go aside and 5 new ones come in.
  ASSERT_EQ(renames, 10);  // five old files aside, five new ones in
  // Each rename fails in turn on freshly made tables, and every time the old bytes and listing
  // must come back unchanged.
  for (int failing = 1; failing <= renames; ++failing) {
    SCOPED_TRACE(failing);
    MakeNotes(Target, {"kept"});
    MakePlain(Target, 3);
    const TBytes notesBefore = TableFiles(TargetDir.Path(), "Notes");
    const TBytes plainBefore = TableFiles(TargetDir.Path(), "Plain");
    const std::vector<std::string> listing = FolderListing(TargetDir.Path());
    TRenameFault fault(KuraOS(), failing);
    // The scope routes the engine's file operations through the fault until the end of the
    // iteration.
    TKuraScopedOS scope(fault);
    TKuraDatabaseBackup restore(Target);
    EXPECT_FALSE(restore.Restore(BackupFile(), {"Notes", "Plain"}, false, false));
    EXPECT_EQ(TableFiles(TargetDir.Path(), "Notes"), notesBefore);
    EXPECT_EQ(TableFiles(TargetDir.Path(), "Plain"), plainBefore);
    EXPECT_EQ(FolderListing(TargetDir.Path()), listing);
  }
}

// Without a seal only the structure guards a restore: changed bytes in the
// head and the first entry's names and sizes fail cleanly or restore, and
// leave no temporary file behind.
TEST_F(DatabaseBackupTest, ChangedStructureOfAnUnsealedBackupFailsCleanly) {
  ASSERT_TRUE(MakeBackup(0));
  TBytes good = ReadAll(BackupFile());
  good.resize(good.size() - 32);
  // The first 16 bytes (the signature) are left alone. In this level-0 layout, 16..77 covers the
  // version, date, "nightly", the table count, both names, "Notes.dat", its blob count and size,
  // and 78..119 falls in the Notes.dat contents.
  for (size_t at = 16; at < 120; ++at) {
    SCOPED_TRACE(at);
    TBytes bytes = good;
    bytes[at] ^= 0x5A;
    WriteAll(BackupFile(), bytes);
    TKuraDatabaseBackup restore(Target);
    // A changed byte may still give a restorable file. Only a failure must carry a message.
    if (!restore.Restore(BackupFile(), {"Notes", "Plain"}, false, false)) {
      EXPECT_NE(restore.LastError(), "");
    }
    for (const std::string& name : FolderListing(TargetDir.Path())) {
      EXPECT_EQ(name.find(".rst"), std::string::npos) << name;
    }
  }
}

TEST_F(DatabaseBackupTest, OpenTargetTableIsRefusedAndKept) {
  MakePlain(Target, 2);
  ASSERT_TRUE(MakeBackup(0));
  const TBytes before = TableFiles(TargetDir.Path(), "Plain");
  // An open table in Target is refused with KURA_OSEACCES, and its files must keep their bytes
  // after it is closed.
  TKuraTableManager& open = Target.OpenTable("Plain");
  TKuraDatabaseBackup restore(Target);
  EXPECT_FALSE(restore.Restore(BackupFile(), {"Plain"}, false, false));
  EXPECT_EQ(restore.LastErrorCode(), KURA_OSEACCES);
  Target.CloseTable(open);
  EXPECT_EQ(TableFiles(TargetDir.Path(), "Plain"), before);
}

// A crafted entry naming a file outside the folder, or another table's file.
TEST_F(DatabaseBackupTest, StoredNamesMustBeTheRestoredTablesOwnFiles) {
  struct TCase {
    std::string Data, Index;
  };
  // Cases: a parent-folder path, a data file paired with another table's index, and an index in a
  // subfolder.
  for (const TCase& c : {TCase{"../Evil.dat", "../Evil.idx"}, TCase{"Evil.dat", "Plain.idx"},
                         TCase{"Evil.dat", "sub/Evil.idx"}}) {
    SCOPED_TRACE(c.Data + " " + c.Index);
    TBytes file;
    auto put = [&](const void* p, size_t n) {
      file.insert(file.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    };
    auto text = [&](const std::string& s) {
      // One length byte then the text, matching TLayoutReader::Text.
      uint8_t n = uint8_t(s.size());
      put(&n, 1);
      put(s.data(), s.size());
    };
    const TMD5Digest signature = KuraMD5Text("KURA_SIG");
    // The fields follow the layout the first test reads: signature, version, date, description,
    // count, table name, then each file as name, (blob count for the data file), size and
    // contents. No seal is written.
    int64_t version = 45000, size = 3;
    double created = 45000;
    int32_t count = 1, blobs = 0;
    put(signature.data(), 16);
    put(&version, 8);
    put(&created, 8);
    text("x");
    put(&count, 4);
    text("Evil");
    text(c.Data);
    put(&blobs, 4);
    put(&size, 8);
    put("abc", 3);
    text(c.Index);
    put(&size, 8);
    put("abc", 3);
    WriteAll(BackupFile(), file);
    TKuraDatabaseBackup restore(Target);
    // Both the plain and the path-like table name are asked for. A stored name that is not the
    // restored table's own file is reported as KURA_BADSIGNATURE.
    EXPECT_FALSE(restore.Restore(BackupFile(), {"Evil", "../Evil"}, false, false));
    EXPECT_EQ(restore.LastErrorCode(), KURA_BADSIGNATURE);
    // Nothing may appear beside TargetDir or inside it besides the lock file.
    EXPECT_FALSE(fs::exists(TargetDir.Path().parent_path() / "Evil.dat"));
    EXPECT_EQ(FolderListing(TargetDir.Path()), (std::vector<std::string>{"kura.lck"}));
  }
}

}  // namespace
}  // namespace kura
