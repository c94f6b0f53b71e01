/*
 * Carries out the final file swap of a restore, one TKuraRestoreSwap per restore. NewTempName
 * records every temporary name so the destructor can delete whatever still exists under one. Move
 * records each completed rename so Undo can reverse them newest first. Commit checks that the
 * targets are closed, parks the old files, moves the temporary files into place, and on any
 * failure undoes every rename and rethrows. On success it forgets the renames and deletes the
 * parked files.
 */
#include "engine/backup/TKuraRestoreSwap.h"

#include <algorithm>

#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraEngineFile.h"

namespace kura {

TKuraRestoreSwap::~TKuraRestoreSwap() {
  // Temporary files renamed to their final names no longer exist under the temporary name, so
  // Exists makes DeleteQuietly skip them.
  for (const std::string& name : FTempNames) DeleteQuietly(name);
}

std::string TKuraRestoreSwap::NewTempName() {
  std::string name = FDatabase.Registry().GetTempFileName(FDatabase.Directory(), ".rst",
                                                          FDatabase.InMemory(), false);
  FTempNames.push_back(name);
  return name;
}

bool TKuraRestoreSwap::Exists(const std::string& name) const {
  return FDatabase.Registry().FileExists(name, FDatabase.InMemory());
}

void TKuraRestoreSwap::DeleteQuietly(const std::string& name) noexcept {
  if (Exists(name)) FDatabase.Registry().DeleteFile(name, FDatabase.InMemory());
}

void TKuraRestoreSwap::Move(const std::string& from, const std::string& to) {
  TKuraEngineFile file(FDatabase.Registry());
  file.SetInMemory(FDatabase.InMemory());
  file.SetFileName(from);
  file.RenameFile(to);
  // Recorded only after the rename succeeds, so Undo reverses only renames that happened.
  FMoves.push_back({from, to});
}

void TKuraRestoreSwap::Undo() noexcept {
  for (auto it = FMoves.rbegin(); it != FMoves.rend(); ++it) {
    FDatabase.Registry().RenameFile(it->To, FDatabase.InMemory(), it->From);
  }
  FMoves.clear();
}

// Restored names already among the table's normal three are not added twice, so each existing file
// is parked once.
std::vector<std::string> TKuraRestoreSwap::OldFileNames(const TKuraRestoredTable& table) const {
  const TKuraTableExtensions& ext = FDatabase.Extensions();
  const std::string base = FDatabase.Directory() + table.TableName;
  std::vector<std::string> names = {base + ext.Data, base + ext.Index, base + ext.Blob};
  for (const TKuraRestoredFile& file : table.Files) {
    if (std::find(names.begin(), names.end(), file.FinalName) == names.end()) {
      names.push_back(file.FinalName);
    }
  }
  return names;
}

void TKuraRestoreSwap::CheckClosed() const {
  for (const TKuraRestoredTable& table : FTables) {
    TKuraTableManager* open = FDatabase.FindTable(table.TableName);
    if (open != nullptr && open->IsOpen()) {
      KuraRaise(KURA_OSEACCES,
                {.DatabaseName = FDatabase.ProperDatabaseName(), .TableName = table.TableName});
    }
  }
}

void TKuraRestoreSwap::ParkOldFiles() {
  for (const TKuraRestoredTable& table : FTables) {
    for (const std::string& name : OldFileNames(table)) {
      if (!Exists(name)) continue;
      // Parked names come from NewTempName, so they are also in FTempNames.
      std::string aside = NewTempName();
      Move(name, aside);
      FParked.push_back(aside);
    }
  }
}

void TKuraRestoreSwap::MoveIntoPlace() {
  for (const TKuraRestoredTable& table : FTables) {
    for (const TKuraRestoredFile& file : table.Files) Move(file.TempName, file.FinalName);
  }
}

void TKuraRestoreSwap::Commit() {
  CheckClosed();
  try {
    ParkOldFiles();
    MoveIntoPlace();
  } catch (...) {
    Undo();
    throw;
  }
  // Cleared before the parked files are deleted, so the swapped-in files are never renamed back.
  FMoves.clear();
  for (const std::string& aside : FParked) DeleteQuietly(aside);
  FParked.clear();
}

}  // namespace kura
