// Delimited text: export and import round trips of every data type, the
// exported text itself, and bad import files, which fail with the line of
// the fault and keep exactly the records of the lines before it.
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/textio/TKuraTextExporter.h"
#include "engine/textio/TKuraTextImporter.h"
#include "tests/engine/textio/TextioFixture.h"
#include "tests/support/EngineErrorCode.h"

namespace kura {
namespace {

using test::CodeOf;
using test::Field;
using test::TableRecords;

// Writes each byte as two upper-case hex digits, high half first, so "\x0D" becomes "0D". The
// expected export text uses it to spell the blob of every byte value, which the exporter writes
// the same way.
std::string Hex(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    out += "0123456789ABCDEF"[c >> 4];
    out += "0123456789ABCDEF"[c & 15];
  }
  return out;
}

// Both helpers use the same file "out.txt", so an Export followed by an Import reads back exactly
// what was written. TableRecords wraps the table as the exporter's source or the importer's sink.
class TextExportImportTest : public test::TextioFixture {
 protected:
  // Returns the exporter's count of records written. The field list picks and orders the columns,
  // and by default it holds every column of the all-types table.
  int64_t Export(TKuraTableManager& table, const TKuraTextOptions& options,
                 std::vector<TKuraFieldDefinition> fields = test::AllTypeFields()) {
    TableRecords source(table);
    return TKuraTextExporter(source).ExportTable(Dir.File("out.txt"), options, fields);
  }
  // Returns the count of records imported into `table`. An empty field list is passed where the
  // columns come from the file's header line.
  int64_t Import(TKuraTableManager& table, const TKuraTextOptions& options,
                 std::vector<TKuraFieldDefinition> fields = test::AllTypeFields()) {
    TableRecords sink(table);
    return TKuraTextImporter(sink).ImportTable(Dir.File("out.txt"), options, fields);
  }
};

TEST_F(TextExportImportTest, EveryTypeSurvivesExportAndImport) {
  FillAllTypes();
  struct TCase {
    char Delimiter;
    bool Headers;
    char DecimalSeparator;
    std::string DateFormat, TimeFormat;
  };
  // Each case changes the delimiter, the header line, the decimal separator and the date and time
  // formats together. Every case must still give a copy equal to the source.
  const std::vector<TCase> cases = {
      {',', false, '.', "yyyy-mm-dd", "hh:mm:ss.zzz ampm"},
      {';', true, ',', "dd/mm/yyyy", "hh:nn:ss.zzz"},
      {'\t', true, '.', "mm.dd.yyyy", "h:m:s.zzz ampm"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(1, c.Delimiter));
    // The copy is emptied in each case so that copied[r] lines up with original[r]. Otherwise
    // records from earlier cases would pile up in front of them.
    Copy.EmptyTable();
    TKuraTextOptions options;
    options.Delimiter = c.Delimiter;
    options.Headers = c.Headers;
    options.DecimalSeparator = c.DecimalSeparator;
    options.DateFormat = c.DateFormat;
    options.TimeFormat = c.TimeFormat;
    ASSERT_EQ(Export(AllTypes, options), 3);
    // With headers the importer gets no field list and must map columns from the header line the
    // export wrote. Without headers it needs the full list in export order.
    ASSERT_EQ(Import(Copy, options,
                     c.Headers ? std::vector<TKuraFieldDefinition>{} : test::AllTypeFields()),
              3);
    const auto original = Records(AllTypes);
    const auto copied = Records(Copy);
    ASSERT_EQ(copied.size(), 3u);
    const TKuraRecordFields& fields = AllTypes.DataFile().Fields();
    for (size_t r = 0; r < 3; ++r) {
      for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
        SCOPED_TRACE("record " + std::to_string(r) + " field " + fields.Field(pos).FieldName);
        // Non-blob fields are compared as their stored bytes, which covers NULL state too. A blob
        // field holds only a reference in the record, so its NULL state is matched first and then
        // its contents are loaded and compared.
        if (fields.Field(pos).DataType != dtBlob) {
          EXPECT_EQ(FieldBytes(fields, copied[r], pos), FieldBytes(fields, original[r], pos));
          continue;
        }
        ASSERT_EQ(fields.IsNull(copied[r], pos), fields.IsNull(original[r], pos));
        if (fields.IsNull(copied[r], pos)) continue;
        // Records returns records in physical order, and both tables were filled in that order, so
        // record r sits at physical number r + 1 in each.
        EXPECT_EQ(BlobOf(Copy, copied[r], uint32_t(r + 1), pos),
                  BlobOf(AllTypes, original[r], uint32_t(r + 1), pos));
      }
    }
  }
}

