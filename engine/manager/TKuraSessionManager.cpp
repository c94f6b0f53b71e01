/*
 * Runs one session's database table and the path helpers it needs. OpenDatabase normalises the
 * folder, reuses a matching open database by raising its use count, and otherwise creates, opens
 * and registers a new one. The handle container indexes the databases, and FOwnedDatabases owns
 * them. CloseDatabase lowers the use count and frees the database only when no users remain. The
 * lock retries, lock wait and strict change detection setters push their values to every open
 * database's lock manager at once. LockSettings combines these session values with the engine's
 * timeouts for new lock managers.
 */
#include "engine/manager/TKuraSessionManager.h"

#include <unistd.h>

#include <algorithm>

#include "engine/file/TKuraFileRegistry.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineManager.h"

namespace kura {

// Trims only the space character, not tabs. Example: "  ab " has first 2 and last 3, so the result
// is substr(2, 2) = "ab". A string made only of blanks gives "".
std::string KuraTrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string KuraFolderWithSeparator(const std::string& path) {
  std::string folder = KuraTrimBlanks(path);
  // A folder that already ends in '/' is left as it is, so normalising twice gives the same
  // result.
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string KuraCurrentDirectory() {
  // c_str() below stops at the first NUL, which drops the unused part of the 4096-byte buffer. If
  // getcwd fails, for example because the path is longer than the buffer, the result falls back to
  // "./".
  std::string buffer(4096, '\0');
  if (getcwd(buffer.data(), buffer.size()) == nullptr) return "./";
  return KuraFolderWithSeparator(buffer.c_str());
}

TKuraSessionManager::TKuraSessionManager(TKuraEngineManager& engine, uint32_t sessionID)
    : FEngine(engine), FSessionID(sessionID) {}

// Every database is reset (first without, then with its cursors) before
// any is freed, so no table of one database outlives the lock file of
// another that it might still refer to.
TKuraSessionManager::~TKuraSessionManager() {
  for (TKuraDatabaseManager* database : FDatabaseManagers.Objects()) database->Reset(false);
  for (TKuraDatabaseManager* database : FDatabaseManagers.Objects()) database->Reset(true);
  // Databases are destroyed by popping from the back, so the most recently opened one is destroyed
  // first.
  DeleteAllPasswords();
  while (!FOwnedDatabases.empty()) FOwnedDatabases.pop_back();
}

// The folder is compared as given, so callers must pass it already normalised, as OpenDatabase
// does. With compareNames false, the first database in that folder matches whatever its name.
TKuraDatabaseManager* TKuraSessionManager::FindDatabase(const std::string& name,
                                                        const std::string& folder,
                                                        bool compareNames) const {
  const std::string trimmedName = KuraTrimBlanks(name);
  for (TKuraDatabaseManager* database : FDatabaseManagers.Objects()) {
    if (KuraCompareNames(database->Directory(), folder) != 0) continue;
    if (compareNames && KuraCompareNames(KuraTrimBlanks(database->Name()), trimmedName) != 0) {
      continue;
    }
    return database;
  }
  return nullptr;
}

TKuraDatabaseManager& TKuraSessionManager::OpenDatabase(const std::string& newName,
                                                        const std::string& databasePath,
                                                        bool compareNames,
                                                        bool keepSharedTablesOpen) {
  // Memory databases may keep an empty folder; any other database with no folder gets the current
  // directory.
  const bool memory = TKuraDatabaseManager::IsMemoryName(newName);
  std::string folder = KuraFolderWithSeparator(databasePath);
  if (folder.empty() && !memory) folder = KuraCurrentDirectory();
  // A shared database keeps the keep-tables-open setting it was created with; the argument applies
  // only to a new one.
  if (TKuraDatabaseManager* existing = FindDatabase(newName, folder, compareNames)) {
    existing->IncUseCount();
    return *existing;
  }
  auto database = std::make_unique<TKuraDatabaseManager>(*this, newName, folder);
  // The database is opened before it is registered, so the container never holds one that failed
  // Open. Add fails with the container's error once 512 databases are registered.
  database->Open();
  // The stored handle is what CloseDatabase later checks with Valid and removes.
  database->SetHandle(FDatabaseManagers.Add(database.get()));
  database->IncUseCount();
  database->SetKeepTablesOpen(keepSharedTablesOpen);
  FOwnedDatabases.push_back(std::move(database));
  // The returned reference stays valid until CloseDatabase or the destructor frees the database.
  return *FOwnedDatabases.back();
}

void TKuraSessionManager::CloseDatabase(TKuraDatabaseManager& database) {
  // An unknown handle, or a use count that is already 0, makes an extra close a no-op.
  if (!FDatabaseManagers.Valid(database.Handle()) || database.UseCount() == 0) return;
  database.DecUseCount();
  // While the database is resetting, or still has users, it stays registered and alive.
  if (database.UseCount() > 0 || database.Resetting()) return;
  FDatabaseManagers.Remove(database.Handle());
  database.SetHandle(0);
  database.Reset(false);
  // FreeDatabase destroys the object, so the caller's reference must not be used after the last
  // close.
  FreeDatabase(database);
}

void TKuraSessionManager::FreeDatabase(TKuraDatabaseManager& database) {
  auto it = std::find_if(FOwnedDatabases.begin(), FOwnedDatabases.end(),
                         [&](const auto& d) { return d.get() == &database; });
  // Erasing the unique_ptr destroys the database; a database this session does not own is ignored.
  if (it != FOwnedDatabases.end()) FOwnedDatabases.erase(it);
}

std::string TKuraSessionManager::PrivateDirectory() const {
  // The setter already normalised the stored folder. The empty fallback asks for the current
  // directory on every call, so it follows later directory changes.
  return FPrivateDirectory.empty() ? KuraCurrentDirectory() : FPrivateDirectory;
}

void TKuraSessionManager::SetPrivateDirectory(const std::string& value) {
  FPrivateDirectory = KuraFolderWithSeparator(value);
}

TKuraLockSettings TKuraSessionManager::LockSettings() const {
  const TKuraEngineSettings& engine = FEngine.Settings();
  TKuraLockSettings settings;
  // Timeouts come from the engine's settings, given in seconds and converted to milliseconds.
  // Retries, wait and strict change detection come from this session.
  settings.ReadLockTimeoutMs = TKuraLockSettings::FromSeconds(engine.TableReadLockTimeout);
  settings.WriteLockTimeoutMs = TKuraLockSettings::FromSeconds(engine.TableWriteLockTimeout);
  settings.TransLockTimeoutMs = TKuraLockSettings::FromSeconds(engine.TableTransLockTimeout);
  settings.LockFileName = engine.LockFileName;
  settings.DataExtension = engine.Extensions.Data;
  settings.LockRetries = FLockRetries;
  settings.LockWaitMs = FLockWait;
  settings.StrictChangeDetection = FStrictChangeDetection;
  return settings;
}

void TKuraSessionManager::UpdateLockSettings() {
  // Only the three session values are pushed; the engine's timeouts and lock file name are not.
  for (TKuraDatabaseManager* database : FDatabaseManagers.Objects()) {
    database->LockManager().SetSessionSettings(FLockRetries, FLockWait, FStrictChangeDetection);
  }
}

void TKuraSessionManager::SetStrictChangeDetection(bool value) {
  FStrictChangeDetection = value;
  UpdateLockSettings();
}

void TKuraSessionManager::SetLockRetries(uint8_t value) {
  FLockRetries = value;
  UpdateLockSettings();
}

void TKuraSessionManager::SetLockWait(uint16_t value) {
  FLockWait = value;
  UpdateLockSettings();
}

}  // namespace kura
