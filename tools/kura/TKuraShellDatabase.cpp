/*
 * Sets up the engine instance, one session and one database for the shell. The constructor
 * activates the instance before starting a session from its manager. It then points the session's
 * private directory at the system temporary path and opens either "Memory" or "Default" rooted at
 * the given folder.
 */
#include "tools/kura/TKuraShellDatabase.h"

#include <filesystem>
#include <system_error>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineManager.h"
#include "engine/manager/TKuraSessionManager.h"

namespace kura {

TKuraShellDatabase::TKuraShellDatabase(const std::string& directory) {
  FInstance.SetActive(true);
  FSession = &FInstance.Manager().StartSession();
  // The error_code overloads keep a missing temporary path or a failed folder creation from
  // throwing here.
  std::error_code error;
  FSession->SetPrivateDirectory(std::filesystem::temp_directory_path(error).string());
  if (directory.empty()) {
    FDatabase = &FSession->OpenDatabase("Memory", "");
    return;
  }
  std::filesystem::create_directories(directory, error);
  FDatabase = &FSession->OpenDatabase("Default", directory);
}

TKuraShellDatabase::~TKuraShellDatabase() {
  try {
    if (FDatabase != nullptr && FDatabase->InTransaction()) FDatabase->RollbackTransaction();
  } catch (...) {
    // Nothing more can be done at the end; the files were not committed.
  }
}

}  // namespace kura
