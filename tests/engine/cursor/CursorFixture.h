// A folder database with one table of four fields and five indexes, and
// helpers to fill records and read the visible order back.
//
//   | field      | type          | indexes                                  |
//   |------------|---------------|------------------------------------------|
//   | 1 Code     | integer       | primary (unique)                         |
//   | 2 Name     | string(20)    | "ByName", "ByNameNoCase" (case-insens.)  |
//   | 3 Amount   | integer       | "ByAmountDesc" (descending)              |
//   | 4 Tag      | string(10)    | "UniqueTag" (unique)                     |
//
// TEngine is one engine instance with its own file registry: a second one
// on the same folder takes its locks like another process would.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/cursor/TKuraCursor.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/table/TKuraTableManager.h"
#include "tests/support/EngineErrorCode.h"
#include "tests/support/IndexConsistency.h"
#include "tests/support/TempDir.h"

namespace kura::test {

struct TRow {
  int32_t Code = 0;
  std::string Name;
  std::optional<int32_t> Amount;
  std::string Tag;
};

inline TKuraFieldDefinition FieldDef(const std::string& name, uint8_t type, uint16_t length = 0) {
  TKuraFieldDefinition field;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  return field;
}

inline TKuraIndexDefinition IndexDef(const std::string& name, int16_t field, bool unique = false,
                                     bool caseInsensitive = false, bool descending = false) {
  TKuraIndexDefinition index;
  index.IndexName = name;
  index.KeyFieldCount = 1;
  index.KeyFields[0] = field;
  index.KeyUnique = unique;
  index.KeyCaseInsensitive = caseInsensitive;
  index.KeyDescending = descending;
  index.KeyDescendingFields[0] = descending;
  return index;
}

inline TKuraTableCreateParams SampleParams() {
  TKuraTableCreateParams params;
  params.Fields = {FieldDef("Code", 6), FieldDef("Name", 1, 20), FieldDef("Amount", 6),
                   FieldDef("Tag", 1, 10)};
  params.Primary = IndexDef("", 1, true);
  params.Secondary = {IndexDef("ByName", 2), IndexDef("ByNameNoCase", 2, false, true),
                      IndexDef("ByAmountDesc", 3, false, false, true),
                      IndexDef("UniqueTag", 4, true)};
  return params;
}

class TEngine {
 public:
  explicit TEngine(const std::string& folder) {
    Instance.SetTableReadLockTimeout(2);
    Instance.SetTableWriteLockTimeout(2);
    Instance.SetTableTransLockTimeout(2);
    Instance.SetActive(true);
    Session = &Instance.Manager().StartSession();
    Session->SetLockRetries(2);
    Session->SetLockWait(5);
    Database = &Session->OpenDatabase("Data", folder);
  }
  std::unique_ptr<TKuraCursor> Open(const std::string& table = "sample",
                                    TKuraCursorOptions options = {}) {
    auto cursor = std::make_unique<TKuraCursor>(*Database, table, options);
    cursor->OpenCursor();
    return cursor;
  }

  TKuraEngineInstance Instance;
  TKuraSessionManager* Session = nullptr;
  TKuraDatabaseManager* Database = nullptr;
};

class CursorTest : public ::testing::Test {
 protected:
  CursorTest() {
    Main.Database->CreateTable("sample", SampleParams());
    Cursor = Main.Open();
  }

  static std::vector<uint8_t> Record(TKuraCursor& cursor, const TRow& row) {
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.InitRecord(record);
    const TKuraRecordFields& fields = cursor.Fields();
    fields.PutField(record, 1, TKuraValue::Integer(row.Code));
    if (!row.Name.empty()) fields.PutField(record, 2, TKuraValue::String(row.Name));
    if (row.Amount) fields.PutField(record, 3, TKuraValue::Integer(*row.Amount));
    const std::string tag = row.Tag.empty() ? "T" + std::to_string(row.Code) : row.Tag;
    fields.PutField(record, 4, TKuraValue::String(tag));
    return record;
  }
  void Append(const TRow& row) { Append(*Cursor, row); }
  static void Append(TKuraCursor& cursor, const TRow& row) {
    std::vector<uint8_t> record = Record(cursor, row);
    cursor.AppendRecord(record);
  }
  static int32_t CodeIn(const TKuraCursor& cursor, std::span<const uint8_t> record) {
    return int32_t(cursor.Fields().GetField(record, 1).AsInt64());
  }
  static std::string NameOf(const TKuraCursor& cursor, std::span<const uint8_t> record) {
    if (cursor.Fields().IsNull(record, 2)) return {};
    std::string text(cursor.Fields().GetField(record, 2).Text());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
  }
  // The primary key of `code` (the cursor on the primary index).
  static std::vector<uint8_t> Key(TKuraCursor& cursor, int32_t code) {
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.Fields().PutField(record, 1, TKuraValue::Integer(code));
    return cursor.GetKeyValues(record);
  }
  int32_t CurrentCode() { return CodeIn(*Cursor, Cursor->CurrentRecord()); }

  // Codes in visible order, walking forward (or backward) from a crack.
  static std::vector<int32_t> Codes(TKuraCursor& cursor, bool backward = false) {
    std::vector<int32_t> codes;
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    backward ? cursor.SetToEnd() : cursor.SetToBegin();
    while ((backward ? cursor.GetPriorRecord(record) : cursor.GetNextRecord(record)) == 0) {
      codes.push_back(CodeIn(cursor, record));
    }
    return codes;
  }

  // Every index holds exactly one entry per record, with the key the
  // record gives; the trees are sound. Empty string when so.
  static std::string IndexesMatchRecords(TKuraCursor& cursor) {
    return test::IndexesMatchRecords(cursor.TableManager());
  }

  TempDir Dir;
  TEngine Main{Dir.Path().string()};
  std::unique_ptr<TKuraCursor> Cursor;
};

}  // namespace kura::test
