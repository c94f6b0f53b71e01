// The data grid: a lazy model over a million rows (reads counted at the
// record source), editing that posts on leaving the row, a refused post
// that keeps the row in edit, the new row while inserting, the per-cell
// style callback and the column layout file.
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "TMessageRecorder.h"
#include "data/framework/TDataLink.h"
#include "data/framework/TDataSource.h"
#include "data/framework/TField.h"
#include "data/framework/TMemDataSet.h"
#include "dbcontrols/TDBGrid.h"

using namespace kura;

namespace {

// A read-only record source of `rows` generated rows (Number = row index,
// Name = "Row n") that counts every row it reads.
class TCountingDataSet : public TDataSet {
 public:
  // Reads is public so the tests can take a count before and after a scroll and compare the two.
  explicit TCountingDataSet(int rows) : FRows(rows) {}
  ~TCountingDataSet() override { Close(); }
  // Returning false makes the source read-only, so the grid model can only fetch rows from it.
  bool CanModify() const override { return false; }
  int Reads = 0;

 protected:
  // The only record state kept per buffer is the row index; -1 marks a buffer that holds no row,
  // for which GetFieldData reports no data.
  struct TBuffer : TRecordBuffer {
    int Row = -1;
    std::unique_ptr<TRecordBuffer> Clone() const override {
      return std::make_unique<TBuffer>(*this);
    }
  };

  void InternalOpen() override {
    FieldDefs().Clear();
    FieldDefs().Add("Number", TFieldType::ftInteger);
    FieldDefs().Add("Name", TFieldType::ftString, 20);
    // The cursor starts before the first row, so the first gmNext read yields row 0.
    FCursor = -1;
  }
  void InternalClose() override {}
  std::unique_ptr<TRecordBuffer> AllocRecordBuffer() override {
    return std::make_unique<TBuffer>();
  }
  void InternalInitRecord(TRecordBuffer& buffer) override { Of(buffer).Row = -1; }
  // Works out the target row from the cursor: gmNext moves one past it, and from -1 that is row 0;
  // gmPrior moves one before it, clamped to FRows first, so after InternalLast (cursor = FRows) it
  // yields FRows - 1; any other mode rereads the cursor row. A row outside 0..FRows-1 parks the
  // cursor at -1 or FRows and returns grBOF or grEOF without counting a read.
  TGetResult GetRecord(TRecordBuffer& buffer, TGetMode mode, bool) override {
    int row = FCursor;
    if (mode == TGetMode::gmNext) row = std::max(row + 1, 0);
    if (mode == TGetMode::gmPrior) row = std::min(row, FRows) - 1;
    if (row < 0 || row >= FRows) {
      FCursor = row < 0 ? -1 : FRows;
      return row < 0 ? TGetResult::grBOF : TGetResult::grEOF;
    }
    FCursor = row;
    // Only successful reads are counted, so Reads is exactly the number of rows handed to the
    // framework.
    ++Reads;
    Of(buffer).Row = row;
    // RecNo is one-based while Row is zero-based, so row 4 is record 5. The bookmark is the row
    // index as decimal text, which the bookmark methods below parse back with toInt().
    buffer.RecNo = row + 1;
    buffer.Flag = TBookmarkFlag::bfCurrent;
    buffer.Bookmark = QByteArray::number(row);
    return TGetResult::grOK;
  }
  void InternalFirst() override { FCursor = -1; }
  void InternalLast() override { FCursor = FRows; }
  bool GetFieldData(const TField& field, const TRecordBuffer& buffer,
                    QVariant& native) const override {
    const int row = static_cast<const TBuffer&>(buffer).Row;
    if (row < 0) return false;
    // Field number 1 gets the row index as a number; every other field gets the text "Row n", so
    // row 5 reads back as 5 and "Row 5".
    native = field.FieldNo() == 1 ? QVariant(qlonglong(row))
                                  : QVariant(QStringLiteral("Row %1").arg(row));
    return true;
  }
  void SetFieldData(const TField&, TRecordBuffer&, const QVariant&) override {}
  void InternalSetToRecord(const TRecordBuffer& buffer) override {
    FCursor = static_cast<const TBuffer&>(buffer).Row;
  }
  void InternalGotoBookmark(const TBookmark& bookmark) override { FCursor = bookmark.toInt(); }
  bool InternalBookmarkValid(const TBookmark& bookmark) override {
    return bookmark.toInt() >= 0 && bookmark.toInt() < FRows;
  }
  int InternalCompareBookmarks(const TBookmark& a, const TBookmark& b) override {
    // Only the sign is used for ordering: bookmark "3" against "7" gives -4, so 3 comes first.
    return a.toInt() - b.toInt();
  }
  void InternalEdit(TRecordBuffer&) override {}
  void InternalPost(TRecordBuffer&, bool) override {}
  void InternalDelete() override {}
  int GetRecordCount() override { return FRows; }
  // Record numbers outside 1..FRows are refused; recNo 1 puts the cursor on row 0.
  bool InternalSetRecNo(int recNo) override {
    if (recNo < 1 || recNo > FRows) return false;
    FCursor = recNo - 1;
    return true;
  }

