// Detached row reads: a range of rows copied out of the dataset must leave
// its current row, window, state and pending edit alone, fire no dataset
// event and tell no link anything, with or without a record source that
// can go to a row by number.
#include <QDate>

#include "data/framework/TStringField.h"
#include "tests/data/framework/TestDataSets.h"

namespace kura::test {
namespace {

// A memory table that cannot go to a row by number (the framework then
// counts rows from the start) and records its bulk-read brackets.
class TNoRecNoDataSet : public TMemDataSet {
 public:
  ~TNoRecNoDataSet() override { Close(); }
  std::vector<int> BulkRows;
  int BulkOpen = 0;

 protected:
  bool InternalSetRecNo(int) override { return false; }
  void BeginBulkRead(int rows) override {
    BulkRows.push_back(rows);
    ++BulkOpen;
  }
  void EndBulkRead() override { --BulkOpen; }
};

constexpr int kRows = 300;

// Rows "row 1".."row 300" (Disporder = row number) with every move event
// counted and a five-row link logging its notifications.
template <class DataSet>
struct TWatchedTable {
  DataSet Table;
  TDataSource Source{&Table};
  TRecordingLink Link;
  int Events = 0;

  TWatchedTable() {
    DefineTodoColumns(Table);
    Table.Open();
    for (int i = 1; i <= kRows; ++i)
      Table.AppendRecord({false, QString("row %1").arg(i), QDate(2026, 1, 1), i});
    Table.First();
    Table.MoveBy(99);  // by number needs the source's help, which one type lacks
    Link.SetBufferCount(5);
    Link.SetDataSource(&Source);
    auto count = [this](TDataSet&) { ++Events; };
    for (auto* event : {&Table.BeforeScroll, &Table.AfterScroll, &Table.OnCalcFields,
                        &Table.BeforeEdit, &Table.AfterEdit, &Table.BeforeInsert,
                        &Table.AfterInsert, &Table.BeforePost, &Table.BeforeCancel})
      *event = count;
    Link.Clear();
  }
};

template <class DataSet>
class ReadRowsTest : public ::testing::Test {};
using DataSets = ::testing::Types<TMemDataSet, TNoRecNoDataSet>;
TYPED_TEST_SUITE(ReadRowsTest, DataSets);

TYPED_TEST(ReadRowsTest, CopiesARangeAndLeavesTheDataSetWhereItWas) {
  struct TCase {
    int First, Count, Expected;
  };
  const TCase cases[] = {{1, 10, 10}, {64, 64, 64}, {295, 10, 6}, {300, 1, 1},
                         {301, 5, 0}, {0, 5, 0},    {5, 0, 0}};
  TWatchedTable<TypeParam> t;
  const int active = t.Table.ActiveRecord();
  for (const TCase& c : cases) {
    SCOPED_TRACE(QString("rows %1+%2").arg(c.First).arg(c.Count).toStdString());
    const auto rows = t.Table.ReadRows(c.First, c.Count, {.Texts = true});
    ASSERT_EQ(static_cast<int>(rows.size()), c.Expected);
    for (int i = 0; i < c.Expected; ++i) {
      const TRowSnapshot& row = rows[static_cast<size_t>(i)];
      EXPECT_EQ(row.Values.at(1).toString(), QString("row %1").arg(c.First + i));
      EXPECT_EQ(row.Texts.at(3), QString::number(c.First + i));
      EXPECT_EQ(row.RecNo, c.First + i);
    }
    EXPECT_EQ(t.Table.RecNo(), 100);
    EXPECT_EQ(t.Table.ActiveRecord(), active);
    EXPECT_EQ(t.Table.FieldByName(u"Content").AsString(), "row 100");
  }
  EXPECT_EQ(t.Events, 0);
  EXPECT_TRUE(t.Link.Log.empty()) << t.Link.Log.front().toStdString();
  // The window still reads on from where it was.
  t.Table.MoveBy(3);
  EXPECT_EQ(t.Table.FieldByName(u"Content").AsString(), "row 103");
}

TYPED_TEST(ReadRowsTest, ABookmarkFromASnapshotFindsItsRow) {
  TWatchedTable<TypeParam> t;
  const auto rows = t.Table.ReadRows(250, 3);
  ASSERT_EQ(rows.size(), 3u);
  t.Table.GotoBookmark(rows[2].Bookmark);
  EXPECT_EQ(t.Table.RecNo(), 252);
  EXPECT_EQ(t.Table.FieldByName(u"Content").AsString(), "row 252");
}

// An edit, insert or append in progress keeps its typed values, and its
// post lands where it would have without the reads in between.
TYPED_TEST(ReadRowsTest, AnEditOrInsertInProgressPostsWhereItWould) {
  struct TCase {
    const char* Name;
    void (TDataSet::*Start)();
    int PostedRecNo, RowCount;
  };
  const TCase cases[] = {{"edit", &TDataSet::Edit, 100, kRows},
                         {"insert", &TDataSet::Insert, 100, kRows + 1},
                         {"append", &TDataSet::Append, kRows + 1, kRows + 1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TWatchedTable<TypeParam> t;
    (t.Table.*c.Start)();
    t.Table.FieldByName(u"Content").SetAsString("typed");
    const TDataSetState state = t.Table.State();
    t.Events = 0;
    t.Link.Clear();
    for (int first = 1; first <= kRows; first += 64) t.Table.ReadRows(first, 64);
    t.Table.ReadRows(kRows + 5, 1);
    EXPECT_EQ(t.Events, 0);
    EXPECT_TRUE(t.Link.Log.empty());
    EXPECT_EQ(t.Table.State(), state);
    EXPECT_TRUE(t.Table.Modified());
    EXPECT_EQ(t.Table.FieldByName(u"Content").AsString(), "typed");
    t.Table.Post();
    EXPECT_EQ(t.Table.RecNo(), c.PostedRecNo);
    EXPECT_EQ(t.Table.RecordCount(), c.RowCount);
    const auto around = t.Table.ReadRows(c.PostedRecNo - 1, 3);
    ASSERT_GE(around.size(), 2u);
    EXPECT_EQ(around[1].Values.at(1).toString(), "typed");
    EXPECT_EQ(around[0].Values.at(1).toString(), QString("row %1").arg(c.PostedRecNo - 1));
  }
}

TEST(ReadRows, FollowTheFilterInForce) {
  TWatchedTable<TMemDataSet> t;
  t.Table.SetOnFilterRecord(
      [](TDataSet& d, bool& accept) { accept = d.FieldByName(u"Disporder").AsInteger() % 3 == 0; });
  t.Table.SetFiltered(true);
  const auto rows = t.Table.ReadRows(10, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].Values.at(3).toInt(), 30);
  EXPECT_EQ(rows[1].Values.at(3).toInt(), 33);
  EXPECT_TRUE(t.Table.ReadRows(kRows / 3 + 1, 1).empty());
}

TEST(ReadRows, AnnounceTheRangeAsOneBulkRead) {
  TWatchedTable<TNoRecNoDataSet> t;
  t.Table.BulkRows.clear();
  t.Table.ReadRows(200, 64);
  ASSERT_EQ(t.Table.BulkRows.size(), 1u);
  EXPECT_EQ(t.Table.BulkRows[0], 64);
  EXPECT_EQ(t.Table.BulkOpen, 0);
}

TEST(ReadRows, ComputeCalculatedFieldsOnlyWhenAsked) {
  TMemDataSet ds;
  DefineTodoColumns(ds);
  ds.Fields().Add(ds.FieldDefs().Find(u"Content")->CreateField());
  auto* label = ds.Fields().Add<TStringField>("Label", 100);
  label->SetFieldKind(TFieldKind::fkCalculated);
  int calcs = 0;
  ds.OnCalcFields = [&calcs](TDataSet& d) {
    ++calcs;
    d.FieldByName(u"Label").SetAsString("<" + d.FieldByName(u"Content").AsString() + ">");
  };
  ds.Open();
  for (const char* content : {"a", "b", "c"}) ds.AppendRecord({content});
  ds.First();
  calcs = 0;
  const auto plain = ds.ReadRows(2, 2);
  EXPECT_EQ(calcs, 0);
  EXPECT_FALSE(plain[0].Values.at(1).isValid());
  const auto calculated = ds.ReadRows(2, 2, {.CalcFields = true});
  EXPECT_EQ(calcs, 2);
  EXPECT_EQ(calculated[1].Values.at(1).toString(), "<c>");
  EXPECT_EQ(label->AsString(), "<a>");  // the current row's value is its own
}

TEST(ReadRows, NeedAnOpenDataSet) {
  TMemDataSet ds;
  DefineTodoColumns(ds);
  EXPECT_THROW(ds.ReadRows(1, 1), EDatabaseError);
}

}  // namespace
}  // namespace kura::test
