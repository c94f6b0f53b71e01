// A table with records for the maintenance tests: an in-memory folder
// "/db/" (and "/tmp/" for temporary tables) on one registry, the sample
// table T (ID integer, Name string(20), Memo memo; index ByName) filled
// through the data and blob files with consistent indexes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "SampleTable.h"
#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraMemoryOS.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraTableVerifier.h"

namespace kura::test {

class MaintenanceFixture {
 protected:
  struct TRow {
    int32_t ID;
    std::string Name;
    std::string Memo;
  };

  // Creates T (params) and opens it exclusively.
  void MakeTable(TKuraTableCreateParams params = SampleTable()) {
    TKuraTableManager(Database, "T").CreateTable(std::move(params));
    Table.SetExclusive(true);
    Table.OpenTable(false, true);
  }
  // Appends rows (ID field = the value given, Memo empty = null) and
  // rebuilds the indexes so that they match.
  void Append(const std::vector<TRow>& rows) {
    for (const TRow& row : rows) {
      std::vector<uint8_t> record = Table.DataFile().CreateRecord();
      const TKuraRecordFields& fields = Table.DataFile().Fields();
      fields.PutField(record, 1, TKuraValue::Integer(row.ID));
      fields.PutField(record, 2, TKuraValue::String(row.Name));
      if (Table.BlobFile() == nullptr) {
        Table.DataFile().InsertRecord(record);
        continue;
      }
      const std::vector<uint8_t> memo(row.Memo.begin(), row.Memo.end());
      const TKuraBlobValue blob{3, memo};
      TKuraRecordBlobs(Table.DataFile(), *Table.BlobFile())
          .InsertRecord(record, row.Memo.empty() ? std::span<const TKuraBlobValue>{}
                                                 : std::span<const TKuraBlobValue>(&blob, 1));
    }
    TKuraIndexRebuilder(Table).Rebuild();
    Table.FlushBuffers(true, false);
  }
  // Deletes the live records whose Name is `name`.
  void Remove(const std::string& name) {
    TKuraDataFile& file = Table.DataFile();
    std::vector<uint8_t> record = file.CreateRecord();
    for (uint32_t n = 1; n <= file.PhysicalRecordsUsed(); ++n) {
      file.ReadRecord(n, record);
      if (record[0] != KuraRecordLive) continue;
      if (file.Fields().GetField(record, 2).Text() != name) continue;
      TKuraRecordBlobs(file, *Table.BlobFile()).DeleteRecord(n, record);
    }
    TKuraIndexRebuilder(Table).Rebuild();
    Table.FlushBuffers(true, false);
  }
  // Record ID -> (Name, Memo) of the live records, in physical order also.
  static std::map<int32_t, std::pair<std::string, std::string>> Rows(TKuraTableManager& table) {
    std::map<int32_t, std::pair<std::string, std::string>> rows;
    TKuraDataFile& file = table.DataFile();
    std::vector<uint8_t> record = file.CreateRecord();
    for (uint32_t n = 1; n <= file.PhysicalRecordsUsed(); ++n) {
      file.ReadRecord(n, record);
      if (record[0] != KuraRecordLive) continue;
      int32_t id = 0;
      std::memcpy(&id, record.data() + TKuraRecord::IDOffset, 4);
      const TKuraRecordFields& fields = file.Fields();
      std::string name, memo;
      if (fields.FieldCount() >= 2 && !fields.IsNull(record, 2) &&
          fields.Field(2).DataType == dtString) {
        name = std::string(fields.GetField(record, 2).Text());
      }
      if (table.BlobFile() != nullptr && fields.FieldCount() >= 3 &&
          fields.Field(3).DataType == dtBlob) {
        const auto bytes = TKuraRecordBlobs(file, *table.BlobFile()).LoadBlob(record, n, 3);
        memo.assign(bytes.begin(), bytes.end());
      }
      rows[id] = {name, memo};
    }
    return rows;
  }
  // Every file of the folder with its bytes.
  std::map<std::string, std::vector<unsigned char>> Files(const std::string& folder) {
    std::vector<std::string> names;
    OS.ListFolder(folder, "*", names);
    std::map<std::string, std::vector<unsigned char>> files;
    for (const std::string& name : names) {
      const std::string path = name.find('/') == std::string::npos ? folder + name : name;
      if (path.ends_with("kura.lck")) continue;
      files[path] = OS.Contents(path);
    }
    return files;
  }
  bool Sound(TKuraTableManager& table) { return TKuraTableVerifier(table, nullptr, true).Run(); }
  int64_t Keys(TKuraTableManager& table, size_t slot) {
    return TKuraIndexTree(table.IndexFile(), slot).KeyCount();
  }

  TKuraMemoryOS OS;
  TKuraFaultOS Faults{OS};
  TKuraFileRegistry Registry{&Faults};
  TTestDatabase Database{"/db/", Registry};
  TTestDatabase Temp{"/tmp/", Registry};
  TKuraTableManager Table{Database, "T"};
};

}  // namespace kura::test
