// A dataset over a million rows must not read them all to open, to reach
// its last row or to count them.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/data/framework/TestDataSets.h"

namespace kura::test {
namespace {

// Rows 1..N with one integer column N = row number, generated on demand;
// every row read is counted.
class TCountingDataSet : public TDataSet {
 public:
  explicit TCountingDataSet(int rows) : FRows(rows) {}
  ~TCountingDataSet() override { Close(); }
  int Reads = 0;
  int BulkRows = 0;  // rows announced by the last BeginBulkRead
  int BulkOpen = 0;  // BeginBulkRead calls not yet ended

 protected:
  // Clone copies every base buffer field along with Row, so cloned buffers keep their position,
  // bookmark and calculated values.
  struct TBuffer : TRecordBuffer {
    int Row = 0;
    std::unique_ptr<TRecordBuffer> Clone() const override {
      auto copy = std::make_unique<TBuffer>();
      copy->Row = Row;
      copy->RecNo = RecNo;
      copy->Flag = Flag;
      copy->Bookmark = Bookmark;
      copy->CalcValues = CalcValues;
      return copy;
    }
  };

  // Defines a single integer column and places the cursor before the first row.
  void InternalOpen() override {
    FieldDefs().Clear();
    FieldDefs().Add("N", TFieldType::ftInteger);
    FCursor = 0;
  }
  void InternalClose() override {}
  std::unique_ptr<TRecordBuffer> AllocRecordBuffer() override {
    return std::make_unique<TBuffer>();
  }
  void InternalInitRecord(TRecordBuffer&) override {}
  // Cursor 0 is before the first row and FRows + 1 is after the last, and the clamp keeps moves
  // past either end there. Only rows 1..FRows are counted as reads. The bookmark holds the raw
  // bytes of the cursor int, which InternalGotoBookmark copies back.
  TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode, bool) override {
    if (mode == TGetMode::gmNext) ++FCursor;
    if (mode == TGetMode::gmPrior) --FCursor;
    FCursor = std::clamp(FCursor, 0, FRows + 1);
    if (FCursor == 0) return TGetResult::grBOF;
    if (FCursor > FRows) return TGetResult::grEOF;
    ++Reads;
    auto& b = static_cast<TBuffer&>(buffer);
    b.Row = b.RecNo = FCursor;
    b.Flag = TBookmarkFlag::bfCurrent;
    b.Bookmark = QByteArray(reinterpret_cast<const char*>(&FCursor), sizeof FCursor);
    return TGetResult::grOK;
  }
  // First and Last only set the cursor to one of the ends without reading a row, so reaching the
  // last row costs only the rows read back from there.
  void InternalFirst() override { FCursor = 0; }
  void InternalLast() override { FCursor = FRows + 1; }
  bool GetFieldData(const TField&, const TRecordBuffer& buffer, QVariant& native) const override {
    native = QVariant::fromValue<qlonglong>(static_cast<const TBuffer&>(buffer).Row);
    return true;
  }
  void SetFieldData(const TField&, TRecordBuffer&, const QVariant&) override {}
  void InternalSetToRecord(const TRecordBuffer& buffer) override {
    FCursor = static_cast<const TBuffer&>(buffer).Row;
  }
  void InternalGotoBookmark(const TBookmark& bookmark) override {
    std::memcpy(&FCursor, bookmark.constData(), sizeof FCursor);
  }
  bool InternalBookmarkValid(const TBookmark&) override { return true; }
  int InternalCompareBookmarks(const TBookmark& a, const TBookmark& b) override {
    return a < b ? -1 : (b < a ? 1 : 0);
  }
  void InternalEdit(TRecordBuffer&) override {}
  void InternalPost(TRecordBuffer&, bool) override {}
  void InternalDelete() override {}
  // The count is reported without reading any rows, so RecordCount stays cheap.
  int GetRecordCount() override { return FRows; }
  bool CanModify() const override { return false; }
  void BeginBulkRead(int rows) override {
    BulkRows = rows;
    ++BulkOpen;
  }
  void EndBulkRead() override { --BulkOpen; }

 private:
  int FRows;
  int FCursor = 0;
};

// The grid keeps a page of 25 rows. Open reads at most that page, announced through one bulk read
// that has ended by the time Open returns. Last reads at most a page back from the end and leaves
// the grid's active record on its 25th slot (index 24). MoveBy(-30) from 1000000 lands on 999970
// with at most 10 further reads. First returns to row 1 with Bof set.
TEST(LargeDataSet, OpensAndReachesTheLastOfAMillionRowsWithoutReadingThemAll) {
  TCountingDataSet ds(1000000);
  TDataSource source(&ds);
  TRecordingLink grid;
  grid.SetBufferCount(25);
  grid.SetDataSource(&source);
  ds.Open();
  EXPECT_EQ(ds.FieldByName(u"N").AsInteger(), 1);
  EXPECT_LE(ds.Reads, 25);
  EXPECT_EQ(ds.BulkRows, 25);  // the grid's page is announced as one read
  EXPECT_EQ(ds.BulkOpen, 0);
  ds.Reads = 0;
  ds.Last();
  EXPECT_EQ(ds.FieldByName(u"N").AsInteger(), 1000000);
  EXPECT_TRUE(ds.Eof());
  EXPECT_LE(ds.Reads, 25);
  EXPECT_EQ(grid.RecordCount(), 25);
  EXPECT_EQ(grid.ActiveRecord(), 24);
  ds.Reads = 0;
  EXPECT_EQ(ds.RecordCount(), 1000000);
  EXPECT_EQ(ds.MoveBy(-30), -30);
  EXPECT_EQ(ds.FieldByName(u"N").AsInteger(), 999970);
  EXPECT_EQ(ds.RecNo(), 999970);
  EXPECT_LE(ds.Reads, 10);
  ds.First();
  EXPECT_EQ(ds.FieldByName(u"N").AsInteger(), 1);
  EXPECT_TRUE(ds.Bof());
}

}  // namespace
}  // namespace kura::test
