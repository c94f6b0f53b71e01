// The data file's header part: layout of a new table's definitions, the
// creation limits, writing and reading back, stamps, clearing and checks.
#include <gtest/gtest.h>

#include <ctime>

#include "tests/support/EngineErrorCode.h"
#include "SampleTable.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::SampleFields;

using test::CodeOf;

// Sets only name, type, subtype and length. Every other member keeps its default, which the
// creation checks then judge.
TKuraFieldDefinition Field(std::string name, uint8_t type, uint16_t length = 0,
                           uint8_t subType = 0) {
  TKuraFieldDefinition field;
  field.FieldName = std::move(name);
  field.DataType = type;
  field.SubType = subType;
  field.Length = length;
  return field;
}

// Members are initialised in declaration order, and each one uses the one before it: the path
// comes from the directory, the IO is created on that path, and the header is built over *FIO.
// Reordering them would use objects not yet built.
class DataFileTest : public ::testing::Test {
 protected:
  test::TempDir FDir;
  std::string FPath = FDir.File("t.dat");
  std::unique_ptr<TKuraOSHeaderIO> FIO = TKuraOSHeaderIO::Create(FPath, false);
  TKuraDataFileHeader FHeader{*FIO, "t"};

  // Every test starts from a freshly created header with no field definitions.
  void SetUp() override { FHeader.CreateHeader({}); }
};

TEST_F(DataFileTest, OffsetsAndRecordLengthOfANewTable) {
  FHeader.SetFieldDefinitions(SampleFields());
  const auto& fields = FHeader.FieldDefinitions();
  // Each field slot is one byte longer than its DataSize. The first field has DataSize 11, and the
  // next starts 12 bytes later at 37. Slots begin at 25, after a record prefix of that size.
  EXPECT_EQ(fields[0].Offset, 25);
  EXPECT_EQ(fields[1].Offset, 37);
  EXPECT_EQ(fields[2].Offset, 42);
  EXPECT_EQ(fields[0].DataSize, 11);
  EXPECT_EQ(fields[2].FieldNum, 3);
  EXPECT_EQ(FHeader.Header().RecordLength, 56);  // 25 + 12 + 5 + 9 = 51 -> 56
  EXPECT_EQ(FHeader.BlobFieldCount(), 1);
  EXPECT_EQ(FHeader.FieldCount(), 3);
  EXPECT_TRUE(FHeader.IsDirty());
}

TEST_F(DataFileTest, CreationLimits) {
  struct TCase {
    const char* What;
    std::vector<TKuraFieldDefinition> Fields;
    uint16_t Code;
  };
  // Each list breaks one limit by one. 1025 fields exceed 1024, and 257 type-3 fields exceed 256
  // blob fields. 128 strings of 512 bytes need at least 65536 bytes, more than the 65534-byte
  // record limit.
  std::vector<TKuraFieldDefinition> many, blobs, wide;
  for (int i = 0; i < 1025; ++i) many.push_back(Field("F" + std::to_string(i), 4));
  for (int i = 0; i < 257; ++i) blobs.push_back(Field("B" + std::to_string(i), 3));
  for (int i = 0; i < 128; ++i) wide.push_back(Field("S" + std::to_string(i), 1, 512));
  // Names are compared after trimming and without regard to case, so " NAME " clashes with "Name"
  // and "recordid" hits a reserved name. String length must lie from 1 to 512, or from 1 to 256
  // with subtype 32. Non-ASCII letters are accepted in names.
  const TCase cases[] = {
      {"no fields", {}, KURA_FLDLIMIT},
      {"1025 fields", many, KURA_FLDLIMIT},
      {"257 blob fields", blobs, KURA_BLOBLIMIT},
      {"record above 65534", wide, KURA_RECTOOBIG},
      {"blank name", {Field("  ", 4)}, KURA_INVALIDFIELDNAME},
      {"digit first", {Field("1a", 4)}, KURA_INVALIDFIELDNAME},
      {"61 bytes", {Field(std::string(61, 'a'), 4)}, KURA_INVALIDFIELDNAME},
      {"duplicate in other case", {Field("Name", 4), Field(" NAME ", 4)}, KURA_INVALIDFIELDNAME},
      {"reserved RecordID", {Field("recordid", 6)}, KURA_INVALIDFIELDNAME},
      {"type 0", {Field("A", 0)}, KURA_INVALIDFLDTYPE},
      {"type 13", {Field("A", 13)}, KURA_INVALIDFLDTYPE},
      {"string of length 0", {Field("A", 1, 0)}, KURA_INVALIDFLDTYPE},
      {"string of length 513", {Field("A", 1, 513)}, KURA_INVALIDFLDTYPE},
      {"wide string of 257", {Field("A", 1, 257, 32)}, KURA_INVALIDFLDTYPE},
      {"integer with a length", {Field("A", 6, 4)}, KURA_INVALIDFLDTYPE},
      {"Japanese name", {Field("日付", 2)}, 0},
      {"wide string of 256", {Field("A", 1, 256, 32)}, 0},
  };
  // Each case replaces the definitions on the same header. 0 marks a set that must be accepted.
  for (const TCase& c : cases) {
    EXPECT_EQ(CodeOf([&] { FHeader.SetFieldDefinitions(c.Fields); }), c.Code) << c.What;
  }
}

