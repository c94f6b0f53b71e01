// Table datasets over real folders: opening, field and index definitions,
// persistent fields, navigation and bookmarks, editing through the cursor
// (defaults, failed posts, cancel, delete), index switching, blobs and the
// callback filter.
#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <memory>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraTable.h"
#include "data/framework/TBlobStream.h"
#include "data/framework/TBooleanField.h"
#include "data/framework/TDateField.h"
#include "data/framework/TIntegerField.h"
#include "data/framework/TSmallintField.h"
#include "data/framework/TStringField.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/table/TKuraTableManager.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/support/EngineErrorCode.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::DatabaseErrorOf;

// The numeric type codes map as DefinitionsComeFromTheTable expects them to: 1 opens as ftString,
// 2 as ftDate, 4 as ftBoolean and 5 as ftSmallint. A length of 0 is left for the types that are
// not given a size.
TKuraFieldDefinition Column(const std::string& name, uint8_t type, uint16_t length = 0) {
  TKuraFieldDefinition field;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  return field;
}

TKuraIndexDefinition Index(const std::string& name, int16_t field, bool unique = false) {
  TKuraIndexDefinition index;
  index.IndexName = name;
  index.KeyFieldCount = 1;
  index.KeyFields[0] = field;
  index.KeyUnique = unique;
  return index;
}

// The to-do table: Done (default false), Content (required), Deadline,
// Disporder; primary index on RecordID; DispOrder and DeadlineNdx.
TKuraTableCreateParams TodoTable() {
  TKuraTableCreateParams params;
  TKuraFieldDefinition done = Column("Done", 4);
  // The default is given as text. AppendGivesDefaultsBeforeAfterInsert checks that it already
  // reads as boolean false inside AfterInsert.
  done.Default = "False";
  TKuraFieldDefinition content = Column("Content", 1, 80);
  content.Required = true;
  params.Fields = {done, content, Column("Deadline", 2), Column("Disporder", 5)};
  // No Primary is set here, so the opened table reports a primary index on RecordID as
  // IndexDefs()[0], ahead of these two. That is why GetIndexNames lists only DispOrder and
  // DeadlineNdx.
  params.Secondary = {Index("DispOrder", 4), Index("DeadlineNdx", 3)};
  return params;
}

// The diary table: one record per Date (unique primary index), a memo and
// a picture.
TKuraTableCreateParams DiaryTable() {
  TKuraTableCreateParams params;
  TKuraFieldDefinition memo = Column("Diary", 3);
  memo.SubType = 22;
  TKuraFieldDefinition picture = Column("Picture", 3);
  picture.SubType = 26;
  params.Fields = {Column("Date", 2), Column("Weather", 1, 40), memo, picture};
  // A unique primary on Date allows only one row per day. FailedPostKeepsTheInsertAndItsBuffer
  // relies on this for its key violation.
  params.Primary = Index("", 1, true);
  return params;
}

// One row for Fill. Done is always set explicitly, so the column default never applies to rows
// added this way.
struct TTodo {
  const char* Content;
  QDate Deadline;
  int Disporder;
  bool Done;
};

class TableTest : public ::testing::Test {
 protected:
  TableTest() {
    Session.SetSessionName("TableSession");
    Database.SetSessionName("TableSession");
    Database.SetDatabaseName("TestDB");
    Database.SetDirectory(QString::fromStdString(Dir.Path().string()));
    Database.Open();
    Database.Handle()->CreateTable("todolist", TodoTable());
    Database.Handle()->CreateTable("JPDiary", DiaryTable());
    Todo.SetSessionName("TableSession");
    Todo.SetDatabaseName("TestDB");
    Todo.SetTableName("todolist");
  }

  void Fill(const std::vector<TTodo>& rows) {
    Todo.Open();
    for (const TTodo& row : rows) {
      Todo.Append();
      Todo.FieldByName(u"Content").SetAsString(row.Content);
      Todo.FieldByName(u"Deadline").SetAsVariant(row.Deadline);
      Todo.FieldByName(u"Disporder").SetAsInteger(row.Disporder);
      Todo.FieldByName(u"Done").SetAsBoolean(row.Done);
      Todo.Post();
    }
  }

