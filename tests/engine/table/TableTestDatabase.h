// A database for the table tests: a folder (or memory prefix) with its own
// lock manager, password list and settings, on a registry of the test's
// choice, standing in for the database manager of the layer above.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "tests/support/EngineErrorCode.h"

#include "engine/error/EKuraEngineError.h"
#include "engine/table/TKuraTableManager.h"

namespace kura::test {

// Every lock timeout and the open window are set to 300 ms, with one retry and 5 ms waits, so a
// refused lock fails quickly and does not stall a test.
inline TKuraLockSettings QuickLockSettings() {
  TKuraLockSettings settings;
  settings.ReadLockTimeoutMs = settings.WriteLockTimeoutMs = settings.TransLockTimeoutMs = 300;
  settings.OpenWindowMs = 300;
  settings.LockRetries = 1;
  settings.LockWaitMs = 5;
  return settings;
}

// Implements IKuraTableDatabase for the table managers; each getter returns a member, or a
// constant for ForceBufferFlush.
class TTestDatabase : public IKuraTableDatabase {
 public:
  TTestDatabase(std::string directory, TKuraFileRegistry& registry, bool inMemory = false,
                uint32_t sessionID = 1)
      : FDirectory(std::move(directory)),
        FRegistry(registry),
        FInMemory(inMemory),
        FLocks({sessionID, FDirectory}, FDirectory, inMemory, QuickLockSettings(), registry) {
    // Opened at construction; ReadOnly() reports what this lock manager found when it opened.
    FLocks.Open();
  }

  const std::string& Directory() const override { return FDirectory; }
  bool InMemory() const override { return FInMemory; }
  bool ReadOnly() const override { return FLocks.ReadOnly(); }
  bool KeepTablesOpen() const override { return KeepOpen; }
  // The directory string doubles as the database name.
  std::string ProperDatabaseName() const override { return FDirectory; }
  TKuraFileRegistry& Registry() override { return FRegistry; }
  TKuraDatabaseLockManager& LockManager() override { return FLocks; }
  TKuraPasswordList& Passwords() override { return FPasswords; }
  const TKuraTableExtensions& Extensions() const override { return FExtensions; }
  const TKuraBufferSettings& BufferSettings() const override { return FBuffers; }
  const TKuraEngineSignature& Signature() const override { return FSignature; }
  // Never forces a buffer flush; flushing stays with the callers.
  bool ForceBufferFlush() const override { return false; }

  // Public so that a test can change what KeepTablesOpen reports.
  bool KeepOpen = false;

 private:
  std::string FDirectory;
  TKuraFileRegistry& FRegistry;
  bool FInMemory;
  TKuraDatabaseLockManager FLocks;
  TKuraPasswordList FPasswords;
  TKuraTableExtensions FExtensions;
  TKuraBufferSettings FBuffers;
  TKuraEngineSignature FSignature;
};

// Length defaults to 0 for types given without a length.
inline TKuraFieldDefinition Field(const char* name, uint8_t type, uint16_t length = 0,
                                  uint8_t subType = 0) {
  TKuraFieldDefinition field;
  field.FieldName = name;
  field.DataType = type;
  field.SubType = subType;
  field.Length = length;
  return field;
}

// KeyFieldCount is the vector's size cut to uint8_t; the vector must not hold more entries than
// KeyFields can take.
inline TKuraIndexDefinition Index(const char* name, std::vector<int16_t> fields) {
  TKuraIndexDefinition index;
  index.IndexName = name;
  index.KeyFieldCount = uint8_t(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) index.KeyFields[i] = fields[i];
  return index;
}

// ID integer, Name string(20), Memo memo; a secondary index on Name.
inline TKuraTableCreateParams SampleTable(bool withMemo = true) {
  // Field numbers start at 1: index {2} and PutField(record, 2, ...) both refer to Name. With
  // withMemo false the table has only two fields.
  TKuraTableCreateParams params;
  params.Fields = {Field("ID", 6), Field("Name", 1, 20)};
  if (withMemo) params.Fields.push_back(Field("Memo", 3, 0, 22));
  params.Secondary = {Index("ByName", {2})};
  params.Description = "sample";
  params.UserMajorVersion = 3;
  params.UserMinorVersion = 4;
  return params;
}

}  // namespace kura::test
