// EXPORT TABLE and IMPORT TABLE through SQL: a round trip into an empty
// copy over every stored type, the statement's options, and a bad import
// file that stops at its line and keeps the lines before it.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/cursor/TKuraCursor.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/types/KuraDateTime.h"
#include "tests/sql/support/SqlFixture.h"

namespace kura::test {
namespace {

// The column list both tables are created with, so a row exported from src lines up field for
// field with dst. It has 17 columns, matching the 17 values of each row in SourceRows and TRow(17,
// Null).
constexpr char kColumns[] =
    "(s SMALLINT, w WORD, i INTEGER, l LARGEINT, d DECIMAL(10,2), f FLOAT, m MONEY, "
    "c CHAR(6), v VARCHAR(40), g GUID, by BYTES(4), vb VARBYTES(8), dt DATE, tm TIME, "
    "ts TIMESTAMP, b BOOLEAN, memo MEMO)";

// Encodes a calendar date into the engine's day number. A date that fails to encode fails the
// test's expectation and yields 0.
int32_t Day(int year, int month, int day) {
  int32_t number = 0;
  EXPECT_TRUE(KuraTryEncodeDate({year, month, day}, number));
  return number;
}

// Parses text as a BCD with 2 decimals, the scale of column d DECIMAL(10,2). Text that does not
// parse fails the expectation.
TKuraValue Decimal(const char* text) {
  TKuraBcd bcd;
  EXPECT_TRUE(TKuraBcd::FromString(text, 2, bcd));
  return TKuraValue::Bcd(bcd);
}

// One row per record: a value for each column of kColumns, in order.
using TRow = std::vector<TKuraValue>;

// Builds three rows. The first puts a value in every column, including a comma, quotes and CR LF
// inside strings and binary values. The second is all NULL. The third mixes zeros, NULLs, an empty
// VARBYTES and the date 1899-12-30. The memo's text is never compared, because Read reports every
// blob column as NULL on both sides.
std::vector<TRow> SourceRows() {
  const int32_t day = Day(2026, 4, 1);
  // Milliseconds after midnight for 13:45:07.250: ((13*60+45)*60+7)*1000+250 = 49507*1000+250 =
  // 49,507,250.
  const int32_t msecs = ((13 * 60 + 45) * 60 + 7) * 1000 + 250;
  return {
      {TKuraValue::SmallInt(-12), TKuraValue::Word(65535), TKuraValue::Integer(-2147483647),
       TKuraValue::LargeInt(9007199254740993LL), Decimal("-12345.67"), TKuraValue::Float(1234.5678),
       TKuraValue::Float(19.99, sbMoney), TKuraValue::String("ab"),
       TKuraValue::String("日記の「本文」, \"引用\""),
       TKuraValue::String("{0F8FAD5B-D9CB-469F-A165-70867728950E}"),
       TKuraValue::Binary(std::string("\x00\x2C\x22\x0A", 4), dtBytes),
       TKuraValue::Binary(std::string("\r\n,", 3), dtVarBytes), TKuraValue::Date(day),
       TKuraValue::Time(msecs), TKuraValue::Timestamp(KuraMakeTimestamp(day, msecs)),
       TKuraValue::Boolean(true), TKuraValue::Blob("not carried", sbMemo)},
      TRow(17, TKuraValue::Null()),
      {TKuraValue::SmallInt(0), TKuraValue::Null(), TKuraValue::Integer(0), TKuraValue::Null(),
       Decimal("0.05"), TKuraValue::Float(-0.5), TKuraValue::Null(), TKuraValue::String("x"),
       TKuraValue::String("とりヴぇる"), TKuraValue::Null(), TKuraValue::Null(),
       TKuraValue::Binary(std::string(), dtVarBytes), TKuraValue::Date(Day(1899, 12, 30)),
       TKuraValue::Time(0), TKuraValue::Null(), TKuraValue::Boolean(false), TKuraValue::Null()},
  };
}

class TransferStatementsTest : public SqlFixture, public ::testing::Test {
 protected:
  // Every test starts from two empty tables with identical columns.
  TransferStatementsTest() {
    Exec(std::string("CREATE TABLE src ") + kColumns);
    Exec(std::string("CREATE TABLE dst ") + kColumns);
  }

