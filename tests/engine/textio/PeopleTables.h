// The textio tests' tables of people, written through cursors:
//
//   | field  | type            | index            |
//   |--------|-----------------|------------------|
//   | 1 Code | integer         | primary (unique) |
//   | 2 Name | string(20)      | "ByName"         |
//   | 3 Memo | memo            |                  |
//   | 4 Seq  | auto-increment  | (withSeq only)   |
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/cursor/TKuraCursor.h"
#include "tests/support/CodeNameMemoTable.h"

namespace kura::test {

inline TKuraTableCreateParams PeopleParams(bool withSeq) {
  TKuraTableCreateParams params = CodeNameMemoParams(20, "Memo");
  if (withSeq) params.Fields.push_back(Field("Seq", dtInteger, 0, sbAutoInc));
  return params;
}

// A new record for the cursor's table; an empty name or memo stays NULL.
inline std::vector<uint8_t> PersonRecord(TKuraCursor& cursor, int32_t code, const std::string& name,
                                         const std::string& memo) {
  std::vector<uint8_t> record = cursor.NewRecordBuffer();
  cursor.InitRecord(record);
  cursor.Fields().PutField(record, 1, TKuraValue::Integer(code));
  if (!name.empty()) cursor.Fields().PutField(record, 2, TKuraValue::String(name));
  if (!memo.empty()) {
    cursor.OpenBlob(3, record, 2);
    cursor.PutBlob(3, record, 0, {reinterpret_cast<const uint8_t*>(memo.data()), memo.size()});
  }
  return record;
}

inline void AppendPerson(TKuraCursor& cursor, int32_t code, const std::string& name,
                         const std::string& memo = "") {
  std::vector<uint8_t> record = PersonRecord(cursor, code, name, memo);
  cursor.AppendRecord(record);
}

}  // namespace kura::test
