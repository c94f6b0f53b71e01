// TKuraRestoreSwap: puts restored tables in place all at once, or not at all.
//
// A restore first copies every file it restores into a temporary file of
// the database folder (NewTempName). Only when the whole backup has been
// read and checked does Commit replace the tables:
//
//   1. every target table must be closed in this database (11013 otherwise);
//   2. the existing files of each target (the table's normal data, index
//      and blob files, and any file of a restored name) are renamed aside
//      to temporary names;
//   3. each temporary file is renamed to its final name;
//   4. the files set aside are deleted.
//
// A failure in 2 or 3 renames everything back in reverse order, so the old
// tables are whole again. The destructor deletes every temporary file that
// did not reach its final name. Renames go through the file registry, which
// refuses to rename a file that is open (11013).
#pragma once

#include <string>
#include <vector>

#include "engine/manager/TKuraDatabaseManager.h"

namespace kura {

struct TKuraRestoredFile {
  std::string TempName;
  std::string FinalName;
};

struct TKuraRestoredTable {
  std::string TableName;
  std::vector<TKuraRestoredFile> Files;
};

class TKuraRestoreSwap {
 public:
  explicit TKuraRestoreSwap(TKuraDatabaseManager& database) : FDatabase(database) {}
  ~TKuraRestoreSwap();
  TKuraRestoreSwap(const TKuraRestoreSwap&) = delete;
  TKuraRestoreSwap& operator=(const TKuraRestoreSwap&) = delete;

  // A file name in the database folder that no file has; the caller
  // creates it at once. Deleted again unless committed.
  std::string NewTempName();
  void Add(TKuraRestoredTable table) { FTables.push_back(std::move(table)); }
  void Commit();

 private:
  struct TMove {
    std::string From;
    std::string To;
  };

  void CheckClosed() const;
  void ParkOldFiles();
  void MoveIntoPlace();
  void Move(const std::string& from, const std::string& to);
  void Undo() noexcept;
  void DeleteQuietly(const std::string& name) noexcept;
  bool Exists(const std::string& name) const;
  std::vector<std::string> OldFileNames(const TKuraRestoredTable& table) const;

  TKuraDatabaseManager& FDatabase;
  std::vector<TKuraRestoredTable> FTables;
  std::vector<std::string> FTempNames;
  std::vector<TMove> FMoves;
  std::vector<std::string> FParked;
};

}  // namespace kura
