// TTestTable: a real table in a fresh temporary folder for the engine tests
// and benchmarks: created from a description, opened, and closed again at
// scope end, with record writes that keep the data file, the blob file and
// every index in step, as a cursor does.
//
// The database owns its registry; the lock settings are the caller's
// (QuickLockSettings() unless given).
#pragma once

#include <algorithm>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/records/TKuraRecord.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDatabase.h"
#include "tests/support/TestDefinitions.h"

namespace kura::test {

class TTestTable {
 public:
  // Database gets the folder path with a trailing slash, so the table's files land inside Dir. Dir
  // is declared before Database, so it already exists when this initializer runs.
  explicit TTestTable(TKuraTableCreateParams params, const std::string& name = "T",
                      TKuraLockSettings locks = QuickLockSettings())
      : Database(Dir.Path().string() + "/", locks) {
    // A separate manager only creates the files and is then discarded. Table is a second manager
    // that opens what the first one wrote.
    TKuraTableManager(Database, name).CreateTable(std::move(params));
    Table = std::make_unique<TKuraTableManager>(Database, name);
    Table->OpenTable(false, true);
    // Only when the table has a blob file do record writes go through FBlobs, so that blob values
    // and the record are written together.
    if (Table->BlobFile()) {
      FBlobs = std::make_unique<TKuraRecordBlobs>(Table->DataFile(), *Table->BlobFile());
    }
  }
  // Closes only a table that is still open, so a test that closed Table itself is not closed
  // twice.
  ~TTestTable() {
    if (Table && Table->IsOpen()) Table->CloseTable(false, false);
  }
  TTestTable(const TTestTable&) = delete;
  TTestTable& operator=(const TTestTable&) = delete;

  const TKuraRecordFields& Fields() const { return Table->DataFile().Fields(); }
  std::vector<uint8_t> NewRecord() const { return Table->DataFile().CreateRecord(); }
  std::vector<uint8_t> Read(uint32_t n) const {
    std::vector<uint8_t> record = NewRecord();
    Table->DataFile().ReadRecord(n, record);
    return record;
  }
  bool Live(uint32_t n) const { return Read(n)[TKuraRecord::StatusOffset] == KuraRecordLive; }
  uint32_t Physical() const { return Table->DataFile().PhysicalRecordsUsed(); }

  // Writes the record (and `memo` into the first memo field) with its keys.
  uint32_t Insert(std::vector<uint8_t>& record, const std::string* memo = nullptr) {
    uint32_t n = 0;
    if (FBlobs) {
      std::vector<TKuraBlobValue> blobs;
      // The memo goes to the first dtBlob field found by MemoField. Without a memo, an empty blob
      // list is passed.
      if (memo) blobs.push_back({MemoField(), AsBytes(*memo)});
      n = FBlobs->InsertRecord(record, blobs);
    } else {
      n = Table->DataFile().InsertRecord(record);
    }
    // Only after the record has its number n is every index given the record's key, pointing at n.
    ForEachIndex([&](TKuraIndexTree& tree, const TKuraKeyLayout& layout) {
      tree.InsertKey(TKuraKeyBuilder(layout).GetKeyValues(record).data(), int32_t(n));
    });
    return n;
  }
  void Modify(uint32_t n, std::vector<uint8_t>& record) {
    // The old record is read before the write: its keys are needed to replace the index entries,
    // and its stored hash is handed to the data file.
    const std::vector<uint8_t> old = Read(n);
    if (FBlobs) {
      // No blob values are passed, so a modify here changes only the fixed record bytes.
      FBlobs->ModifyRecord(n, record, {});
    } else {
      Table->DataFile().ModifyRecord(n, record, HashOf(old));
    }
    ForEachIndex([&](TKuraIndexTree& tree, const TKuraKeyLayout& layout) {
      const TKuraKeyBuilder builder(layout);
      tree.ReplaceKey(builder.GetKeyValues(old).data(), builder.GetKeyValues(record).data(),
                      int32_t(n));
    });
  }
  void Delete(uint32_t n) {
    // Reads the record before deleting it, because its keys and hash can no longer be read
    // afterwards.
    const std::vector<uint8_t> old = Read(n);
    if (FBlobs) {
      FBlobs->DeleteRecord(n, old);
    } else {
      Table->DataFile().DeleteRecord(n, HashOf(old));
    }
    ForEachIndex([&](TKuraIndexTree& tree, const TKuraKeyLayout& layout) {
      tree.DeleteKey(TKuraKeyBuilder(layout).GetKeyValues(old).data());
    });
  }

  // Members are destroyed in reverse order (FBlobs, Table, Database, Dir), so the folder is
  // removed last, after the table has closed in the destructor body.
  TempDir Dir;
  TTestDatabase Database;
  std::unique_ptr<TKuraTableManager> Table;

 private:
  template <typename F>
  void ForEachIndex(F f) {
    TKuraIndexFile& file = Table->IndexFile();
    // Slots run from 0 through IndexCount inclusive. With two secondary indexes, that is three
    // trees, primary included.
    for (size_t slot = 0; slot <= file.IndexCount(); ++slot) {
      TKuraIndexTree tree(file, slot);
      f(tree, file.Layout(slot));
    }
  }
  // Returns the 1-based position of the first blob field, or 0 when the table has none.
  size_t MemoField() const {
    const TKuraRecordFields& fields = Fields();
    for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
      if (fields.Field(pos).DataType == dtBlob) return pos;
    }
    return 0;
  }
  static std::span<const uint8_t> AsBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
  }
  // Copies the digest that the record stores at HashOffset, which the data file takes with a
  // modify or delete of that record.
  static TMD5Digest HashOf(const std::vector<uint8_t>& record) {
    TMD5Digest hash{};
    std::copy_n(record.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
    return hash;
  }

  std::unique_ptr<TKuraRecordBlobs> FBlobs;
};

}  // namespace kura::test
