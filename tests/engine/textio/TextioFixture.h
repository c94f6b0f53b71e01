// A database with a table of every data type (and an empty copy of it), and
// a small table for import errors, seen through TableRecords.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/types/KuraDateTime.h"
#include "tests/engine/textio/TableRecords.h"
#include "tests/support/TempDir.h"

namespace kura::test {

// Builds a field definition either for table creation or for an import or export column list.
// Column lists pass type 0 and give only the name.
inline TKuraFieldDefinition Field(const std::string& name, uint8_t type, uint16_t length = 0,
                                  uint8_t subType = 0, uint8_t decimals = 0) {
  TKuraFieldDefinition field;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  field.SubType = subType;
  field.Decimals = decimals;
  return field;
}

// Sixteen fields: each data type, plus a memo blob, an auto-increment integer and a graphic blob.
// Rows given to InsertRow for these tables list their values in this order.
inline std::vector<TKuraFieldDefinition> AllTypeFields() {
  return {Field("Name", dtString, 60),
          Field("Birth", dtDate),
          Field("Memo", dtBlob, 0, sbMemo),
          Field("Flag", dtBoolean),
          Field("Small", dtSmallInt),
          Field("Count", dtInteger),
          Field("Ratio", dtFloat),
          Field("Price", dtBCD, 0, 0, 2),
          Field("Raw", dtBytes, 4),
          Field("At", dtTime),
          Field("Stamp", dtTimestamp),
          Field("W", dtWord),
          Field("Var", dtVarBytes, 6),
          Field("Big", dtLargeInt),
          Field("Seq", dtInteger, 0, sbAutoInc),
          Field("Pic", dtBlob, 0, sbGraphic)};
}

// Every byte value, for binary blobs.
inline std::string AllBytes() {
  // Each char from 0 to 255 in order, 256 bytes in all, including the zero and line-break bytes.
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(char(i));
  return bytes;
}

// Sets the three lock timeouts to 1 before activating the instance. The fixture then starts its
// session from this instance.
struct TActiveEngine {
  TActiveEngine() {
    Instance.SetTableReadLockTimeout(1);
    Instance.SetTableWriteLockTimeout(1);
    Instance.SetTableTransLockTimeout(1);
    Instance.SetActive(true);
  }
  TKuraEngineInstance Instance;
};

// Members are built in declaration order: the temporary directory, then the active engine, the
// session, the database in the directory, and the two tables. Each relies on the members above it.
class TextioFixture : public ::testing::Test {
 protected:
  // Creates the table and then opens it. The returned reference is what the tests use for the rest
  // of their run.
  TKuraTableManager& Create(const std::string& name, std::vector<TKuraFieldDefinition> fields) {
    TKuraTableCreateParams params;
    params.Fields = std::move(fields);
    Db.CreateTable(name, params);
    return Db.OpenTable(name);
  }

  // Encodes a calendar date as the engine's day number, the form TKuraValue::Date takes.
  static int32_t Day(int y, int m, int d) {
    int32_t day = 0;
    KuraTryEncodeDate({y, m, d}, day);
    return day;
  }
  // Encodes a time of day with milliseconds, the form TKuraValue::Time takes.
  static int32_t Ms(int h, int n, int s, int z) {
    int32_t ms = 0;
    KuraTryEncodeTime({h, n, s, z}, ms);
    return ms;
  }

  // Three records: every field set (with a Japanese text full of quotes,
  // delimiters and a line break, a memo of several lines and a binary
  // blob of every byte value), every field NULL but the automatic one, and
  // extreme values.
  void FillAllTypes() {
    TKuraBcd price, low;
    // Both prices get two decimals to match the Price column.
    TKuraBcd::FromString("1234.5", 2, price);
    TKuraBcd::FromString("-99999.99", 2, low);
    std::vector<std::vector<TKuraValue>> rows = {
        {TKuraValue::String("日本語の「テキスト」, \"引用\";\r\n\there"),
         TKuraValue::Date(Day(2010, 1, 5)), TKuraValue::Blob(MemoText, sbMemo),
         TKuraValue::Boolean(true), TKuraValue::SmallInt(-12), TKuraValue::Integer(123456),
         TKuraValue::Float(0.1), TKuraValue::Bcd(price),
         TKuraValue::Binary(std::string("\x00\"\r\n", 4), dtBytes),
         TKuraValue::Time(Ms(13, 5, 9, 7)),
         TKuraValue::Timestamp(KuraMakeTimestamp(Day(1999, 12, 31), Ms(23, 59, 59, 999))),
         TKuraValue::Word(65535), TKuraValue::Binary("\x01\x02,", dtVarBytes),
         TKuraValue::LargeInt(9007199254740993LL), TKuraValue::Integer(7),
         TKuraValue::Blob(AllBytes(), sbGraphic)},
        std::vector<TKuraValue>(16, TKuraValue::Null()),
        {TKuraValue::String("x"), TKuraValue::Date(Day(1, 1, 1)), TKuraValue::Null(),
         TKuraValue::Boolean(false), TKuraValue::SmallInt(-32768),
         TKuraValue::Integer(-2147483647 - 1), TKuraValue::Float(-1.5e-7), TKuraValue::Bcd(low),
         TKuraValue::Binary("ABCD", dtBytes), TKuraValue::Time(0),
         TKuraValue::Timestamp(KuraMakeTimestamp(Day(9999, 12, 31), Ms(0, 0, 0, 1))),
         TKuraValue::Word(0), TKuraValue::Binary("", dtVarBytes),
         TKuraValue::LargeInt(-9223372036854775807LL - 1), TKuraValue::Null(),
         TKuraValue::Blob(std::string(1, '\0'), sbGraphic)}};
    // Rows are inserted in order, so Records returns them as physical records 1 to 3.
    for (const std::vector<TKuraValue>& row : rows) InsertRow(AllTypes, row);
    AllTypes.FlushBuffers(true, true);
  }