  // Reads the rows in the dataset's current index, range and filter order. It leaves the cursor at
  // Eof, so callers that need a row must move again afterwards.
  QStringList Contents(TDataSet& dataSet) {
    QStringList contents;
    dataSet.First();
    while (!dataSet.Eof()) {
      contents << dataSet.FieldByName(u"Content").AsString();
      dataSet.Next();
    }
    return contents;
  }

  // Worked orders for these three rows. Insertion order is write, buy, call. Deadline order is buy
  // (Jan), call (Feb), write (Mar). Disporder order is call (1), write (2), buy (3). Only buy is
  // Done.
  std::vector<TTodo> Sample() {
    return {{"write", QDate(2026, 3, 1), 2, false},
            {"buy", QDate(2026, 1, 1), 3, true},
            {"call", QDate(2026, 2, 1), 1, false}};
  }

  test::TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
  TKuraTable Todo;
};

// Both failures leave the table inactive and detached. The Database gains no reference and no
// dataset registration.
TEST_F(TableTest, OpenNeedsAnExistingTable) {
  TKuraTable table;
  table.SetSessionName("TableSession");
  table.SetDatabaseName("TestDB");
  EXPECT_EQ(DatabaseErrorOf([&] { table.Open(); }), "Missing table name");
  table.SetTableName("nothing");
  EXPECT_THROW(table.Open(), EKuraEngineError);
  EXPECT_FALSE(table.Active());
  EXPECT_EQ(table.Database(), nullptr);
  EXPECT_EQ(Database.RefCount(), 0);
  EXPECT_EQ(Database.DataSetCount(), 0);
}

// The field and index definitions are read from the stored table. With no persistent fields, one
// default field is made per column.
TEST_F(TableTest, DefinitionsComeFromTheTable) {
  Todo.Open();
  TFieldDefs& defs = Todo.FieldDefs();
  ASSERT_EQ(defs.Count(), 4);
  EXPECT_EQ(defs[0].DataType(), TFieldType::ftBoolean);
  EXPECT_EQ(defs[1].DataType(), TFieldType::ftString);
  EXPECT_EQ(defs[1].Size(), 80);
  EXPECT_TRUE(defs[1].Required());
  EXPECT_EQ(defs[2].DataType(), TFieldType::ftDate);
  EXPECT_EQ(defs[3].DataType(), TFieldType::ftSmallint);
  EXPECT_TRUE(Todo.DefaultFields());
  EXPECT_EQ(Todo.FieldCount(), 4);
  ASSERT_EQ(Todo.IndexDefs().Count(), 3);
  EXPECT_TRUE(Todo.IndexDefs()[0].Options().testFlag(ixPrimary));
  EXPECT_EQ(Todo.IndexDefs()[0].Fields(), "RecordID");
  EXPECT_EQ(Todo.IndexDefs()[2].Name(), "DeadlineNdx");
  EXPECT_EQ(Todo.IndexDefs()[2].Fields(), "Deadline");
  EXPECT_EQ(Todo.GetIndexNames(), (QStringList{"DispOrder", "DeadlineNdx"}));
  EXPECT_TRUE(Todo.Exists());
  EXPECT_TRUE(Todo.IsEmpty());
}

// The index names and Exists are answered without opening the dataset. RefCount staying 0 shows
// that neither call leaves a connection held.
TEST_F(TableTest, ClosedTableReadsItsIndexesAndExistence) {
  EXPECT_EQ(Todo.GetIndexNames(), (QStringList{"DispOrder", "DeadlineNdx"}));
  EXPECT_TRUE(Todo.Exists());
  TKuraTable missing;
  missing.SetSessionName("TableSession");
  missing.SetDatabaseName("TestDB");
  missing.SetTableName("nothing");
  EXPECT_FALSE(missing.Exists());
  EXPECT_EQ(Database.RefCount(), 0);
}