 private:
  static TBuffer& Of(TRecordBuffer& buffer) { return static_cast<TBuffer&>(buffer); }
  int FRows;
  int FCursor = -1;
};

// Counts every notification a data link gets.
class TCountingLink : public TDataLink {
 public:
  int Notifications = 0;

 protected:
  void ActiveChanged() override { ++Notifications; }
  void EditingChanged() override { ++Notifications; }
  void DataSetChanged() override { ++Notifications; }
  void DataSetScrolled(int) override { ++Notifications; }
  void RecordChanged(TField*) override { ++Notifications; }
  void LayoutChanged() override { ++Notifications; }
  void UpdateData() override { ++Notifications; }
};

// A task table: content (required), Deadline, done (odd rows).
struct TTaskFixture {
  TMessageRecorder Messages;
  TMemDataSet Table;
  TDataSource Source{&Table};
  TDBGrid Grid;
  // Row i gets the text "task i", a deadline 30 * i days after the first one, and done set on odd
  // rows only. The grid is attached after the rows exist and the table is back on its first row.
  explicit TTaskFixture(int rows = 4) {
    Table.FieldDefs().Add("content", TFieldType::ftString, 40, true);
    Table.FieldDefs().Add("Deadline", TFieldType::ftDate);
    Table.FieldDefs().Add("done", TFieldType::ftBoolean);
    Table.Open();
    for (int i = 0; i < rows; ++i)
      Table.AppendRecord(
          {QStringLiteral("task %1").arg(i), QDate(2026, 1, 1).addDays(i * 30), i % 2 == 1});
    Table.First();
    Grid.resize(400, 300);
    Grid.SetDataSource(&Source);
    Grid.show();
  }
  // Reads through the grid's model, so it shows what the grid displays rather than the dataset's
  // current record.
  QString Cell(int row, int column) const {
    return Grid.Model().index(row, column).data().toString();
  }
};

}  // namespace

class TestDBGrid : public QObject {
  Q_OBJECT

 private slots:
  void MillionRowsOpenAndScrollLazily();
  void ScrollingLeavesTheDataSetAlone_data();
  void ScrollingLeavesTheDataSetAlone();
  void CurrentRowAndActiveRowMoveTogether();
  void EditPostsWhenTheRowChanges();
  void RefusedPostKeepsTheRowInEdit();
  void InsertShowsTheNewRowInPlace();
  void StyleCallbackColoursCells();
  void BooleanColumnsAreCheckBoxes();
  void KeysCancelDeleteAndAppend();
  void ColumnLayoutRoundTrip();
  void UnreadableLayoutFileKeepsColumns_data();
  void UnreadableLayoutFileKeepsColumns();
};

