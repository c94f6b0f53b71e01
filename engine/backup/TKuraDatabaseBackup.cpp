/*
 * Writes the chosen tables' data, index and blob files into one backup file, reads a backup's
 * header back, and restores chosen tables from a backup. Backup commits any open transaction,
 * holds the transaction lock and streams each file at a clamped compression level, in the same
 * order that ReadEntries later consumes. Restore first checks the seal to learn where the entries
 * end. It then reads every entry, copying the listed tables into temporary files through
 * TKuraRestoreSwap and skipping the rest, and requires the read position to land exactly on that
 * end before Commit swaps the files in. Each public method catches its own failures and records
 * them through NoteFailure.
 */
#include "engine/backup/TKuraDatabaseBackup.h"

#include <algorithm>
#include <cstring>

#include "engine/backup/TKuraBackupHeader.h"
#include "engine/backup/TKuraBackupSeal.h"
#include "engine/crypto/TKuraMD5.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraFileRegistry.h"
#include "engine/types/KuraLiteralText.h"

namespace kura {
namespace {

std::string Now() {
  return KuraFormatDate(KuraToday()) + " " + KuraFormatTime(KuraTimeOfDay());
}

// Converts the engine day count to a TDateTime day number by shifting it by kKuraDateDelta. The
// time of day is then added as a fraction of a day, so noon adds 0.5.
TDateTime NowAsDateTime() {
  return double(KuraToday() - kKuraDateDelta) + double(KuraTimeOfDay()) / kKuraMSecsPerDay;
}

// An empty tail gives false, so BareName leaves names unchanged when the data extension is empty.
bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && !tail.empty() &&
         KuraCompareNames(text.substr(text.size() - tail.size()), tail) == 0;
}

// The database transaction lock (and optionally its write lock) for a scope.
class TTransLock {
 public:
  explicit TTransLock(TKuraDatabaseLockManager& locks) : FLocks(locks) {
    FLocks.TransLockDatabase();
  }
  // Releases the write lock before the transaction lock. Errors are swallowed because this
  // destructor also runs while an exception unwinds.
  ~TTransLock() {
    try {
      if (FWrite) FLocks.TransWriteUnlockDatabase();
      FLocks.TransUnlockDatabase();
    } catch (...) {
    }
  }
  TTransLock(const TTransLock&) = delete;
  TTransLock& operator=(const TTransLock&) = delete;
  // FWrite is set only after the lock call returns, so the destructor unlocks only what was
  // actually taken.
  void Write() {
    FLocks.TransWriteLockDatabase();
    FWrite = true;
  }

 private:
  TKuraDatabaseLockManager& FLocks;
  bool FWrite = false;
};

// Closes a table opened for the backup when the scope ends.
class TOpenTable {
 public:
  TOpenTable(TKuraDatabaseManager& database, const std::string& name)
      : FDatabase(database), FTable(database.OpenTable(name)) {}
  ~TOpenTable() {
    try {
      FDatabase.CloseTable(FTable);
    } catch (...) {
    }
  }
  TOpenTable(const TOpenTable&) = delete;
  TOpenTable& operator=(const TOpenTable&) = delete;
  TKuraTableManager& operator*() const { return FTable; }

