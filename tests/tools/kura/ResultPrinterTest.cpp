// Result texts: TSV of every type (NULL, Japanese text, blobs, round-trip
// floats, canonical dates and times) and the aligned table.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/cursor/TKuraCursor.h"
#include "engine/records/TKuraRecordFields.h"
#include "engine/textio/TKuraCursorRecords.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraLiteralText.h"
#include "tests/tools/kura/ShellFixture.h"
#include "tools/kura/TKuraResultPrinter.h"
#include "tools/kura/TKuraValueText.h"

namespace kura::test {
namespace {

// Parses a date literal into the engine's day number; a failed parse records a test failure and
// returns 0.
int32_t Day(const char* text) {
  int32_t day = 0;
  EXPECT_TRUE(KuraParseDate(text, day));
  return day;
}

// Uses two decimal places, the scale of the fixture's DECIMAL(20,2) column n.
TKuraBcd Bcd(const char* text) {
  TKuraBcd value;
  EXPECT_TRUE(TKuraBcd::FromString(text, 2, value));
  return value;
}

// Each test starts from table t, whose twelve columns cover every printed type. PutField counts
// positions from 1, so s is 1 and me is 12.
class PrinterFixture : public ShellFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(Run("CREATE TABLE t (s VARCHAR(40), d DATE, tm TIME, ts TIMESTAMP, b BOOLEAN,"
                  " i INTEGER, li LARGEINT, f FLOAT, n DECIMAL(20,2), by BYTES(3),"
                  " bl BLOB, me MEMO)")
                  .Err,
              "");
  }

  // One row: values by field position (NULL where not given), blob bytes
  // for fields 11 (blob) and 12 (memo) when non-empty.
  void AddRow(const std::vector<std::pair<size_t, TKuraValue>>& values, const std::string& blob,
              const std::string& memo) {
    TKuraCursor cursor(Db.Database(), "t");
    cursor.OpenCursor();
    TKuraCursorRecords records(cursor);
    // The record starts with every field NULL, so fields not given print as \N.
    std::vector<uint8_t> record = records.InitRecord();
    for (const auto& [pos, value] : values) cursor.Fields().PutField(record, pos, value);
    std::vector<TKuraBlobValue> blobs;
    auto bytes = [](const std::string& s) {
      return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size());
    };
    // Blob and memo bytes go beside the record as field-number and byte-span pairs. The spans
    // point into the caller's strings, which live through AppendRecord.
    if (!blob.empty()) blobs.push_back({11, bytes(blob)});
    if (!memo.empty()) blobs.push_back({12, bytes(memo)});
    records.AppendRecord(record, blobs, std::nullopt);
    cursor.CloseCursor();
  }

  std::string Print(bool tsv, TKuraBlobStyle blobs = TKuraBlobStyle::Hex) {
    TKuraCursor cursor(Db.Database(), "t", {.SourceTable = true});
    cursor.OpenCursor();
    std::ostringstream out;
    TKuraResultPrinter(out, tsv, blobs).Print(cursor);
    cursor.CloseCursor();
    return out.str();
  }
};

