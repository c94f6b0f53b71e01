// The import tokenizer and the date and time formats of delimited text.
#include <gtest/gtest.h>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/textio/TKuraDateTimeFormat.h"
#include "engine/textio/TKuraImportParser.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraLiteralText.h"

namespace kura {
namespace {

// Tokens as "kind:text" (kind as a number), one string per token.
std::vector<std::string> Tokens(std::string_view text, char delimiter = ',') {
  // The table name is what an import error reports; SetText without its second argument treats the
  // text as final, so the loop ends at TokenEnd rather than TokenMore.
  TKuraImportParser parser(delimiter, "T");
  parser.SetText(text);
  std::vector<std::string> out;
  while (parser.NextToken() != TKuraImportParser::TokenEnd) {
    out.push_back(std::to_string(int(parser.Token())) + ":" + parser.TokenText());
  }
  return out;
}

// In the expectations a plain value has kind 1, a single-quoted one 3 and a double-quoted one 4,
// while each separator or line-break token has its own character code as kind (44 comma, 59
// semicolon, 13 CR, 10 LF).
TEST(ImportParser, TokenTable) {
  struct TCase {
    std::string Text;
    std::vector<std::string> Expected;
  };
  const std::vector<TCase> cases = {
      {"1,abc\r\n", {"1:1", "44:,", "1:abc", "13:\r", "10:\n"}},
      {"  x  ,", {"1:x  ", "44:,"}},  // leading blanks skipped, trailing kept
      {"\"say \"\"hi\"\"\",'it''s'", {"4:say \"hi\"", "44:,", "3:it's"}},
      {"a\"\"b''c", {"1:a\"b'c"}},  // doubled quotes in a plain value
      {"\"\",", {"4:", "44:,"}},    // empty quoted value
      {"\"a,b\";x", {"4:a,b", "59:;", "1:x"}},
      {"日本語,\"改行\"", {"1:日本語", "44:,", "4:改行"}},
  };
  for (const TCase& c : cases) {
    // Only the case containing a semicolon splits on it; there the comma inside the quoted a,b
    // stays text and the semicolon comes out as kind 59.
    const char delimiter = c.Text.find(';') != std::string::npos ? ';' : ',';
    EXPECT_EQ(Tokens(c.Text, delimiter), c.Expected) << c.Text;
  }
}

TEST(ImportParser, LinesAndColumnsRunOnAcrossPortions) {
  TKuraImportParser parser(',', "T");
  parser.SetText("a,b\r\n");
  while (parser.NextToken() != TKuraImportParser::TokenEnd) {
  }
  parser.SetText("\r\n  cc,dd");
  parser.NextToken();  // CR of line 2
  EXPECT_EQ(parser.CurLine(), 2);
  parser.NextToken();  // LF
  parser.NextToken();
  EXPECT_EQ(parser.TokenText(), "cc");
  EXPECT_EQ(parser.CurLine(), 3);
  // Two leading blanks are skipped, so cc starts at column 3; after cc and the comma, dd starts at
  // column 6.
  EXPECT_EQ(parser.TokenColumn(), 3);
  parser.NextToken();
  parser.NextToken();
  EXPECT_EQ(parser.TokenColumn(), 6);
}

TEST(ImportParser, ErrorsCarryLineAndColumn) {
  struct TCase {
    std::string Text;
    std::string Message;
    int Line, Column;
  };
  const std::vector<TCase> cases = {
      {"x\r\n1,\"open\r\n", "Expected \" but instead found ? in import data", 2, 8},
      {"x\r\n'open", "Missing ' in import data", 2, 6},
      {std::string("ok\r\nzero\0byte", 13), "Invalid expression ? found  in import data", 2, 5},
      // A quote open across lines fails at its first line break, when it
      // is never closed or closed with something other than a delimiter.
      {"1,\"ab\r\n2,c\r\n", "Expected \" but instead found ? in import data", 1, 6},
      {"1\r\n2,\"b\r\n3,\"c\"\r\n", "Expected \" but instead found ? in import data", 2, 5},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    // A table name of its own, so the ErrorTableName check shows the reported name comes from the
    // constructor.
    TKuraImportParser parser(',', "Notes");
    parser.SetText(c.Text);
    try {
      while (parser.NextToken() != TKuraImportParser::TokenEnd) {
      }
      FAIL() << "no error";
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), KURA_IMPORTERROR);
      EXPECT_EQ(e.ErrorTableName(), "Notes");
      EXPECT_EQ(e.ErrorMessage(), c.Message);
      EXPECT_EQ(e.ErrorLine(), c.Line);
      EXPECT_EQ(e.ErrorColumn(), c.Column);
    }
  }
}

