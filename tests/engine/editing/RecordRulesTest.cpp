// Defaults, validity checks, automatic values and record hashes of a
// table's record rules, on real tables.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/editing/TKuraRecordRules.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/records/TKuraRecord.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraLiteralText.h"
#include "engine/types/KuraValueCodec.h"
#include "engine/types/KuraValueConversion.h"
#include "tests/support/EngineErrorCode.h"
#include "tests/support/TestTable.h"

namespace kura::test {
namespace {

// Takes the definition by value and returns the changed copy, so a field can be built and given
// its default text inside a single initializer expression.
TKuraFieldDefinition WithDefault(TKuraFieldDefinition field, const char* text) {
  field.Default = text;
  return field;
}

// Sets both bound texts and the Required flag on a copy of the definition, so one call in the
// field list describes all of a field's validity rules.
TKuraFieldDefinition Bounded(TKuraFieldDefinition field, const char* minimum, const char* maximum,
                             bool required = false) {
  field.Minimum = minimum;
  field.Maximum = maximum;
  field.Required = required;
  return field;
}

// Builds a dtBCD field with the given number of decimals; Money below parses with 2 decimals so
// that its values match the Amount field built as Bcd("Amount", 2).
TKuraFieldDefinition Bcd(const char* name, uint8_t decimals) {
  TKuraFieldDefinition field = Field(name, dtBCD);
  field.Decimals = decimals;
  return field;
}

// Fixed clock value handed to SetClock, so the current_date, current_time and current_timestamp
// defaults always produce the same Expected text.
constexpr TKuraNow kNow{kKuraDateDelta + 45000, 3723004};  // 2023-03-15, 01:02:03.004

// --- Defaults ---

struct TDefaultCase {
  // Shown by SCOPED_TRACE, so a failing assertion tells which type's default went wrong.
  const char* Name;
  TKuraFieldDefinition Field;
  std::string Expected;  // the stored value in its canonical text
};

// Case order is field order: RecordRulesDefaultsTest adds these fields first, so case i is field i
// + 1. The keywords are written in mixed case ("current_date", "Current_Time",
// "CURRENT_TIMESTAMP") to show that case does not matter. On a timestamp field, CURRENT_DATE keeps
// kNow's day with time 0, and CURRENT_TIME keeps kNow's time on day kKuraDateDelta. The Expected
// text is the canonical form, for example "13:45:30.5" comes back as "13:45:30.500".
std::vector<TDefaultCase> DefaultCases() {
  return {
      {"String", WithDefault(Field("S", dtString, 20), "hello"), "hello"},
      {"Date", WithDefault(Field("D", dtDate), "current_date"), KuraFormatDate(kNow.Day)},
      {"Time", WithDefault(Field("T", dtTime), "Current_Time"), KuraFormatTime(kNow.Msecs)},
      {"StampNow", WithDefault(Field("TS1", dtTimestamp), "CURRENT_TIMESTAMP"),
       KuraFormatTimestamp(KuraMakeTimestamp(kNow.Day, kNow.Msecs))},
      {"StampToday", WithDefault(Field("TS2", dtTimestamp), "CURRENT_DATE"),
       KuraFormatTimestamp(KuraMakeTimestamp(kNow.Day, 0))},
      {"StampTime", WithDefault(Field("TS3", dtTimestamp), "CURRENT_TIME"),
       KuraFormatTimestamp(KuraMakeTimestamp(kKuraDateDelta, kNow.Msecs))},
      {"Boolean", WithDefault(Field("B", dtBoolean), "true"), "True"},
      {"SmallInt", WithDefault(Field("I16", dtSmallInt), "-5"), "-5"},
      {"Integer", WithDefault(Field("I32", dtInteger), "42"), "42"},
      {"Word", WithDefault(Field("W", dtWord), "65535"), "65535"},
      {"LargeInt", WithDefault(Field("I64", dtLargeInt), "9000000000"), "9000000000"},
      {"Float", WithDefault(Field("F", dtFloat), "1.5"), "1.5"},
      {"Bcd", WithDefault(Bcd("N", 2), "12.34"), "12.34"},
      {"LiteralDate", WithDefault(Field("LD", dtDate), "2024-03-05"), "2024-03-05"},
      {"LiteralTime", WithDefault(Field("LT", dtTime), "13:45:30.5"), "13:45:30.500"},
      {"LiteralStamp", WithDefault(Field("LS", dtTimestamp), "2024-03-05 06:07:08"),
       "2024-03-05 06:07:08"},
  };
}

// The tests find fields by position. With n default cases, the layout is the n default fields,
// then G (the guid default) at n + 1, then Plain at n + 2 and Memo at n + 3.
class RecordRulesDefaultsTest : public ::testing::Test {
 protected:
  // Rebuilds the case list, so its field order matches DefaultCases() as called inside the tests.
  static TKuraTableCreateParams Params() {
    TKuraTableCreateParams params;
    for (const TDefaultCase& c : DefaultCases()) params.Fields.push_back(c.Field);
    params.Fields.push_back(WithDefault(Field("G", dtString, 38), "current_guid"));
    params.Fields.push_back(Field("Plain", dtInteger));
    params.Fields.push_back(Field("Memo", dtBlob, 0, sbMemo));
    return params;
  }

