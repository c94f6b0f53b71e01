// Engine and framework field types, and values between TKuraValue and the
// framework's native forms.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <cstdint>
#include <vector>

#include "data/components/TKuraFieldTypes.h"
#include "data/components/TKuraFieldValues.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"
#include "tests/data/components/ComponentTestSupport.h"

namespace kura {
namespace {

using enum TFieldType;

// Each engine data type and subtype pair must read as the listed framework type. Rows with the
// same data type can differ by subtype: the first four share data type 1 yet give three different
// framework types.
TEST(FieldTypes, EngineTypesReadAsFrameworkTypes) {
  const struct {
    uint8_t DataType, SubType;
    TFieldType Expected;
  } cases[] = {
      {1, 0, ftString},     {1, 32, ftString},   {1, 31, ftFixedChar}, {1, 50, ftGuid},
      {2, 0, ftDate},       {3, 0, ftBlob},      {3, 22, ftMemo},      {3, 26, ftGraphic},
      {3, 24, ftMemo},      {3, 33, ftMemo},     {3, 23, ftBlob},      {3, 36, ftBlob},
      {4, 0, ftBoolean},    {5, 0, ftSmallint},  {6, 0, ftInteger},    {6, 29, ftAutoInc},
      {7, 0, ftFloat},      {7, 21, ftCurrency}, {8, 0, ftBCD},        {9, 0, ftBytes},
      {10, 0, ftTime},      {11, 0, ftDateTime}, {12, 0, ftWord},      {13, 0, ftInteger},
      {14, 0, ftUnknown},   {15, 0, ftVarBytes}, {16, 0, ftUnknown},   {17, 0, ftUnknown},
      {18, 0, ftLargeint},  {19, 0, ftLargeint}, {20, 0, ftADT},       {21, 0, ftArray},
      {22, 0, ftReference}, {23, 0, ftDataSet},  {24, 0, ftUnknown},
  };
  for (const auto& c : cases) {
    // Both numbers are cast to int so the message shows numbers, since uint8_t would print as a
    // character.
    EXPECT_EQ(TKuraFieldTypes::FrameworkType(c.DataType, c.SubType), c.Expected)
        << int(c.DataType) << "/" << int(c.SubType);
  }
}

// The reverse mapping is not one-to-one. ftString and ftWideString both give {1, 0}, and ftVariant
// and ftUnknown both give {0, 0}.
TEST(FieldTypes, FrameworkTypesBecomeEngineTypes) {
  const struct {
    TFieldType Type;
    TKuraColumnType Expected;
  } cases[] = {
      {ftString, {1, 0}},   {ftWideString, {1, 0}}, {ftFixedChar, {1, 31}}, {ftGuid, {1, 50}},
      {ftAutoInc, {6, 29}}, {ftCurrency, {7, 21}},  {ftDateTime, {11, 0}},  {ftVarBytes, {15, 0}},
      {ftOraClob, {3, 0}},  {ftFmtMemo, {3, 22}},   {ftGraphic, {3, 26}},   {ftCursor, {17, 0}},
      {ftDataSet, {23, 0}}, {ftVariant, {0, 0}},    {ftUnknown, {0, 0}},
  };
  for (const auto& c : cases) {
    // FieldTypeName gives a readable type in the failure message.
    EXPECT_EQ(TKuraFieldTypes::EngineType(c.Type), c.Expected) << FieldTypeName(c.Type);
  }
}

// The size reported to the framework is Length for text and Decimals for BCD. The date definition
// sets neither and gets 0.
TEST(FieldTypes, FrameworkSizeIsLengthOrDecimals) {
  TKuraFieldDefinition text, bcd, date;
  text.DataType = 1;
  text.Length = 80;
  bcd.DataType = 8;
  bcd.Decimals = 4;
  date.DataType = 2;
  EXPECT_EQ(TKuraFieldTypes::FrameworkSize(text), 80);
  EXPECT_EQ(TKuraFieldTypes::FrameworkSize(bcd), 4);
  EXPECT_EQ(TKuraFieldTypes::FrameworkSize(date), 0);
}

// A BCD column always gets 4 decimals and every other column 0. DataSize comes from KuraDataSize,
// so the buffers in the tests below are sized the way the engine sizes the field.
TKuraFieldDefinition Column(uint8_t dataType, uint8_t subType = 0, uint16_t length = 0) {
  TKuraFieldDefinition field;
  field.DataType = dataType;
  field.SubType = subType;
  field.Length = length;
  field.Decimals = dataType == dtBCD ? 4 : 0;
  field.DataSize = KuraDataSize(dataType, subType, length);
  return field;
}

// Each native value converted to an engine value and back must come out equal and must not be
// NULL. The cases include edge dates and times down to the millisecond.
TEST(FieldValues, NativeValuesSurviveTheEngineForm) {
  const struct {
    TKuraFieldDefinition Field;
    QVariant Native;
  } cases[] = {
      {Column(dtString, 0, 80), QString::fromUtf8("日記の本文")},
      {Column(dtDate), QDate(2026, 1, 5)},
      {Column(dtDate), QDate(1, 1, 1)},
      {Column(dtDate), QDate(1899, 12, 29)},
      {Column(dtTime), QTime(23, 59, 59, 999)},
      {Column(dtTimestamp), QDateTime(QDate(2026, 12, 12), QTime(18, 30, 0, 5))},
      {Column(dtBoolean), true},
      {Column(dtBoolean), false},
      {Column(dtSmallInt), QVariant::fromValue<qlonglong>(-32768)},
      {Column(dtWord), QVariant::fromValue<qlonglong>(65535)},
      {Column(dtInteger), QVariant::fromValue<qlonglong>(-7)},
      {Column(dtLargeInt), QVariant::fromValue<qlonglong>(1LL << 40)},
      {Column(dtFloat, sbMoney), 12.5},
      {Column(dtBCD), 1234.5678},
      {Column(dtBytes, 0, 4), QByteArray("\x01\x00\x02\x03", 4)},
      {Column(dtBlob, sbGraphic), QByteArray("\x89PNG", 4)},
  };
  for (const auto& c : cases) {
    const TKuraValue value = TKuraFieldValues::FromNative(c.Native, c.Field);
    EXPECT_FALSE(value.IsNull) << c.Native.toString().toStdString();
    EXPECT_EQ(TKuraFieldValues::ToNative(value), c.Native) << c.Native.toString().toStdString();
  }
}

// What a record stores is read straight from its bytes: every type reads
// as the engine value decoded from the same bytes would, NULL as NULL, and
// damaged bytes (a string without its terminator, a timestamp that is no
// number) no further than the field and no differently.
TEST(FieldValues, StoredBytesReadAsTheDecodedEngineValue) {
  const TKuraFieldDefinition text = Column(dtString, 0, 8);
  const TKuraFieldDefinition stamp = Column(dtTimestamp);
  const struct {
    TKuraFieldDefinition Field;
    QVariant Native;
  } cases[] = {
      {text, QString::fromUtf8("日記")},
      {text, QString()},
      {Column(dtDate), QDate(1899, 12, 29)},
      {Column(dtTime), QTime(23, 59, 59, 999)},
      {stamp, QDateTime(QDate(2026, 12, 12), QTime(18, 30, 0, 5))},
      {stamp, QDateTime(QDate(1950, 3, 1), QTime(6, 0))},
      {Column(dtBoolean), true},
      {Column(dtSmallInt), QVariant::fromValue<qlonglong>(-32768)},
      {Column(dtWord), QVariant::fromValue<qlonglong>(65535)},
      {Column(dtInteger), QVariant::fromValue<qlonglong>(-7)},
      {Column(dtLargeInt), QVariant::fromValue<qlonglong>(-(1LL << 40))},
      {Column(dtFloat, sbMoney), 12.5},
      {Column(dtBCD), 1234.5678},
      {Column(dtBytes, 0, 4), QByteArray("\x01\x00\x02\x03", 4)},
  };
  for (const auto& c : cases) {
    const TKuraFieldDefinition& f = c.Field;
    // The buffer is one byte longer than the field and filled with 0xEE. The encoder is given only
    // DataSize bytes.
    std::vector<uint8_t> stored(f.DataSize + 1u, 0xEE);
    KuraEncodeField(TKuraFieldValues::FromNative(c.Native, f), stored.data(), f.DataSize);
    const QVariant decoded = TKuraFieldValues::ToNative(
        KuraDecodeField(stored.data(), f.DataType, f.SubType, f.DataSize, f.DataDecimals));
    // The stored-bytes reader must agree with decoding the same bytes into an engine value and
    // converting that.
    EXPECT_EQ(TKuraFieldValues::StoredToNative(stored.data(), f), decoded)
        << int(f.DataType) << " " << c.Native.toString().toStdString();
    EXPECT_EQ(decoded.isValid(), c.Native.isValid()) << int(f.DataType);
  }
  // The buffer holds two 'x' bytes beyond the field, and the expected text has exactly DataSize of
  // them.
  std::vector<uint8_t> unterminated(text.DataSize + 2u, 'x');
  unterminated[0] = 1;
  EXPECT_EQ(TKuraFieldValues::StoredToNative(unterminated.data(), text).toString(),
            QString(text.DataSize, u'x'));
  // A timestamp of all 0xFF bytes reads as an invalid QVariant.
  std::vector<uint8_t> notANumber(stamp.DataSize + 1u, 0xFF);
  EXPECT_FALSE(TKuraFieldValues::StoredToNative(notANumber.data(), stamp).isValid());
}

// A fixed-width column takes a native value straight into its bytes: the
// same bytes, every one of them, as the engine value's encoding, also for
// natives of another form (converted as QVariant converts), values out of
// the type's range and NULL. Other columns, and a column whose size is not
// its type's, are left to the engine value untouched.
TEST(FieldValues, FixedWidthNativesStoreWhatTheEngineValueStores) {
  // An integer column with a DataSize other than KuraDataSize's must be declined by
  // NativeToStored.
  TKuraFieldDefinition shortInteger = Column(dtInteger);
  shortInteger.DataSize = 2;
  // When Direct is true, NativeToStored must write the bytes and return true. When it is false, it
  // must return false and leave the buffer unwritten. The cases mix natives of other forms,
  // out-of-range values, and both an untyped and a typed NULL.
  const struct {
    TKuraFieldDefinition Field;
    QVariant Native;
    bool Direct;
  } cases[] = {
      {Column(dtInteger), QVariant::fromValue<qlonglong>(-7), true},
      {Column(dtInteger), 123456, true},
      {Column(dtInteger), QVariant::fromValue<qlonglong>(1LL << 33), true},
      {Column(dtInteger), QString("42"), true},
      {Column(dtInteger), 3.75, true},
      {Column(dtInteger, sbAutoInc), 9, true},
      {Column(dtInteger), QVariant(), true},
      {Column(dtInteger), QVariant(QMetaType::fromType<int>()), true},
      {Column(dtSmallInt), QVariant::fromValue<qlonglong>(70000), true},
      {Column(dtWord), QVariant::fromValue<qlonglong>(-1), true},
      {Column(dtLargeInt), QVariant::fromValue<qlonglong>(-(1LL << 40)), true},
      {Column(dtBoolean), true, true},
      {Column(dtBoolean), QString("false"), true},
      {Column(dtFloat), 12.5, true},
      {Column(dtFloat, sbMoney), -0.01, true},
      {Column(dtDate), QDate(1899, 12, 29), true},
      {Column(dtTime), QTime(23, 59, 59, 999), true},
      {Column(dtTimestamp), QDateTime(QDate(2026, 12, 12), QTime(18, 30, 0, 5)), true},
      {Column(dtTimestamp), QDateTime(QDate(1950, 3, 1), QTime(6, 0)), true},
      {Column(dtTimestamp), QVariant(), true},
      {Column(dtString, 0, 8), QString("text"), false},
      {Column(dtBCD), 1234.5678, false},
      {Column(dtBytes, 0, 4), QByteArray("\x01\x02\x03\x04", 4), false},
      {Column(dtBlob, sbMemo), QByteArray("memo"), false},
      {shortInteger, 5, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Field.DataType) + " " + c.Native.toString().toStdString());
    const TKuraFieldDefinition& f = c.Field;
    std::vector<uint8_t> direct(f.DataSize + 1u, 0xEE);
    // ASSERT_EQ stops this pass when the return value is wrong, before any byte comparison.
    ASSERT_EQ(TKuraFieldValues::NativeToStored(c.Native, f, direct.data()), c.Direct);
    if (!c.Direct) {
      // A declined column leaves every byte, the spare one included, at the 0xEE fill.
      EXPECT_EQ(direct, std::vector<uint8_t>(f.DataSize + 1u, 0xEE));
      continue;
    }
    std::vector<uint8_t> encoded(f.DataSize + 1u, 0xEE);
    // The comparison covers the spare byte too, so the direct path may write no more bytes than
    // the encoder does.
    KuraEncodeField(TKuraFieldValues::FromNative(c.Native, f), encoded.data(), f.DataSize);
    EXPECT_EQ(direct, encoded);
  }
}

// A NULL native keeps the column's data type in the engine value and converts back to an invalid
// QVariant.
TEST(FieldValues, NullStaysNull) {
  const TKuraFieldDefinition date = Column(dtDate);
  const TKuraValue value = TKuraFieldValues::FromNative(QVariant(), date);
  EXPECT_TRUE(value.IsNull);
  EXPECT_EQ(value.DataType, dtDate);
  EXPECT_FALSE(TKuraFieldValues::ToNative(value).isValid());
}

}  // namespace
}  // namespace kura
