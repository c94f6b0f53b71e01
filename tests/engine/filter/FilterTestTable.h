// A table for the filter tests: a database folder standing in for the
// database manager, a table manager over it, and record writes that keep
// the data file, the blob file and every index in step, as the cursor
// does.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/records/TKuraRecord.h"
#include "engine/table/TKuraTableManager.h"
#include "tests/support/TempDir.h"

namespace kura::test {

// Answers every configuration question with a fixed value: files on disk, writable, tables not
// kept open, no forced buffer flush, and the directory doubling as the database name. Passwords,
// extensions, buffer settings and signature are default-constructed members. The registry is held
// by reference, so it must outlive this object.
class TFilterTestDatabase : public IKuraTableDatabase {
 public:
  TFilterTestDatabase(std::string directory, TKuraFileRegistry& registry)
      : FDirectory(std::move(directory)),
        FRegistry(registry),
        FLocks({1, FDirectory}, FDirectory, false, TKuraLockSettings(), registry) {
    // The lock manager is opened here, before any table manager can reach it through
    // LockManager(). It is built from FDirectory, which works only because FDirectory is declared
    // above FLocks; reordering the members would hand it an unconstructed string.
    FLocks.Open();
  }
  const std::string& Directory() const override { return FDirectory; }
  bool InMemory() const override { return false; }
  bool ReadOnly() const override { return false; }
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
  std::string FDirectory;
  TKuraFileRegistry& FRegistry;
  TKuraDatabaseLockManager FLocks;
  TKuraPasswordList FPasswords;
  TKuraTableExtensions FExtensions;
  TKuraBufferSettings FBuffers;
  TKuraEngineSignature FSignature;
};

inline TKuraFieldDefinition Field(const char* name, uint8_t type, uint16_t length = 0,
                                  uint8_t subType = 0) {
  TKuraFieldDefinition field;
  field.FieldName = name;
  field.DataType = type;
  field.SubType = subType;
  field.Length = length;
  return field;
}

// Callers keep the field list within the size of KeyFields, since it is copied element by element
// and its size is cut to uint8_t for KeyFieldCount.
inline TKuraIndexDefinition Index(const char* name, std::vector<int16_t> fields,
                                  bool caseInsensitive = false, bool descending = false) {
  TKuraIndexDefinition index;
  index.IndexName = name;
  index.KeyFieldCount = uint8_t(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) index.KeyFields[i] = fields[i];
  index.KeyCaseInsensitive = caseInsensitive;
  index.KeyDescending = descending;
  // Only the first key field is marked descending, even when several fields are given.
  if (descending) index.KeyDescendingFields[0] = true;
  return index;
}

// An open table; records are written through its files and indexes.
class TFilterTestTable {
 public:
  // The table is created through a temporary manager that is discarded at once, then opened
  // through the kept one. The blob helper exists only when the open table has a blob file, and
  // that choice steers every write below.
  explicit TFilterTestTable(TKuraTableCreateParams params, const std::string& name = "T") {
    TKuraTableManager(FDatabase, name).CreateTable(std::move(params));
    FTable = std::make_unique<TKuraTableManager>(FDatabase, name);
    FTable->OpenTable(false, true);
    if (FTable->BlobFile()) {
      FBlobs = std::make_unique<TKuraRecordBlobs>(FTable->DataFile(), *FTable->BlobFile());
    }
  }
  // Runs before the members are destroyed, so the table closes while FBlobs still holds its
  // references into the manager's files.
  ~TFilterTestTable() { FTable->CloseTable(false, false); }

  TKuraTableManager& Table() { return *FTable; }
  const TKuraRecordFields& Fields() { return FTable->DataFile().Fields(); }
  std::vector<uint8_t> NewRecord() { return FTable->DataFile().CreateRecord(); }
  std::vector<uint8_t> Read(uint32_t n) {
    std::vector<uint8_t> record = NewRecord();
    FTable->DataFile().ReadRecord(n, record);
    return record;
  }
  bool Live(uint32_t n) { return Read(n)[TKuraRecord::StatusOffset] == KuraRecordLive; }
  uint32_t Physical() { return FTable->DataFile().PhysicalRecordsUsed(); }

