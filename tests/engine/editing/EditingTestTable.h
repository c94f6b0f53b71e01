// A real table in a temporary folder for the editing and search tests:
// created from a description, opened, and closed again at scope end.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/table/TKuraTableManager.h"
#include "tests/support/TempDir.h"

namespace kura::test {

class TEditingDatabase : public IKuraTableDatabase {
 public:
  explicit TEditingDatabase(std::string directory)
      : FDirectory(std::move(directory)),
        FLocks({1, FDirectory}, FDirectory, false, Settings(), FRegistry) {
    FLocks.Open();
  }

  const std::string& Directory() const override { return FDirectory; }
  bool InMemory() const override { return false; }
  bool ReadOnly() const override { return FLocks.ReadOnly(); }
  bool KeepTablesOpen() const override { return false; }
  std::string ProperDatabaseName() const override { return FDirectory; }
  TKuraFileRegistry& Registry() override { return FRegistry; }
  TKuraDatabaseLockManager& LockManager() override { return FLocks; }
  TKuraPasswordList& Passwords() override { return FPasswords; }
  const TKuraTableExtensions& Extensions() const override { return FExtensions; }
  const TKuraBufferSettings& BufferSettings() const override { return FBuffers; }
  const TKuraEngineSignature& Signature() const override { return FSignature; }
  bool ForceBufferFlush() const override { return false; }

 private:
  static TKuraLockSettings Settings() {
    TKuraLockSettings settings;
    settings.ReadLockTimeoutMs = settings.WriteLockTimeoutMs = settings.TransLockTimeoutMs = 300;
    settings.OpenWindowMs = 300;
    settings.LockRetries = 1;
    settings.LockWaitMs = 5;
    return settings;
  }

  std::string FDirectory;
  TKuraFileRegistry FRegistry;
  TKuraDatabaseLockManager FLocks;
  TKuraPasswordList FPasswords;
  TKuraTableExtensions FExtensions;
  TKuraBufferSettings FBuffers;
  TKuraEngineSignature FSignature;
};

inline TKuraFieldDefinition MakeField(const char* name, uint8_t type, uint16_t length = 0,
                                      uint8_t subType = 0) {
  TKuraFieldDefinition field;
  field.FieldName = name;
  field.DataType = type;
  field.SubType = subType;
  field.Length = length;
  return field;
}

inline TKuraIndexDefinition MakeIndex(const char* name, std::vector<int16_t> fields,
                                      bool unique = false, bool caseInsensitive = false) {
  TKuraIndexDefinition index;
  index.IndexName = name;
  index.KeyUnique = unique;
  index.KeyCaseInsensitive = caseInsensitive;
  index.KeyFieldCount = uint8_t(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) index.KeyFields[i] = fields[i];
  return index;
}

// The table "T" made from `params`, open while the object lives.
class TEditingTable {
 public:
  explicit TEditingTable(TKuraTableCreateParams params, const std::string& name = "T") {
    TKuraTableManager(Database, name).CreateTable(std::move(params));
    Table = std::make_unique<TKuraTableManager>(Database, name);
    Table->OpenTable(false, true);
  }
  ~TEditingTable() {
    if (Table && Table->IsOpen()) Table->CloseTable(false, false);
  }

  const TKuraRecordFields& Fields() const { return Table->DataFile().Fields(); }
  std::vector<uint8_t> NewRecord() const { return Table->DataFile().CreateRecord(); }

  TempDir Dir;
  TEditingDatabase Database{Dir.Path().string() + "/"};
  std::unique_ptr<TKuraTableManager> Table;
};

}  // namespace kura::test
