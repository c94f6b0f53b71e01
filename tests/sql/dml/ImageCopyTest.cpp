// Copying a staged field into a target record must write the bytes that
// storing the field's value writes (GetField, then PutField), for every
// plain type and for images no writer leaves behind (bytes after a
// string's end, value bytes under a NULL, indicators other than 1); and a
// column whose storing would change the value is never copied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/records/TKuraRecord.h"
#include "engine/records/TKuraRecordFields.h"
#include "engine/types/KuraDataTypes.h"
#include "sql/dml/TKuraImageCopy.h"

namespace kura::test {
namespace {

// Builds a field definition. Decimals and DataDecimals get the same value, and DataSize comes from
// KuraDataSize for the type, subtype and length.
TKuraFieldDefinition Def(uint8_t type, uint8_t subType = sbNone, uint16_t length = 0,
                         uint8_t decimals = 0, uint8_t charCase = 0) {
  TKuraFieldDefinition def;
  def.DataType = type;
  def.SubType = subType;
  def.Length = length;
  def.Decimals = def.DataDecimals = decimals;
  def.CharCase = charCase;
  def.DataSize = KuraDataSize(type, subType, length);
  return def;
}

// The fields one after the other from the first field offset, `gap` bytes
// apart (so two layouts of the same field put it at different offsets).
TKuraRecordFields Layout(std::vector<TKuraFieldDefinition> defs, uint16_t gap) {
  // Each field takes one indicator byte plus DataSize value bytes, followed by `gap` spare bytes.
  // With gap 3, field 1 starts at FieldsOffset+3 and field 2 at FieldsOffset+3+(DataSize1+1)+3.
  // The record length is the offset after the last gap.
  size_t offset = TKuraRecord::FieldsOffset + gap;
  for (size_t i = 0; i < defs.size(); ++i) {
    defs[i].FieldNum = int16_t(i + 1);
    defs[i].Offset = uint16_t(offset);
    offset += defs[i].DataSize + 1u + gap;
  }
  return TKuraRecordFields(std::move(defs), uint16_t(offset));
}

// Indicator and value bytes: `bytes` then zeros up to the field's size.
std::vector<uint8_t> FieldBytes(const TKuraFieldDefinition& def, std::string bytes) {
  // The given bytes are cut to DataSize+1. The 17 bytes of full8 are cut this way, so the string
  // fills the value bytes with no NUL.
  std::vector<uint8_t> field(def.DataSize + 1u, 0);
  std::copy_n(bytes.begin(), std::min(bytes.size(), field.size()), field.begin());
  return field;
}

TEST(ImageCopyTest, CopyWritesWhatStoringTheValueWrites) {
  using namespace std::string_literals;
  struct TCase {
    const char* Name;
    TKuraFieldDefinition Def;
    std::string Bytes;  // indicator and value bytes of the staged field
  };
  const std::string full8 = "\1abcdefghijklmnop";  // no NUL within VARCHAR(8)'s bytes
  const TCase cases[] = {
      {"integer", Def(dtInteger), "\1\x2a\0\0\x80"s},
      {"integer null with value bytes", Def(dtInteger), "\0\1\2\3\4"s},
      {"integer indicator 2", Def(dtInteger), "\2\5\0\0\0"s},
      {"autoinc", Def(dtInteger, sbAutoInc), "\1\7\0\0\0"s},
      {"smallint", Def(dtSmallInt), "\1\xff\xff"s},
      {"word", Def(dtWord), "\1\xff\x7f"s},
      {"largeint", Def(dtLargeInt), "\1\1\2\3\4\5\6\7\x88"s},
      {"float nan bytes", Def(dtFloat), "\1\1\0\0\0\0\0\xf8\x7f"s},
      {"money", Def(dtFloat, sbMoney), "\1\0\0\0\0\0\0\xf0\x3f"s},
      {"bcd", Def(dtBCD, sbNone, 0, 2), "\1\x0a\x02\x12\x34\x56"s},
      {"date", Def(dtDate), "\1\x10\x27\0\0"s},
      {"time", Def(dtTime), "\1\x40\x42\x0f\0"s},
      {"timestamp", Def(dtTimestamp), "\1\0\0\0\0\x80\x84\x2e\x42"s},
      {"boolean true", Def(dtBoolean), "\1\1\0"s},
      {"boolean high byte", Def(dtBoolean), "\1\0\1"s},
      {"boolean 2", Def(dtBoolean), "\1\2\0"s},
      {"boolean false", Def(dtBoolean), "\1\0\0"s},
      {"boolean null with value bytes", Def(dtBoolean), "\0\1\0"s},
      {"bytes of zeros", Def(dtBytes, sbNone, 4), "\1\0\0\0\0"s},
      {"varbytes", Def(dtVarBytes, sbNone, 5), "\1\3\0abc"s},
      {"string", Def(dtString, sbNone, 8), "\1abc"s},
      {"string bytes after its end", Def(dtString, sbNone, 8), "\1abc\0xyz"s},
      {"string filling the field", Def(dtString, sbNone, 8), full8},
      {"string trailing spaces", Def(dtString, sbNone, 8), "\1ab  "s},
      {"string of spaces", Def(dtString, sbNone, 8), "\1   "s},
      {"string empty under indicator 1", Def(dtString, sbNone, 8), "\1\0zz"s},
      {"string null with text", Def(dtString, sbNone, 8), "\0abc"s},
      {"string cut inside a character", Def(dtString, sbNone, 8), "\1abcdefg\xc3\xa9"s},
      {"string ending in a whole character", Def(dtString, sbNone, 8), "\1abcde\xc3\xa9"s},
      {"char keeps spaces", Def(dtString, sbFixedChar, 4), "\1x  "s},
      {"char of spaces", Def(dtString, sbFixedChar, 4), "\1    "s},
      {"widechar", Def(dtString, sbWideChar, 3), "\1ab \0q"s},
      {"guid", Def(dtString, sbGuid, 38), "\1{01234567-89AB-CDEF-0123-456789ABCDEF}"s},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The staged layout has no gap, and the target puts the same field second, after an INTEGER,
    // with gap 3. This means the copy has to move the bytes to a different offset.
    const TKuraRecordFields staged = Layout({c.Def}, 0);
    const TKuraRecordFields target = Layout({Def(dtInteger), c.Def}, 3);
    std::vector<uint8_t> row(staged.RecordLength(), 0);
    const std::vector<uint8_t> field = FieldBytes(c.Def, c.Bytes);
    std::copy(field.begin(), field.end(), row.begin() + staged.Field(1).Offset);
    // Both records start out as garbage: every byte of the field is written.
    std::vector<uint8_t> copied(target.RecordLength(), 0xAB);
    std::vector<uint8_t> stored = copied;
    TKuraImageCopy copy;
    // The definitions are identical, so every case must be accepted for copying.
    ASSERT_TRUE(copy.AddColumn(staged.Field(1), target.Field(2)));
    copy.Apply(row, copied);
    // The reference result: the staged value read with GetField and stored with PutField into an
    // equally garbage-filled record. Any target byte the copy writes differently, or leaves as
    // 0xAB where PutField writes it, makes the two records differ.
    target.PutField(stored, 2, staged.GetField(row, 1));
    EXPECT_EQ(copied, stored);
  }
}

// Columns named in another order, one twice (the later wins), one left
// out (its bytes stay as they were).
TEST(ImageCopyTest, ColumnsGoWhereTheyAreNamed) {
  // Three staged fields go to four target fields with a 1-byte gap. Target field 4 is never named,
  // so its 99 must survive the copy just as it does in the stored reference.
  const TKuraRecordFields staged =
      Layout({Def(dtInteger), Def(dtString, sbNone, 6), Def(dtSmallInt)}, 0);
  const TKuraRecordFields target =
      Layout({Def(dtSmallInt), Def(dtInteger), Def(dtString, sbNone, 6), Def(dtInteger)}, 1);
  std::vector<uint8_t> row(staged.RecordLength(), 0);
  staged.PutField(row, 1, TKuraValue::Integer(41));
  staged.PutField(row, 2, TKuraValue::String("name"));
  staged.PutField(row, 3, TKuraValue::SmallInt(-3));
  std::vector<uint8_t> copied(target.RecordLength(), 0);
  target.PutField(copied, 4, TKuraValue::Integer(99));
  std::vector<uint8_t> stored = copied;
  TKuraImageCopy copy;
  ASSERT_TRUE(copy.AddColumn(staged.Field(3), target.Field(1)));
  ASSERT_TRUE(copy.AddColumn(staged.Field(2), target.Field(3)));
  ASSERT_TRUE(copy.AddColumn(staged.Field(1), target.Field(2)));
  // This repeats the first mapping. The result must still match the single stored value.
  ASSERT_TRUE(copy.AddColumn(staged.Field(3), target.Field(1)));
  copy.Apply(row, copied);
  target.PutField(stored, 1, TKuraValue::SmallInt(-3));
  target.PutField(stored, 2, TKuraValue::Integer(41));
  target.PutField(stored, 3, TKuraValue::String("name"));
  EXPECT_EQ(copied, stored);
}

// Copyable decides from the two definitions alone. Here it is true only for an identical
// definition, an integer into an autoinc, or a case-converted source into a plain string. Type,
// size, subtype or case changes are refused, and blobs are refused even when identical.
TEST(ImageCopyTest, OnlyColumnsThatStoreUnchangedAreCopied) {
  struct TCase {
    const char* Name;
    TKuraFieldDefinition Staged;
    TKuraFieldDefinition Target;
    bool Copied;
  };
  const TCase cases[] = {
      {"same integer", Def(dtInteger), Def(dtInteger), true},
      {"integer into autoinc", Def(dtInteger), Def(dtInteger, sbAutoInc), true},
      {"integer into largeint", Def(dtInteger), Def(dtLargeInt), false},
      {"smallint into integer", Def(dtSmallInt), Def(dtInteger), false},
      {"float into money", Def(dtFloat), Def(dtFloat, sbMoney), false},
      {"same bcd", Def(dtBCD, sbNone, 0, 2), Def(dtBCD, sbNone, 0, 2), true},
      {"bcd of other decimals", Def(dtBCD, sbNone, 0, 2), Def(dtBCD, sbNone, 0, 4), false},
      {"same string", Def(dtString, sbNone, 8), Def(dtString, sbNone, 8), true},
      {"shorter string", Def(dtString, sbNone, 8), Def(dtString, sbNone, 4), false},
      {"longer string", Def(dtString, sbNone, 4), Def(dtString, sbNone, 8), false},
      {"string into char", Def(dtString, sbNone, 4), Def(dtString, sbFixedChar, 4), false},
      {"char into string", Def(dtString, sbFixedChar, 4), Def(dtString, sbNone, 4), false},
      {"into upper case", Def(dtString, sbNone, 8), Def(dtString, sbNone, 8, 0, 2), false},
      {"into lower case", Def(dtString, sbNone, 8), Def(dtString, sbNone, 8, 0, 1), false},
      {"from upper case", Def(dtString, sbNone, 8, 0, 2), Def(dtString, sbNone, 8), true},
      {"bytes of another length", Def(dtBytes, sbNone, 4), Def(dtBytes, sbNone, 5), false},
      {"bytes into varbytes", Def(dtBytes, sbNone, 4), Def(dtVarBytes, sbNone, 2), false},
      {"memo", Def(dtBlob, sbMemo), Def(dtBlob, sbMemo), false},
      {"blob", Def(dtBlob), Def(dtBlob), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(TKuraImageCopy::Copyable(c.Staged, c.Target), c.Copied);
  }
}

}  // namespace
}  // namespace kura::test
