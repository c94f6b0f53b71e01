// Whole records through real slots: every data type at its edges, the put
// rules for strings and booleans, the record hash, and encrypted slots.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>

#include "RecordTestTable.h"
#include "engine/os/TKuraMemoryOS.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraValueCodec.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::Field;

// One field of every type and subtype the engine stores.
std::vector<TKuraFieldDefinition> AllTypes() {
  // The scale of 4 is set here because the Bcd helper below parses every decimal text with 4
  // places, so the stored scale and the parsed values agree.
  TKuraFieldDefinition bcd = Field("N", dtBCD);
  bcd.Decimals = 4;
  // List order fixes each field's 1-based position: the auto-increment A is position 9 (index 8 in
  // a row's vectors) and the memo blob BL is position 19, which no row puts.
  return {Field("S", dtString, 20),
          Field("C", dtString, 5, sbFixedChar),
          Field("G", dtString, kKuraGuidLength, sbGuid),
          Field("WS", dtString, 5, sbWideChar),
          Field("D", dtDate),
          Field("B", dtBoolean),
          Field("SI", dtSmallInt),
          Field("I", dtInteger),
          Field("A", dtInteger, 0, sbAutoInc),
          Field("F", dtFloat),
          Field("M", dtFloat, 0, sbMoney),
          bcd,
          Field("BY", dtBytes, 16),
          Field("T", dtTime),
          Field("TS", dtTimestamp),
          Field("W", dtWord),
          Field("VB", dtVarBytes, 10),
          Field("L", dtLargeInt),
          Field("BL", dtBlob, 0, sbMemo)};
}

// Parses the text at 4 decimal places; a failed parse is reported as a test failure that names the
// text.
TKuraValue Bcd(const char* text) {
  TKuraBcd value;
  EXPECT_TRUE(TKuraBcd::FromString(text, 4, value)) << text;
  return TKuraValue::Bcd(value);
}

// A timestamp is milliseconds counted from day number 0: for example, day 2 at noon is 2 *
// 86,400,000 + 43,200,000 = 216,000,000.
double Stamp(int32_t dayNumber, int32_t msecs) {
  return double(dayNumber) * 86400000.0 + msecs;
}

// A date that cannot be encoded is reported as a test failure.
int32_t Day(int y, int m, int d) {
  int32_t n = 0;
  EXPECT_TRUE(KuraTryEncodeDate({y, m, d}, n));
  return n;
}

// Used with a sign and ".9999" to build BCD values with 60 integer digits and 4 decimals, the
// extremes written to the N field.
const std::string kSixtyNines(60, '9');

// RoundTrip compares only as many fields as Expect holds, so EdgeRows fills Expect in every row,
// copying Put where nothing changes.
struct TRow {
  const char* What;
  std::vector<TKuraValue> Put;     // one per field but the blob (last)
  std::vector<TKuraValue> Expect;  // empty: as put
};

