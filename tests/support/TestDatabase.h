// TTestDatabase: the database a table manager runs in during the engine
// tests and benchmarks, standing in for the database manager of the layer
// above: a folder (or memory-name prefix) with its own lock manager,
// password list, extensions and buffer settings.
//
// Two things vary between users and are chosen at construction:
//   - the lock settings: QuickLockSettings() (short waits, so a refused lock
//     shows within a test) or the engine's defaults;
//   - the file registry: owned by the database (one database per test), or
//     shared with other databases of the test (several folders on one memory
//     or fault-injecting OS, or two "processes" in one test).
// Header-only, so that every test folder and the benchmarks can use it
// without linking anything beyond the engine parts they already link.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/table/TKuraTableManager.h"

namespace kura::test {

// Lock waits short enough for tests: one retry, 300 ms timeouts.
inline TKuraLockSettings QuickLockSettings() {
  TKuraLockSettings settings;
  settings.ReadLockTimeoutMs = settings.WriteLockTimeoutMs = settings.TransLockTimeoutMs = 300;
  settings.OpenWindowMs = 300;
  settings.LockRetries = 1;
  settings.LockWaitMs = 5;
  return settings;
}

class TTestDatabase : public IKuraTableDatabase {
 public:
  // On its own registry (on the real OS).
  explicit TTestDatabase(std::string directory, TKuraLockSettings locks = QuickLockSettings())
      : TTestDatabase(std::make_unique<TKuraFileRegistry>(), std::move(directory), locks) {}
  // On `registry`, which must outlive the database.
  TTestDatabase(std::string directory, TKuraFileRegistry& registry, bool inMemory = false,
                uint32_t sessionID = 1, TKuraLockSettings locks = QuickLockSettings())
      : FDirectory(std::move(directory)),
        FRegistry(registry),
        FInMemory(inMemory),
        FLocks({sessionID, FDirectory}, FDirectory, inMemory, locks, registry) {
    FLocks.Open();
  }
  TTestDatabase(const TTestDatabase&) = delete;
  TTestDatabase& operator=(const TTestDatabase&) = delete;

  const std::string& Directory() const override { return FDirectory; }
  bool InMemory() const override { return FInMemory; }
  bool ReadOnly() const override { return FLocks.ReadOnly(); }
  bool KeepTablesOpen() const override { return KeepOpen; }
  std::string ProperDatabaseName() const override { return FDirectory; }
  TKuraFileRegistry& Registry() override { return FRegistry; }
  TKuraDatabaseLockManager& LockManager() override { return FLocks; }
  TKuraPasswordList& Passwords() override { return FPasswords; }
  const TKuraTableExtensions& Extensions() const override { return FExtensions; }
  const TKuraBufferSettings& BufferSettings() const override { return FBuffers; }
  const TKuraEngineSignature& Signature() const override { return FSignature; }
  bool ForceBufferFlush() const override { return false; }

  bool KeepOpen = false;

 private:
  TTestDatabase(std::unique_ptr<TKuraFileRegistry> registry, std::string directory,
                TKuraLockSettings locks)
      : FOwnedRegistry(std::move(registry)),
        FDirectory(std::move(directory)),
        FRegistry(*FOwnedRegistry),
        FInMemory(false),
        FLocks({1, FDirectory}, FDirectory, false, locks, FRegistry) {
    FLocks.Open();
  }

  // Declared first: the lock manager's files close before it goes.
  std::unique_ptr<TKuraFileRegistry> FOwnedRegistry;
  std::string FDirectory;
  TKuraFileRegistry& FRegistry;
  bool FInMemory;
  TKuraDatabaseLockManager FLocks;
  TKuraPasswordList FPasswords;
  TKuraTableExtensions FExtensions;
  TKuraBufferSettings FBuffers;
  TKuraEngineSignature FSignature;
};

}  // namespace kura::test