// A million rows must open and scroll by reading only the pages near the visible rows, without
// moving the dataset.
void TestDBGrid::MillionRowsOpenAndScrollLazily() {
  constexpr int kRows = 1'000'000;
  TCountingDataSet table(kRows);
  TDataSource source(&table);
  table.Open();
  TDBGrid grid;
  grid.resize(400, 300);
  grid.SetDataSource(&source);
  grid.show();
  QVERIFY(QTest::qWaitForWindowExposed(&grid));
  // The row count comes from GetRecordCount, not from reading the rows.
  QCOMPARE(grid.Model().rowCount(), kRows);
  QCOMPARE(grid.Model().index(5, 1).data().toString(), QStringLiteral("Row 5"));
  // Opening reads a few pages for the rows on screen, never the table.
  const int pageReads = 2 * TDBGridModel::kPageSize + 16;
  QVERIFY2(table.Reads < pageReads, qPrintable(QString::number(table.Reads)));

  const int before = table.Reads;
  // Jumping the scroll bar to its end, then processing events and repainting, makes the model
  // fetch the last rows synchronously.
  grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
  QCoreApplication::processEvents();
  grid.viewport()->repaint();
  QCOMPARE(grid.Model().index(kRows - 1, 1).data().toString(), QStringLiteral("Row 999999"));
  QVERIFY2(table.Reads - before < pageReads, qPrintable(QString::number(table.Reads - before)));
  QCOMPARE(table.RecNo(), 1);  // the dataset stays on its row while pages are read
  // Older pages must be dropped so the cache stays within kMaxPages after the jump to the end.
  QVERIFY(grid.Model().CachedPageCount() <= TDBGridModel::kMaxPages);

  // Grid row kRows - 2 is record kRows - 1, because grid rows count from 0 and RecNo from 1.
  grid.setCurrentIndex(grid.Model().index(kRows - 2, 0));  // a click far down
  QCOMPARE(table.RecNo(), kRows - 1);
  table.First();
  // The link works the other way too: moving the dataset to its first record moves the grid's
  // current row back to 0.
  QCOMPARE(grid.currentIndex().row(), 0);
}

// Each case starts the scroll test in one dataset state: 0 browse, 1 edit, 2 insert.
void TestDBGrid::ScrollingLeavesTheDataSetAlone_data() {
  QTest::addColumn<int>("start");  // 0 browse, 1 edit, 2 insert
  QTest::newRow("browsing") << 0;
  QTest::newRow("edit in progress") << 1;
  QTest::newRow("insert in progress") << 2;
}