// Rows are inserted in the returned order, and the auto-increment expectations depend on it: low
// puts 5 and high puts 7, so the two rows without an A value get 8 and then 9.
std::vector<TRow> EdgeRows() {
  // The bytes are i * 17 for i from 0 to 15, which runs 0x00, 0x11, … 0xFF and covers both the
  // zero byte and the high bit.
  std::string all(16, '\0');
  for (int i = 0; i < 16; ++i) all[size_t(i)] = char(i * 17);
  // The S text uses three-byte UTF-8 characters and fills the 20-byte field exactly, so it is
  // stored without a cut.
  TRow low{"lowest",
           {TKuraValue::String("日本語手帳abcde"),  // exactly 20 bytes
            TKuraValue::String("a    ", sbFixedChar),
            TKuraValue::String("{00000000-0000-0000-0000-000000000000}", sbGuid),
            TKuraValue::String("w", sbWideChar), TKuraValue::Date(kKuraMinDayNumber),
            TKuraValue::Boolean(false), TKuraValue::SmallInt(-32768),
            TKuraValue::Integer(std::numeric_limits<int32_t>::min()), TKuraValue::Integer(5),
            TKuraValue::Float(-DBL_MAX), TKuraValue::Float(-0.01, sbMoney),
            Bcd(("-" + kSixtyNines + ".9999").c_str()), TKuraValue::Binary(all, dtBytes),
            TKuraValue::Time(0), TKuraValue::Timestamp(Stamp(kKuraMinDayNumber, 0)),
            TKuraValue::Word(0), TKuraValue::Binary(std::string(10, '\0'), dtVarBytes),
            TKuraValue::LargeInt(std::numeric_limits<int64_t>::min())},
           {}};
  // Each value is at the top of its type's range, and the S text is one byte too long for its
  // field.
  TRow high{
      "highest",
      {TKuraValue::String("トリヴェル手帳"),  // 21 bytes: cut after "手"
       TKuraValue::String("abcde", sbFixedChar),
       TKuraValue::String("{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", sbGuid),
       TKuraValue::String("wide!", sbWideChar), TKuraValue::Date(kKuraMaxDayNumber),
       TKuraValue::Boolean(true), TKuraValue::SmallInt(32767),
       TKuraValue::Integer(std::numeric_limits<int32_t>::max()), TKuraValue::Integer(7),
       TKuraValue::Float(DBL_MAX), TKuraValue::Float(922337203685477.58, sbMoney),
       Bcd((kSixtyNines + ".9999").c_str()), TKuraValue::Binary(std::string(16, '\xff'), dtBytes),
       TKuraValue::Time(86399999), TKuraValue::Timestamp(Stamp(kKuraMaxDayNumber, 86399999)),
       TKuraValue::Word(65535), TKuraValue::Binary(std::string(10, '\x7f'), dtVarBytes),
       TKuraValue::LargeInt(std::numeric_limits<int64_t>::max())},
      {}};
  high.Expect = high.Put;
  // The 20-byte limit falls inside the last character: five katakana and "手" take 18 bytes, and
  // "帳" would take bytes 19 to 21. The whole character is dropped, not split.
  high.Expect[0] = TKuraValue::String("トリヴェル手");
  // The dates come before 1899-12-30: a leap day in 1600, which exists because 1600 is divisible
  // by 400, and noon on the day before. The zeros in F, N and L are values, not NULLs.
  TRow old{"before 1899-12-30",
           {TKuraValue::String("x"), TKuraValue::Null(), TKuraValue::Null(), TKuraValue::Null(),
            TKuraValue::Date(Day(1600, 2, 29)), TKuraValue::Null(), TKuraValue::Null(),
            TKuraValue::Null(), TKuraValue::Null(), TKuraValue::Float(0.0), TKuraValue::Null(),
            Bcd("0"), TKuraValue::Null(), TKuraValue::Null(),
            TKuraValue::Timestamp(Stamp(Day(1899, 12, 29), 43200000)), TKuraValue::Null(),
            TKuraValue::Null(), TKuraValue::LargeInt(0)},
           {}};
  // Every put field is NULL, yet the auto-increment field still receives a number.
  TRow null{"all null", std::vector<TKuraValue>(18, TKuraValue::Null()), {}};
  null.Expect = null.Put;
  null.Expect[8] = TKuraValue::Integer(8);  // the auto-increment continues after 7
  old.Expect = old.Put;
  // This row is inserted after the all-NULL row, so its auto-increment value comes next.
  old.Expect[8] = TKuraValue::Integer(9);
  low.Expect = low.Put;
  return {low, high, null, old};
}

// The values' stored bytes are compared only when neither side is NULL, so whatever a NULL holds
// is ignored.
void ExpectSameValue(const TKuraValue& got, const TKuraValue& want, const std::string& where) {
  EXPECT_EQ(got.IsNull, want.IsNull) << where;
  if (!got.IsNull && !want.IsNull) {
    EXPECT_EQ(got.Bytes, want.Bytes) << where;
  }
}