TEST_F(TextExportImportTest, ExportedLinesQuoteStringsAndLeaveNullsEmpty) {
  FillAllTypes();
  TKuraTextOptions options;
  options.Headers = true;
  // The lower-case "name" still matches the Name column, and the header line uses the table's
  // spelling. These entries have type 0 and only name the columns.
  std::vector<TKuraFieldDefinition> fields = {
      Field("name", 0), Field("Memo", 0),  Field("Flag", 0), Field("Price", 0),
      Field("Raw", 0),  Field("Stamp", 0), Field("Pic", 0)};
  ASSERT_EQ(Export(AllTypes, options, fields), 3);
  // Strings and memos are quoted, with inner quotes doubled and line breaks kept inside the
  // quotes. Booleans print as True or False, and Bytes and graphic blobs as hex. The all-NULL row
  // prints only delimiters. The default timestamp format is 12-hour, so 23:59:59.999 reads
  // 11:59:59.999 PM and 00:00:00.001 reads 12:00:00.001 AM.
  EXPECT_EQ(ReadFile("out.txt"),
            "Name,Memo,Flag,Price,Raw,Stamp,Pic\r\n"
            "\"日本語の「テキスト」, \"\"引用\"\";\r\n\there\","
            "\"メモの本文\r\n二行目 \"\"引用\"\", 'a'\r\n\r\n\",True,1234.5,00220D0A,"
            "1999-12-31 11:59:59.999 PM," +
                Hex(test::AllBytes()) +
                "\r\n"
                ",,,,,,\r\n"
                "\"x\",,False,-99999.99,41424344,9999-12-31 12:00:00.001 AM,00\r\n");
  // An unknown column name fails with KURA_OUTOFRANGE, while an empty column list fails with
  // KURA_EXPORTERROR.
  EXPECT_EQ(CodeOf([&] { Export(AllTypes, options, {Field("Nope", 0)}); }), KURA_OUTOFRANGE);
  EXPECT_EQ(CodeOf([&] { Export(AllTypes, options, {}); }), KURA_EXPORTERROR);
}

TEST_F(TextExportImportTest, SayHiComesBackTheSame) {
  TKuraTableManager& small = Create("Quotes", {Field("Text", dtString, 20)});
  // One quoted value with doubled quotes must import as say "hi" and export back to the same
  // bytes, line break included.
  WriteFile("out.txt", "\"say \"\"hi\"\"\"\r\n");
  ASSERT_EQ(Import(small, {}, {Field("Text", 0)}), 1);
  EXPECT_EQ(small.DataFile().Fields().GetField(Records(small)[0], 1).Text(), "say \"hi\"");
  ASSERT_EQ(Export(small, {}, {Field("Text", 0)}), 1);
  EXPECT_EQ(ReadFile("out.txt"), "\"say \"\"hi\"\"\"\r\n");
}

