// TKuraSessionManager: one engine session: its locking and flushing
// settings, the table passwords it knows and the databases it has open.
//
// Databases live in a handle container (capacity 512; the 513th open fails
// with the container's error) and are owned here. Opening a folder that
// is already open (same folder, and same name when names are compared)
// shares its database manager through a use count.
//
// Settings reach the database lock managers at once (lock retries, lock
// wait, strict change detection); the engine's lock timeouts and lock file
// name come from the engine manager (TKuraLockSettings, in milliseconds).
//
// Used by one thread at a time; takes no lock of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/crypto/TKuraPasswordList.h"
#include "engine/locks/TKuraLockSettings.h"
#include "engine/manager/TKuraHandleObjects.h"

namespace kura {

class TKuraEngineManager;
class TKuraDatabaseManager;

class TKuraSessionManager {
 public:
  static constexpr uint32_t DatabaseCapacity = 512;

  TKuraSessionManager(TKuraEngineManager& engine, uint32_t sessionID);
  ~TKuraSessionManager();
  TKuraSessionManager(const TKuraSessionManager&) = delete;
  TKuraSessionManager& operator=(const TKuraSessionManager&) = delete;

  TKuraDatabaseManager& OpenDatabase(const std::string& newName, const std::string& databasePath,
                                     bool compareNames = true, bool keepSharedTablesOpen = false);
  void CloseDatabase(TKuraDatabaseManager& database);
  bool HasOpenDirectories() const { return FDatabaseManagers.Count() > 0; }
  size_t DatabaseCount() const { return FDatabaseManagers.Count(); }

  // Passwords.
  void AddPassword(const std::string& value) { FPasswordList.AddPassword(value); }
  void DeletePassword(const std::string& value) { FPasswordList.DeletePassword(value); }
  void DeleteAllPasswords() { FPasswordList.DeleteAllPasswords(); }
  bool CheckForPassword(const std::string& value) const {
    return FPasswordList.CheckForPassword(value);
  }
  TKuraPasswordList& Passwords() { return FPasswordList; }
  void SetOnPassword(TKuraPasswordList::TOnPassword handler) {
    FPasswordList.SetOnPassword(std::move(handler));
  }

  // Settings.
  // The folder for temporary tables: the stored one, else the current
  // directory, trimmed, with a trailing separator.
  std::string PrivateDirectory() const;
  void SetPrivateDirectory(const std::string& value);
  uint16_t Progress() const { return FProgress; }
  void SetProgress(uint16_t value) { FProgress = value; }
  // 100 / Progress in whole numbers; 100 when Progress is 0.
  uint16_t ProgressPercent() const { return FProgress == 0 ? 100 : uint16_t(100 / FProgress); }
  bool ForceBufferFlush() const { return FForceBufferFlush; }
  void SetForceBufferFlush(bool value) { FForceBufferFlush = value; }
  bool StrictChangeDetection() const { return FStrictChangeDetection; }
  void SetStrictChangeDetection(bool value);
  uint8_t LockRetries() const { return FLockRetries; }
  void SetLockRetries(uint8_t value);
  uint16_t LockWait() const { return FLockWait; }
  void SetLockWait(uint16_t value);
  uint8_t LockProtocol() const { return FLockProtocol; }
  void SetLockProtocol(uint8_t value) { FLockProtocol = value; }
  bool InsideEngine() const { return FInsideEngine; }
  void SetInsideEngine(bool value) { FInsideEngine = value; }
  int32_t SessionLastAutoInc() const { return FSessionLastAutoInc; }
  void SetSessionLastAutoInc(int32_t value) { FSessionLastAutoInc = value; }
  bool IsServer() const { return false; }

  // The lock settings of this session's databases.
  TKuraLockSettings LockSettings() const;
  uint32_t SessionID() const { return FSessionID; }
  TKuraEngineManager& Engine() const { return FEngine; }

 private:
  TKuraDatabaseManager* FindDatabase(const std::string& name, const std::string& folder,
                                     bool compareNames) const;
  void UpdateLockSettings();
  void FreeDatabase(TKuraDatabaseManager& database);

  TKuraEngineManager& FEngine;
  uint32_t FSessionID;
  TKuraPasswordList FPasswordList;
  uint8_t FLockRetries = 15;
  uint16_t FLockWait = 100;
  uint8_t FLockProtocol = 0;
  uint16_t FProgress = 20;
  std::string FPrivateDirectory;
  bool FForceBufferFlush = false;
  bool FStrictChangeDetection = false;
  int32_t FSessionLastAutoInc = 0;
  bool FInsideEngine = false;
  TKuraHandleObjects<TKuraDatabaseManager> FDatabaseManagers{DatabaseCapacity};
  std::vector<std::unique_ptr<TKuraDatabaseManager>> FOwnedDatabases;
};

// Leading and trailing blanks removed.
std::string KuraTrimBlanks(const std::string& text);
// Blanks trimmed and a trailing "/" added (empty stays empty).
std::string KuraFolderWithSeparator(const std::string& path);
// The current directory with a trailing "/".
std::string KuraCurrentDirectory();

}  // namespace kura
