/*
 * Checks conversion between data types, conversion to text, timestamp parsing, and the collators
 * picked by locale. A table of pairs drives KuraConvertValue, and each result is printed with
 * KuraValueToText. Other tests check byte results, a timestamp split into date and time, and
 * collator comparison, upper-casing and sort keys.
 */
#include <gtest/gtest.h>

#include "engine/types/IKuraCollator.h"
#include "engine/types/KuraLiteralText.h"
#include "engine/types/KuraValueConversion.h"

namespace kura {
namespace {

// A size of 0 takes the type's default size from KuraDataSize. Strings and bytes need an explicit
// size, and BCD needs its decimals.
TKuraTargetType Target(uint8_t type, uint8_t sub = sbNone, uint32_t size = 0, uint8_t dec = 0) {
  return {type, sub, size == 0 ? KuraDataSize(type, sub, 0) : size, dec};
}

// Fails the test if the value cannot be written as text.
std::string AsText(const TKuraValue& v) {
  std::string text;
  EXPECT_TRUE(KuraValueToText(v, text));
  return text;
}

struct ConvCase {
  const char* Name;
  TKuraValue From;
  TKuraTargetType To;
  bool Ok;
  const char* Text;  // the result as text
};

TEST(KuraValueConversion, TableOfPairs) {
  // For example, "1.235" with 2 decimals becomes 1.24. 65537 in a small integer keeps its low two
  // bytes, giving 1, and -1 in a word gives 65535. -2.9 in an integer gives -2, and 123456 in a
  // string of size 4 keeps "123".
  const ConvCase cases[] = {
      {"str->date", TKuraValue::String("2010-1-5"), Target(dtDate), true, "2010-01-05"},
      {"str->date bad", TKuraValue::String("05/01/2010"), Target(dtDate), false, ""},
      {"str->int", TKuraValue::String(" 42 "), Target(dtInteger), true, "42"},
      {"str->int bad", TKuraValue::String("4x"), Target(dtInteger), false, ""},
      {"str->bcd", TKuraValue::String("1.235"), Target(dtBCD, sbNone, 0, 2), true, "1.24"},
      {"str->bool", TKuraValue::String("true"), Target(dtBoolean), true, "True"},
      {"bool->int", TKuraValue::Boolean(true), Target(dtInteger), true, "1"},
      {"int->smallint keeps low bytes", TKuraValue::Integer(65537), Target(dtSmallInt), true, "1"},
      {"largeint->word", TKuraValue::LargeInt(-1), Target(dtWord), true, "65535"},
      {"float->int cuts toward zero", TKuraValue::Float(-2.9), Target(dtInteger), true, "-2"},
      {"float->int too large", TKuraValue::Float(1e30), Target(dtLargeInt), false, ""},
      {"float->bcd", TKuraValue::Float(2.5), Target(dtBCD, sbNone, 0, 1), true, "2.5"},
      {"float->str", TKuraValue::Float(0.25), Target(dtString, sbNone, 20), true, "0.25"},
      {"int->str cut", TKuraValue::Integer(123456), Target(dtString, sbNone, 4), true, "123"},
      {"date->ts", TKuraValue::Date(738886), Target(dtTimestamp), true, "2024-01-01 00:00:00"},
      {"date->time", TKuraValue::Date(738886), Target(dtTime), false, ""},
      {"date->blob", TKuraValue::Date(738886), Target(dtBlob), false, ""},
      {"null->int", TKuraValue::Null(dtString), Target(dtInteger), true, ""},
      {"bytes->str", TKuraValue::Binary("ab", dtBytes), Target(dtString, sbNone, 9), false, ""},
      {"blob->bytes", TKuraValue::Blob("ab"), Target(dtBytes, sbNone, 2), false, ""},
  };
  for (const ConvCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TKuraValue out;
    ASSERT_EQ(KuraConvertValue(c.From, c.To, out), c.Ok);
    // For a refused conversion, the test checks only that it returns false.
    if (!c.Ok) continue;
    EXPECT_EQ(out.DataType, c.To.DataType);
    // A NULL input gives a NULL of the target type, so there is no text to compare.
    if (c.From.IsNull) {
      EXPECT_TRUE(out.IsNull);
    } else {
      EXPECT_EQ(AsText(out), c.Text);
    }
  }
}

TEST(KuraValueConversion, ValuesBecomeTheirBytesCutToTheTarget) {
  TKuraValue out;
  // "日本" is six UTF-8 bytes. A target of 4 keeps the first four, which cuts into the second
  // character.
  ASSERT_TRUE(KuraConvertValue(TKuraValue::String("日本"), Target(dtBytes, sbNone, 4), out));
  EXPECT_EQ(out.DataType, dtBytes);
  EXPECT_EQ(out.Bytes, std::string("日本").substr(0, 4));
  ASSERT_TRUE(
      KuraConvertValue(TKuraValue::Integer(0x01020304), Target(dtVarBytes, sbNone, 8), out));
  // 0x01020304 becomes its four bytes, lowest first.
  EXPECT_EQ(out.Bytes, std::string("\x04\x03\x02\x01", 4));
  ASSERT_TRUE(KuraConvertValue(TKuraValue::Blob("memo", sbMemo), Target(dtBytes, sbNone, 2), out));
  EXPECT_EQ(out.Bytes, "me");
}

TEST(KuraValueConversion, TimestampSplitsIntoDateAndTime) {
  double ts = 0;
  // The parsed timestamp splits into its date part and its time part, milliseconds included.
  ASSERT_TRUE(KuraParseTimestamp("1850-06-15 12:34:56.789", ts));
  TKuraValue d, t;
  ASSERT_TRUE(KuraConvertValue(TKuraValue::Timestamp(ts), Target(dtDate), d));
  ASSERT_TRUE(KuraConvertValue(TKuraValue::Timestamp(ts), Target(dtTime), t));
  EXPECT_EQ(AsText(d), "1850-06-15");
  EXPECT_EQ(AsText(t), "12:34:56.789");
}

TEST(KuraCollator, ByteOrderAndJapaneseLocale) {
  // Locale 0 compares raw bytes, so "B" (0x42) sorts before "a" (0x61). The third argument ignores
  // case, and the fourth limits the comparison, so "abX" and "abY" match over the first 2.
  auto bytes = KuraCollatorForLocale(0);
  ASSERT_TRUE(bytes);
  EXPECT_LT(bytes->Compare("B", "a", false), 0);
  EXPECT_EQ(bytes->Compare("abc", "ABC", true), 0);
  EXPECT_LT(bytes->Compare("ab", "abc", false), 0);
  EXPECT_EQ(bytes->Compare("abX", "abY", false, 2), 0);
  EXPECT_EQ(bytes->Upper("straße ä"), "STRASSE Ä");

  // The locale-1041 collator tells apart "か" and "が", and upper and lower case unless case is
  // ignored. Its sort keys order the same way as Compare.
  auto ja = KuraCollatorForLocale(1041);
  ASSERT_TRUE(ja);
  EXPECT_NE(ja->Compare("か", "が", false), 0);  // voiced mark counts
  EXPECT_NE(ja->Compare("a", "A", false), 0);
  EXPECT_EQ(ja->Compare("a", "A", true), 0);
  EXPECT_LT(ja->Compare("あ", "い", false), 0);
  EXPECT_EQ(ja->Compare("日本語X", "日本語Y", false, 3), 0);
  EXPECT_LT(ja->SortKey("あ", false), ja->SortKey("い", false));
  // An unknown locale gives no collator.
  EXPECT_FALSE(KuraCollatorForLocale(0x7FFF0000));
  EXPECT_TRUE(KuraIsLocaleAvailable(1033));  // root collation, still a locale
  // Stray bytes survive case mapping unchanged.
  EXPECT_EQ(bytes->Upper(std::string("a\xff"
                                     "b")),
            std::string("A\xff"
                        "B"));
}

}  // namespace
}  // namespace kura