// Scrolling a grid over 10,000 rows to the end and back runs none of the
// dataset's scroll or calc handlers, tells no other link anything and
// leaves the current row, state and typed values as they were.
void TestDBGrid::ScrollingLeavesTheDataSetAlone() {
  QFETCH(int, start);
  constexpr int kRows = 10'000;
  TTaskFixture f(0);
  f.Grid.SetDataSource(nullptr);  // filled first: the grid need not follow every append
  for (int i = 0; i < kRows; ++i)
    f.Table.AppendRecord({QStringLiteral("task %1").arg(i), QDate(2026, 1, 1), false});
  f.Grid.SetDataSource(&f.Source);
  // RecNo 5000 is grid row 4999, which holds "task 4999".
  f.Table.SetRecNo(5000);
  if (start == 1) f.Table.Edit();
  if (start == 2) f.Table.Insert();
  // An unposted value in the edit or insert buffer must survive the scrolling below.
  if (start != 0) f.Table.FieldByName(u"content").SetAsString(QStringLiteral("typed"));
  const TDataSetState state = f.Table.State();
  int events = 0;
  auto count = [&events](TDataSet&) { ++events; };
  // The handlers and the extra link are installed only after setup, so only the scrolling can
  // trigger them.
  f.Table.BeforeScroll = f.Table.AfterScroll = f.Table.OnCalcFields = count;
  TCountingLink link;
  link.SetDataSource(&f.Source);
  // Attaching the link may itself notify it, so the count is reset before the scrolling starts.
  link.Notifications = 0;
  QVERIFY(QTest::qWaitForWindowExposed(&f.Grid));

  QScrollBar& bar = *f.Grid.verticalScrollBar();
  auto scrollTo = [&](int value) {
    // Repainting after each move makes the grid fetch the rows for that page at once, so every
    // page from top to bottom is read.
    bar.setValue(value);
    f.Grid.viewport()->repaint();
  };
  for (int value = 0; value < bar.maximum(); value += bar.pageStep()) scrollTo(value);
  scrollTo(bar.maximum());
  QCOMPARE(f.Cell(f.Grid.Model().rowCount() - 1, 0), QStringLiteral("task 9999"));
  for (int value = bar.maximum(); value > 0; value -= bar.pageStep()) scrollTo(value);
  scrollTo(0);
  QCOMPARE(f.Cell(0, 0), QStringLiteral("task 0"));

  QCOMPARE(events, 0);
  QCOMPARE(link.Notifications, 0);
  QCOMPARE(f.Table.State(), state);
  // While inserting, the new record has no record number, so RecNo reads 0; in the other two
  // states it stays 5000.
  QCOMPARE(f.Table.RecNo(), start == 2 ? 0 : 5000);
  if (start != 0) {
    QVERIFY(f.Table.Modified());
    QCOMPARE(f.Table.FieldByName(u"content").AsString(), QStringLiteral("typed"));
    // After the post, an inserted record takes grid row 4999 and pushes "task 4999" down to row
    // 5000; an edited record replaces row 4999 in place.
    f.Table.Post();
    QCOMPARE(f.Table.RecNo(), 5000);
    QCOMPARE(f.Cell(4999, 0), QStringLiteral("typed"));
    QCOMPARE(f.Cell(5000, 0),
             start == 2 ? QStringLiteral("task 4999") : QStringLiteral("task 5000"));
  } else {
    // In browse, the current record is still row 4999 of the data, not one the grid read while
    // scrolling.
    QCOMPARE(f.Table.FieldByName(u"content").AsString(), QStringLiteral("task 4999"));
  }
  QVERIFY(f.Messages.Errors.isEmpty());
}

// Moving either the dataset or the grid's current index must move the other; RecNo is always one
// more than the grid row.
void TestDBGrid::CurrentRowAndActiveRowMoveTogether() {
  TTaskFixture f;
  f.Table.Last();
  QCOMPARE(f.Grid.currentIndex().row(), 3);
  f.Grid.setCurrentIndex(f.Grid.Model().index(1, 0));
  QCOMPARE(f.Table.RecNo(), 2);
  QCOMPARE(f.Table.FieldByName(u"content").AsString(), QStringLiteral("task 1"));
  // The vertical header marks the active row with the pointer character.
  QCOMPARE(f.Grid.Model().headerData(1, Qt::Vertical, Qt::DisplayRole).toString(),
           QStringLiteral("▶"));
}

// setData on a row that is not current first moves the dataset there (row 2, RecNo 3) and puts it
// in edit; leaving the row posts the change.
void TestDBGrid::EditPostsWhenTheRowChanges() {
  TTaskFixture f;
  TDBGridModel& model = f.Grid.Model();
  QVERIFY(model.setData(model.index(2, 0), QStringLiteral("changed"), Qt::EditRole));
  QCOMPARE(f.Table.RecNo(), 3);
  QCOMPARE(f.Table.State(), TDataSetState::dsEdit);
  // The model shows the edit buffer for the active row, so the new text appears before the post.
  QCOMPARE(f.Cell(2, 0), QStringLiteral("changed"));  // shown before the post
  f.Grid.setCurrentIndex(model.index(0, 0));
  QCOMPARE(f.Table.State(), TDataSetState::dsBrowse);
  QCOMPARE(f.Table.RecNo(), 1);
  f.Table.SetRecNo(3);
  QCOMPARE(f.Table.FieldByName(u"content").AsString(), QStringLiteral("changed"));
  QCOMPARE(f.Cell(2, 0), QStringLiteral("changed"));
  QVERIFY(f.Messages.Errors.isEmpty());
}

