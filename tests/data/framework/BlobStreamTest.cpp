// Blob streams over a blob field of the active row.
#include <gtest/gtest.h>

#include "data/framework/TBlobStream.h"
#include "tests/data/framework/TestDataSets.h"

namespace kura::test {
namespace {

class BlobStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ds.FieldDefs().Add("Date", TFieldType::ftDate);
    ds.FieldDefs().Add("Picture", TFieldType::ftGraphic);
    ds.Open();
    // The stored value is 8 bytes long, and the size and position checks below count on that.
    ds.AppendRecord({QDate(2026, 1, 1), QByteArray("JPEGDATA")});
  }
  TField& Picture() { return ds.FieldByName(u"Picture"); }
  TMemDataSet ds;
};

TEST_F(BlobStreamTest, ReadingGivesTheStoredBytesAndSeekToTheEndGivesTheSize) {
  auto stream = ds.CreateBlobStream(Picture(), TBlobStreamMode::bmRead);
  EXPECT_EQ(stream->size(), 8);
  EXPECT_EQ(stream->read(4), "JPEG");
  // Seeking exactly to the size is accepted; a read from there returns no bytes rather than
  // failing.
  ASSERT_TRUE(stream->seek(stream->size()));
  EXPECT_EQ(stream->pos(), 8);
  EXPECT_TRUE(stream->read(4).isEmpty());
  EXPECT_EQ(stream->write("x"), -1);  // a read stream does not write
}

TEST_F(BlobStreamTest, WritingNeedsEditOrInsertStateAndAWritableField) {
  // The row starts in browse state, so the state check is the one that fires here; the read-only
  // check is reached only after Edit.
  ExpectDatabaseError([&] { ds.CreateBlobStream(Picture(), TBlobStreamMode::bmWrite); },
                      "Dataset is not in edit or insert mode");
  ds.Edit();
  Picture().SetReadOnly(true);
  ExpectDatabaseError([&] { ds.CreateBlobStream(Picture(), TBlobStreamMode::bmReadWrite); },
                      "Field 'Picture' cannot be modified");
  // The blob-type check applies to read streams too, so a date field is refused even in bmRead
  // mode.
  ExpectDatabaseError(
      [&] { ds.CreateBlobStream(ds.FieldByName(u"Date"), TBlobStreamMode::bmRead); },
      "Field 'Date' is not a blob field");
}

TEST_F(BlobStreamTest, WrittenBytesReachTheFieldOnCloseAndCancelRestoresThem) {
  int changes = 0;
  Picture().OnChange = [&](TField&) { ++changes; };
  ds.Edit();
  {
    // The stream lives only in this block; its bytes reach the field when it is destroyed at the
    // closing brace, not on each write.
    auto stream = ds.CreateBlobStream(Picture(), TBlobStreamMode::bmWrite);
    EXPECT_EQ(stream->size(), 0);  // write mode starts empty
    stream->write("PNG");
    stream->write(QByteArray(1000, 'x'));
  }
  // Three bytes from "PNG" and a thousand 'x' bytes make 1003; both writes together raise OnChange
  // only once.
  EXPECT_EQ(Picture().AsBytes().size(), 1003);
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(ds.Modified());
  ds.Cancel();
  EXPECT_EQ(Picture().AsBytes(), "JPEGDATA");
}

TEST_F(BlobStreamTest, ReadWriteStreamsPatchTruncateAndGrow) {
  ds.Edit();
  {
    auto stream = ds.CreateBlobStream(Picture(), TBlobStreamMode::bmReadWrite);
    // Trace: writing "data" at 4 gives "JPEGdata", then truncating at 6 leaves "JPEGda".
    stream->seek(4);
    stream->write("data");
    stream->seek(6);
    stream->Truncate();
  }
  EXPECT_EQ(Picture().AsBytes(), "JPEGda");
  {
    auto stream = ds.CreateBlobStream(Picture(), TBlobStreamMode::bmReadWrite);
    // Growing to 8 pads the two new bytes with zeros, as the next check shows.
    stream->SetSize(8);
  }
  EXPECT_EQ(Picture().AsBytes(), QByteArray("JPEGda\0\0", 8));
  ds.Post();
  EXPECT_EQ(Picture().AsBytes().size(), 8);
  {
    ds.Edit();
    // Write mode starts empty, so closing the stream unwritten leaves the blob empty, which reads
    // as NULL.
    auto stream = ds.CreateBlobStream(Picture(), TBlobStreamMode::bmWrite);
  }
  EXPECT_TRUE(Picture().IsNull());  // an empty blob is NULL
}

}  // namespace
}  // namespace kura::test