// Persistent fields named in lower case still bind to Content (column 2) and Disporder (column 4).
// Opening lands on the first primary row, "write" with Disporder 2.
TEST_F(TableTest, PersistentFieldInOtherCaseBindsToItsColumn) {
  Fill(Sample());
  Todo.Close();
  auto* content = Todo.Fields().Add<TStringField>("content", 80);
  auto* order = Todo.Fields().Add<TSmallintField>("disporder");
  Todo.Open();
  EXPECT_FALSE(Todo.DefaultFields());
  EXPECT_EQ(content->FieldNo(), 2);
  EXPECT_EQ(order->FieldNo(), 4);
  EXPECT_EQ(content->AsString(), "write");
  EXPECT_EQ(order->AsInteger(), 2);
}

// The first posted row gets RecordID 1 and a 32-byte RecordHash. Done stays false without being
// assigned.
TEST_F(TableTest, AppendGivesDefaultsBeforeAfterInsert) {
  Todo.Open();
  QVariant doneSeen;
  Todo.AfterInsert = [&](TDataSet& dataSet) {
    doneSeen = dataSet.FieldByName(u"Done").AsVariant();
  };
  Todo.Append();
  EXPECT_EQ(doneSeen, QVariant(false));
  Todo.FieldByName(u"Content").SetAsString("new task");
  Todo.Post();
  EXPECT_EQ(Todo.State(), TDataSetState::dsBrowse);
  EXPECT_EQ(Todo.RecordCount(), 1);
  EXPECT_EQ(Todo.RecordID(), 1);
  EXPECT_EQ(Todo.RecordHash().size(), 32);
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "new task");
  EXPECT_FALSE(Todo.FieldByName(u"Done").AsBoolean());
}

// Primary order is insertion order. So "call" is RecNo 3, and Prior from it gives "buy".
TEST_F(TableTest, NavigationAndBookmarks) {
  Fill(Sample());
  EXPECT_EQ(Contents(Todo), (QStringList{"write", "buy", "call"}));
  Todo.Last();
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "call");
  EXPECT_EQ(Todo.RecNo(), 3);
  Todo.Prior();
  const TBookmark buy = Todo.GetBookmark();
  Todo.First();
  const TBookmark write = Todo.GetBookmark();
  EXPECT_LT(Todo.CompareBookmarks(write, buy), 0);
  // Comparing against an empty bookmark returns -1, so a null bookmark sorts after any real one.
  EXPECT_EQ(Todo.CompareBookmarks(buy, TBookmark()), -1);  // null sorts last
  Todo.GotoBookmark(buy);
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "buy");
  EXPECT_TRUE(Todo.BookmarkValid(write));
  Todo.SetRecNo(3);
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "call");
}

TEST_F(TableTest, EditPostCancelAndDelete) {
  Fill(Sample());
  Todo.First();
  Todo.Edit();
  Todo.FieldByName(u"Content").SetAsString("write more");
  Todo.Post();
  Todo.Next();
  Todo.Edit();
  Todo.FieldByName(u"Content").SetAsString("discarded");
  Todo.Cancel();
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "buy");
  Todo.Delete();
  EXPECT_EQ(Todo.RecordCount(), 2);
  EXPECT_EQ(Contents(Todo), (QStringList{"write more", "call"}));
  // Another dataset on the table sees the same rows.
  TKuraTable other;
  other.SetSessionName("TableSession");
  other.SetDatabaseName("TestDB");
  other.SetTableName("TODOLIST");
  other.Open();
  EXPECT_EQ(Contents(other), (QStringList{"write more", "call"}));
}

// The second Post uses the same Date as the first row under the unique primary. It throws but
// keeps dsInsert and the typed values. Changing only the date and posting again succeeds, giving 2
// rows.
TEST_F(TableTest, FailedPostKeepsTheInsertAndItsBuffer) {
  TKuraTable diary;
  diary.SetSessionName("TableSession");
  diary.SetDatabaseName("TestDB");
  diary.SetTableName("JPDiary");
  diary.Open();
  diary.Append();
  diary.FieldByName(u"Date").SetAsVariant(QDate(2026, 12, 12));
  diary.FieldByName(u"Weather").SetAsString("晴れ");
  diary.Post();
  diary.Append();
  diary.FieldByName(u"Date").SetAsVariant(QDate(2026, 12, 12));
  diary.FieldByName(u"Weather").SetAsString("雨");
  EXPECT_THROW(diary.Post(), EKuraEngineError);  // key violation
  EXPECT_EQ(diary.State(), TDataSetState::dsInsert);
  EXPECT_EQ(diary.FieldByName(u"Weather").AsString(), "雨");
  diary.FieldByName(u"Date").SetAsVariant(QDate(2026, 12, 13));
  diary.Post();
  EXPECT_EQ(diary.RecordCount(), 2);
}

