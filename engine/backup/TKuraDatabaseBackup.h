// TKuraDatabaseBackup: a database's backup operations: copying a list of
// tables into one backup file, telling what a backup file holds, and
// bringing tables back from it. Each returns true on success; a failure is
// logged and kept in LastError, never raised.
//
// Backup file: TKuraBackupHeader, then one entry per listed table in list
// order, then TKuraBackupSeal:
//
//   | order | size       | contents                                        |
//   |-------|------------|-------------------------------------------------|
//   | 1     | short text | data file name (no folder)                      |
//   | 2     | 4          | the table's blob field count B                  |
//   | 3     | 8          | data file size                                  |
//   | 4     | ...        | data file contents                              |
//   | 5-7   |            | index file name, size, contents                 |
//   | 8-10  |            | blob file name, size, contents (only if B > 0)  |
//
// Contents are the raw bytes, or with a compression level above 0 the
// compressed copy form (TKuraFileCopier); a reader tells them apart by the
// first 16 bytes, and a compressed copy ends when its pieces have given
// the recorded size.
//
// Compression levels above 9 are taken as 9, below 0 as 0 (raw copies).
//
// Locks: backup and restore hold the database transaction lock throughout;
// restore also holds the transaction write lock while it reads and swaps
// files. An open transaction of the database is committed before a backup.
//
// Restore never leaves a half-restored table: the listed entries are
// copied into temporary files, the rest of the file is read through, its
// seal (when present) and structure are checked, and only then are the
// tables swapped in by TKuraRestoreSwap. Stored file names are plain names
// of the restored table's files; a name with a folder part, or an index or
// blob name of another table, makes the file invalid (12036), so a crafted
// backup cannot write outside the table it restores.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/backup/TKuraRestoreSwap.h"
#include "engine/file/TKuraEngineFile.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/types/KuraDateTime.h"

namespace kura {

class TKuraDatabaseBackup {
 public:
  using TOnLog = std::function<void(const std::string& line)>;
  using TOnSteppedProgress = std::function<void(const std::string& status, int percent)>;

  explicit TKuraDatabaseBackup(TKuraDatabaseManager& database) : FDatabase(database) {}

  void SetOnLog(TOnLog handler) { FOnLog = std::move(handler); }
  void SetOnSteppedProgress(TOnSteppedProgress handler) { FOnSteppedProgress = std::move(handler); }

  bool Backup(const std::string& backupName, const std::string& backupDescription, bool sendLog,
              bool sendProgress, const std::vector<std::string>& backupTables, int compression);
  bool BackupInfo(const std::string& backupName, std::string& backupDescription,
                  std::vector<std::string>& backupTables, TDateTime& backupDateTime);
  bool Restore(const std::string& backupName, const std::vector<std::string>& backupTables,
               bool sendLog, bool sendProgress);

  // The message and engine code (0 for other failures) of the last failure.
  const std::string& LastError() const { return FLastError; }
  uint16_t LastErrorCode() const { return FLastErrorCode; }

 private:
  struct TEntryFile {
    std::string StoredName;
    int64_t Size = 0;
  };

  void Log(const std::string& line) const;
  TKuraCopyProgress Progress(const std::string& status) const;
  void NoteFailure(const std::string& operation);
  std::string BareName(const std::string& tableName) const;
  std::string StoredName(const std::string& path) const;
  void OpenBackupFile(TKuraEngineFile& file, const std::string& backupName) const;

  void WriteTables(TKuraEngineFile& out, const std::vector<std::string>& tables, int level);
  void WriteTable(TKuraEngineFile& out, const std::string& tableName, int level);
  void WriteFile(TKuraEngineFile& out, const std::string& path, const std::string& tableName,
                 const std::string& part, int level);

  void ReadEntries(TKuraEngineFile& in, uint32_t count, const std::vector<std::string>& tables,
                   TKuraRestoreSwap& swap);
  // A stored file name; index and blob names must name the data file's table.
  std::string ReadStoredName(TKuraEngineFile& in, const std::string& dataName) const;
  int64_t ReadSize(TKuraEngineFile& in) const;
  void RestoreFile(TKuraEngineFile& in, const TEntryFile& file, const std::string& tableName,
                   const std::string& part, TKuraRestoreSwap& swap, TKuraRestoredTable& restored);
  void SkipFile(TKuraEngineFile& in, const TEntryFile& file);
  int CompressionAt(TKuraEngineFile& in) const;
  std::string ListedName(const std::string& dataName, const std::vector<std::string>& tables) const;
  [[noreturn]] void Invalid() const;

  TKuraDatabaseManager& FDatabase;
  TOnLog FOnLog;
  TOnSteppedProgress FOnSteppedProgress;
  bool FSendLog = false;
  bool FSendProgress = false;
  std::string FBackupName;
  int64_t FContentEnd = 0;
  std::string FLastError;
  uint16_t FLastErrorCode = 0;
};

}  // namespace kura