// The first scope creates and fills the file and then destroys the object. A second object reopens
// the same path, so every check reads what was stored, not the writer's state.
void RoundTrip(const std::string& path, bool inMemory) {
  const std::vector<TRow> rows = EdgeRows();
  // Slot numbers from InsertRecord are kept because the reads address records by slot.
  std::vector<uint32_t> slots;
  {
    auto file = test::CreateDataFile(path, AllTypes(), inMemory);
    for (const TRow& row : rows) {
      std::vector<uint8_t> record = file->CreateRecord();
      // Field positions are 1-based, while row vectors are 0-based.
      for (size_t i = 0; i < row.Put.size(); ++i)
        file->Fields().PutField(record, i + 1, row.Put[i]);
      slots.push_back(file->InsertRecord(record));
    }
    // FlushTable runs before CloseFile so that the written slots reach the file the second object
    // opens.
    file->FlushTable();
    file->CloseFile();
  }
  auto file = test::OpenDataFile(path, inMemory);
  ASSERT_EQ(file->GetRecordCount(), int32_t(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<uint8_t> record = file->CreateRecord();
    file->ReadRecord(slots[r], record);
    for (size_t i = 0; i < rows[r].Expect.size(); ++i) {
      const std::string where = std::string(rows[r].What) + " field " +
                                file->Fields().Field(i + 1).FieldName + " in " + path;
      ExpectSameValue(file->Fields().GetField(record, i + 1), rows[r].Expect[i], where);
    }
    // Position 19 is the memo blob, which no row writes.
    EXPECT_TRUE(file->Fields().IsNull(record, 19)) << "blob never written";
    // The hash stored in the slot at insert time must equal a hash recomputed from the fields read
    // back.
    TMD5Digest stored;
    std::copy_n(record.begin() + TKuraRecord::HashOffset, stored.size(), stored.begin());
    EXPECT_EQ(stored, file->Fields().RecordHash(record)) << rows[r].What;
  }
  file->CloseFile();
  // Only the memory file is deleted here; the physical file lives under the test's temporary
  // directory.
  if (inMemory) file->DeleteFile();
}

TEST(RecordLayout, EveryTypeAtItsEdgesSurvivesAPhysicalFile) {
  test::TempDir dir;
  RoundTrip(dir.File("types.dat"), false);
}

TEST(RecordLayout, EveryTypeAtItsEdgesSurvivesAMemoryFile) {
  RoundTrip("/memory/types.dat", true);
}

// Slot prefix: byte 0 is the live flag, bytes 1–4 the slot number, 5–8 the record ID and 9–24 the
// 16-byte MD5. Field 1 therefore starts at 1 + 4 + 4 + 16 = 25.
TEST(RecordLayout, SlotPrefixAndFieldOffsetsAreAsStored) {
  auto file = test::CreateDataFile("/memory/prefix.dat", {Field("I", dtInteger)}, true);
  std::vector<uint8_t> record = file->CreateRecord();
  file->Fields().PutField(record, 1, TKuraValue::Integer(0x01020304));
  const uint32_t n = file->InsertRecord(record);
  std::vector<uint8_t> slot = file->CreateRecord();
  file->ReadRecord(n, slot);
  // This slot's content ends at byte 30 (25 + 1 + 4), so a size that is a multiple of 8 means at
  // least 32 bytes.
  EXPECT_EQ(file->RecordSize() % 8, 0u);
  EXPECT_EQ(slot[0], 0);                                 // live
  EXPECT_EQ(KuraGetInt(slot.data() + 1, dtInteger), 1);  // own slot number
  EXPECT_EQ(KuraGetInt(slot.data() + 5, dtInteger), 1);  // record ID
  // An indicator of 1 marks a present value; the field's value starts at the next byte.
  EXPECT_EQ(slot[25], 1);                                // null indicator
  EXPECT_EQ(KuraGetInt(slot.data() + 26, dtInteger), 0x01020304);
  // The hash covers everything from the first field's indicator to the end of the slot, not the
  // prefix, and is stored at bytes 9 to 24.
  const TMD5Digest hash = KuraMD5(std::span(slot).subspan(25));
  EXPECT_TRUE(std::equal(hash.begin(), hash.end(), slot.begin() + 9));
  file->CloseFile();
  file->DeleteFile();
}

TEST(RecordLayout, StringAndBooleanPutRules) {
  TKuraFieldDefinition upper = Field("U", dtString, 5);
  upper.CharCase = 2;
  TKuraFieldDefinition lower = Field("Lo", dtString, 5);
  lower.CharCase = 1;
  auto file = test::CreateDataFile("/memory/rules.dat",
                                   {Field("V", dtString, 5), Field("C", dtString, 5, sbFixedChar),
                                    upper, lower, Field("B", dtBoolean)},
                                   true);
  const TKuraRecordFields& f = file->Fields();
  // For example, "日本語" (9 bytes) in 5 bytes keeps only "日", because "本" would end at byte 6. Blank
  // or empty text becomes NULL. "straße" upper-cases to "STRASSE" and is cut to 5 bytes. The
  // fixed-char field keeps its trailing spaces.
  struct TCase {
    size_t Pos;
    const char* Given;
    const char* Stored;  // null: stored as NULL
  } cases[] = {
      {1, "abcdefg", "abcde"}, {1, "ab  ", "ab"},   {1, "   ", nullptr},    {1, "", nullptr},
      {1, "日本語", "日"},     {2, "ab  ", "ab  "}, {3, "straße", "STRAS"}, {4, "ÄBC", "äbc"},
  };
  for (const TCase& c : cases) {
    std::vector<uint8_t> record = file->CreateRecord();
    f.PutField(record, c.Pos, TKuraValue::String(c.Given));
    const TKuraValue got = f.GetField(record, c.Pos);
    if (c.Stored == nullptr) {
      EXPECT_TRUE(got.IsNull) << c.Given;
    } else {
      EXPECT_EQ(got.Text(), c.Stored) << c.Given;
    }
  }
  std::vector<uint8_t> record = file->CreateRecord();
  // A boolean put from a non-boolean value stores 1 for 7; the value byte follows the indicator at
  // Offset.
  f.PutField(record, 5, TKuraValue::SmallInt(7));
  EXPECT_EQ(KuraGetInt(record.data() + f.Field(5).Offset + 1, dtBoolean), 1);
  f.PutField(record, 1, TKuraValue::String("abc"));
  // PutNull after a value must zero the indicator and the six bytes after it, not only the
  // indicator, so no old text stays in the slot.
  f.PutNull(record, 1);
  EXPECT_TRUE(std::all_of(record.begin() + f.Field(1).Offset,
                          record.begin() + f.Field(1).Offset + 7,
                          [](uint8_t b) { return b == 0; }));
  file->CloseFile();
  file->DeleteFile();
}

// The record hash must stay the same when a blob reference is written into the memo field, but
// change when the integer field does.
TEST(RecordLayout, HashIgnoresBlobReferencesButNotOtherFields) {
  auto file = test::CreateDataFile("/memory/hash.dat",
                                   {Field("I", dtInteger), Field("Memo", dtBlob, 0, sbMemo)}, true);
  const TKuraRecordFields& f = file->Fields();
  std::vector<uint8_t> record = file->CreateRecord();
  f.PutField(record, 1, TKuraValue::Integer(1));
  const TMD5Digest before = f.RecordHash(record);
  f.PutBlobReference(record, 2, {12, 34}, true);
  EXPECT_EQ(f.RecordHash(record), before);
  f.PutField(record, 1, TKuraValue::Integer(2));
  EXPECT_NE(f.RecordHash(record), before);
  file->CloseFile();
  file->DeleteFile();
}

// Slots of an encrypted table never show their contents in the file.
TEST(RecordLayout, EncryptedSlotsHideTheirValues) {
  // Three records hold the text. Without a password it must show up in the raw file bytes; with
  // one it must not show up anywhere.
  const std::string secret = "Kyoto-Secret-4711";
  for (const bool encrypted : {false, true}) {
    // Each pass gets its own memory OS and registry, so the bytes inspected come from that pass's
    // file alone.
    TKuraMemoryOS memory;
    TKuraFileRegistry registry(&memory);
    // A null password creates a plain table.
    auto password = encrypted ? std::make_shared<TKuraPassword>("yuki") : nullptr;
    {
      auto file =
          test::CreateDataFile("/db/e.dat", {Field("S", dtString, 40)}, false, registry, password);
      for (int i = 0; i < 3; ++i) {
        std::vector<uint8_t> record = file->CreateRecord();
        file->Fields().PutField(record, 1, TKuraValue::String(secret));
        file->InsertRecord(record);
      }
      file->FlushTable();
      file->CloseFile();
    }
    // The raw bytes of the closed file, as the memory OS holds them.
    const std::vector<unsigned char> bytes = memory.Contents("/db/e.dat");
    const bool found =
        std::search(bytes.begin(), bytes.end(), secret.begin(), secret.end()) != bytes.end();
    EXPECT_EQ(found, !encrypted);
    // Both passes reopen with the same password list; the plain table must open with it too.
    TKuraPasswordList passwords;
    passwords.AddPassword("yuki");
    auto file = test::OpenDataFile("/db/e.dat", false, registry, &passwords);
    std::vector<uint8_t> record = file->CreateRecord();
    // Slot 3 is the third insert; reading it back must give the plain text in both passes.
    file->ReadRecord(3, record);
    EXPECT_EQ(file->Fields().GetField(record, 1).Text(), secret);
    file->CloseFile();
  }
}

}  // namespace
}  // namespace kura