// An empty value in the required content field makes the post fail when the row is left.
void TestDBGrid::RefusedPostKeepsTheRowInEdit() {
  TTaskFixture f;
  TDBGridModel& model = f.Grid.Model();
  f.Grid.setCurrentIndex(model.index(1, 0));
  QVERIFY(model.setData(model.index(1, 0), QString(), Qt::EditRole));  // content is required
  f.Grid.setCurrentIndex(model.index(3, 0));
  // The failed post reports exactly one error, and that error names the field.
  QCOMPARE(f.Messages.Errors.size(), 1);
  QVERIFY(f.Messages.Errors.first().contains(QStringLiteral("content")));
  // The dataset stays in edit on RecNo 2, and the grid's current and active row stay on row 1, so
  // the move to row 3 does not happen.
  QCOMPARE(f.Table.State(), TDataSetState::dsEdit);
  QCOMPARE(f.Table.RecNo(), 2);
  QCOMPARE(f.Grid.currentIndex().row(), 1);
  QCOMPARE(model.ActiveRow(), 1);
  // Corrected, the row can be left.
  QVERIFY(model.setData(model.index(1, 0), QStringLiteral("fixed"), Qt::EditRole));
  f.Grid.setCurrentIndex(model.index(3, 0));
  QCOMPARE(f.Table.State(), TDataSetState::dsBrowse);
  QCOMPARE(f.Cell(1, 0), QStringLiteral("fixed"));
}

// Inserting at RecNo 2 (grid row 1) must show a blank row there and shift the rows below it down
// by one.
void TestDBGrid::InsertShowsTheNewRowInPlace() {
  TTaskFixture f;
  TDBGridModel& model = f.Grid.Model();
  // Reading row 2 first fills the page cache, so the insert must shift rows the model already
  // holds.
  QCOMPARE(f.Cell(2, 0), QStringLiteral("task 2"));  // rows read while browsing
  f.Table.SetRecNo(2);
  f.Table.Insert();
  QCOMPARE(model.rowCount(), 5);
  QCOMPARE(model.ActiveRow(), 1);
  QCOMPARE(f.Grid.currentIndex().row(), 1);
  QCOMPARE(f.Cell(0, 0), QStringLiteral("task 0"));
  QCOMPARE(f.Cell(1, 0), QString());
  QCOMPARE(f.Cell(2, 0), QStringLiteral("task 1"));
  QCOMPARE(f.Cell(4, 0), QStringLiteral("task 3"));
  // Cancelling drops the extra row, and row 1 shows "task 1" again.
  f.Table.Cancel();
  QCOMPARE(model.rowCount(), 4);
  QCOMPARE(f.Cell(1, 0), QStringLiteral("task 1"));
  f.Table.Append();
  // Append puts the new row after the four existing rows, at grid row 4.
  QCOMPARE(model.ActiveRow(), 4);
  f.Table.FieldByName(u"content").SetAsString(QStringLiteral("appended"));
  f.Table.Post();
  QCOMPARE(model.rowCount(), 5);
  QCOMPARE(f.Cell(4, 0), QStringLiteral("appended"));
}

