/*
 * Tests the literal text parsers and formatters and the calendar helpers. Table cases parse a text
 * and, if it is accepted, format the value back and compare it with the canonical text, so parser
 * and formatter are checked together. Rejected cases check only the return value.
 */
#include "engine/types/KuraLiteralText.h"

#include <gtest/gtest.h>

#include "engine/types/KuraDateTime.h"

namespace kura {
namespace {

struct DateCase {
  const char* Text;
  bool Valid;
  const char* Canonical;
};

TEST(KuraLiteralText, Dates) {
  // Padding spaces and one-digit fields are accepted. Years run 0001-9999 and February 29 needs a
  // leap year. Other orders, missing parts and trailing text are refused.
  const DateCase cases[] = {
      {"2010-01-05", true, "2010-01-05"},
      {"2010-1-5", true, "2010-01-05"},
      {" 0001-01-01 ", true, "0001-01-01"},
      {"9999-12-31", true, "9999-12-31"},
      {"2024-02-29", true, "2024-02-29"},
      {"2023-02-29", false, ""},
      {"0000-01-01", false, ""},
      {"10000-01-01", false, ""},
      {"05/01/2010", false, ""},
      {"2010-01", false, ""},
      {"2010--05", false, ""},
      {"2010-01-05x", false, ""},
      {"", false, ""},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.Text);
    int32_t day = 0;
    ASSERT_EQ(KuraParseDate(c.Text, day), c.Valid);
    if (c.Valid) {
      EXPECT_EQ(KuraFormatDate(day), c.Canonical);
    }
  }
}

TEST(KuraLiteralText, Times) {
  // Up to three fraction digits become milliseconds, so .5 formats as .500. The AM/PM marker may
  // lead or trail, 12 AM is hour 00, and hour 13 with a marker is refused.
  const DateCase cases[] = {
      {"00:00", true, "00:00:00"},
      {"23:59:59.999", true, "23:59:59.999"},
      {"12:30 AM", true, "00:30:00"},
      {"12:30 pm", true, "12:30:00"},
      {"pm 1:05:02", true, "13:05:02"},
      {"10:00:00.5", true, "10:00:00.500"},
      {"24:00", false, ""},
      {"13:00 PM", false, ""},
      {"10", false, ""},
      {"10:60", false, ""},
      {"10:00:00.1234", false, ""},
      {"a:b", false, ""},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.Text);
    int32_t ms = 0;
    ASSERT_EQ(KuraParseTime(c.Text, ms), c.Valid);
    if (c.Valid) {
      EXPECT_EQ(KuraFormatTime(ms), c.Canonical);
    }
  }
}

TEST(KuraLiteralText, Timestamps) {
  const DateCase cases[] = {
      {"2010-01-05 13:45:00", true, "2010-01-05 13:45:00"},
      {"2010-01-05", true, "2010-01-05 00:00:00"},
      {"1:00 PM", true, "1899-12-30 13:00:00"},
      {"1850-06-15 23:59:59.999", true, "1850-06-15 23:59:59.999"},
      {"2010-01-05 25:00", false, ""},
      {"yesterday", false, ""},
  };
  for (const DateCase& c : cases) {
    SCOPED_TRACE(c.Text);
    double ts = 0;
    ASSERT_EQ(KuraParseTimestamp(c.Text, ts), c.Valid);
    if (c.Valid) {
      EXPECT_EQ(KuraFormatTimestamp(ts), c.Canonical);
    }
  }
}

TEST(KuraLiteralText, BooleansAndNumbers) {
  bool b = false;
  EXPECT_TRUE(KuraParseBoolean(" true", b) && b);
  EXPECT_TRUE(KuraParseBoolean("FaLsE", b) && !b);
  EXPECT_FALSE(KuraParseBoolean("1", b));
  double d = 0;
  EXPECT_TRUE(KuraParseFloat("1.5E-3", d));
  EXPECT_EQ(d, 1.5e-3);
  EXPECT_FALSE(KuraParseFloat("1,5", d));
  EXPECT_FALSE(KuraParseFloat("inf", d));
  EXPECT_FALSE(KuraParseFloat("1e999", d));
  EXPECT_EQ(KuraFormatFloat(0.1), "0.1");
  int64_t i = 0;
  // INT64_MIN parses, but one more than INT64_MAX overflows. Two signs, or a sign alone, are
  // refused.
  EXPECT_TRUE(KuraParseInteger("-9223372036854775808", i));
  EXPECT_EQ(i, INT64_MIN);
  EXPECT_FALSE(KuraParseInteger("9223372036854775808", i));
  EXPECT_FALSE(KuraParseInteger("+-1", i));
  EXPECT_FALSE(KuraParseInteger("-", i));
}

TEST(KuraDateTime, WeeksAndWeekdays) {
  struct Case {
    const char* Date;
    int IsoWeek, DayOfWeek, DayOfYear;
  };
  const Case cases[] = {
      {"2020-12-31", 53, 4, 366}, {"2021-01-03", 53, 7, 3}, {"2021-01-04", 1, 1, 4},
      {"2019-12-30", 1, 1, 364},  {"0001-01-01", 1, 1, 1},  {"9999-12-31", 52, 5, 365},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Date);
    int32_t day = 0;
    ASSERT_TRUE(KuraParseDate(c.Date, day));
    EXPECT_EQ(KuraIsoWeek(day), c.IsoWeek);
    EXPECT_EQ(KuraDayOfWeek(day), c.DayOfWeek);
    EXPECT_EQ(KuraDayOfYear(day), c.DayOfYear);
  }
}

TEST(KuraDateTime, TDateTimeBridgeKeepsTimeOfDayBeforeTheEpoch) {
  double ts = 0;
  // The whole part -1 picks 1899-12-29, and the fraction adds six hours forward instead of going
  // back to 1899-12-28 18:00. Converting back restores -1.25.
  ASSERT_TRUE(KuraDateTimeToTimestamp(-1.25, ts));
  EXPECT_EQ(KuraFormatTimestamp(ts), "1899-12-29 06:00:00");
  EXPECT_DOUBLE_EQ(KuraTimestampToDateTime(ts), -1.25);
  ASSERT_TRUE(KuraDateTimeToTimestamp(45292.5, ts));
  EXPECT_EQ(KuraFormatTimestamp(ts), "2024-01-01 12:00:00");
  // 700000 days before 1899-12-30 falls before year 1, so the conversion fails.
  EXPECT_FALSE(KuraDateTimeToTimestamp(-700000.0, ts));
}

}  // namespace
}  // namespace kura