  // A record of these values (NULLs left out, blobs written to the blob
  // file); the caller flushes the table.
  static void InsertRow(TKuraTableManager& table, const std::vector<TKuraValue>& row) {
    const TKuraRecordFields& f = table.DataFile().Fields();
    std::vector<uint8_t> record = table.DataFile().CreateRecord();
    std::vector<TKuraBlobValue> blobs;
    // Field positions are 1-based, so row[pos - 1] is the value for field pos.
    for (size_t pos = 1; pos <= row.size(); ++pos) {
      const TKuraValue& value = row[pos - 1];
      // A NULL value is skipped, which leaves the field as CreateRecord set it.
      if (value.IsNull) continue;
      // Blob values are collected with their positions and written together with the record. Every
      // other value goes straight into the record bytes.
      if (value.DataType == dtBlob) {
        blobs.push_back(
            {pos, {reinterpret_cast<const uint8_t*>(value.Bytes.data()), value.Bytes.size()}});
      } else {
        f.PutField(record, pos, value);
      }
    }
    // A table without a blob file takes the record directly.
    if (table.BlobFile() == nullptr) {
      table.DataFile().InsertRecord(record);
      return;
    }
    TKuraRecordBlobs(table.DataFile(), *table.BlobFile()).InsertRecord(record, blobs);
  }

  // The contents of blob field `pos` of a record read by Records().
  static std::string BlobOf(TKuraTableManager& table, std::vector<uint8_t> record,
                            uint32_t recordNumber, size_t pos) {
    // Reads from the table's blob file, so the table must have one. recordNumber is the 1-based
    // physical number, which matches the order of Records.
    const std::vector<uint8_t> bytes =
        TKuraRecordBlobs(table.DataFile(), *table.BlobFile()).LoadBlob(record, recordNumber, pos);
    return std::string(bytes.begin(), bytes.end());
  }

  // Row 1's memo holds line breaks, a blank last line, double and single quotes and a delimiter.
  static inline const std::string MemoText = "メモの本文\r\n二行目 \"引用\", 'a'\r\n\r\n";

  // The live records of a table, in physical order.
  static std::vector<std::vector<uint8_t>> Records(TKuraTableManager& table) {
    TableRecords source(table);
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> record;
    uint32_t number = 0;
    // Starts at the first record. The record numbers are read but not kept.
    source.SetToBegin();
    while (source.GetNextRecord(record, number)) out.push_back(record);
    return out;
  }

  // Field `pos` as its indicator and value bytes.
  static std::string FieldBytes(const TKuraRecordFields& fields, const std::vector<uint8_t>& record,
                                size_t pos) {
    // Comparing these bytes compares the NULL state and the stored value together.
    const TKuraFieldDefinition& field = fields.Field(pos);
    return std::string(reinterpret_cast<const char*>(record.data()) + field.Offset,
                       size_t(field.DataSize) + 1);
  }

  void WriteFile(const std::string& name, const std::string& contents) const {
    // Binary mode keeps "\r\n" and a lone "\n" exactly as given, and trunc replaces any earlier
    // file of the same name.
    std::ofstream out(Dir.File(name), std::ios::binary | std::ios::trunc);
    out << contents;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Dir.File(name), std::ios::binary);
    // Reads the whole file in binary mode, with no line-end translation.
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  TempDir Dir;
  TActiveEngine Active;
  TKuraSessionManager& Session = Active.Instance.Manager().StartSession();
  // The database lives in the test's temporary directory, so each test starts with its own files.
  TKuraDatabaseManager& Db = Session.OpenDatabase("Data", Dir.Path().string());
  TKuraTableManager& AllTypes = Create("AllTypes", AllTypeFields());
  TKuraTableManager& Copy = Create("Copy", AllTypeFields());
};

}  // namespace kura::test