  // Declared before Rules, so the table exists when Rules is built from it; members are
  // initialized in declaration order.
  TTestTable Table{Params()};
  TKuraRecordRules Rules{*Table.Table};
};

// The record is filled with 0xAB first, so any byte InitRecord fails to write stands out. The test
// then checks each default, the two fields that have no default, and the header bytes up to
// FieldsOffset.
TEST_F(RecordRulesDefaultsTest, EveryTypeGetsItsDefaultAndTheRestStaysNull) {
  // Must come before InitRecord, which reads the clock for the current_* defaults.
  Rules.SetClock([] { return kNow; });
  std::vector<uint8_t> record = Table.NewRecord();
  std::fill(record.begin(), record.end(), uint8_t(0xAB));  // InitRecord must clear everything
  Rules.InitRecord(record);
  const std::vector<TDefaultCase> cases = DefaultCases();
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].Name);
    // Field positions start at 1, so case i is checked at position i + 1.
    ASSERT_FALSE(Table.Fields().IsNull(record, i + 1));
    std::string text;
    ASSERT_TRUE(KuraValueToText(Table.Fields().GetField(record, i + 1), text));
    EXPECT_EQ(text, cases[i].Expected);
  }
  // Skips G at cases.size() + 1: Plain is an integer with no default and Memo is a blob, and both
  // must stay null.
  const size_t plain = cases.size() + 2;
  EXPECT_TRUE(Table.Fields().IsNull(record, plain));
  EXPECT_TRUE(Table.Fields().IsNull(record, plain + 1));
  EXPECT_TRUE(std::all_of(record.begin(), record.begin() + TKuraRecord::FieldsOffset,
                          [](uint8_t b) { return b == 0; }));
}

// Two records initialized one after the other must get different 38-character texts in braces; the
// clock is not used here.
TEST_F(RecordRulesDefaultsTest, GuidDefaultsAreFreshGuidTexts) {
  const size_t guid = DefaultCases().size() + 1;
  std::vector<uint8_t> a = Table.NewRecord();
  std::vector<uint8_t> b = Table.NewRecord();
  Rules.InitRecord(a);
  Rules.InitRecord(b);
  const std::string ga(Table.Fields().GetField(a, guid).Text());
  const std::string gb(Table.Fields().GetField(b, guid).Text());
  EXPECT_EQ(ga.size(), 38u);
  EXPECT_EQ(ga.front(), '{');
  EXPECT_EQ(ga.back(), '}');
  EXPECT_NE(ga, gb);
}