// The orders follow the worked example in Sample.
TEST_F(TableTest, IndexNameAndFieldNamesChooseTheOrder) {
  Fill(Sample());
  Todo.SetIndexName("DeadlineNdx");
  EXPECT_EQ(Contents(Todo), (QStringList{"buy", "call", "write"}));
  // Lower-case field names pick the DispOrder index and clear IndexName. Setting the name back to
  // empty returns to primary order.
  Todo.SetIndexFieldNames("disporder");
  EXPECT_TRUE(Todo.IndexName().isEmpty());
  EXPECT_EQ(Contents(Todo), (QStringList{"call", "write", "buy"}));
  Todo.SetIndexName("");
  EXPECT_EQ(Contents(Todo), (QStringList{"write", "buy", "call"}));
  // The current row stays current across a switch.
  Todo.SetIndexName("DeadlineNdx");
  Todo.First();
  Todo.Next();  // call
  Todo.SetIndexFieldNames("Disporder");
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "call");
  // Content has no index of its own, so naming it as the index fields is refused.
  EXPECT_FALSE(DatabaseErrorOf([&] { Todo.SetIndexFieldNames("Content"); }).isEmpty());
  Todo.Close();
  // Setting the index while the table is closed takes effect on Open, which lands on the earliest
  // deadline, "buy".
  Todo.SetIndexName("DeadlineNdx");
  Todo.Open();
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "buy");
}

// The 3000-byte picture is written through a stream that goes out of scope before Post. A write
// stream outside edit or insert mode is refused. A blob changed in an edit and then cancelled
// reads back as the stored bytes.
TEST_F(TableTest, BlobStreamsReadAndWriteThroughTheRow) {
  TKuraTable diary;
  diary.SetSessionName("TableSession");
  diary.SetDatabaseName("TestDB");
  diary.SetTableName("JPDiary");
  diary.Open();
  const QByteArray picture(3000, '\x5a');
  diary.Append();
  diary.FieldByName(u"Date").SetAsVariant(QDate(2026, 1, 1));
  diary.FieldByName(u"Diary").SetAsString(QString::fromUtf8("元日"));
  {
    auto stream = diary.CreateBlobStream(diary.FieldByName(u"Picture"), TBlobStreamMode::bmWrite);
    stream->write(picture);
  }
  diary.Post();
  TField& field = diary.FieldByName(u"Picture");
  EXPECT_EQ(DatabaseErrorOf([&] { diary.CreateBlobStream(field, TBlobStreamMode::bmWrite); }),
            "Dataset is not in edit or insert mode");
  auto reader = diary.CreateBlobStream(field, TBlobStreamMode::bmRead);
  EXPECT_EQ(reader->readAll(), picture);
  ASSERT_TRUE(reader->seek(reader->size()));
  EXPECT_EQ(reader->pos(), picture.size());
  EXPECT_EQ(diary.FieldByName(u"Diary").AsString(), QString::fromUtf8("元日"));
  // A changed blob that is cancelled leaves the stored one.
  diary.Edit();
  field.SetAsBytes("short");
  diary.Cancel();
  EXPECT_EQ(field.AsBytes(), picture);
}