// A quoted value may hold line breaks when it is closed properly; the lines
// inside it count, and a token's position is that of its first character.
TEST(ImportParser, QuotedValuesSpanLines) {
  TKuraImportParser parser(',', "T");
  parser.SetText("x,\"one\r\ntwo\nthree\",y\r\n 'a\r\nb'\r\nz");
  std::vector<std::string> seen;
  while (parser.NextToken() != TKuraImportParser::TokenEnd) {
    // Only values are collected; separators and line breaks are left out.
    if (!parser.IsValue()) continue;
    seen.push_back(parser.TokenText() + "@" + std::to_string(parser.TokenLine()) + ":" +
                   std::to_string(parser.TokenColumn()));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"x@1:1", "one\r\ntwo\nthree@1:3", "y@3:8", "a\r\nb@4:2",
                                            "z@6:1"}));
}

// While more text follows (final = false), a token that reaches the end of
// the portion is TokenMore, never a value cut short or an error.
TEST(ImportParser, PortionEndsAskForMore) {
  // Each text ends where the next portion could still change the last token: a value or quote cut
  // off, a CR that an LF may follow, a closing quote that may turn out doubled, trailing blanks,
  // or no text at all.
  for (std::string text :
       {"1,abc", "1,\"ab", "1,\"ab\"", "1,\"a\r\nb\"  ", "1\r", "1,\r\n", "1,  ", "\"a\"\"", ""}) {
    SCOPED_TRACE(text);
    TKuraImportParser parser(',', "T");
    parser.SetText(text, false);
    char token = 0;
    while ((token = parser.NextToken()) != TKuraImportParser::TokenMore) {
      // TokenEnd before TokenMore would mean the parser took the unfinished portion as the whole
      // input.
      ASSERT_NE(token, TKuraImportParser::TokenEnd);
    }
  }
}

TEST(ImportParser, Utf8Checks) {
  EXPECT_TRUE(KuraIsValidUtf8("日本語 abc"));
  // Each string holds a byte sequence that is not valid UTF-8; the last shows that invalid bytes
  // after valid text still fail the whole string.
  for (std::string bad : {"\xff", "\xe6\x97", "\xc0\xaf", "\xed\xa0\x80", "a\x80"}) {
    EXPECT_FALSE(KuraIsValidUtf8(bad)) << bad;
  }
  // Invalid bytes become ? while valid multibyte characters pass through unchanged.
  EXPECT_EQ(KuraPrintableUtf8("a\xff日"), "a?日");
}

int32_t Day(int y, int m, int d) {
  // Starts at 0, so a date that cannot be encoded gives 0, which the date cases use to mean not a
  // date.
  int32_t day = 0;
  KuraTryEncodeDate({y, m, d}, day);
  return day;
}

int32_t Ms(int h, int n, int s, int z) {
  int32_t ms = 0;
  KuraTryEncodeTime({h, n, s, z}, ms);
  return ms;
}