TEST_F(DataFileTest, DefaultMinimumAndMaximumTextsMustFitTheType) {
  struct TCase {
    uint8_t Type;
    const char* Text;
    bool Valid;
  };
  // Type 5 accepts 32767 but not 32768, type 12 accepts 65535 but not -1, and type 6 accepts
  // -2147483648 but not 2147483648. Type 2 takes the hyphenated form and current_date in any case,
  // and CURRENT_TIME fits type 11 but not type 2. Type 7 needs a decimal point, and type 3 accepts
  // no text at all.
  const TCase cases[] = {
      {1, "anything at all", true},
      {2, "2026-12-12", true},
      {2, "current_date", true},
      {2, "12/12/2026", false},
      {2, "CURRENT_TIME", false},
      {10, "23:59:59", true},
      {10, "25:00", false},
      {11, "CURRENT_TIME", true},
      {11, "2026-12-12 10:00", true},
      {4, "true", true},
      {4, "yes", false},
      {5, "32767", true},
      {5, "32768", false},
      {12, "-1", false},
      {12, "65535", true},
      {6, "-2147483648", true},
      {6, "2147483648", false},
      {18, "9223372036854775807", true},
      {7, "1.5e3", true},
      {7, "1,5", false},
      {3, "x", false},
  };
  for (const TCase& c : cases) {
    for (int which = 0; which < 3; ++which) {
      // String fields get length 10, because a zero length is refused for them.
      TKuraFieldDefinition field = Field("A", c.Type, c.Type == 1 ? 10 : 0);
      (which == 0 ? field.Default : which == 1 ? field.Minimum : field.Maximum) = c.Text;
      EXPECT_EQ(CodeOf([&] { FHeader.SetFieldDefinitions({field}); }),
                c.Valid ? 0 : KURA_INVALIDVCHKSTRUCT)
          << int(c.Type) << " '" << c.Text << "' as text " << which;
    }
  }
}

TEST_F(DataFileTest, CompressionOnlyOnBlobs) {
  // Type 3 with subtype 22 accepts compression up to 9 and refuses 10, while any compression on a
  // type 1 field is refused.
  TKuraFieldDefinition memo = Field("A", 3, 0, 22);
  memo.Compression = 9;
  EXPECT_EQ(CodeOf([&] { FHeader.SetFieldDefinitions({memo}); }), 0);
  memo.Compression = 10;
  EXPECT_EQ(CodeOf([&] { FHeader.SetFieldDefinitions({memo}); }), KURA_INVALIDFLDTYPE);
  TKuraFieldDefinition text = Field("A", 1, 10);
  text.Compression = 1;
  EXPECT_EQ(CodeOf([&] { FHeader.SetFieldDefinitions({text}); }), KURA_INVALIDFLDTYPE);
}

TEST_F(DataFileTest, DecimalsOnlyForBcd) {
  TKuraFieldDefinition money = Field("A", 8);
  money.Decimals = 2;
  EXPECT_EQ(CodeOf([&] { FHeader.SetFieldDefinitions({money}); }), 0);
  TKuraFieldDefinition integer = Field("A", 6);
  integer.Decimals = 2;
  EXPECT_EQ(CodeOf([&] { FHeader.SetFieldDefinitions({integer}); }), KURA_INVALIDFLDTYPE);
}