// Blobs from empty to several megabytes, written through the stream in
// pieces (one written past the end, leaving a zeroed gap), read back in
// the row being edited, after a cancel, and from a reopened table.
TEST_F(TableTest, BlobsOfEverySizeSurviveEditsAndAReopen) {
  // Each row gets its own seed, so a row read back from the wrong record would not match.
  const auto bytes = [](qsizetype size, char seed) {
    QByteArray b(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) b[i] = char(seed + i % 251);
    return b;
  };
  // 3 << 20 is 3,145,728 bytes, the several-megabyte case. The size 0 row checks that an empty
  // blob reads back as null.
  const qsizetype sizes[] = {0, 1, 493, 494, 495, 3 << 20};
  TKuraTable diary;
  diary.SetSessionName("TableSession");
  diary.SetDatabaseName("TestDB");
  diary.SetTableName("JPDiary");
  diary.Open();
  for (int i = 0; i < int(std::size(sizes)); ++i) {
    const QByteArray picture = bytes(sizes[i], char(i));
    diary.Append();
    diary.FieldByName(u"Date").SetAsVariant(QDate(2026, 1, 1 + i));
    auto stream = diary.CreateBlobStream(diary.FieldByName(u"Picture"), TBlobStreamMode::bmWrite);
    // Writes in 64 KiB pieces. The largest blob takes 48 writes.
    for (qsizetype at = 0; at < picture.size(); at += 65536) {
      stream->write(picture.mid(at, 65536));
    }
    // The stream is destroyed before Post, so its bytes are in the row when the row is posted.
    stream.reset();
    diary.Post();
  }
  // Last in primary (Date) order is 2026-01-06, the 3 MiB row with seed 5.
  diary.Last();
  diary.Edit();
  TField& field = diary.FieldByName(u"Picture");
  {
    auto stream = diary.CreateBlobStream(field, TBlobStreamMode::bmWrite);
    stream->write("ab");
    // Seeking to 5 after writing 2 bytes leaves a 3-byte gap. That gives "ab", three zero bytes
    // and "cd": 7 bytes in all.
    ASSERT_TRUE(stream->seek(5));
    stream->write("cd");
  }
  EXPECT_EQ(field.AsBytes(), QByteArray("ab\0\0\0cd", 7)) << "the row being edited";
  diary.Cancel();
  // After the Cancel, the field reads the stored 3 MiB blob again, not the 7 bytes written in the
  // edit.
  EXPECT_EQ(field.AsBytes(), bytes(sizes[std::size(sizes) - 1], char(std::size(sizes) - 1)));
  diary.Close();
  diary.Open();
  for (int i = 0; i < int(std::size(sizes)); ++i) {
    // Locate by Date moves to each posted row after the reopen. The blob is then read from disk,
    // not from the edit buffers.
    ASSERT_TRUE(diary.Locate("Date", QDate(2026, 1, 1 + i)));
    auto reader = diary.CreateBlobStream(diary.FieldByName(u"Picture"), TBlobStreamMode::bmRead);
    EXPECT_EQ(reader->readAll(), bytes(sizes[i], char(i))) << "size " << sizes[i];
    EXPECT_EQ(diary.FieldByName(u"Picture").IsNull(), sizes[i] == 0);
  }
}

// The callback hides Done rows: write and call show, buy does not. Posting Done := true on "write"
// drops it from the view at once. Turning the filter off shows all 3 rows again.
TEST_F(TableTest, CallbackFilterHidesRowsAndPostedRowsLeaveTheView) {
  Fill(Sample());
  Todo.SetOnFilterRecord(
      [](TDataSet& dataSet, bool& accept) { accept = !dataSet.FieldByName(u"Done").AsBoolean(); });
  Todo.SetFiltered(true);
  EXPECT_EQ(Contents(Todo), (QStringList{"write", "call"}));
  Todo.First();
  Todo.Edit();
  Todo.FieldByName(u"Done").SetAsBoolean(true);
  Todo.Post();
  EXPECT_EQ(Contents(Todo), QStringList{"call"});
  Todo.SetFiltered(false);
  EXPECT_EQ(Todo.RecordCount(), 3);
}

// "plan" has the earliest deadline and Done true, so the Done = False filter hides it. In deadline
// order the view opens on "call" (Feb) before "write" (Mar).
TEST_F(TableTest, TodoViewOpensFilteredInDeadlineOrder) {
  Fill(Sample());
  Todo.Append();
  Todo.FieldByName(u"Content").SetAsString("plan");
  Todo.FieldByName(u"Deadline").SetAsVariant(QDate(2025, 12, 1));
  Todo.FieldByName(u"Done").SetAsBoolean(true);
  Todo.Post();
  Todo.Close();
  Todo.SetFilter("[Done]=False");
  Todo.SetFiltered(true);
  Todo.SetIndexName("DeadlineNdx");
  Todo.Open();
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "call");
  EXPECT_EQ(Todo.RecordCount(), 2);
  EXPECT_EQ(Contents(Todo), (QStringList{"call", "write"}));
  // Done := true and post: the row leaves the view.
  Todo.First();
  Todo.Edit();
  Todo.FieldByName(u"Done").SetAsBoolean(true);
  Todo.Post();
  EXPECT_EQ(Contents(Todo), QStringList{"write"});
  // Changing the filter text while filtered applies at once. In deadline order the Done rows are
  // plan (Dec 2025), buy (Jan) and call (Feb, after its edit).
  Todo.SetFilter("[Done]=True");
  EXPECT_EQ(Contents(Todo), (QStringList{"plan", "buy", "call"}));
  Todo.SetFiltered(false);
  EXPECT_EQ(Todo.RecordCount(), 4);
}