  // Writes the rows through a cursor rather than SQL. Value row[i] goes to field i+1, because
  // field positions start at 1. NULLs use PutNull, blobs are written through the blob calls from
  // offset 0, and other values use PutField.
  void Fill(const std::string& table, const std::vector<TRow>& rows) {
    TKuraCursor cursor(Database, table);
    cursor.OpenCursor();
    for (const TRow& row : rows) {
      std::vector<uint8_t> record = cursor.NewRecordBuffer();
      cursor.InitRecord(record);
      for (size_t i = 0; i < row.size(); ++i) {
        if (row[i].IsNull) {
          cursor.Fields().PutNull(record, i + 1);
        } else if (row[i].DataType == dtBlob) {
          cursor.OpenBlob(i + 1, record, 2);
          cursor.PutBlob(
              i + 1, record, 0,
              {reinterpret_cast<const uint8_t*>(row[i].Bytes.data()), row[i].Bytes.size()});
        } else {
          cursor.Fields().PutField(record, i + 1, row[i]);
        }
      }
      // Each filled buffer is appended as a new record. The buffer is reset by InitRecord at the
      // start of the next row.
      cursor.AppendRecord(record);
    }
    cursor.CloseCursor();
  }

  // Every non-blob value of every record, physical order.
  std::vector<TRow> Read(const std::string& table) {
    TKuraCursor cursor(Database, table);
    cursor.OpenCursor();
    // Physical order returns the records in the order Fill appended them, which lets
    // ExpectSameRows compare rows by index.
    cursor.SetIndexPos(TKuraCursor::PhysicalOrder);
    std::vector<TRow> rows;
    std::vector<uint8_t> record = cursor.NewRecordBuffer();
    cursor.SetToBegin();
    // A nonzero result from GetNextRecord ends the scan.
    while (cursor.GetNextRecord(record) == 0) {
      TRow row;
      for (size_t pos = 1; pos <= cursor.FieldCount(); ++pos) {
        // Hidden fields are skipped, so each row holds just the kColumns values in their order,
        // the same shape as a TRow.
        if (cursor.Fields().Field(pos).Hidden) continue;
        row.push_back(cursor.Fields().Field(pos).DataType == dtBlob
                          ? TKuraValue::Null()
                          : cursor.Fields().GetField(record, pos));
      }
      rows.push_back(row);
    }
    cursor.CloseCursor();
    return rows;
  }

  // Runs one statement through a statement manager and returns its affected-row count, which is
  // the number of records moved by EXPORT and IMPORT.
  int64_t Rows(const std::string& sql) {
    TKuraStatementManager statement(Database);
    statement.PrepareStatement(sql);
    statement.ExecuteStatement();
    return statement.RowsAffected();
  }

