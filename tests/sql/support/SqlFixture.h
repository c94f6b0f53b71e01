// A database on a fresh folder for the SQL tests, with helpers to run
// scripts, catch their engine errors and look into the tables they made.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "engine/error/EKuraEngineError.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/table/TKuraTableVerifier.h"
#include "sql/statement/TKuraSqlScriptRunner.h"
#include "sql/statement/TKuraStatementManager.h"
#include "tests/support/TempDir.h"

namespace kura::test {

// What an engine error reported, or Code 0 when the action raised none.
struct TSqlError {
  uint16_t Code = 0;
  std::string Message;  // the filled message template
  int32_t Line = 0;
  int32_t Column = 0;
};

// An engine with one-second lock timeouts, active before any session starts.
struct TSqlEngine {
  TSqlEngine() {
    Instance.SetTableReadLockTimeout(1);
    Instance.SetTableWriteLockTimeout(1);
    Instance.SetTableTransLockTimeout(1);
    Instance.SetActive(true);
  }
  TKuraEngineInstance Instance;
};

class SqlFixture {
 protected:
  std::string Folder() const { return Dir.Path().string() + "/"; }

  int64_t Exec(const std::string& script) { return TKuraSqlScriptRunner(Database).Run(script); }

  TSqlError ErrorOf(const std::string& script) {
    try {
      Exec(script);
    } catch (const EKuraEngineError& e) {
      return {e.ErrorCode(), KuraErrorMessage(e.Info()), e.ErrorLine(), e.ErrorColumn()};
    }
    return {};
  }

  // Every file of the folder but the lock file: name -> bytes and stamp.
  struct TFileState {
    std::string Bytes;
    std::filesystem::file_time_type Stamp;
    bool operator==(const TFileState&) const = default;
  };
  std::map<std::string, TFileState> Files() const {
    std::map<std::string, TFileState> files;
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path())) {
      const std::string name = entry.path().filename().string();
      if (name == "kura.lck") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      files[name] = {bytes, std::filesystem::last_write_time(entry.path())};
    }
    return files;
  }
  std::vector<std::string> FileNames() const {
    std::vector<std::string> names;
    for (const auto& [name, state] : Files()) names.push_back(name);
    return names;
  }

  // The table opened exclusively for a look, closed at scope end.
  class TOpen {
   public:
    TOpen(TKuraDatabaseManager& database, const std::string& name)
        : FDatabase(database),
          FTable(database.OpenTable(name, name, true, false, false, false, false, true)) {}
    ~TOpen() { FDatabase.CloseTable(FTable); }
    TKuraTableManager* operator->() const { return &FTable; }
    TKuraTableManager& operator*() const { return FTable; }
    const std::vector<TKuraFieldDefinition>& Fields() const {
      return FTable.DataFile().FileHeader().FieldDefinitions();
    }
    const TKuraIndexDefinition& Index(size_t slot) const {
      return FTable.IndexFile().GetIndexDefinition(slot);
    }
    int64_t Keys(size_t slot) const { return TKuraIndexTree(FTable.IndexFile(), slot).KeyCount(); }

   private:
    TKuraDatabaseManager& FDatabase;
    TKuraTableManager& FTable;
  };

  // Appends records to a table of integer and string fields (one value per
  // field, in field order) and rebuilds its indexes to match.
  void Append(const std::string& table, const std::vector<std::vector<TKuraValue>>& rows) {
    TOpen open(Database, table);
    for (const std::vector<TKuraValue>& row : rows) {
      std::vector<uint8_t> record = open->DataFile().CreateRecord();
      for (size_t i = 0; i < row.size(); ++i)
        open->DataFile().Fields().PutField(record, i + 1, row[i]);
      open->DataFile().InsertRecord(record);
    }
    TKuraIndexRebuilder(*open).Rebuild();
    open->FlushBuffers(true, false);
  }

  TempDir Dir;
  TSqlEngine Engine;
  TKuraSessionManager& Session = Engine.Instance.Manager().StartSession();
  TKuraDatabaseManager& Database = Session.OpenDatabase("Test", Dir.Path().string());
  // Temporary tables and index copies go to a folder of their own.
  TempDir Private;
  bool PrivateSet = (Session.SetPrivateDirectory(Private.Path().string()), true);
};

// Whether the table passes the verifier; its log when not. The verifier
// reads the files, so the table's buffers are written there first.
inline ::testing::AssertionResult Verifies(TKuraTableManager& table) {
  table.FlushBuffers(true, false);
  std::string log;
  const auto writer = [&](const std::string& line) { log += line + "\n"; };
  if (TKuraTableVerifier(table, writer, true).Run()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << log;
}

}  // namespace kura::test