// Switching a filter on evaluates an unindexed condition over the table
// once (the cursor's sets were built a second time for nothing before).
TEST_F(TableTest, SwitchingAFilterOnReadsTheTableOnce) {
  // i % 3 == 0 marks rows 0, 3, …, 297 as Done: 100 rows.
  std::vector<TTodo> rows;
  for (int i = 0; i < 300; ++i)
    rows.push_back({"task", QDate(2026, 1, 1).addDays(i), i, i % 3 == 0});
  Fill(rows);
  TKuraDataFile& data = Todo.Handle()->TableManager().DataFile();
  // Freeing the buffers makes the evaluation read from the file, so TotalReads counts the whole
  // pass.
  data.FreeBuffers();
  const uint64_t before = data.TotalReads();
  Todo.SetFilter("[Done]=True");
  Todo.SetFiltered(true);
  const uint64_t table = uint64_t(data.PhysicalRecordsUsed()) * data.RecordSize();
  // The bound is 1.5 times the table's bytes. One pass (1.0) passes it, while building the sets
  // twice (2.0) would not.
  EXPECT_LT(data.TotalReads() - before, table * 3 / 2);
  EXPECT_EQ(Todo.RecordCount(), 100);
}

TEST_F(TableTest, BadFilterTextIsRefusedAndLeavesTheFilterOff) {
  Fill(Sample());
  // The doubled '=' makes the text malformed. It is only checked when the filter is switched on,
  // which fails with the expected code, leaves Filtered false and shows all 3 rows.
  Todo.SetFilter("[Done] = = False");
  EXPECT_EQ(test::CodeOf([&] { Todo.SetFiltered(true); }), 10051);
  EXPECT_FALSE(Todo.Filtered());
  EXPECT_EQ(Todo.RecordCount(), 3);
}

// The Find calls apply the filter text even though Filtered was never set. They skip "buy" (Done)
// and stop after "call", while RecordCount still counts all 3 rows.
TEST_F(TableTest, FindNextSearchesWithTheFilterOff) {
  Fill(Sample());
  Todo.SetFilter("[Done]=False");
  EXPECT_TRUE(Todo.FindFirst());
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "write");
  EXPECT_TRUE(Todo.FindNext());
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "call");
  EXPECT_FALSE(Todo.FindNext());
  EXPECT_EQ(Todo.RecordCount(), 3);
}

// All lookups go through DeadlineNdx, the current index.
TEST_F(TableTest, FindKeyAndNearestOnTheCurrentIndex) {
  Fill(Sample());
  Todo.SetIndexName("DeadlineNdx");
  EXPECT_TRUE(Todo.FindKey({QDate(2026, 2, 1)}));
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "call");
  EXPECT_FALSE(Todo.FindKey({QDate(2026, 2, 2)}));  // a miss stays put
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "call");
  // 02-02 has no exact key, so FindNearest goes to the next greater one, "write" on 03-01.
  Todo.FindNearest({QDate(2026, 2, 2)});
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "write");
  // In key mode only fields of the current index can be assigned. Post leaves key mode to dsBrowse
  // without writing a row, and GotoKey then seeks the stored key 2026-01-01, "buy".
  Todo.SetKey();
  EXPECT_EQ(DatabaseErrorOf([&] { Todo.FieldByName(u"Content").SetAsString("x"); }),
            "Field 'Content' is not in the current index");
  Todo.FieldByName(u"Deadline").SetAsVariant(QDate(2026, 1, 1));
  Todo.Post();
  EXPECT_EQ(Todo.State(), TDataSetState::dsBrowse);
  EXPECT_TRUE(Todo.GotoKey());
  EXPECT_EQ(Todo.FieldByName(u"Content").AsString(), "buy");
}