TEST_F(DataFileTest, WrittenHeaderAndDefinitionsReadBack) {
  FHeader.SetFieldDefinitions(SampleFields());
  FHeader.UpdateHeader({.LocaleID = 1041,
                        .UserMajorVersion = 2,
                        .LastAutoIncID = 40,
                        .BlobBlockSize = 1024,
                        .IndexPageSize = 8192,
                        .Description = "予定表",
                        .UserMinorVersion = 7});
  // Definitions are written before the header, and one header write leaves UpdateStamp at 1.
  EXPECT_TRUE(FHeader.WriteDefinitions(false));
  EXPECT_TRUE(FHeader.WriteHeader(false));
  EXPECT_FALSE(FHeader.WriteHeader(false));  // clean now
  EXPECT_EQ(FHeader.Header().UpdateStamp, 1);

  // A second IO and header object read from the file, so these values come from the written bytes,
  // not from FHeader's memory.
  auto io = TKuraOSHeaderIO::Open(FPath);
  TKuraDataFileHeader back(*io, "t");
  back.Open({}, nullptr);
  EXPECT_EQ(back.Description(), "予定表");
  EXPECT_EQ(back.GetLocaleID(), 1041u);
  EXPECT_EQ(back.UserMajorVersion(), 2);
  EXPECT_EQ(back.UserMinorVersion(), 7);
  EXPECT_EQ(back.Header().LastAutoIncID, 40);
  EXPECT_EQ(back.BlobBlockSize(), 1024);
  EXPECT_EQ(back.IndexPageSize(), 8192);
  EXPECT_EQ(back.Header().UpdateStamp, 1);
  EXPECT_EQ(back.FieldDefinitions().size(), 3u);
  // Positions start at 1: position 2 is the second field, and position 4 lies past the three
  // fields.
  EXPECT_EQ(back.GetFieldDefinitionByPos(2).FieldName, "Count");
  // Lookup ignores case. A reserved name gives a negative number, -2 here, and an unknown name
  // gives 0.
  EXPECT_EQ(back.GetFieldNumber("notes"), 3);
  EXPECT_EQ(back.GetFieldNumber("RecordHash"), -2);
  EXPECT_EQ(back.GetFieldNumber("missing"), 0);
  EXPECT_EQ(back.GetFieldDefinitionByNumber(1)->DataSize, 11);
  EXPECT_EQ(CodeOf([&] { back.GetFieldDefinitionByPos(4); }), KURA_OUTOFRANGE);
}

TEST_F(DataFileTest, LastUpdatedIsTheLocalTimeOfTheLastWrite) {
  FHeader.SetFieldDefinitions(SampleFields());
  FHeader.WriteDefinitions(true);
  const std::time_t before = std::time(nullptr);
  FHeader.WriteHeader(true);
  std::tm local{};
  localtime_r(&before, &local);
  // Shifts the Unix time by the local UTC offset, turns it into days and adds 25569, the day count
  // of the Unix epoch in TDateTime terms. 5.0 / 86400.0 allows a five-second gap.
  const double expected = double(before + local.tm_gmtoff) / 86400.0 + 25569.0;
  auto io = TKuraOSHeaderIO::Open(FPath);
  TKuraDataFileHeader back(*io, "t");
  back.Open({}, nullptr);
  EXPECT_NEAR(back.LastUpdated(), expected, 5.0 / 86400.0);
  // Stored as TDateTime - 693594.
  EXPECT_NEAR(back.Header().LastUpdated, expected - 693594.0, 5.0 / 86400.0);
}

TEST_F(DataFileTest, StampsAndChangeDetection) {
  FHeader.SetFieldDefinitions(SampleFields());
  FHeader.WriteDefinitions(true);
  FHeader.WriteHeader(true);
  auto io = TKuraOSHeaderIO::Open(FPath);
  // other reads the same file separately, so it sees only what FHeader has written to disk.
  TKuraDataFileHeader other(*io, "t");
  other.Open({}, nullptr);
  EXPECT_FALSE(other.CheckForChanges());
  FHeader.UpdateHeaderStamp();  // in memory only
  EXPECT_FALSE(other.CheckForChanges());
  FHeader.WriteHeader(false);
  // The stamp on disk now differs from the one other read when it opened, and CheckForChanges
  // reports that.
  EXPECT_TRUE(other.CheckForChanges());
  EXPECT_EQ(FHeader.Header().UpdateStamp, 3);  // +1 stamp, +1 write
}