// Unlike InitRecord, ClearRecord must leave every byte zero, even in fields that have a default.
TEST_F(RecordRulesDefaultsTest, ClearRecordZeroesWithoutDefaults) {
  // Same size as a real record, filled with 0x5A so that any byte left uncleared fails the check.
  std::vector<uint8_t> record(Table.NewRecord().size(), 0x5A);
  Rules.ClearRecord(record);
  EXPECT_TRUE(std::all_of(record.begin(), record.end(), [](uint8_t b) { return b == 0; }));
}

// --- Validity ---

class RecordRulesValidityTest : public ::testing::Test {
 protected:
  // Positions 1 to 13 follow this list; Valid() and the failure cases use those numbers. Pic is
  // required but has no bounds. Locale 0 makes Name and Note compare by byte order.
  static TKuraTableCreateParams Params(uint32_t locale = 0) {
    TKuraTableCreateParams params;
    params.LocaleID = locale;
    TKuraFieldDefinition picture = Field("Pic", dtBlob);
    picture.Required = true;
    params.Fields = {
        Bounded(Field("Name", dtString, 10), "b", "m", true),
        Bounded(Field("Qty", dtInteger), "1", "10"),
        Bounded(Field("Day", dtDate), "2024-01-01", "2024-12-31"),
        Bounded(Field("At", dtTime), "08:00", "17:30"),
        Bounded(Field("Stamp", dtTimestamp), "2024-01-01", "2024-01-31 23:59:59"),
        Bounded(Field("Flag", dtBoolean), "", "FALSE"),
        Bounded(Field("Price", dtFloat), "-1.5", "2.25"),
        Bounded(Bcd("Amount", 2), "0.01", "99.99"),
        Bounded(Field("Small", dtSmallInt), "-3", ""),
        Bounded(Field("Large", dtLargeInt), "", "5000000000"),
        Bounded(Field("Wd", dtWord), "10", ""),
        picture,
        Bounded(Field("Note", dtString, 10), "a", ""),
    };
    return params;
  }

  // A record inside every bound (Note, Flag: null; both pass).
  std::vector<uint8_t> Valid() const {
    // Every value sits exactly on a bound: Qty 1, Day 2024-12-31, At 08:00, Stamp at 23:59:59 on
    // the last day (86399000 ms), Price 2.25, Amount 99.99, Small -3, Large 5000000000, Wd 10 and
    // Note "a". Name "bob" lies between "b" and "m". Field 6 (Flag) is left null.
    std::vector<uint8_t> r = Table.NewRecord();
    const TKuraRecordFields& f = Table.Fields();
    f.PutField(r, 1, TKuraValue::String("bob"));
    f.PutField(r, 2, TKuraValue::Integer(1));
    f.PutField(r, 3, TKuraValue::Date(Day("2024-12-31")));
    f.PutField(r, 4, TKuraValue::Time(8 * 3600000));
    f.PutField(r, 5, TKuraValue::Timestamp(KuraMakeTimestamp(Day("2024-01-31"), 86399000)));
    f.PutField(r, 7, TKuraValue::Float(2.25));
    f.PutField(r, 8, Money("99.99"));
    f.PutField(r, 9, TKuraValue::SmallInt(-3));
    f.PutField(r, 10, TKuraValue::LargeInt(5000000000));
    f.PutField(r, 11, TKuraValue::Word(10));
    // Gives the required blob Pic a non-null reference, so Valid() passes the required check.
    f.PutBlobReference(r, 12, {3, 1}, true);
    f.PutField(r, 13, TKuraValue::String("a"));
    return r;
  }
  // On a parse failure the test is marked failed, but the helper still returns 0 so the test can
  // go on.
  static int32_t Day(const char* text) {
    int32_t day = 0;
    EXPECT_TRUE(KuraParseDate(text, day));
    return day;
  }
  static TKuraValue Money(const char* text) {
    TKuraBcd bcd;
    EXPECT_TRUE(TKuraBcd::FromString(text, 2, bcd));
    return TKuraValue::Bcd(bcd);
  }