// "call again" shares call's deadline. A range with equal bounds on DeadlineNdx holds both, in the
// order they were added.
TEST_F(TableTest, RangesLimitTheRowsUntilCancelledOrTheIndexChanges) {
  Fill(Sample());
  Todo.Append();
  Todo.FieldByName(u"Content").SetAsString("call again");
  Todo.FieldByName(u"Deadline").SetAsVariant(QDate(2026, 2, 1));
  Todo.Post();
  Todo.SetIndexName("DeadlineNdx");
  Todo.SetRange({QDate(2026, 2, 1)}, {QDate(2026, 2, 1)});
  EXPECT_TRUE(Todo.Ranged());
  EXPECT_EQ(Contents(Todo), (QStringList{"call", "call again"}));
  EXPECT_EQ(Todo.RecordCount(), 2);
  Todo.SetRangeStart();
  Todo.FieldByName(u"Deadline").SetAsVariant(QDate(2026, 2, 15));
  Todo.Post();
  // With no end value assigned the range has no upper limit. From 02-15 onwards only "write"
  // (03-01) remains.
  Todo.SetRangeEnd();  // nothing assigned: open end
  Todo.Post();
  Todo.ApplyRange();
  EXPECT_EQ(Contents(Todo), QStringList{"write"});
  Todo.CancelRange();
  EXPECT_FALSE(Todo.Ranged());
  EXPECT_EQ(Todo.RecordCount(), 4);
  Todo.SetRange({QDate(2026, 1, 1)}, {QDate(2026, 1, 1)});
  EXPECT_EQ(Contents(Todo), QStringList{"buy"});
  // Switching the index drops the range, and all 4 rows show.
  Todo.SetIndexName("DispOrder");
  EXPECT_FALSE(Todo.Ranged());
  EXPECT_EQ(Todo.RecordCount(), 4);
}

// A hit moves the cursor and fires AfterScroll once. A miss fires nothing and leaves the cursor on
// 05-02, so Next reaches 05-03.
TEST_F(TableTest, LocateMissLeavesThePositionAndNoScroll) {
  TKuraTable diary;
  diary.SetSessionName("TableSession");
  diary.SetDatabaseName("TestDB");
  diary.SetTableName("JPDiary");
  diary.Open();
  for (int day = 1; day <= 3; ++day) {
    diary.Append();
    diary.FieldByName(u"Date").SetAsVariant(QDate(2026, 5, day));
    diary.Post();
  }
  int scrolled = 0;
  diary.AfterScroll = [&](TDataSet&) { ++scrolled; };
  EXPECT_TRUE(diary.Locate("Date", QDate(2026, 5, 2)));
  EXPECT_EQ(scrolled, 1);
  EXPECT_FALSE(diary.Locate("Date", QDate(2026, 5, 9)));
  EXPECT_EQ(scrolled, 1);
  EXPECT_EQ(diary.FieldByName(u"Date").AsVariant(), QVariant(QDate(2026, 5, 2)));
  diary.Next();
  EXPECT_EQ(diary.FieldByName(u"Date").AsVariant(), QVariant(QDate(2026, 5, 3)));
}

// The other dataset is in primary order with a differently cased table name. It still lands on the
// source's current row, "write". A dataset on a different table is refused.
TEST_F(TableTest, GotoCurrentFollowsAnotherTableOnTheSameTable) {
  Fill(Sample());
  Todo.SetIndexName("DeadlineNdx");
  Todo.Last();  // write
  TKuraTable other;
  other.SetSessionName("TableSession");
  other.SetDatabaseName("TestDB");
  other.SetTableName("TodoList");
  other.Open();
  other.GotoCurrent(Todo);
  EXPECT_EQ(other.FieldByName(u"Content").AsString(), "write");
  TKuraTable diary;
  diary.SetSessionName("TableSession");
  diary.SetDatabaseName("TestDB");
  diary.SetTableName("JPDiary");
  diary.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { diary.GotoCurrent(Todo); }),
            "Source and destination tables are incompatible");
}