// The callback gets the record and column for each cell and sets its background. Row i's deadline
// is 30 * i days after row 0's and today is 31 days after it, so rows 0 and 1 are due and row 2 is
// not.
void TestDBGrid::StyleCallbackColoursCells() {
  TTaskFixture f;
  const QDate today(2026, 2, 1);
  QList<QString> askedColumns;
  f.Grid.SetOnGetContentStyle(
      [&](const TDBGridRecord& record, const TDBGridColumn& column, QColor& background) {
        // Records which columns the callback was asked about, so the test can check that the
        // Deadline column was one of them.
        askedColumns << column.FieldName;
        const QDate deadline = record.Value(QStringLiteral("DEADLINE")).toDate();
        background = deadline <= today ? QColor(Qt::magenta) : QColor(Qt::white);
      });
  TDBGridModel& model = f.Grid.Model();
  // Row 1 (31 Jan) is due, row 2 (2 Mar) is not; the active row too.
  QCOMPARE(model.index(1, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::magenta));
  QCOMPARE(model.index(1, 1).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::magenta));
  QCOMPARE(model.index(2, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
  // Row 0 is the active row. It gets its colour from the same callback, read from the dataset's
  // current record.
  QCOMPARE(model.index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::magenta));
  QVERIFY(askedColumns.contains(QStringLiteral("Deadline")));
  // An edit of the active row shows in its colour at once.
  f.Table.Edit();
  // Moving the active row's deadline past today must turn it white at once, before any post.
  f.Table.FieldByName(u"Deadline").SetAsDateTime(QDateTime(QDate(2027, 1, 1), QTime()));
  QCOMPARE(model.index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::white));
}