  TTestTable Table{Params()};
  TKuraRecordRules Rules{*Table.Table};
};

// Passing Valid() with code 0 shows that both ends of each range are allowed.
TEST_F(RecordRulesValidityTest, BoundsAreInclusive) {
  EXPECT_TRUE(Rules.HasValidityChecks());
  EXPECT_EQ(CodeOf([&] { Rules.CheckRecordValidity(Valid()); }), 0);
}

// Each case changes one field of a fresh Valid() record. Code 0 means no error may be thrown; any
// other code must be thrown together with the field's name and the table name.
TEST_F(RecordRulesValidityTest, EachTypeFailsJustOutsideItsBounds) {
  struct TCase {
    const char* Name;
    size_t Pos;
    TKuraValue Value;
    uint16_t Code;
  };
  // Examples: with locale 0, "Bob" is below "b" because 'B' sorts before 'b'. 08:00 minus 1 ms is
  // below the time minimum. 2023-12-31 23:59:59.999 is below the date-only minimum "2024-01-01".
  // With maximum FALSE, true is above it.
  const TCase cases[] = {
      {"string below (byte order)", 1, TKuraValue::String("Bob"), KURA_MINVALERR},
      {"string above", 1, TKuraValue::String("mm"), KURA_MAXVALERR},
      {"required string null", 1, TKuraValue::Null(dtString), KURA_REQDERR},
      {"integer below", 2, TKuraValue::Integer(0), KURA_MINVALERR},
      {"integer above", 2, TKuraValue::Integer(11), KURA_MAXVALERR},
      {"integer null passes", 2, TKuraValue::Null(dtInteger), 0},
      {"date above", 3, TKuraValue::Date(Day("2025-01-01")), KURA_MAXVALERR},
      {"date below", 3, TKuraValue::Date(Day("2023-12-31")), KURA_MINVALERR},
      {"time below", 4, TKuraValue::Time(8 * 3600000 - 1), KURA_MINVALERR},
      {"time above", 4, TKuraValue::Time(17 * 3600000 + 30 * 60000 + 1), KURA_MAXVALERR},
      {"timestamp above", 5, TKuraValue::Timestamp(KuraMakeTimestamp(Day("2024-02-01"), 0)),
       KURA_MAXVALERR},
      {"timestamp below (date-only bound)", 5,
       TKuraValue::Timestamp(KuraMakeTimestamp(Day("2023-12-31"), 86399999)), KURA_MINVALERR},
      {"boolean true above false", 6, TKuraValue::Boolean(true), KURA_MAXVALERR},
      {"boolean false at the maximum", 6, TKuraValue::Boolean(false), 0},
      {"float below", 7, TKuraValue::Float(-1.75), KURA_MINVALERR},
      {"float above", 7, TKuraValue::Float(2.5), KURA_MAXVALERR},
      {"bcd below", 8, Money("0.00"), KURA_MINVALERR},
      {"bcd above", 8, Money("100.00"), KURA_MAXVALERR},
      {"smallint below", 9, TKuraValue::SmallInt(-4), KURA_MINVALERR},
      {"largeint above", 10, TKuraValue::LargeInt(5000000001), KURA_MAXVALERR},
      {"word below", 11, TKuraValue::Word(9), KURA_MINVALERR},
      {"required blob null", 12, TKuraValue::Null(dtBlob), KURA_REQDERR},
      {"null string compares as empty", 13, TKuraValue::Null(dtString), KURA_MINVALERR},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> record = Valid();
    // Null cases go through PutNull, which sets the field's null state directly.
    if (c.Value.IsNull) {
      Table.Fields().PutNull(record, c.Pos);
    } else {
      Table.Fields().PutField(record, c.Pos, c.Value);
    }
    // Reaching the next line means nothing was thrown, which is correct only when the case expects
    // 0.
    try {
      Rules.CheckRecordValidity(record);
      EXPECT_EQ(c.Code, 0);
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.Code);
      EXPECT_EQ(e.ErrorFieldName(), Table.Fields().Field(c.Pos).FieldName);
      // The table name comes from TTestTable, which creates the table as "T".
      EXPECT_EQ(e.ErrorTableName(), "T");
    }
  }
}