// Multi-line memos and a blob far larger than a portion: portions end
// inside quoted values and blobs, the file still reads back the same, and
// an error after them names its physical line.
TEST_F(TextExportImportTest, LongAndMultiLineValuesAcrossPortions) {
  const std::vector<TKuraFieldDefinition> fields = {Field("Code", dtInteger),
                                                    Field("Memo", dtBlob, 0, sbMemo),
                                                    Field("Pic", dtBlob, 0, sbGraphic)};
  TKuraTableManager& from = Create("From", fields);
  TKuraTableManager& to = Create("To", fields);
  for (int i = 0; i < 3000; ++i) {
    // Each memo holds two line breaks, a quoted word and a delimiter, so every exported record
    // spans three physical lines.
    const std::string memo = "行" + std::to_string(i) + "\r\n\"二\",\r\n";
    // Record 1500 gets 300000 bytes plus the 256 byte values, which export as 600512 hex digits on
    // one line. The other records get 0 to 6 extra bytes from i % 7, so their lengths vary.
    const std::string pic = std::string(i == 1500 ? 300000 : i % 7, 'x') + test::AllBytes();
    InsertRow(from, {TKuraValue::Integer(i), TKuraValue::Blob(memo, sbMemo),
                     TKuraValue::Blob(pic, sbGraphic)});
  }
  // Flushing writes the inserted records and blobs out before the exporter reads the table.
  from.FlushBuffers(true, true);
  ASSERT_EQ(Export(from, {}, fields), 3000);
  ASSERT_EQ(Import(to, {}, fields), 3000);
  const auto original = Records(from);
  const auto copied = Records(to);
  ASSERT_EQ(copied.size(), original.size());
  for (size_t r = 0; r < copied.size(); ++r) {
    ASSERT_EQ(FieldBytes(to.DataFile().Fields(), copied[r], 1),
              FieldBytes(from.DataFile().Fields(), original[r], 1));
    for (size_t pos : {2u, 3u}) {
      ASSERT_EQ(BlobOf(to, copied[r], uint32_t(r + 1), pos),
                BlobOf(from, original[r], uint32_t(r + 1), pos))
          << r;
    }
  }
  std::ofstream(Dir.File("out.txt"), std::ios::binary | std::ios::app) << "1,\"ok\",00\r\nx,,\r\n";
  to.EmptyTable();
  try {
    Import(to, {}, fields);
    FAIL() << "no error";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(e.ErrorLine(), 9002);
  }
  EXPECT_EQ(to.DataFile().GetRecordCount(), 3001);
}

class BadImportTest : public test::TextioFixture {
 protected:
  // Small is created after the fixture's members are built, so its database is already open. Its
  // Name column holds 10 bytes, and Columns names the four columns without types.
  TKuraTableManager& Small = Create("Small", {Field("ID", dtInteger), Field("Name", dtString, 10),
                                              Field("Day", dtDate), Field("Amount", dtFloat)});
  std::vector<TKuraFieldDefinition> Columns = {Field("ID", 0), Field("Name", 0), Field("Day", 0),
                                               Field("Amount", 0)};
};

