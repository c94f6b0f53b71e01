// TKuraShellDatabase: the engine, session and database the shell works on:
// a database folder (created when missing) or the in-memory database.
// Temporary tables (query results) go to the system's temporary folder,
// never into the working directory. A transaction left open at the end is
// rolled back: only committed work is kept.
#pragma once

#include <memory>
#include <string>

#include "engine/manager/TKuraEngineInstance.h"

namespace kura {

class TKuraDatabaseManager;
class TKuraSessionManager;

class TKuraShellDatabase {
 public:
  // An empty directory opens the in-memory database.
  explicit TKuraShellDatabase(const std::string& directory);
  ~TKuraShellDatabase();
  TKuraShellDatabase(const TKuraShellDatabase&) = delete;
  TKuraShellDatabase& operator=(const TKuraShellDatabase&) = delete;

  TKuraDatabaseManager& Database() const { return *FDatabase; }

 private:
  TKuraEngineInstance FInstance;
  TKuraSessionManager* FSession = nullptr;
  TKuraDatabaseManager* FDatabase = nullptr;
};

}  // namespace kura