  // Writes the record first, then adds one key per index slot, built from the record as it stands
  // after the write, under the returned record number. Through the blob helper, a memo text goes
  // to the first field of data type 3; without a memo no blob value is passed.
  uint32_t Insert(std::vector<uint8_t>& record, const std::string* memo = nullptr) {
    uint32_t n = 0;
    if (FBlobs) {
      std::vector<TKuraBlobValue> blobs;
      if (memo) blobs.push_back({MemoField(), AsBytes(*memo)});
      n = FBlobs->InsertRecord(record, blobs);
    } else {
      n = FTable->DataFile().InsertRecord(record);
    }
    ForEachIndex([&](TKuraIndexTree& tree, const TKuraKeyLayout& layout) {
      tree.InsertKey(TKuraKeyBuilder(layout).GetKeyValues(record).data(), int32_t(n));
    });
    return n;
  }
  // The old image is read before the write because it supplies both the stored hash the data file
  // is handed and the old keys each index must replace; read afterwards it would hold the new
  // values. The blob path passes an empty blob list.
  void Modify(uint32_t n, std::vector<uint8_t>& record) {
    const std::vector<uint8_t> old = Read(n);
    if (FBlobs) {
      FBlobs->ModifyRecord(n, record, {});
    } else {
      FTable->DataFile().ModifyRecord(n, record, HashOf(old));
    }
    ForEachIndex([&](TKuraIndexTree& tree, const TKuraKeyLayout& layout) {
      const TKuraKeyBuilder builder(layout);
      tree.ReplaceKey(builder.GetKeyValues(old).data(), builder.GetKeyValues(record).data(),
                      int32_t(n));
    });
  }
  // As in Modify, the image is read first so the blob helper gets the outgoing record and each
  // index can find the keys to remove; DeleteKey takes key values only, no record number.
  void Delete(uint32_t n) {
    const std::vector<uint8_t> old = Read(n);
    if (FBlobs) {
      FBlobs->DeleteRecord(n, old);
    } else {
      FTable->DataFile().DeleteRecord(n, HashOf(old));
    }
    ForEachIndex([&](TKuraIndexTree& tree, const TKuraKeyLayout& layout) {
      tree.DeleteKey(TKuraKeyBuilder(layout).GetKeyValues(old).data());
    });
  }

 private:
  // Visits slot 0 and every slot up to IndexCount inclusive, so a table with two secondary indexes
  // gets three calls; a fresh tree object is made for each visit.
  template <typename F>
  void ForEachIndex(F f) {
    TKuraIndexFile& file = FTable->IndexFile();
    for (size_t slot = 0; slot <= file.IndexCount(); ++slot) {
      TKuraIndexTree tree(file, slot);
      f(tree, file.Layout(slot));
    }
  }
  // Field positions count from 1; returns 0 when no field has data type 3.
  size_t MemoField() {
    const TKuraRecordFields& fields = Fields();
    for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
      if (fields.Field(pos).DataType == 3) return pos;
    }
    return 0;
  }
  // The span points into the caller's string and is valid only while that string lives.
  static std::span<const uint8_t> AsBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  }
  static TMD5Digest HashOf(const std::vector<uint8_t>& record) {
    TMD5Digest hash{};
    std::copy_n(record.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
    return hash;
  }

  TempDir FDir;
  TKuraFileRegistry FRegistry;
  // Initialized after FDir and FRegistry because it is declared after them, and the path gets a
  // trailing slash first. Members are destroyed in reverse order, so the temporary directory goes
  // last.
  TFilterTestDatabase FDatabase{FDir.Path().string() + "/", FRegistry};
  std::unique_ptr<TKuraTableManager> FTable;
  std::unique_ptr<TKuraRecordBlobs> FBlobs;
};

}  // namespace kura::test