TEST_F(BadImportTest, FaultsNameTheirLineAndKeepTheLinesBefore) {
  struct TCase {
    std::string Text;
    bool Headers;
    uint16_t Code;  // 0: no error
    std::string Message;
    int Line;
    int Kept;
  };
  const std::vector<TCase> cases = {
      {"1,a,2010-01-05,1.5\r\n2,b,2010-01-06,2.5,9\r\n3,c,,\r\n", false, KURA_IMPORTERROR,
       "Invalid number of fields in import data", 2, 1},
      {"1,a,2010-01-05,1.5\r\n2,b,2010-13-45,1\r\n", false, KURA_IMPORTERROR,
       "'2010-13-45' is not a valid date in import data", 2, 1},
      {"1,a,,x1.5\r\n", false, KURA_IMPORTERROR, "Invalid expression x1.5 found  in import data", 1,
       0},
      {"99999999999,a\r\n", false, KURA_IMPORTERROR,
       "Invalid expression 99999999999 found  in import data", 1, 0},
      {"1,\"abc\r\n2,b\r\n", false, KURA_IMPORTERROR,
       "Expected \" but instead found ? in import data", 1, 0},
      {"1,a\r\n2,\xff\xfe\r\n", false, KURA_IMPORTERROR,
       "Invalid expression ?? found  in import data", 2, 1},
      {"1,a\rb\r\n", false, KURA_IMPORTERROR, "Expected \n but instead found b in import data", 1,
       0},
      {"", false, 0, "", 0, 0},
      {"\r\n1,a\r\n\r\n2,b", false, 0, "", 0, 2},
      {"1,a\n2,b\n", false, 0, "", 0, 2},
      {"ID,Nope\r\n1,2\r\n", true, KURA_OUTOFRANGE, "", 1, 0},
      {"\r\n1,a\r\n", true, KURA_IMPORTERROR, "No fields specified in import data", 1, 0},
      {"name,id\r\nx,7\r\n", true, 0, "", 0, 1},
  };
  // Each case starts from an empty table and rewrites "in.txt", so Kept counts only the records
  // from that case's file.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    Small.EmptyTable();
    WriteFile("in.txt", c.Text);
    TableRecords sink(Small);
    TKuraTextOptions options;
    options.Headers = c.Headers;
    try {
      TKuraTextImporter(sink).ImportTable(
          Dir.File("in.txt"), options, c.Headers ? std::vector<TKuraFieldDefinition>{} : Columns);
      // A case that expects an error but gets none fails here, because its Code is not 0.
      EXPECT_EQ(c.Code, 0) << "no error";
    } catch (const EKuraEngineError& e) {
      EXPECT_EQ(e.ErrorCode(), c.Code);
      if (!c.Message.empty()) {
        EXPECT_EQ(e.ErrorMessage(), c.Message);
      }
      EXPECT_EQ(e.ErrorLine(), c.Line);
    }
    // The count is checked whether or not the import threw, so a failing line must leave exactly
    // the records of the lines before it.
    EXPECT_EQ(Small.DataFile().GetRecordCount(), c.Kept);
  }
  // These records come from the last case, where the reversed header sent "x" to Name and 7 to ID.
  const auto records = Records(Small);  // the header case: columns by name
  EXPECT_EQ(Small.DataFile().Fields().GetField(records[0], 1).AsInt64(), 7);
  EXPECT_EQ(Small.DataFile().Fields().GetField(records[0], 2).Text(), "x");
}

// Blob columns: a memo takes any well-formed text, a binary blob only
// hexadecimal digits in pairs; a bad value stops at its line.
TEST_F(BadImportTest, BlobValuesMustBeTheirKindOfText) {
  const std::vector<TKuraFieldDefinition> fields = {Field("Code", dtInteger),
                                                    Field("Memo", dtBlob, 0, sbMemo),
                                                    Field("Pic", dtBlob, 0, sbGraphic)};
  TKuraTableManager& blobs = Create("Blobs", fields);
  struct TCase {
    std::string Line;
    bool Good;
  };
  // Good lines use hex digits of either case, a quoted hex value, and an empty graphic blob. Bad
  // lines hold a non-hex digit, an odd count of digits, or memo bytes that do not form valid text.
  const std::vector<TCase> cases = {
      {"1,\"メモ\",00ff10", true},     {"1,,\"0A0b\"", true},  {"1,'it''s',", true},
      {"1,\"x\",0G", false},           {"1,\"x\",ABC", false}, {"1,\"\xff\xfe\",00", false},
      {"1,\"x\",\"\xe3\x81\"", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Line);
    blobs.EmptyTable();
    WriteFile("in.txt", "0,\"first\",\r\n" + c.Line + "\r\n");
    TableRecords sink(blobs);
    try {
      EXPECT_EQ(TKuraTextImporter(sink).ImportTable(Dir.File("in.txt"), {}, fields), 2);
      EXPECT_TRUE(c.Good);
    } catch (const EKuraEngineError& e) {
      EXPECT_FALSE(c.Good);
      EXPECT_EQ(e.ErrorCode(), KURA_IMPORTERROR);
      EXPECT_EQ(e.ErrorLine(), 2);
      EXPECT_EQ(blobs.DataFile().GetRecordCount(), 1);
    }
  }
}