// Qty (field 2) and Price (field 7) both fail. The error names Qty, which shows that checking
// stops at the first failing field in field order. Price alone then gives the maximum message, and
// a null Pic gives the required message.
TEST_F(RecordRulesValidityTest, MessagesNameFieldAndTableAndTheFirstFailureWins) {
  std::vector<uint8_t> record = Valid();
  Table.Fields().PutField(record, 2, TKuraValue::Integer(0));  // Qty below
  Table.Fields().PutField(record, 7, TKuraValue::Float(9));    // Price above, later field
  try {
    Rules.CheckRecordValidity(record);
    FAIL() << "no error";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(KuraErrorMessage(e.Info()),
              "The value for the field 'Qty' in the table 'T' is below the minimum allowable "
              "value");
  }
  record = Valid();
  Table.Fields().PutField(record, 7, TKuraValue::Float(9));
  try {
    Rules.CheckRecordValidity(record);
    FAIL() << "no error";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(KuraErrorMessage(e.Info()),
              "The value for the field 'Price' in the table 'T' is above the maximum allowable "
              "value");
  }
  record = Valid();
  Table.Fields().PutNull(record, 12);
  try {
    Rules.CheckRecordValidity(record);
    FAIL() << "no error";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(KuraErrorMessage(e.Info()),
              "A value must be provided for the field 'Pic' in the table 'T'");
  }
}

// Under locale 1033, string bounds use the locale's order instead of byte order. The test is
// skipped where that locale cannot be loaded.
TEST(RecordRulesLocaleTest, StringBoundsCompareWithTheTableLocale) {
  if (!KuraIsLocaleAvailable(1033)) GTEST_SKIP() << "locale 1033 not available";
  TKuraTableCreateParams params;
  params.LocaleID = 1033;
  params.Fields = {Bounded(Field("Name", dtString, 10), "b", "m")};
  TTestTable table(params);
  TKuraRecordRules rules(*table.Table);
  std::vector<uint8_t> record = table.NewRecord();
  // Byte order puts "Bob" below "b"; the locale orders it after "b".
  table.Fields().PutField(record, 1, TKuraValue::String("Bob"));
  EXPECT_EQ(CodeOf([&] { rules.CheckRecordValidity(record); }), 0);
  table.Fields().PutField(record, 1, TKuraValue::String("Zed"));
  // "Zed" is above "m" under the locale as well, so the maximum check still applies.
  EXPECT_EQ(CodeOf([&] { rules.CheckRecordValidity(record); }), KURA_MAXVALERR);
}

// --- Automatic values ---

class RecordRulesCounterTest : public ::testing::Test {
 protected:
  // ID (position 1) is the auto-increment field; the Memo blob lets the hash test change a blob
  // reference.
  static TKuraTableCreateParams Params() {
    TKuraTableCreateParams params;
    params.Fields = {Field("ID", dtInteger, 0, sbAutoInc), Field("Name", dtString, 10),
                     Field("Memo", dtBlob, 0, sbMemo)};
    return params;
  }
  // Reads the auto-increment field and narrows it to 32 bits to compare with the counter.
  int32_t AutoInc(std::span<const uint8_t> record) const {
    return int32_t(Table.Fields().GetField(record, 1).AsInt64());
  }
  // The record ID lives in the header at IDOffset, not in a field.
  static int32_t RecordID(std::span<const uint8_t> record) {
    return int32_t(KuraGetInt(record.data() + TKuraRecord::IDOffset, dtInteger));
  }
  // The table's data file, which holds the last auto-increment and record-ID counters used and
  // updated by Rules.
  TKuraDataFile& Data() const { return Table.Table->DataFile(); }

