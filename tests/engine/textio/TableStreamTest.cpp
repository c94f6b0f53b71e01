// The table stream: its layout, round trips in modes 0 and 1 (with blobs),
// conversion between field types, streams of older versions, and damaged
// streams, which fail with 11312 before writing anything when the head is
// bad and keep only whole records when the records are cut.
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/textio/TKuraTableStream.h"
#include "tests/engine/textio/TextioFixture.h"
#include "tests/support/EngineErrorCode.h"

namespace kura {
namespace {

using test::CodeOf;
using test::Field;
using test::TableRecords;
using TBytes = std::vector<uint8_t>;

class TableStreamTest : public test::TextioFixture {
 protected:
  TBytes Save(TKuraTableManager& table, int mode) {
    TableRecords source(table);
    return Stream.SaveToStream(source, mode);
  }
  int64_t Load(TKuraTableManager& table, const TBytes& bytes, int mode) {
    TableRecords sink(table);
    return Stream.LoadFromStream(sink, bytes, mode);
  }
  // 11312's message, or the code of any other error.
  std::string LoadError(TKuraTableManager& table, const TBytes& bytes) {
    try {
      Load(table, bytes, 0);
    } catch (const EKuraEngineError& e) {
      return e.ErrorCode() == KURA_LOADSTREAMERROR ? e.ErrorMessage()
                                                   : std::to_string(e.ErrorCode());
    }
    return "no error";
  }
  static int32_t RecordID(const TBytes& record) {
    int32_t id = 0;
    std::memcpy(&id, record.data() + 5, 4);
    return id;
  }