TEST_F(PrinterFixture, TsvOfEveryType) {
  // Field 1 carries a tab, a backslash and a newline to show the escapes. The time is
  // ((13*60+5)*60+9)*1000+7 = 47109007 ms, printed as 13:05:09.007. 86399999 ms is the last
  // millisecond of a day, printed as 23:59:59.999. Writing -2147483647 - 1 keeps the minimum int
  // an int.
  AddRow({{1, TKuraValue::String("日本語\tタブ\\改行\n")},
          {2, TKuraValue::Date(Day("2024-02-29"))},
          {3, TKuraValue::Time(((13 * 60 + 5) * 60 + 9) * 1000 + 7)},
          {4, TKuraValue::Timestamp(KuraMakeTimestamp(Day("1999-12-31"), 86399999))},
          {5, TKuraValue::Boolean(true)},
          {6, TKuraValue::Integer(-2147483647 - 1)},
          {7, TKuraValue::LargeInt(9007199254740993)},
          {8, TKuraValue::Float(0.1)},
          {9, TKuraValue::Bcd(Bcd("-12345.67"))},
          {10, TKuraValue::Binary(std::string("\x00\xff\x10", 3), dtBytes)}},
         std::string("\x01\x02\xfe", 3), "メモ");
  AddRow({{5, TKuraValue::Boolean(false)}, {8, TKuraValue::Float(1e300 / 3)}}, "", "");
  // 9007199254740993 is 2^53 + 1, which no double can hold, so printing it exactly shows the
  // LargeInt is not carried as a double. The second row's float text comes from KuraFormatFloat
  // rather than written-out digits.
  EXPECT_EQ(Print(true),
            "s\td\ttm\tts\tb\ti\tli\tf\tn\tby\tbl\tme\n"
            "日本語\\tタブ\\\\改行\\n\t2024-02-29\t13:05:09.007\t1999-12-31 23:59:59.999\tTRUE\t"
            "-2147483648\t9007199254740993\t0.1\t-12345.67\t00ff10\t0102fe\tメモ\n"
            "\\N\t\\N\t\\N\t\\N\tFALSE\t\\N\t\\N\t" +
                KuraFormatFloat(1e300 / 3) + "\t\\N\t\\N\t\\N\t\\N\n");
  EXPECT_EQ(Print(true, TKuraBlobStyle::Length).substr(0, 2), "s\t");
  // In Length style the 3-byte blob prints as its size, while the memo still prints as text.
  EXPECT_NE(Print(true, TKuraBlobStyle::Length).find("\t<3 bytes>\tメモ\n"), std::string::npos);
}

TEST_F(PrinterFixture, FloatsReadBackExactly) {
  // 5e-324 is the smallest positive subnormal and -2.5e-308 lies near the smallest normal
  // magnitude, so the text must keep enough digits at both ends of the range.
  const double values[] = {0.1, 1.0 / 3, -2.5e-308, 123456789.123456789, 5e-324};
  for (double v : values) {
    double back = 0;
    ASSERT_TRUE(KuraParseFloat(KuraFormatFloat(v), back));
    EXPECT_EQ(back, v) << KuraFormatFloat(v);
  }
}

TEST_F(PrinterFixture, AlignedTableCountsWideCharacters) {
  Run("DROP TABLE t; CREATE TABLE t (name VARCHAR(20), n INTEGER)");
  TKuraCursor cursor(Db.Database(), "t");
  cursor.OpenCursor();
  TKuraCursorRecords records(cursor);
  for (auto [name, n] : {std::pair{"日本", 1}, std::pair{"abcde", 12345}}) {
    std::vector<uint8_t> record = records.InitRecord();
    cursor.Fields().PutField(record, 1, TKuraValue::String(name));
    cursor.Fields().PutField(record, 2, TKuraValue::Integer(n));
    records.AppendRecord(record, {}, std::nullopt);
  }
  cursor.CloseCursor();
  // 日本 is 4 columns wide, so the name column takes its width of 5 from abcde and 日本 gets one space
  // of padding; counting its 6 UTF-8 bytes would give it none. Numbers and their header are
  // right-aligned.
  EXPECT_EQ(Print(false),
            "name  |     n\n"
            "------+------\n"
            "日本  |     1\n"
            "abcde | 12345\n"
            "(2 rows)\n");
}

// A result's hidden columns (here the sort key outside the select list)
// are not shown.
TEST_F(PrinterFixture, HiddenResultColumnsAreLeftOut) {
  const TShellRun run =
      Run("DROP TABLE t; CREATE TABLE t (name VARCHAR(20), n INTEGER);"
          " INSERT INTO t VALUES ('b', 2); INSERT INTO t VALUES ('a', 1);"
          " SELECT n FROM t ORDER BY name");
  EXPECT_EQ(run.Err, "");
  // Rows come in name order, a then b, even though name is not printed.
  EXPECT_EQ(run.Out, "n\n-\n1\n2\n(2 rows)\n");
}

TEST(ValueText, HexAndEscapes) {
  EXPECT_EQ(TKuraValueText::Hex(std::string("\x00\x7f\x80\xff", 4)), "007f80ff");
  // Tab, backslash, carriage return and line feed each become a backslash pair.
  EXPECT_EQ(TKuraValueText::EscapeTsv("a\tb\\c\r\n"), "a\\tb\\\\c\\r\\n");
  // Half-width katakana takes one column, kanji and emoji two.
  EXPECT_EQ(TKuraResultPrinter::DisplayWidth("aｱ日本😀"), 1u + 1 + 2 + 2 + 2);
}

}  // namespace
}  // namespace kura::test