  TTestTable Table{Params()};
  TKuraRecordRules Rules{*Table.Table};
};

// With false, a null ID gets last + 1 (7 becomes 8) and the counter is left alone. With true, the
// counter is updated and the value is returned.
TEST_F(RecordRulesCounterTest, NullAutoIncGetsTheNextValueWithoutMovingTheCounter) {
  ASSERT_TRUE(Rules.HasAutoIncFields());
  Data().SetLastAutoIncID(7);
  std::vector<uint8_t> record = Table.NewRecord();
  Rules.SetAutoIncFields(record, false);
  EXPECT_EQ(AutoInc(record), 8);
  EXPECT_EQ(Data().GetLastAutoIncID(), 7);  // a failed check after this changes nothing
  EXPECT_EQ(Rules.SetAutoIncFields(record, true), 8);
  EXPECT_EQ(Data().GetLastAutoIncID(), 8);
}

// Starting at 10: explicit 100 raises the counter to 100; 5 leaves it at 100; 100 again changes
// nothing; 101 raises it to 101.
TEST_F(RecordRulesCounterTest, ExplicitValuesRaiseTheCounterButNeverLowerIt) {
  struct TStep {
    int32_t Explicit;
    int32_t LastAfter;
  };
  Data().SetLastAutoIncID(10);
  for (const TStep step : {TStep{100, 100}, TStep{5, 100}, TStep{100, 100}, TStep{101, 101}}) {
    std::vector<uint8_t> record = Table.NewRecord();
    Table.Fields().PutField(record, 1, TKuraValue::Integer(step.Explicit));
    Rules.SetAutoIncFields(record, false);
    EXPECT_EQ(AutoInc(record), step.Explicit);  // a supplied value is kept
    EXPECT_EQ(Rules.SetAutoIncFields(record, true), step.LastAfter);
  }
}

// NextCounter goes from 2147483647 (the largest int32) to 1. Committing that 1 sets the counter to
// 1, so the counter does not stay at the maximum.
TEST_F(RecordRulesCounterTest, CountersWrapFromTheLargestValueToOne) {
  EXPECT_EQ(TKuraRecordRules::NextCounter(2147483646), 2147483647);
  EXPECT_EQ(TKuraRecordRules::NextCounter(2147483647), 1);

  Data().SetLastAutoIncID(2147483647);
  std::vector<uint8_t> record = Table.NewRecord();
  Rules.SetAutoIncFields(record, false);
  EXPECT_EQ(AutoInc(record), 1);
  EXPECT_EQ(Rules.SetAutoIncFields(record, true), 1);  // replaced, not max()

  // Record IDs wrap the same way, and false still leaves the counter unchanged.
  Data().SetLastRecordID(2147483647);
  Rules.SetRecordID(record, false);
  EXPECT_EQ(RecordID(record), 1);
  EXPECT_EQ(Data().GetLastRecordID(), 2147483647);
}

// As with auto-increment values, false fills in 42 from counter 41, and only true moves the
// counter.
TEST_F(RecordRulesCounterTest, RecordIDsFollowTheCounterUnlessSuppressed) {
  Data().SetLastRecordID(41);
  std::vector<uint8_t> record = Table.NewRecord();
  Rules.SetRecordID(record, false);
  EXPECT_EQ(RecordID(record), 42);
  EXPECT_EQ(Data().GetLastRecordID(), 41);
  Rules.SetRecordID(record, true);
  EXPECT_EQ(Data().GetLastRecordID(), 42);

  KuraPutInt(record.data() + TKuraRecord::IDOffset, dtInteger, 7);
  // With suppression, the record ID already written (7) is kept and not replaced from the counter.
  Rules.SetRecordID(record, false, /*suppressRecordIDs=*/true);
  EXPECT_EQ(RecordID(record), 7);
  Rules.SetRecordID(record, true);  // a smaller ID never lowers the counter
  EXPECT_EQ(Data().GetLastRecordID(), 42);
}