TEST(DateTimeFormat, WritesByLetterCodes) {
  struct TCase {
    std::string DateFormat, TimeFormat, Expected;
  };
  // The stamp is 2010-01-05 13:05:09.007: hh with ampm gives 01 PM, without it 13; single letters
  // are not padded, so z gives 7 and m gives 1; mm after an hour code means minutes but in a date
  // the month; capitals read like lower case.
  const double stamp = KuraMakeTimestamp(Day(2010, 1, 5), Ms(13, 5, 9, 7));
  const std::vector<TCase> cases = {
      {"yyyy-mm-dd", "hh:mm:ss.zzz ampm", "2010-01-05 01:05:09.007 PM"},
      {"d/m/yy", "h:n:s.z", "5/1/10 13:5:9.7"},
      {"dd.mm.yyyy", "hh:nn", "05.01.2010 13:05"},
      {"YYYY/MM/DD", "HH:MM:SS", "2010/01/05 13:05:09"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TKuraDateTimeFormat(c.DateFormat, c.TimeFormat).FormatTimestamp(stamp), c.Expected);
  }
  TKuraDateTimeFormat midnight("yyyy-mm-dd", "hh:mm:ss ampm");
  // Hour 0 is written as 12 AM and hour 12 as 12 PM.
  EXPECT_EQ(midnight.FormatTime(Ms(0, 0, 0, 0)), "12:00:00 AM");
  EXPECT_EQ(midnight.FormatTime(Ms(12, 30, 0, 0)), "12:30:00 PM");
}

TEST(DateTimeFormat, ReadsDatesInTheFormatsOrder) {
  struct TCase {
    std::string Format, Text;
    int32_t Expected;  // 0: not a date
  };
  const std::vector<TCase> cases = {
      {"dd/mm/yyyy", "05/01/10", Day(2010, 1, 5)},
      {"dd/mm/yyyy", "05/01/60", Day(1960, 1, 5)},
      {"dd/mm/yyyy", "05/01/59", Day(2059, 1, 5)},
      {"dd/mm/yyyy", "5/1/0010", Day(10, 1, 5)},  // four digits: as written
      {"yyyy-mm-dd", " 2024-02-29 ", Day(2024, 2, 29)},
      {"mm/dd/yy", "12/31/99", Day(1999, 12, 31)},
      {"yyyy-mm-dd", "2023-02-29", 0},
      {"yyyy-mm-dd", "2023-02", 0},
      {"yyyy-mm-dd", "2023-02-01-01", 0},
      {"yyyy-mm-dd", "2023-0x-01", 0},
      {"yyyy-mm-dd", "", 0},
      // read by position: codes that touch, or different separators
      {"yyyymmdd", "20100105", Day(2010, 1, 5)},
      {"yyyymmdd", "2010015", 0},
      {"yymmdd", "100105", Day(2010, 1, 5)},
      {"yyyy年m月d日", "2010年1月5日", Day(2010, 1, 5)},
      {"yyyy年m月d日", "2010年12月31日", Day(2010, 12, 31)},
      {"yyyy年m月d日", "2010-1-5", 0},
      {"yyyy年m月d日", "2010年1月5日x", 0},
  };
  for (const TCase& c : cases) {
    TKuraDateTimeFormat format(c.Format, "hh:mm");
    // The current year fixes two-digit years: with 2010, 10 reads as 2010, 60 as 1960 and 59 as
    // 2059, a century running from 1960 to 2059; four digits such as 0010 are taken as written.
    format.SetCurrentYear(2010);
    int32_t day = 0;
    EXPECT_EQ(format.ParseDate(c.Text, day), c.Expected != 0) << c.Text;
    if (c.Expected != 0) {
      EXPECT_EQ(day, c.Expected) << c.Text;
    }
  }
}

