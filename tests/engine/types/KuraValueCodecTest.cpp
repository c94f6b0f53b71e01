/*
 * Tests how values are written to and read from a field's record bytes, and how TKuraBcd encodes
 * and rounds decimals. A field buffer is an indicator byte followed by the value bytes whose count
 * KuraDataSize gives. KuraEncodeField fills both, and KuraDecodeField reads them back into a
 * TKuraValue, which is compared by IsNull and Bytes. KuraEncodeStringField cuts, trims and cases
 * text before storing it.
 */
#include "engine/types/KuraValueCodec.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/types/IKuraCollator.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraLiteralText.h"

namespace kura {
namespace {

struct RoundTrip {
  const char* Name;
  uint8_t DataType;
  uint8_t SubType;
  uint16_t Length;
  TKuraValue Value;
};

// Builds a decimal at the given scale. A bad text records a failure but still returns the
// default-constructed value.
TKuraBcd Bcd(const char* text, uint8_t scale) {
  TKuraBcd b;
  EXPECT_TRUE(TKuraBcd::FromString(text, scale, b)) << text;
  return b;
}

// Parses a date into its day number. A bad text fails the test and yields 0.
int32_t Day(const char* text) {
  int32_t d = 0;
  EXPECT_TRUE(KuraParseDate(text, d)) << text;
  return d;
}

// The multibyte case is exactly 30 bytes and fills a length-30 string. Integer types sit at the
// ends of their ranges, dates at the first and last valid day, and times at midnight and one
// millisecond before the next day.
std::vector<RoundTrip> Cases() {
  const std::string full10 = "日本語テキストです。";  // 10 characters, 30 bytes
  return {
      {"empty-string-is-null", dtString, sbNone, 10, TKuraValue::Null(dtString)},
      {"multibyte-full", dtString, sbNone, 30, TKuraValue::String(full10)},
      {"fixed-char", dtString, sbFixedChar, 5, TKuraValue::String("ab  ", sbFixedChar)},
      {"guid", dtString, sbGuid, 38,
       TKuraValue::String("{6F9619FF-8B86-D011-B42D-00C04FC964FF}", sbGuid)},
      {"smallint-min", dtSmallInt, sbNone, 0, TKuraValue::SmallInt(INT16_MIN)},
      {"smallint-max", dtSmallInt, sbNone, 0, TKuraValue::SmallInt(INT16_MAX)},
      {"word-max", dtWord, sbNone, 0, TKuraValue::Word(UINT16_MAX)},
      {"integer-min", dtInteger, sbNone, 0, TKuraValue::Integer(INT32_MIN)},
      {"integer-max", dtInteger, sbAutoInc, 0, TKuraValue::Integer(INT32_MAX)},
      {"largeint-min", dtLargeInt, sbNone, 0, TKuraValue::LargeInt(INT64_MIN)},
      {"largeint-max", dtLargeInt, sbNone, 0, TKuraValue::LargeInt(INT64_MAX)},
      {"float", dtFloat, sbNone, 0, TKuraValue::Float(-1.5e-300)},
      {"money", dtFloat, sbMoney, 0, TKuraValue::Float(1234.56, sbMoney)},
      {"boolean-true", dtBoolean, sbNone, 0, TKuraValue::Boolean(true)},
      {"boolean-false", dtBoolean, sbNone, 0, TKuraValue::Boolean(false)},
      {"date-first", dtDate, sbNone, 0, TKuraValue::Date(Day("0001-01-01"))},
      {"date-last", dtDate, sbNone, 0, TKuraValue::Date(Day("9999-12-31"))},
      {"time-midnight", dtTime, sbNone, 0, TKuraValue::Time(0)},
      {"time-last", dtTime, sbNone, 0, TKuraValue::Time(kKuraMSecsPerDay - 1)},
      {"timestamp-old", dtTimestamp, sbNone, 0,
       TKuraValue::Timestamp(KuraMakeTimestamp(Day("1850-06-15"), 45296789))},
      {"bcd-64-digits", dtBCD, sbNone, 0,
       TKuraValue::Bcd(
           Bcd("-123456789012345678901234567890123456789012345678901234567890.1234", 4))},
      {"bcd-zero", dtBCD, sbNone, 0, TKuraValue::Bcd(Bcd("0", 2))},
      {"bytes", dtBytes, sbNone, 4, TKuraValue::Binary(std::string("\0\xff\x01\x80", 4), dtBytes)},
      {"varbytes", dtVarBytes, sbNone, 3, TKuraValue::Binary("abc", dtVarBytes)},
      {"blob-reference", dtBlob, sbMemo, 0,
       TKuraValue::Blob(std::string("\x07\0\0\0\x2a\0\0\0", 8), sbMemo)},
  };
}

TEST(KuraValueCodec, EveryTypeRoundTripsThroughItsRecordBytes) {
  for (const RoundTrip& c : Cases()) {
    SCOPED_TRACE(c.Name);
    const uint16_t size = KuraDataSize(c.DataType, c.SubType, c.Length);
    ASSERT_GT(size, 0);
    // The buffer holds the indicator plus size value bytes. Filling it with 0xAA makes any byte
    // the encoder leaves unwritten show up in the comparison below.
    std::vector<uint8_t> field(size + 1u, 0xAA);
    KuraEncodeField(c.Value, field.data(), size);
    const TKuraValue back = KuraDecodeField(field.data(), c.DataType, c.SubType, size, 0);
    EXPECT_EQ(back.IsNull, c.Value.IsNull);
    EXPECT_EQ(back.Bytes, c.Value.Bytes);
    // NULL of the same type: indicator 0 and zero value bytes.
    KuraEncodeField(TKuraValue::Null(c.DataType), field.data(), size);
    EXPECT_EQ(field, std::vector<uint8_t>(size + 1u, 0));
    EXPECT_TRUE(KuraDecodeField(field.data(), c.DataType, c.SubType, size, 0).IsNull);
  }
}

TEST(KuraValueCodec, StoredBytesAreLittleEndianAndKnownValues) {
  uint8_t field[9] = {};
  KuraEncodeField(TKuraValue::Date(Day("2024-01-01")), field, 4);
  // The value starts at field+1 in little-endian order, so the low byte of day 738886 comes first.
  EXPECT_EQ(KuraGetInt(field + 1, dtDate), 738886);
  EXPECT_EQ(field[1], 738886 & 0xFF);
  KuraEncodeField(TKuraValue::Timestamp(KuraMakeTimestamp(738886, 0)), field, 8);
  // A timestamp is stored as a double of milliseconds, here 738886 days times 86,400,000.
  EXPECT_EQ(KuraGetDouble(field + 1), 738886.0 * 86400000.0);
  TKuraValue odd = TKuraValue::Boolean(true);
  odd.Bytes[0] = 7;  // any non-zero boolean is stored as 1
  KuraEncodeField(odd, field, 2);
  // The boolean takes two value bytes, written as 1 then 0.
  EXPECT_EQ(field[1], 1);
  EXPECT_EQ(field[2], 0);
}

TEST(KuraValueCodec, StringIsCutWithoutSplittingACharacter) {
  uint8_t field[8] = {};
  // VARCHAR(6): 7 value bytes, at most 6 text bytes; "日本語" is 9 bytes.
  KuraEncodeField(TKuraValue::String("日本語"), field, 7);
  // The six text bytes hold exactly 日本; 語 would need three more bytes, so it is dropped whole.
  EXPECT_EQ(KuraDecodeField(field, dtString, sbNone, 7, 0).Bytes, "日本");
  KuraEncodeField(TKuraValue::String("abcdefg"), field, 6);
  // Six value bytes leave five text bytes, so seven letters keep five.
  EXPECT_EQ(KuraDecodeField(field, dtString, sbNone, 6, 0).Bytes, "abcde");
}

TEST(KuraValueCodec, StringsAreStoredCutTrimmedAndCased) {
  struct Case {
    const char* Text;
    uint8_t SubType;
    uint8_t CharCase;
    const char* Stored;  // nullptr = NULL
  };
  // Trailing spaces go unless the subtype is sbFixedChar, and an all-space or empty text becomes
  // NULL. Case 1 lowers and case 2 raises the text. The cut counts bytes: ÄÄBC is 6 bytes, so the
  // 5 that fit keep ÄÄB. An embedded zero byte ends the text.
  const Case cases[] = {
      {"abcdefg", sbNone, 0, "abcde"},  {"ab  ", sbNone, 0, "ab"}, {"   ", sbNone, 0, nullptr},
      {"ab  ", sbFixedChar, 0, "ab  "}, {"", sbNone, 0, nullptr},  {"AbC", sbNone, 1, "abc"},
      {"ääbc", sbNone, 2, "ÄÄB"},       {"a\0bc", sbNone, 0, "a"},
  };
  auto collator = KuraCollatorForLocale(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    uint8_t field[7];  // VARCHAR(5)
    KuraEncodeStringField(c.Text, c.SubType, c.CharCase, false, collator.get(), field, 6);
    const TKuraValue v = KuraDecodeField(field, dtString, c.SubType, 6, 0);
    EXPECT_EQ(v.IsNull, c.Stored == nullptr);
    if (c.Stored != nullptr) {
      EXPECT_EQ(v.Bytes, c.Stored);
    }
  }
}

TEST(TKuraBcd, EncodingAndInvalidBytes) {
  uint8_t bytes[34];
  // The encoding is a digit count, then a byte with the sign in 0x80 and the scale in the low
  // bits, then two digits per byte.
  Bcd("-12.50", 2).Encode(bytes);
  EXPECT_EQ(bytes[0], 4);  // 1 2 5 0
  EXPECT_EQ(bytes[1], 0x80 | 2);
  EXPECT_EQ(bytes[2], 0x12);
  EXPECT_EQ(bytes[3], 0x50);
  TKuraBcd out;
  bytes[1] |= 0x40;  // special bit
  EXPECT_FALSE(TKuraBcd::Decode(bytes, out));
  bytes[1] = 2;
  bytes[2] = 0x1A;  // nibble above 9
  EXPECT_FALSE(TKuraBcd::Decode(bytes, out));
  bytes[0] = 0;
  EXPECT_FALSE(TKuraBcd::Decode(bytes, out));
  EXPECT_FALSE(TKuraBcd::FromString("1" + std::string(64, '0'), 0, out));  // 65 digits
  EXPECT_FALSE(TKuraBcd::FromString("1.2.3", 2, out));
  EXPECT_EQ(Bcd("2.345", 2).ToString(), "2.35");  // half away from zero
  EXPECT_EQ(Bcd("-2.345", 2).ToString(), "-2.35");
  EXPECT_EQ(Bcd("-0.001", 2).ToString(), "0.00");  // no negative zero
  // Rounding can carry into a new leading digit.
  EXPECT_EQ(Bcd("99.995", 2).ToString(), "100.00");
  EXPECT_LT(Bcd("-3", 0).Compare(Bcd("2.5", 1)), 0);
  // Compare aligns scales, so 2.50 at scale 2 equals 2.5 at scale 1.
  EXPECT_EQ(Bcd("2.50", 2).Compare(Bcd("2.5", 1)), 0);
}

}  // namespace
}  // namespace kura