  TKuraEngineSignature Signature;
  TKuraTableStream Stream{Signature};
};

TEST_F(TableStreamTest, HeadHoldsSignatureVersionAndDescriptors) {
  const TBytes bytes = Save(AllTypes, 0);
  ASSERT_GE(bytes.size(), 26u + 8u);
  EXPECT_EQ(std::memcmp(bytes.data(), KuraMD5Text("KURA_SIG").data(), 16), 0);
  int64_t version = 0;
  std::memcpy(&version, bytes.data() + 16, 8);
  EXPECT_EQ(version, 45000);
  EXPECT_EQ(bytes[24] | bytes[25] << 8, 16);
  const TBytes first = {dtString, 61, 0, 0, 4, 'N', 'a', 'm', 'e'};
  EXPECT_EQ(TBytes(bytes.begin() + 26, bytes.begin() + 35), first);
}

TEST_F(TableStreamTest, EveryTypeAndBlobSurvivesModes0And1) {
  FillAllTypes();
  const TBytes mode0 = Save(AllTypes, 0);
  const TBytes mode1 = Save(AllTypes, 1);
  ASSERT_EQ(Load(Copy, mode0, 0), 3);
  ASSERT_EQ(Load(Copy, mode0, 0), 3);
  ASSERT_EQ(Load(Copy, mode1, 1), 3);
  const auto original = Records(AllTypes);
  const auto copied = Records(Copy);
  ASSERT_EQ(copied.size(), 9u);
  const TKuraRecordFields& fields = AllTypes.DataFile().Fields();
  TKuraRecordBlobs sourceBlobs(AllTypes.DataFile(), *AllTypes.BlobFile());
  TKuraRecordBlobs copyBlobs(Copy.DataFile(), *Copy.BlobFile());
  for (size_t r = 0; r < copied.size(); ++r) {
    TBytes source = original[r % 3];
    TBytes copy = copied[r];
    for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
      if (fields.Field(pos).DataType == dtBlob) {
        EXPECT_EQ(copyBlobs.LoadBlob(copy, uint32_t(r + 1), pos),
                  sourceBlobs.LoadBlob(source, uint32_t(r % 3 + 1), pos));
        continue;
      }
      EXPECT_EQ(FieldBytes(fields, copy, pos), FieldBytes(fields, source, pos))
          << "record " << r << " field " << fields.Field(pos).FieldName;
    }
  }
  // Mode 0 gives new record IDs, mode 1 keeps the source's.
  EXPECT_EQ(RecordID(copied[3]), 4);
  EXPECT_EQ(RecordID(copied[6]), RecordID(original[0]));
  EXPECT_EQ(RecordID(copied[8]), RecordID(original[2]));
}

TEST_F(TableStreamTest, DifferentFieldTypesAreConverted) {
  TKuraTableManager& narrow =
      Create("Narrow", {Field("Count", dtSmallInt), Field("Name", dtString, 5)});
  TKuraTableManager& wide = Create(
      "Wide", {Field("name", dtString, 30), Field("Count", dtLargeInt), Field("Extra", dtBoolean)});
  TBytes record = narrow.DataFile().CreateRecord();
  narrow.DataFile().Fields().PutField(record, 1, TKuraValue::SmallInt(-300));
  narrow.DataFile().Fields().PutField(record, 2, TKuraValue::String("abcde"));
  narrow.DataFile().InsertRecord(record);
  ASSERT_EQ(Load(wide, Save(narrow, 0), 0), 1);
  const TBytes loaded = Records(wide)[0];
  EXPECT_EQ(wide.DataFile().Fields().GetField(loaded, 2).AsInt64(), -300);
  EXPECT_EQ(wide.DataFile().Fields().GetField(loaded, 1).Text(), "abcde");
  EXPECT_TRUE(wide.DataFile().Fields().IsNull(loaded, 3));
  // The other way round a field is missing in the target.
  EXPECT_EQ(CodeOf([&] { Load(narrow, Save(wide, 0), 0); }), KURA_OUTOFRANGE);
  EXPECT_EQ(narrow.DataFile().GetRecordCount(), 1);
}

TEST_F(TableStreamTest, OlderVersionsHaveOneByteSizesAndNoHashes) {
  TKuraTableManager& table = Create("Old", {Field("Count", dtInteger)});
  const TMD5Digest signature = KuraMD5Text("KURA_SIG");
  TBytes bytes(signature.begin(), signature.end());
  const int64_t version = 40000;
  bytes.insert(bytes.end(), reinterpret_cast<const uint8_t*>(&version),
               reinterpret_cast<const uint8_t*>(&version) + 8);
  // One descriptor with a one-byte size, then a record header without a
  // hash (number 9, ID 77, status 0) and the value 42.
  const TBytes rest = {1, 0, dtInteger, 4, 0, 5, 'C', 'o', 'u', 'n', 't', 9, 0,
                       0, 0, 77,        0, 0, 0, 0,   1,   42,  0,   0,   0};
  bytes.insert(bytes.end(), rest.begin(), rest.end());
  ASSERT_EQ(Load(table, bytes, 1), 1);
  const TBytes loaded = Records(table)[0];
  EXPECT_EQ(table.DataFile().Fields().GetField(loaded, 1).AsInt64(), 42);
  EXPECT_EQ(RecordID(loaded), 77);
}

TEST_F(TableStreamTest, DamagedStreamsFailWithTheirReason) {
  FillAllTypes();
  const TBytes good = Save(AllTypes, 0);
  const TBytes head = Save(Copy, 0);  // same fields, no records
  struct TCase {
    size_t Cut;
    std::string Message;
    int Kept;
  };
  const std::vector<TCase> cases = {
      {10, "Invalid signature in stream data", 0},
      {20, "Invalid engine version number in stream data", 0},
      {25, "Invalid field count in stream data", 0},
      {40, "Invalid field definitions in stream data", 0},
      {head.size() + 1, "Invalid data value in stream data", 0},
      {good.size() - 1, "Invalid BLOB data value in stream data", 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Cut);
    Copy.EmptyTable();
    EXPECT_EQ(LoadError(Copy, TBytes(good.begin(), good.begin() + long(c.Cut))), c.Message);
    EXPECT_EQ(Copy.DataFile().GetRecordCount(), c.Kept);
  }
  Copy.EmptyTable();
  TBytes foreign = good;
  foreign[3] ^= 1;
  EXPECT_EQ(LoadError(Copy, foreign), "Invalid signature in stream data");
  TBytes tooMany = good;
  tooMany[24] = 0x01;
  tooMany[25] = 0x04;  // 1025 fields
  EXPECT_EQ(LoadError(Copy, tooMany), "Invalid field count in stream data");
  EXPECT_EQ(Copy.DataFile().GetRecordCount(), 0);
  TableRecords sink(Copy);
  EXPECT_EQ(CodeOf([&] { Stream.LoadFromStream(sink, good, 2); }), KURA_LOADSTREAMERROR);
}

// Single-byte changes of a stream (every byte of the head and the first
// records, then a sample) either load or fail with an engine error; none
// reads outside the buffer (run under the sanitizers). A changed size may
// well make the rest read as different records: the stream has no count.
TEST_F(TableStreamTest, NoByteChangeMakesTheLoaderMisbehave) {
  FillAllTypes();
  const TBytes good = Save(AllTypes, 1);
  for (size_t at = 0; at < good.size(); at += at < 240 ? 1 : 13) {
    TBytes bytes = good;
    bytes[at] ^= 0xA5;
    Copy.EmptyTable();
    try {
      Load(Copy, bytes, 1);
    } catch (const EKuraEngineError& e) {
      EXPECT_NE(e.ErrorCode(), 0) << at;
    }
  }
}

TEST_F(TableStreamTest, BlobFieldsNeedBlobData) {
  // A stream whose Memo is a string may not fill the table's blob field, and
  // a blob length running past the end is refused.
  TKuraTableManager& text = Create("Text", {Field("Memo", dtString, 10)});
  TBytes record = text.DataFile().CreateRecord();
  text.DataFile().Fields().PutField(record, 1, TKuraValue::String("memo"));
  text.DataFile().InsertRecord(record);
  TKuraTableManager& memo = Create("MemoOnly", {Field("Memo", dtBlob, 0, sbMemo)});
  EXPECT_EQ(LoadError(memo, Save(text, 0)), "Invalid data value in stream data");
  TKuraTableManager& memo2 = Create("MemoTwo", {Field("Memo", dtBlob, 0, sbMemo)});
  TBytes blobRecord = memo2.DataFile().CreateRecord();
  const std::string contents(100, 'z');
  TKuraBlobValue blob{1, {reinterpret_cast<const uint8_t*>(contents.data()), contents.size()}};
  TKuraRecordBlobs(memo2.DataFile(), *memo2.BlobFile()).InsertRecord(blobRecord, {&blob, 1});
  TBytes bytes = Save(memo2, 0);
  EXPECT_EQ(LoadError(memo, TBytes(bytes.begin(), bytes.end() - 1)),
            "Invalid BLOB data value in stream data");
  EXPECT_EQ(LoadError(memo, TBytes(bytes.begin(), bytes.end() - 101)),
            "Invalid BLOB field size in stream data");
  EXPECT_EQ(memo.DataFile().GetRecordCount(), 0);
}

}  // namespace
}  // namespace kura