TEST_F(BadImportTest, MissingValuesKeepTheDefaults) {
  TableRecords sink(Small);
  // The template is an empty record with ID set to 42, and the sink takes it through SetTemplate.
  std::vector<uint8_t> defaults = Small.DataFile().CreateRecord();
  Small.DataFile().Fields().PutField(defaults, 1, TKuraValue::Integer(42));
  sink.SetTemplate(defaults);
  WriteFile("in.txt", ",x,,\r\n5,,,\r\n");
  ASSERT_EQ(TKuraTextImporter(sink).ImportTable(Dir.File("in.txt"), {}, Columns), 2);
  const auto records = Records(Small);
  EXPECT_EQ(Small.DataFile().Fields().GetField(records[0], 1).AsInt64(), 42);
  EXPECT_EQ(Small.DataFile().Fields().GetField(records[1], 1).AsInt64(), 5);
  EXPECT_TRUE(Small.DataFile().Fields().IsNull(records[1], 2));
  // Two records were imported, yet the sink saw only one refresh for the whole import.
  EXPECT_EQ(sink.Refreshes, 1);
}

// Files larger than one 64 KB portion: lines keep their numbers across the
// portions, and a line longer than a portion is refused.
TEST_F(BadImportTest, LinesAcrossPortions) {
  std::string text;
  // Each line is about 28 bytes, so 6000 lines make about 168000 bytes, which spans several
  // portions.
  for (int i = 1; i <= 6000; ++i) {
    text += std::to_string(i) + ",name" + std::to_string(i % 10) + ",2010-01-05,1.25\r\n";
  }
  const size_t line5000 = text.find("\r\n5000,") + 2;
  std::string bad = text;
  bad.replace(line5000, 4, "50x0");
  std::vector<int> progress;
  TKuraTextOptions options;
  // The test checks only that reports end at 100 and that each report rises by at least 1.
  options.OnProgress = [&](int percent) { progress.push_back(percent); };
  options.ProgressPercent = 25;

  WriteFile("in.txt", text);
  TableRecords sink(Small);
  EXPECT_EQ(TKuraTextImporter(sink).ImportTable(Dir.File("in.txt"), options, Columns), 6000);
  EXPECT_EQ(progress.back(), 100);
  for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i] - progress[i - 1], 1);

  Small.EmptyTable();
  WriteFile("in.txt", bad);
  try {
    TKuraTextImporter(sink).ImportTable(Dir.File("in.txt"), {}, Columns);
    FAIL() << "no error";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(e.ErrorLine(), 5000);
    EXPECT_EQ(e.ErrorColumn(), 1);
  }
  EXPECT_EQ(Small.DataFile().GetRecordCount(), 4999);

  // A line may be longer than a portion, up to the longest line allowed.
  Small.EmptyTable();
  options = {};
  options.MaxLineBytes = 100000;
  WriteFile("in.txt", "1,a\r\n2,\"" + std::string(70000, 'b') + "\"\r\n3,\"" +
                          std::string(120000, 'c') + "\"\r\n4,d\r\n");
  try {
    TKuraTextImporter(sink).ImportTable(Dir.File("in.txt"), options, Columns);
    FAIL() << "no error";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KURA_IMPORTERROR);
    EXPECT_EQ(e.ErrorLine(), 3);
  }
  ASSERT_EQ(Small.DataFile().GetRecordCount(), 2);
  // The 70000 'b's of record 2 are cut to the 10 bytes of the Name column.
  EXPECT_EQ(Small.DataFile().Fields().GetField(Records(Small)[1], 2).Text(), "bbbbbbbbbb");
}

TEST_F(BadImportTest, EmptyFieldListIsRefusedAtOnce) {
  TableRecords sink(Small);
  WriteFile("in.txt", "1\r\n");
  // With no header line and no field list, the import fails even though the file exists. A missing
  // file fails with KURA_OSENOENT instead.
  EXPECT_EQ(CodeOf([&] { TKuraTextImporter(sink).ImportTable(Dir.File("in.txt"), {}, {}); }),
            KURA_IMPORTERROR);
  EXPECT_EQ(CodeOf([&] { TKuraTextImporter(sink).ImportTable(Dir.File("none.txt"), {}, Columns); }),
            KURA_OSENOENT);
}

}  // namespace
}  // namespace kura