// Column 2 is the Boolean done field; odd rows are done, so row 1 is checked and row 2 unchecked.
void TestDBGrid::BooleanColumnsAreCheckBoxes() {
  TTaskFixture f;
  TDBGridModel& model = f.Grid.Model();
  QCOMPARE(model.index(1, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
  QCOMPARE(model.index(2, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
  // A check-box cell shows no display text; a text column such as column 0 has no check state at
  // all.
  QCOMPARE(model.index(1, 2).data().toString(), QString());
  QVERIFY(model.flags(model.index(1, 2)) & Qt::ItemIsUserCheckable);
  QVERIFY(!model.index(1, 0).data(Qt::CheckStateRole).isValid());
  // Ticking a check box through the model puts the dataset in edit and sets the field.
  QVERIFY(model.setData(model.index(2, 2), Qt::Checked, Qt::CheckStateRole));
  QCOMPARE(f.Table.State(), TDataSetState::dsEdit);
  QVERIFY(f.Table.FieldByName(u"done").AsBoolean());
  QCOMPARE(model.index(2, 2).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
}

void TestDBGrid::KeysCancelDeleteAndAppend() {
  TTaskFixture f;
  TDBGridModel& model = f.Grid.Model();
  f.Grid.setFocus();
  // setData leaves row 1 in edit with an unposted value; Escape must cancel it and bring back
  // "task 1".
  QVERIFY(model.setData(model.index(1, 0), QStringLiteral("typed"), Qt::EditRole));
  QTest::keyClick(&f.Grid, Qt::Key_Escape);
  QCOMPARE(f.Table.State(), TDataSetState::dsBrowse);
  QCOMPARE(f.Cell(1, 0), QStringLiteral("task 1"));

  // With confirmation off, Ctrl+Delete removes the current row (task 1) without asking, and task 2
  // moves up to row 1.
  f.Grid.SetConfirmDelete(false);
  QTest::keyClick(&f.Grid, Qt::Key_Delete, Qt::ControlModifier);
  QCOMPARE(model.rowCount(), 3);
  QCOMPARE(f.Cell(1, 0), QStringLiteral("task 2"));
  QVERIFY(f.Messages.Questions.isEmpty());

  // Row 2 is now the last of three rows, so Down can only leave the data.
  f.Grid.setCurrentIndex(model.index(2, 0));
  QTest::keyClick(&f.Grid, Qt::Key_Down);  // AllowAppend is off
  QCOMPARE(f.Table.State(), TDataSetState::dsBrowse);
  f.Grid.SetAllowAppend(true);
  // With AllowAppend on, Down from the last row starts an insert, and that insert is shown as new
  // row 3 and made current.
  QTest::keyClick(&f.Grid, Qt::Key_Down);
  QCOMPARE(f.Table.State(), TDataSetState::dsInsert);
  QCOMPARE(model.rowCount(), 4);
  QCOMPARE(f.Grid.currentIndex().row(), 3);
}

// Columns() must return the layout as the user left it, and saving it to a file and loading it
// into another grid must give back the same layout.
void TestDBGrid::ColumnLayoutRoundTrip() {
  TTaskFixture f;
  TDBGridColumns design;
  design.Add("content", QStringLiteral("内容"), 150);
  design.Add("Deadline", QStringLiteral("期日"), 90);
  f.Grid.SetColumns(design);
  QCOMPARE(f.Grid.Columns(), design);
  QCOMPARE(f.Grid.Model().headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
           QStringLiteral("内容"));
  // The user widens, moves and hides columns.
  f.Grid.setColumnWidth(0, 222);
  // Moving logical section 1 to visual position 0 puts Deadline first, and Columns() lists columns
  // in that visual order.
  f.Grid.horizontalHeader()->moveSection(1, 0);
  // Logical column 0 is still content after the move, so this hides content.
  f.Grid.setColumnHidden(0, true);
  const TDBGridColumns shown = f.Grid.Columns();
  QCOMPARE(shown[0].FieldName, QStringLiteral("Deadline"));
  QCOMPARE(shown[1].FieldName, QStringLiteral("content"));
  QCOMPARE(shown[1].Width, 150);  // hidden: keeps its last width
  QVERIFY(!shown[1].Visible);

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("DBGridDiary.dat"));
  QVERIFY(f.Grid.SaveColumnsToFile(path));
  TDBGrid other;
  // The second grid needs the same data source to match the loaded field names.
  other.SetDataSource(&f.Source);
  QVERIFY(other.LoadColumnsFromFile(path));
  QCOMPARE(other.Columns(), shown);
  QVERIFY(other.isColumnHidden(1));
  // Deadline comes first with its designed width of 90, and the model's first column shows
  // Deadline's display text, so the loaded order reaches the model too.
  QCOMPARE(other.columnWidth(0), 90);
  QCOMPARE(other.Model().index(0, 0).data().toString(),
           f.Table.FieldByName(u"Deadline").DisplayText());
}

// Each case is a file LoadColumnsFromFile must refuse: unparsable bytes, another format, a later
// version, a column with no field name, and no file at all.
void TestDBGrid::UnreadableLayoutFileKeepsColumns_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::newRow("not json") << QByteArray("\x00\x01garbage", 9);
  QTest::newRow("other format") << QByteArray(R"({"format":"x","version":1,"columns":[]})");
  QTest::newRow("newer version") << QByteArray(
      R"({"format":"Torivelle grid columns","version":2,"columns":[]})");
  QTest::newRow("column without field")
      << QByteArray(R"({"format":"Torivelle grid columns","version":1,"columns":[{"width":5}]})");
  // An empty content means no file is written, so the load meets a path that does not exist.
  QTest::newRow("missing file") << QByteArray();
}

void TestDBGrid::UnreadableLayoutFileKeepsColumns() {
  QFETCH(QByteArray, content);
  TTaskFixture f;
  TDBGridColumns design;
  design.Add("Deadline", QStringLiteral("期日"), 80);
  f.Grid.SetColumns(design);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("DBGridDiary.dat"));
  if (!content.isEmpty()) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  // A refused load returns false and leaves the designed columns untouched.
  QVERIFY(!f.Grid.LoadColumnsFromFile(path));
  QCOMPARE(f.Grid.Columns(), design);
}

QTEST_MAIN(TestDBGrid)
#include "tst_DBGrid.moc"