TEST_F(DataFileTest, ClearHeaderKeepsDefinitionsAndDropsRecords) {
  test::WriteSampleTable(FDir.File("s"));
  test::TOpenedSample table = test::OpenSampleTable(FDir.File("s"));
  table.Data->Header().LastRecordID = 9;
  // ClearHeader drops the record counters but keeps the definitions.
  table.Data->ClearHeader();
  table.Data->WriteHeader(false);
  // The file shrinks to the 512-byte header plus three 768-byte field definitions, with no record
  // slots left.
  EXPECT_EQ(table.DataIO->GetSize(), 512 + 3 * 768);
  test::TOpenedSample again = test::OpenSampleTable(FDir.File("s"));
  EXPECT_EQ(again.Data->GetRecordCount(), 0);
  // Record numbering restarts, with the next ending record set to 1.
  EXPECT_EQ(again.Data->Header().NextEndingRecord, 1);
  EXPECT_EQ(again.Data->Header().LastRecordID, 0);
  EXPECT_EQ(again.Data->Header().UpdateStamp, 1);  // reset to 0, then written
  EXPECT_EQ(again.Data->FieldCount(), 3);
  EXPECT_NO_THROW(again.Data->CheckHeader());
}

// Header checks over a sample table changed in one place.
TEST(DataFileCheck, CheckHeaderFindsInconsistencies) {
  struct TCase {
    const char* What;
    std::function<void(test::TOpenedSample&)> Damage;
    uint16_t Code;
  };
  // Each case breaks one match. Three stray bytes leave the record area not a whole number of
  // records, and each changed counter or length no longer agrees with the file or the definitions.
  // An unknown locale has its own error code, while 1041 passes.
  const TCase cases[] = {
      {"intact", [](auto&) {}, 0},
      {"record area not whole records",
       [](auto& t) { t.DataIO->WriteAt(t.DataIO->GetSize(), std::vector<uint8_t>(3, 0)); },
       KURA_HEADERCORRUPT},
      {"record count off", [](auto& t) { t.Data->Header().NextEndingRecord = 5; },
       KURA_HEADERCORRUPT},
      {"free record beyond the end", [](auto& t) { t.Data->Header().NextFreeRecord = 3; },
       KURA_HEADERCORRUPT},
      {"record length", [](auto& t) { t.Data->Header().RecordLength = 64; }, KURA_HEADERCORRUPT},
      {"blob field count", [](auto& t) { t.Data->Header().BlobFieldCount = 0; },
       KURA_HEADERCORRUPT},
      {"uninstalled locale", [](auto& t) { t.Data->Header().LocaleID = 0x7F7F; },
       KURA_CANNOTLOADLDDRV},
      {"Japanese locale", [](auto& t) { t.Data->Header().LocaleID = 1041; }, 0},
  };
  for (const TCase& c : cases) {
    // Each case gets its own directory and freshly written table, so damage from one case cannot
    // reach the next.
    test::TempDir dir;
    test::WriteSampleTable(dir.File("s"));
    test::TOpenedSample table = test::OpenSampleTable(dir.File("s"));
    c.Damage(table);
    EXPECT_EQ(CodeOf([&] { table.Data->CheckHeader(); }), c.Code) << c.What;
  }
}

TEST(DataFileCheck, CheckHeaderFindsBadFieldDefinitions) {
  struct TCase {
    const char* What;
    std::function<void(TKuraFieldDefinition&)> Damage;
  };
  const TCase cases[] = {
      {"offset", [](auto& f) { f.Offset += 1; }},
      {"field number", [](auto& f) { f.FieldNum = 7; }},
      {"blank name", [](auto& f) { f.FieldName = ""; }},
      {"name like the first", [](auto& f) { f.FieldName = "NAME"; }},
      {"type 0", [](auto& f) { f.DataType = 0; }},
      {"decimals", [](auto& f) { f.Decimals = 1; }},
      {"length of an integer", [](auto& f) { f.Length = 4; }},
      {"default not an integer", [](auto& f) { f.Default = "zehn"; }},
  };
  for (const TCase& c : cases) {
    test::TempDir dir;
    test::WriteSampleTable(dir.File("s"));
    test::TOpenedSample table = test::OpenSampleTable(dir.File("s"));
    // The field at position 2 is damaged in memory and put back with UpdateFieldDefinitionByPos,
    // so CheckHeader sees exactly one bad member in each case.
    TKuraFieldDefinition count = table.Data->GetFieldDefinitionByPos(2);
    c.Damage(count);
    table.Data->UpdateFieldDefinitionByPos(2, count);
    EXPECT_EQ(CodeOf([&] { table.Data->CheckHeader(); }), KURA_HEADERCORRUPT) << c.What;
  }
}

}  // namespace
}  // namespace kura