 private:
  TKuraDatabaseManager& FDatabase;
  TKuraTableManager& FTable;
};

// Rejects empty names, "." and "..", and any name containing a slash, backslash or NUL. The
// three-character constructor keeps the NUL, which a plain literal would treat as its end.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

// "Orders.dat" gives "Orders" and "a.b.c" gives "a.b". A name without a dot is returned whole.
std::string Stem(const std::string& name) {
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// --- Shared ---

void TKuraDatabaseBackup::Log(const std::string& line) const {
  if (FSendLog && FOnLog) FOnLog(line);
}

TKuraCopyProgress TKuraDatabaseBackup::Progress(const std::string& status) const {
  TKuraCopyProgress progress;
  progress.ProgressPercent = FDatabase.ProgressPercent();
  if (FSendProgress && FOnSteppedProgress) {
    // The lambda ignores the copier's file name and reports the status text fixed when Progress
    // was built.
    progress.OnCopyFile = [this, status](const std::string&, int percent) {
      FOnSteppedProgress(status, percent);
    };
  }
  return progress;
}

// Must be called from inside a catch block, because it rethrows the current exception to sort it.
// Engine errors keep their code; other standard exceptions record code 0.
void TKuraDatabaseBackup::NoteFailure(const std::string& operation) {
  try {
    throw;
  } catch (const EKuraEngineError& e) {
    FLastErrorCode = e.ErrorCode();
    FLastError = KuraErrorMessage(e.Info());
  } catch (const std::exception& e) {
    FLastErrorCode = 0;
    FLastError = e.what();
  }
  Log("Error during " + operation + " of database " + FDatabase.Name() + " - " + FLastError);
}

// For example, "Orders.DAT" with a data extension of ".dat" gives "Orders", since the tail is
// compared with KuraCompareNames.
std::string TKuraDatabaseBackup::BareName(const std::string& tableName) const {
  const std::string& ext = FDatabase.Extensions().Data;
  if (!EndsWithNoCase(tableName, ext)) return tableName;
  return tableName.substr(0, tableName.size() - ext.size());
}

// Strips the database folder when the path starts with it exactly. Otherwise it keeps only the
// text after the last '/'.
std::string TKuraDatabaseBackup::StoredName(const std::string& path) const {
  const std::string& dir = FDatabase.Directory();
  if (!dir.empty() && path.compare(0, dir.size(), dir) == 0) return path.substr(dir.size());
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void TKuraDatabaseBackup::OpenBackupFile(TKuraEngineFile& file,
                                         const std::string& backupName) const {
  file.SetFileName(backupName);
  file.SetExclusive(true);
  file.SetReadOnly(true);
  file.OpenFile();
}

// Names FBackupName, which only Restore sets.
void TKuraDatabaseBackup::Invalid() const {
  KuraRaise(KURA_BADSIGNATURE, {.TableName = FBackupName});
}

// --- Backup ---

bool TKuraDatabaseBackup::Backup(const std::string& backupName,
                                 const std::string& backupDescription, bool sendLog,
                                 bool sendProgress, const std::vector<std::string>& backupTables,
                                 int compression) {
  FSendLog = sendLog;
  FSendProgress = sendProgress;
  FLastError.clear();
  FLastErrorCode = 0;
  TKuraEngineFile out(FDatabase.Registry());
  out.SetFileName(backupName);
  bool created = false;
  try {
    // The commit happens before the lock is taken, so the copied files hold the transaction's
    // changes.
    if (FDatabase.InTransaction()) FDatabase.CommitTransaction(true, true);
    Log("Backup of database " + FDatabase.Name() + " started at " + Now());
    TTransLock lock(FDatabase.LockManager());
    out.CreateFile();
    // Set only after CreateFile succeeds, so the cleanup deletes a file this call created and
    // never a file it failed to create.
    created = true;
    Log("Backup file " + backupName + " created");
    TKuraBackupHeader header;
    header.Signature = FDatabase.Signature().Digest;
    header.Created = NowAsDateTime();
    header.Description = backupDescription;
    // Stored without the data extension, matching the bare names that ListedName compares against
    // on restore.
    for (const std::string& name : backupTables) header.TableNames.push_back(BareName(name));
    header.Write(out);
    // For example, 12 becomes 9 and -1 becomes 0, which gives raw copies.
    WriteTables(out, header.TableNames, std::clamp(compression, 0, 9));
    // Appended last, so the digest covers the header and every entry.
    TKuraBackupSeal::Append(out);
    out.Flush();
    out.CloseFile();
  } catch (...) {
    NoteFailure("backup");
    // Cleanup errors are ignored, so LastError keeps the first failure.
    try {
      out.CloseFile();
      if (created) out.DeleteFile();
    } catch (...) {
    }
    return false;
  }
  Log("Backup of database " + FDatabase.Name() + " completed at " + Now());
  return true;
}

void TKuraDatabaseBackup::WriteTables(TKuraEngineFile& out, const std::vector<std::string>& tables,
                                      int level) {
  for (const std::string& name : tables) {
    Log("Starting backup of table " + name);
    WriteTable(out, name, level);
    Log("Backup of table " + name + " completed");
  }
}

// The order written here (data name, blob count, data, index name, index, then the blob name and
// blobs only when the count is above 0) must match ReadEntries exactly. The count comes from the
// table's blob field definitions.
void TKuraDatabaseBackup::WriteTable(TKuraEngineFile& out, const std::string& tableName,
                                     int level) {
  TOpenTable table(FDatabase, tableName);
  const size_t blobCount = (*table).DataFile().Fields().BlobFields().size();
  KuraBackupWriteShortText(out, StoredName((*table).DataFileName()));
  KuraBackupWriteInt(out, int64_t(blobCount), 4);
  WriteFile(out, (*table).DataFileName(), tableName, "data", level);
  KuraBackupWriteShortText(out, StoredName((*table).IndexFileName()));
  WriteFile(out, (*table).IndexFileName(), tableName, "index", level);
  if (blobCount == 0) return;
  KuraBackupWriteShortText(out, StoredName((*table).BlobFileName()));
  WriteFile(out, (*table).BlobFileName(), tableName, "BLOBs", level);
}

void TKuraDatabaseBackup::WriteFile(TKuraEngineFile& out, const std::string& path,
                                    const std::string& tableName, const std::string& part,
                                    int level) {
  TKuraEngineFile source(FDatabase.Registry());
  source.SetInMemory(FDatabase.InMemory());
  source.SetFileName(path);
  source.SetReadOnly(true);
  source.OpenFile();
  const int64_t size = source.GetSize();
  // The size precedes the contents so a reader knows how many bytes the copy must deliver.
  KuraBackupWriteInt(out, size, 8);
  Log("Backing up table " + tableName + " (" + part + ") " + std::to_string(size) + " bytes");
  const std::string status = tableName + (part == "index" ? " (indexes)" : " (" + part + ")");
  source.Seek(0);
  source.CopyTo(out, size, level, Progress(status));
  source.CloseFile();
}

// --- Backup info ---

bool TKuraDatabaseBackup::BackupInfo(const std::string& backupName, std::string& backupDescription,
                                     std::vector<std::string>& backupTables,
                                     TDateTime& backupDateTime) {
  backupTables.clear();
  // Turns logging off for this call. A failure is still recorded but produces no log line.
  FSendLog = false;
  try {
    TKuraEngineFile in(FDatabase.Registry());
    OpenBackupFile(in, backupName);
    TKuraBackupHeader header;
    // Read is given the database signature, so a backup from another engine signature fails here.
    header.Read(in, FDatabase.Signature(), backupName);
    backupDescription = header.Description;
    backupTables = header.TableNames;
    backupDateTime = header.Created;
  } catch (...) {
    NoteFailure("backup information");
    backupTables.clear();
    return false;
  }
  return true;
}

// --- Restore ---

bool TKuraDatabaseBackup::Restore(const std::string& backupName,
                                  const std::vector<std::string>& backupTables, bool sendLog,
                                  bool sendProgress) {
  FSendLog = sendLog;
  FSendProgress = sendProgress;
  FLastError.clear();
  FLastErrorCode = 0;
  // Kept for Invalid, which reports errors found while reading entries.
  FBackupName = backupName;
  try {
    Log("Restore of database " + FDatabase.Name() + " started at " + Now());
    TTransLock lock(FDatabase.LockManager());
    TKuraEngineFile in(FDatabase.Registry());
    OpenBackupFile(in, backupName);
    Log("Backup file " + backupName + " read");
    lock.Write();
    // Runs before the header is read and before any temporary file exists, so a damaged sealed
    // file fails without touching the disk. It also sets FContentEnd, the limit used by SkipFile
    // and RestoreFile.
    FContentEnd = TKuraBackupSeal::Check(in, backupName);
    TKuraBackupHeader header;
    header.Read(in, FDatabase.Signature(), backupName);
    // Declared inside the try block, so on any failure its destructor deletes the temporary files
    // already written.
    TKuraRestoreSwap swap(FDatabase);
    ReadEntries(in, uint32_t(header.TableNames.size()), backupTables, swap);
    // Stray bytes before the seal, or entries that read past it, make the file invalid even when
    // the seal matched.
    if (in.GetPos() != FContentEnd) Invalid();
    swap.Commit();
  } catch (...) {
    NoteFailure("restore");
    return false;
  }
  Log("Restore of database " + FDatabase.Name() + " completed at " + Now());
  return true;
}

// Returns the listed bare name whose bare form matches the data file's. For example, "Orders.dat"
// against a listed "ORDERS" gives "ORDERS". An empty result means the table was not asked for.
std::string TKuraDatabaseBackup::ListedName(const std::string& dataName,
                                            const std::vector<std::string>& tables) const {
  const std::string bare = BareName(dataName);
  for (const std::string& listed : tables) {
    if (KuraCompareNames(BareName(listed), bare) == 0) return BareName(listed);
  }
  return {};
}

std::string TKuraDatabaseBackup::ReadStoredName(TKuraEngineFile& in,
                                                const std::string& dataName) const {
  std::string name = in.ReadString();
  if (!IsPlainFileName(name)) Invalid();
  // The data name is read with an empty dataName and skips this step. Index and blob names must
  // share its stem, so with "Orders.dat" the name "Orders.idx" passes and "Customers.idx" is
  // invalid.
  if (!dataName.empty() && KuraCompareNames(Stem(name), Stem(dataName)) != 0) Invalid();
  return name;
}

int64_t TKuraDatabaseBackup::ReadSize(TKuraEngineFile& in) const {
  const int64_t size = KuraBackupReadInt(in, 8);
  // A negative size would break the bounds checks in SkipFile and RestoreFile, so it is rejected
  // here.
  if (size < 0) Invalid();
  return size;
}

// Peeks at the next 16 bytes through ReadAt at the current position. A match with the compressed
// mark gives 1 and anything else gives 0, including fewer than 16 bytes left.
int TKuraDatabaseBackup::CompressionAt(TKuraEngineFile& in) const {
  static const TMD5Digest mark = KuraMD5Text("KURA_COMP");
  uint8_t head[16] = {};
  int64_t got = in.ReadAt(in.GetPos(), head, 16, true);
  return got == 16 && std::memcmp(head, mark.data(), 16) == 0 ? 1 : 0;
}

void TKuraDatabaseBackup::SkipFile(TKuraEngineFile& in, const TEntryFile& file) {
  const int level = CompressionAt(in);
  // A raw copy must fit before the seal. A compressed copy is not bounded here, because its length
  // on file differs from the recorded size.
  if (level == 0 && file.Size > FContentEnd - in.GetPos()) Invalid();
  in.SkipFrom(in, file.Size, level);
}

void TKuraDatabaseBackup::RestoreFile(TKuraEngineFile& in, const TEntryFile& file,
                                      const std::string& tableName, const std::string& part,
                                      TKuraRestoreSwap& swap, TKuraRestoredTable& restored) {
  const int level = CompressionAt(in);
  if (level == 0 && file.Size > FContentEnd - in.GetPos()) Invalid();
  Log("Restoring table " + tableName + " (" + part + ") " + std::to_string(file.Size) + " bytes");
  TKuraEngineFile dest(FDatabase.Registry());
  dest.SetInMemory(FDatabase.InMemory());
  // The name is registered with the swap before the file is created, so the swap's destructor
  // removes it if the restore fails.
  dest.SetFileName(swap.NewTempName());
  dest.CreateFile();
  dest.CopyFrom(in, file.Size, level, Progress(tableName + " (" + part + ")"));
  dest.Flush();
  dest.CloseFile();
  // Each final name is the database folder plus a plain stored name, so every restored file stays
  // in that folder.
  restored.Files.push_back({dest.FileName(), FDatabase.Directory() + file.StoredName});
}

void TKuraDatabaseBackup::ReadEntries(TKuraEngineFile& in, uint32_t count,
                                      const std::vector<std::string>& tables,
                                      TKuraRestoreSwap& swap) {
  std::vector<std::string> done;
  for (uint32_t i = 0; i < count; ++i) {
    const std::string dataName = ReadStoredName(in, {});
    const int64_t blobCount = KuraBackupReadInt(in, 4);
    // Limits the blob count to 0 through 1024. Only zero versus nonzero decides whether a blob
    // file follows.
    if (blobCount < 0 || blobCount > 1024) Invalid();
    const std::string listed = ListedName(dataName, tables);
    for (const std::string& name : done) {
      // The same table listed twice in the backup is invalid, since both copies would otherwise be
      // swapped in.
      if (!listed.empty() && KuraCompareNames(name, listed) == 0) Invalid();
    }
    TKuraRestoredTable restored{listed, {}};
    // Every file's size is read and its contents consumed, whether restored or skipped, so the
    // next entry starts at the right position.
    auto transfer = [&](const std::string& storedName, const std::string& part) {
      const TEntryFile file{storedName, ReadSize(in)};
      if (listed.empty()) return SkipFile(in, file);
      RestoreFile(in, file, listed, part, swap, restored);
    };
    if (!listed.empty()) Log("Starting restore of table " + listed);
    transfer(dataName, "data");
    transfer(ReadStoredName(in, dataName), "indexes");
    if (blobCount > 0) transfer(ReadStoredName(in, dataName), "BLOBs");
    // Unlisted tables are only skipped, so nothing of theirs reaches the swap.
    if (listed.empty()) continue;
    done.push_back(listed);
    swap.Add(std::move(restored));
    Log("Restore of table " + listed + " completed");
  }
}

}  // namespace kura