TEST_F(RecordRulesCounterTest, RulesAgreeWithTheDataFileInsert) {
  // The cursor fills values first and then lets the data file write the
  // slot: the data file keeps them and notes the counters.
  std::vector<uint8_t> record = Table.NewRecord();
  Rules.SetAutoIncFields(record, false);
  Rules.SetRecordID(record, false);
  const int32_t id = RecordID(record);
  // keepRecordID makes the data file keep the ID that SetRecordID filled in; the checks below show
  // it also records that ID and the auto-increment value as its last counters.
  Data().InsertRecord(record, /*keepRecordID=*/true);
  EXPECT_EQ(RecordID(record), id);
  EXPECT_EQ(Data().GetLastRecordID(), id);
  EXPECT_EQ(Data().GetLastAutoIncID(), AutoInc(record));
}

// --- Hash ---

TEST_F(RecordRulesCounterTest, HashIgnoresHeaderAndBlobReferencesButNotValues) {
  // The record has a value in Name and a blob reference in Memo, so later changes can show which
  // parts the hash covers.
  std::vector<uint8_t> record = Table.NewRecord();
  Table.Fields().PutField(record, 2, TKuraValue::String("x"));
  Table.Fields().PutBlobReference(record, 3, {5, 9}, true);
  const TMD5Digest hash = Rules.CalcRecordHash(record);

  // Changing only the blob reference and the header ID must give the same digest.
  std::vector<uint8_t> other = record;
  Table.Fields().PutBlobReference(other, 3, {912, 77}, true);  // other blocks, signature
  KuraPutInt(other.data() + TKuraRecord::IDOffset, dtInteger, 1234);
  EXPECT_EQ(Rules.CalcRecordHash(other), hash);
  Table.Fields().PutBlobReference(other, 3, {}, false);  // even an emptied blob
  EXPECT_EQ(Rules.CalcRecordHash(other), hash);

  // A change to a field value must change the digest.
  Table.Fields().PutField(other, 2, TKuraValue::String("y"));
  EXPECT_NE(Rules.CalcRecordHash(other), hash);

  // StoreRecordHash writes the same digest that CalcRecordHash returns, at HashOffset in the
  // record.
  Rules.StoreRecordHash(record);
  EXPECT_TRUE(std::equal(hash.begin(), hash.end(), record.begin() + TKuraRecord::HashOffset));
}

TEST(RecordRulesHashTest, ResultSetsLeaveHiddenFieldsOut) {
  TKuraTableCreateParams params;
  TKuraFieldDefinition hidden = Field("Secret", dtInteger);
  hidden.Hidden = true;
  params.Fields = {Field("Name", dtString, 10), hidden};
  TTestTable table(params);
  // Skipped if table creation does not keep the Hidden flag; without it, the test could not tell
  // hidden fields apart.
  if (!table.Fields().Field(2).Hidden) GTEST_SKIP() << "hidden flag not kept by table creation";
  TKuraRecordRules rules(*table.Table);
  std::vector<uint8_t> a = table.NewRecord();
  table.Fields().PutField(a, 1, TKuraValue::String("n"));
  std::vector<uint8_t> b = a;
  table.Fields().PutField(b, 2, TKuraValue::Integer(3));
  // With true, records that differ only in the hidden field hash the same; with false, the hidden
  // field counts.
  EXPECT_EQ(rules.CalcRecordHash(a, true), rules.CalcRecordHash(b, true));
  EXPECT_NE(rules.CalcRecordHash(a, false), rules.CalcRecordHash(b, false));  // no blobs
}

}  // namespace
}  // namespace kura::test