  // The file name inside the test folder, wrapped in double quotes as the statements take it.
  std::string Path(const std::string& name) const { return "\"" + Folder() + name + "\""; }
  void WriteText(const std::string& name, const std::string& text) const {
    // Binary mode keeps CR LF bytes exactly as written and read.
    std::ofstream(Folder() + name, std::ios::binary) << text;
  }
  std::string ReadText(const std::string& name) const {
    std::ifstream in(Folder() + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
};

// Compares nullness and raw value bytes. A size mismatch stops the comparison, and column numbers
// in the trace start at 1, like field positions.
void ExpectSameRows(const std::vector<TRow>& actual, const std::vector<TRow>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t r = 0; r < actual.size(); ++r) {
    ASSERT_EQ(actual[r].size(), expected[r].size());
    for (size_t c = 0; c < actual[r].size(); ++c) {
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c + 1));
      EXPECT_EQ(actual[r][c].IsNull, expected[r][c].IsNull);
      EXPECT_EQ(actual[r][c].Bytes, expected[r][c].Bytes);
    }
  }
}

// Each option set is used for both the export and the import, so the import reads the format the
// export wrote. dst is emptied first so every pass starts from zero rows, and both statements must
// report 3 records.
TEST_F(TransferStatementsTest, ExportThenImportIntoAnEmptyCopyGivesTheSameRecords) {
  Fill("src", SourceRows());
  const std::vector<TRow> before = Read("src");
  for (const char* options : {"", " WITH HEADERS", " DELIMITER ';' WITH HEADERS DECIMAL ','",
                              " DELIMITER '\t' DATE 'dd/mm/yyyy' TIME 'hh:nn:ss.zzz'"}) {
    SCOPED_TRACE(options);
    Exec("EMPTY TABLE dst");
    EXPECT_EQ(Rows("EXPORT TABLE src TO " + Path("src.txt") + options), 3);
    EXPECT_EQ(Rows("IMPORT TABLE dst FROM " + Path("src.txt") + options), 3);
    ExpectSameRows(Read("dst"), before);
  }
  // Exporting leaves the source's three records in place.
  EXPECT_EQ(Read("src").size(), 3u);
}

// Only the named columns are written, in the order named. The header uses the table's lower-case
// names even though V was requested. A string with embedded quotes is quoted with the quotes
// doubled, the all-NULL row gives empty fields, DECIMAL ',' sets the decimal mark, and lines end
// in CR LF.
TEST_F(TransferStatementsTest, OptionsShapeTheFileAndColumnsPickTheFields) {
  Fill("src", SourceRows());
  Rows("EXPORT TABLE src EXCLUSIVE TO " + Path("out.txt") +
       " DELIMITER '|' WITH HEADERS COLUMNS (V, d, dt) DATE 'dd.mm.yyyy' DECIMAL ','");
  EXPECT_EQ(ReadText("out.txt"),
            "v|d|dt\r\n"
            "\"日記の「本文」, \"\"引用\"\"\"|-12345,67|01.04.2026\r\n"
            "||\r\n"
            "\"とりヴぇる\"|0,05|30.12.1899\r\n");
  // A column that does not exist fails the export with KURA_OUTOFRANGE.
  EXPECT_EQ(ErrorOf("EXPORT TABLE src TO " + Path("x.txt") + " COLUMNS (v, nope)").Code,
            KURA_OUTOFRANGE);
  // IF EXISTS on a missing table reports 0 rows and creates no file.
  EXPECT_EQ(Rows("EXPORT TABLE IF EXISTS missing TO " + Path("y.txt")), 0);
  EXPECT_FALSE(std::filesystem::exists(Folder() + "y.txt"));
}

// Each case gives the line of the first bad line. All lines before it must be in dst, and no line
// after it.
TEST_F(TransferStatementsTest, ABadLineStopsTheImportWithItsLineAndKeepsTheLinesBefore) {
  struct TCase {
    const char* Name;
    std::string Text;
    int32_t Line;
  };
  const std::vector<TCase> cases = {
      {"too many columns", "1,\"a\"\r\n2,\"b\"\r\n3,\"c\",9\r\n4,\"d\"\r\n", 3},
      {"not a number", "1,\"a\"\r\nzwei,\"b\"\r\n", 2},
      {"broken quoting", "1,\"a\"\r\n2,\"b\r\n3,\"c\"\r\n", 2},
      {"not UTF-8", "1,\"a\"\r\n2,\"b\"\r\n3,\"\xff\xfe\"\r\n", 3},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Exec("EMPTY TABLE dst");
    WriteText("bad.txt", c.Text);
    const TSqlError error = ErrorOf("IMPORT TABLE dst FROM " + Path("bad.txt") + " COLUMNS (i, v)");
    EXPECT_EQ(error.Code, KURA_IMPORTERROR);
    EXPECT_EQ(error.Line, c.Line) << error.Message;
    const std::vector<TRow> rows = Read("dst");
    ASSERT_EQ(rows.size(), size_t(c.Line - 1));
    for (size_t r = 0; r < rows.size(); ++r) EXPECT_EQ(rows[r][2].AsInt64(), int64_t(r + 1));
  }
  // The table is closed again after the failure: an exclusive statement runs.
  EXPECT_EQ(Rows("EMPTY TABLE dst"), cases.back().Line - 1);
}

// An empty file is not an error: 0 rows are imported.
TEST_F(TransferStatementsTest, AnEmptyFileImportsNothing) {
  WriteText("empty.txt", "");
  EXPECT_EQ(Rows("IMPORT TABLE dst FROM " + Path("empty.txt")), 0);
  EXPECT_TRUE(Read("dst").empty());
}

}  // namespace
}  // namespace kura::test