// Closing the database closes the dataset that holds its one reference and detaches it.
TEST_F(TableTest, DisconnectingTheDatabaseClosesTheTable) {
  Todo.Open();
  EXPECT_EQ(Todo.Database(), &Database);
  EXPECT_EQ(Database.RefCount(), 1);
  Database.Close();
  EXPECT_FALSE(Todo.Active());
  EXPECT_EQ(Todo.Database(), nullptr);
}

// A folder path given as the database name opens a temporary database in the session. With
// KeepConnections off, closing the table drops it, and the count returns to its earlier value.
TEST_F(TableTest, FolderPathAsDatabaseNameOpensThatFolder) {
  Session.SetKeepConnections(false);
  TKuraTable table;
  table.SetSessionName("TableSession");
  table.SetDatabaseName(QString::fromStdString(Dir.Path().string()));
  table.SetTableName("todolist");
  const int before = Session.DatabaseCount();
  table.Open();
  EXPECT_TRUE(table.Database()->Temporary());
  EXPECT_EQ(Session.DatabaseCount(), before + 1);
  table.Close();
  EXPECT_EQ(Session.DatabaseCount(), before);
}

}  // namespace
}  // namespace kura

namespace kura {
namespace {

class TableMaintenanceTest : public ::testing::Test {
 protected:
  TableMaintenanceTest() {
    Session.SetSessionName("MaintenanceSession");
    Database.SetSessionName("MaintenanceSession");
    Database.SetDatabaseName("MaintenanceDB");
    Database.SetDirectory(QString::fromStdString(Dir.Path().string()));
    Database.Open();
    Database.Handle()->CreateTable("todolist", TodoTable());
    Todo.SetSessionName("MaintenanceSession");
    Todo.SetDatabaseName("MaintenanceDB");
    Todo.SetTableName("todolist");
    Todo.Open();
    for (const char* content : {"a", "b", "c"}) {
      Todo.Append();
      Todo.FieldByName(u"Content").SetAsString(QString::fromLatin1(content));
      Todo.Post();
    }
    Todo.Close();
  }

  test::TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
  TKuraTable Todo;
};

// Emptying works on the closed table. On a shared open it throws and the new row stays. After
// reopening exclusively it succeeds, and the open table still holds one database reference.
TEST_F(TableMaintenanceTest, EmptyTableClosedOrOpenedExclusively) {
  Todo.EmptyTable();
  Todo.Open();
  EXPECT_TRUE(Todo.IsEmpty());
  Todo.Append();
  Todo.FieldByName(u"Content").SetAsString(QStringLiteral("d"));
  Todo.Post();
  // Shared: another session could be reading it.
  EXPECT_THROW(Todo.EmptyTable(), EKuraEngineError);
  EXPECT_EQ(Todo.RecordCount(), 1);
  Todo.Close();
  Todo.SetExclusive(true);
  Todo.Open();
  Todo.EmptyTable();
  EXPECT_TRUE(Todo.IsEmpty());
  EXPECT_EQ(Todo.RecordCount(), 0);
  EXPECT_EQ(Database.RefCount(), 1);
}

// The table must be closed to delete it. Renaming updates TableName and removes the old name from
// the database, and the 3 rows open under the new name. After DeleteTable, Exists is false, Open
// throws, and no database reference is left.
TEST_F(TableMaintenanceTest, RenameAndDeleteNeedTheTableClosed) {
  Todo.Open();
  EXPECT_EQ(DatabaseErrorOf([&] { Todo.DeleteTable(); }),
            "Cannot perform this operation on an open dataset");
  Todo.Close();
  Todo.RenameTable(QStringLiteral("tasks"));
  EXPECT_EQ(Todo.TableName(), "tasks");
  EXPECT_FALSE(Database.Handle()->TableExists("todolist"));
  Todo.Open();
  EXPECT_EQ(Todo.RecordCount(), 3);
  Todo.Close();
  Todo.DeleteTable();
  EXPECT_FALSE(Todo.Exists());
  EXPECT_ANY_THROW(Todo.Open());
  EXPECT_EQ(Database.RefCount(), 0);
}

}  // namespace
}  // namespace kura
