// Text and stream operations through a real cursor: its index order and
// filters decide what an export writes, its key checks refuse a duplicate
// during an import (the lines before stay), and blobs travel through its
// blob buffers in a stream.
#include <memory>

#include "engine/cursor/TKuraCursor.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/textio/TKuraCursorRecords.h"
#include "engine/textio/TKuraTableStream.h"
#include "engine/textio/TKuraTextExporter.h"
#include "engine/textio/TKuraTextImporter.h"
#include "tests/engine/textio/PeopleTables.h"
#include "tests/engine/textio/TextioFixture.h"
#include "tests/support/EngineErrorCode.h"

namespace kura {
namespace {

using test::CodeOf;
using test::Field;

// Accepts only records whose field 1 (Code) is odd, so of codes 1, 2 and 3 only 1 and 3 pass.
class OddCodes : public IKuraCursorFilter {
 public:
  bool AcceptRecord(TKuraCursor& cursor, uint32_t, std::span<const uint8_t> record) override {
    return cursor.Fields().GetField(record, 1).AsInt64() % 2 == 1;
  }
};

class CursorRecordsTest : public test::TextioFixture {
 protected:
  CursorRecordsTest() {
    // Both tables get the same People layout without the Seq field, so a stream saved from one
    // loads field by field into the other.
    for (const char* name : {"People", "Others"}) Db.CreateTable(name, test::PeopleParams(false));
    People = std::make_unique<TKuraCursor>(Db, "People");
    People->OpenCursor();
    Others = std::make_unique<TKuraCursor>(Db, "Others");
    Others->OpenCursor();
  }
  ~CursorRecordsTest() override {
    People->CloseCursor();
    Others->CloseCursor();
  }

  std::unique_ptr<TKuraCursor> People, Others;
  // The text columns in the order they appear on a line: Code first, then Name, as the exported
  // header line also shows.
  const std::vector<TKuraFieldDefinition> Columns = {Field("Code", 0), Field("Name", 0)};
};

TEST_F(CursorRecordsTest, ImportStopsAtADuplicateKeyAndExportFollowsIndexAndFilter) {
  // The fourth line repeats code 1, which the primary index refuses with KURA_KEYVIOL; the three
  // lines before it stay and the line with code 5 is never written, hence a count of 3.
  WriteFile("in.txt", "3,\"さくら\"\r\n1,\"あおい\"\r\n2,\"ひなた\"\r\n1,\"again\"\r\n5,\"x\"\r\n");
  TKuraCursorRecords people(*People);
  try {
    TKuraTextImporter(people).ImportTable(Dir.File("in.txt"), {}, Columns);
    FAIL() << "no error";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KURA_KEYVIOL);
  }
  EXPECT_EQ(People->GetRecordCount(), 3);

  // Exported in ByName order through the filter: code 2 (ひなた) is dropped, leaving あおい (1) before
  // さくら (3), two records after the header line.
  People->SetIndexName("ByName");
  People->AddFilter(std::make_shared<OddCodes>());
  TKuraTextOptions options;
  options.Headers = true;
  EXPECT_EQ(TKuraTextExporter(people).ExportTable(Dir.File("out.txt"), options, Columns), 2);
  EXPECT_EQ(ReadFile("out.txt"), "Code,Name\r\n1,\"あおい\"\r\n3,\"さくら\"\r\n");
}

TEST_F(CursorRecordsTest, StreamCarriesBlobsBetweenCursors) {
  for (int code : {1, 2, 3}) {
    // Memos of 2000, 4000 and 6000 bytes of a single letter each; the empty name stays NULL.
    test::AppendPerson(*People, code, "", std::string(2000 * code, char('a' + code)));
  }
  TKuraEngineSignature signature;
  TKuraTableStream stream(signature);
  TKuraCursorRecords people(*People), others(*Others);
  const std::vector<uint8_t> bytes = stream.SaveToStream(people, 0);
  ASSERT_EQ(stream.LoadFromStream(others, bytes, 0), 3);
  // Loading the same bytes again meets code 1 first and fails with a key violation; the loop below
  // still finds exactly three records, so the second load leaves nothing behind.
  EXPECT_EQ(CodeOf([&] { stream.LoadFromStream(others, bytes, 0); }), KURA_KEYVIOL);
  Others->SetToBegin();
  std::vector<uint8_t> record = Others->NewRecordBuffer();
  int code = 0;
  while (Others->GetNextRecord(record) == 0) {
    ++code;
    EXPECT_EQ(Others->Fields().GetField(record, 1).AsInt64(), code);
    EXPECT_EQ(Others->ReadBlob(3, record), std::vector<uint8_t>(2000 * code, 'a' + code));
  }
  EXPECT_EQ(code, 3);
}

}  // namespace
}  // namespace kura