TEST(DateTimeFormat, ReadsTimesWithTheDesignator) {
  struct TCase {
    std::string Format, Text;
    int32_t Expected;  // -1: not a time
  };
  const std::vector<TCase> cases = {
      {"hh:mm:ss.zzz ampm", "01:05:09.123 PM", Ms(13, 5, 9, 123)},
      {"hh:mm:ss.zzz ampm", "12:00:00.000 am", Ms(0, 0, 0, 0)},
      {"hh:mm:ss.zzz ampm", "12:15:00.000 PM", Ms(12, 15, 0, 0)},
      {"hh:mm:ss.zzz ampm", "11:59", Ms(11, 59, 0, 0)},
      {"hh:mm:ss", "23:59:59", Ms(23, 59, 59, 0)},
      {"hh:mm:ss", "1:2:3 PM", -1},  // no designator in the format
      {"hh:mm:ss", "24:00:00", -1},
      {"hh:mm:ss", "1:2:3:4", -1},
      {"hh:mm", "ab:cd", -1},
      // read by position
      {"hhnnss", "130509", Ms(13, 5, 9, 0)},
      {"hhnnss", "000001", Ms(0, 0, 1, 0)},
      {"hhnnss", "1309", -1},
      {"hh時nn分ss秒zzz", "13時05分09秒007", Ms(13, 5, 9, 7)},
      {"ampm h時n分", "PM 1時5分", Ms(13, 5, 0, 0)},
  };
  // Worked cases: 12 am is midnight and a lower-case designator is accepted; missing seconds and
  // milliseconds read as 0; a designator in the text is refused when the format has none; hour 24
  // and a fourth part are refused; position-read formats need every digit, so 1309 fails against
  // hhnnss.
  for (const TCase& c : cases) {
    TKuraDateTimeFormat format("yyyy-mm-dd", c.Format);
    int32_t ms = 0;
    EXPECT_EQ(format.ParseTime(c.Text, ms), c.Expected >= 0) << c.Text;
    if (c.Expected >= 0) {
      EXPECT_EQ(ms, c.Expected) << c.Text;
    }
  }
  TKuraDateTimeFormat format("yyyy-mm-dd", "hh:mm:ss.zzz ampm");
  double stamp = 0;
  // Date and time in one text, in the form FormatTimestamp writes; the date alone is refused.
  ASSERT_TRUE(format.ParseTimestamp("2010-01-05 01:05:09.007 PM", stamp));
  EXPECT_EQ(stamp, KuraMakeTimestamp(Day(2010, 1, 5), Ms(13, 5, 9, 7)));
  EXPECT_FALSE(format.ParseTimestamp("2010-01-05", stamp));
}

// Every time of day written with a format that has milliseconds reads back
// as the same time, alone and in a timestamp.
TEST(DateTimeFormat, TimesSurviveTheirOwnText) {
  // Includes both ends of the day and the moments around noon, where the designator switches.
  const std::vector<int32_t> times = {0,
                                      1,
                                      999,
                                      1000,
                                      Ms(11, 59, 59, 999),
                                      Ms(12, 0, 0, 0),
                                      Ms(12, 0, 0, 1),
                                      Ms(13, 5, 9, 7),
                                      Ms(23, 59, 59, 999),
                                      Ms(1, 1, 1, 10)};
  // Nine time formats times three date formats, so position-read codes, kanji separators and a
  // designator before or after the time each meet every date form.
  for (const char* timeFormat :
       {"hh:mm:ss.zzz ampm", "hh:nn:ss.zzz", "h:n:s.z", "ampm hh:mm:ss.zzz", "hh.nn.ss.zzz",
        "HH:MM:SS.ZZZ", "hhnnsszzz", "hh時nn分ss秒zzz", "hh:nn:ss.zzz AMPM"}) {
    for (const char* dateFormat : {"yyyy-mm-dd", "yyyymmdd", "yyyy年m月d日"}) {
      const TKuraDateTimeFormat format(dateFormat, timeFormat);
      for (int32_t time : times) {
        SCOPED_TRACE(std::string(timeFormat) + " " + format.FormatTime(time));
        int32_t back = -1;
        EXPECT_TRUE(format.ParseTime(format.FormatTime(time), back));
        EXPECT_EQ(back, time);
        const double stamp = KuraMakeTimestamp(Day(2026, 12, 12), time);
        double stampBack = 0;
        EXPECT_TRUE(format.ParseTimestamp(format.FormatTimestamp(stamp), stampBack));
        EXPECT_EQ(stampBack, stamp);
      }
    }
  }
}

}  // namespace
}  // namespace kura
