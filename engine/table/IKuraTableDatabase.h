// IKuraTableDatabase: what a table manager needs of the database that owns
// it. The database manager of the layer above implements it, so the table
// layer never depends on the session and engine classes. The values are
// read live: a session may change its flush setting while tables are open.
#pragma once

#include <cstdint>
#include <string>

#include "engine/crypto/TKuraPasswordList.h"
#include "engine/file/TKuraFileRegistry.h"
#include "engine/format/KuraFormatVersion.h"
#include "engine/locks/TKuraDatabaseLockManager.h"
#include "engine/table/TKuraBufferSettings.h"
#include "engine/table/TKuraTableExtensions.h"

namespace kura {

class IKuraTableDatabase {
 public:
  virtual ~IKuraTableDatabase() = default;

  // Folder with its trailing separator, or the memory-name prefix.
  virtual const std::string& Directory() const = 0;
  virtual bool InMemory() const = 0;
  virtual bool ReadOnly() const = 0;
  virtual bool KeepTablesOpen() const = 0;
  // The database name used in error messages.
  virtual std::string ProperDatabaseName() const = 0;
  virtual TKuraFileRegistry& Registry() = 0;
  virtual TKuraDatabaseLockManager& LockManager() = 0;
  virtual TKuraPasswordList& Passwords() = 0;
  virtual const TKuraTableExtensions& Extensions() const = 0;
  virtual const TKuraBufferSettings& BufferSettings() const = 0;
  virtual const TKuraEngineSignature& Signature() const = 0;
  virtual bool ForceBufferFlush() const = 0;
  // The engine's record lock hook: kind 0 after a record was locked, 1
  // after it was unlocked. Nothing by default.
  virtual void RecordLockTrigger(int /*kind*/, uint32_t /*recordNumber*/,
                                 const std::string& /*tableName*/) {}
};

}  // namespace kura
