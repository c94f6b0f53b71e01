// Append on a table dataset whose window shows one row leaves the cursor
// where it stands instead of moving it to the end first. Two tables take
// the same script, one through a dataset that always moves to the end
// before an append, and must show the same thing at every step: the row,
// its number and bookmark, Next and Prior from it, an edit right after,
// in every order, under a range and a filter, in a transaction rolled
// back, and after appends that fail (a unique key, a required field, an
// OnNewRecord handler that throws). A window of more rows moves to the
// end as before and shows the rows above the new one.
#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>
#include <functional>
#include <stdexcept>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraTable.h"
#include "data/framework/TDataLink.h"
#include "data/framework/TDataSource.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

// The dataset as it was: every append moves the cursor to the end.
class TMovingTable : public TKuraTable {
 public:
  bool AppendPostIgnoresCursor() const override { return false; }
};

// A window of three rows, as a grid would keep.
class TThreeRowLink : public TDataLink {
 public:
  TThreeRowLink() { SetBufferCount(3); }
};

TKuraTableCreateParams TodoTable() {
  const auto column = [](const char* name, uint8_t type, uint16_t length = 0) {
    TKuraFieldDefinition field;
    field.FieldName = name;
    field.DataType = type;
    field.Length = length;
    return field;
  };
  const auto index = [](const char* name, int16_t field, bool unique) {
    TKuraIndexDefinition def;
    def.IndexName = name;
    def.KeyFieldCount = 1;
    def.KeyFields[0] = field;
    def.KeyUnique = unique;
    return def;
  };
  TKuraTableCreateParams params;
  TKuraFieldDefinition content = column("Content", 1, 40);
  content.Required = true;
  params.Fields = {content, column("Deadline", 2), column("Disporder", 5)};
  params.Secondary = {index("DeadlineNdx", 2, false), index("UniqueOrder", 3, true)};
  return params;
}

using TStep = std::function<void(TKuraTable&)>;

class TableAppendTest : public ::testing::Test {
 protected:
  TableAppendTest() {
    Session.SetSessionName("AppendSession");
    Database.SetSessionName("AppendSession");
    Database.SetDatabaseName("AppendDB");
    Database.SetDirectory(QString::fromStdString(Dir.Path().string()));
    Database.Open();
    Database.Handle()->CreateTable("todoNew", TodoTable());
    Database.Handle()->CreateTable("todoOld", TodoTable());
    for (TKuraTable* table : {static_cast<TKuraTable*>(&New), static_cast<TKuraTable*>(&Old)}) {
      table->SetSessionName("AppendSession");
      table->SetDatabaseName("AppendDB");
    }
    New.SetTableName("todoNew");
    Old.SetTableName("todoOld");
  }

  static void Add(TKuraTable& table, const char* content, QDate deadline, int order) {
    table.Append();
    if (content) table.FieldByName(u"Content").SetAsString(content);
    table.FieldByName(u"Deadline").SetAsVariant(deadline);
    table.FieldByName(u"Disporder").SetAsInteger(order);
    table.Post();
  }

  // What the dataset shows without moving: state, ends, the row and its
  // number and bookmark, the count.
  static QString Shown(TKuraTable& table) {
    QString text = QString("state %1 bof %2 eof %3 count %4")
                       .arg(int(table.State()))
                       .arg(table.Bof())
                       .arg(table.Eof())
                       .arg(table.RecordCount());
    if (table.IsEmpty()) return text + " empty";
    return text + QString(" recno %1 row %2 mark %3")
                      .arg(table.RecNo())
                      .arg(table.FieldByName(u"Content").AsString())
                      .arg(QString::fromLatin1(table.GetBookmark().toHex()));
  }

  // Runs `step`, then records what the table shows, the rows on either
  // side (Next, back, Prior, back) and what it shows after the walk.
  static QStringList Run(TKuraTable& table, const TStep& step) {
    QStringList seen;
    const auto record = [&](const TStep& what) {
      try {
        what(table);
      } catch (const std::exception&) {
        seen << "threw";
      }
      seen << Shown(table);
    };
    record(step);
    if (table.State() != TDataSetState::dsBrowse || table.IsEmpty()) return seen;
    record([](TKuraTable& t) { t.Next(); });
    record([](TKuraTable& t) {
      if (!t.Eof()) t.Prior();
      t.Prior();
    });
    record([](TKuraTable& t) {
      if (!t.Bof()) t.Next();
    });
    return seen;
  }

  void Compare(const std::vector<std::pair<const char*, TStep>>& script) {
    New.Open();
    Old.Open();
    for (const auto& [name, step] : script) {
      SCOPED_TRACE(name);
      EXPECT_EQ(Run(New, step), Run(Old, step));
    }
  }

  test::TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
  TKuraTable New;
  TMovingTable Old;
};

TEST_F(TableAppendTest, OneRowWindowShowsWhatTheMoveToTheEndShowed) {
  const auto add = [](const char* content, QDate deadline, int order) {
    return [=](TKuraTable& t) { Add(t, content, deadline, order); };
  };
  const auto edit = [](TKuraTable& t) {
    t.Edit();
    t.FieldByName(u"Content").SetAsString(t.FieldByName(u"Content").AsString() + "!");
    t.Post();
  };
  // One transaction and one rollback for both tables: the first run of the
  // step makes it.
  const auto begin = [this](TKuraTable&) {
    if (!Database.InTransaction()) Database.StartTransaction();
  };
  const auto rollback = [this](TKuraTable&) {
    if (Database.InTransaction()) Database.Rollback();
  };
  const auto newRecordThrows = [](TKuraTable& t) {
    t.OnNewRecord = [](TDataSet&) { throw std::runtime_error("no"); };
    try {
      t.Append();
    } catch (...) {
      t.OnNewRecord = nullptr;
      throw;
    }
  };
  const auto cancel = [](TKuraTable& t) { t.Cancel(); };
  Compare({
      {"first row", add("b", QDate(2026, 2, 1), 20)},
      {"second row", add("d", QDate(2026, 4, 1), 40)},
      {"third row", add("a", QDate(2026, 1, 1), 10)},
      {"edit right after", edit},
      {"deadline order", [](TKuraTable& t) { t.SetIndexName("DeadlineNdx"); }},
      {"between", add("c", QDate(2026, 3, 1), 30)},
      {"equal deadline", add("c2", QDate(2026, 3, 1), 31)},
      {"edit it", edit},
      {"walk to the first", [](TKuraTable& t) { t.First(); }},
      {"handler throws", newRecordThrows},
      {"back to the first", [](TKuraTable& t) { t.First(); }},
      {"append from the first", add("e", QDate(2026, 5, 1), 50)},
      {"unique key taken", add("dup", QDate(2026, 6, 1), 50)},
      {"cancel it", cancel},
      {"required field empty", add(nullptr, QDate(2026, 6, 1), 60)},
      {"cancel that", cancel},
      {"range", [](TKuraTable& t) { t.SetRange({QDate(2026, 2, 1)}, {QDate(2026, 3, 31)}); }},
      {"inside the range", add("c3", QDate(2026, 3, 15), 35)},
      {"outside the range", add("f", QDate(2026, 7, 1), 70)},
      {"no range", [](TKuraTable& t) { t.CancelRange(); }},
      {"filter",
       [](TKuraTable& t) {
         t.SetFilter("Disporder > 25");
         t.SetFiltered(true);
       }},
      {"passes the filter", add("g", QDate(2026, 1, 15), 80)},
      {"fails the filter", add("h", QDate(2026, 8, 1), 5)},
      {"no filter", [](TKuraTable& t) { t.SetFiltered(false); }},
      {"transaction", begin},
      {"in the transaction", add("i", QDate(2026, 2, 15), 90)},
      {"second in it", add("j", QDate(2026, 9, 1), 91)},
      {"rolled back", rollback},
      {"after the rollback", add("k", QDate(2026, 2, 20), 92)},
      {"primary order", [](TKuraTable& t) { t.SetIndexName(""); }},
      {"last in primary order", add("l", QDate(2026, 1, 20), 93)},
  });
}

TEST_F(TableAppendTest, WiderWindowShowsTheRowsAboveTheNewOne) {
  New.Open();
  for (int i = 1; i <= 5; ++i) Add(New, qPrintable(QString("row %1").arg(i)), QDate(2026, 1, i), i);
  New.First();
  TDataSource source;
  source.SetDataSet(&New);
  TThreeRowLink link;
  link.SetDataSource(&source);
  New.Append();
  EXPECT_EQ(link.RecordCount(), 3);
  EXPECT_EQ(link.ActiveRecord(), 2);
  QStringList above;
  for (int row = 0; row < 2; ++row) {
    link.SetActiveRecord(row);
    above << New.FieldByName(u"Content").AsString();
  }
  link.SetActiveRecord(2);
  EXPECT_EQ(above, (QStringList{"row 4", "row 5"}));
  New.FieldByName(u"Content").SetAsString("row 6");
  New.FieldByName(u"Disporder").SetAsInteger(6);
  New.Post();
  EXPECT_EQ(New.FieldByName(u"Content").AsString(), "row 6");
  EXPECT_EQ(New.RecNo(), 6);
  link.SetDataSource(nullptr);
}

// A new row takes a buffer that held a row read before (the spare or one
// that left the window): nothing of that row may show through, whatever
// the window's size.
TEST_F(TableAppendTest, NewRowShowsNothingOfTheBufferItReuses) {
  New.Open();
  for (int order : {1, 2, 3}) Add(New, "filled", QDate(2026, 3, order), order);
  for (int rows : {1, 3}) {
    SCOPED_TRACE(rows);
    TDataSource source(&New);
    TThreeRowLink wide;
    if (rows == 3) wide.SetDataSource(&source);
    New.First();
    while (!New.Eof()) New.Next();
    New.Prior();
    for (int i = 0; i < 2; ++i) {
      New.Append();
      EXPECT_FALSE(New.Modified());
      EXPECT_TRUE(New.GetBookmark().isEmpty());
      for (const char* name : {"Content", "Deadline", "Disporder"}) {
        EXPECT_TRUE(New.FieldByName(QString::fromLatin1(name)).IsNull()) << name;
      }
      New.Cancel();
    }
    wide.SetDataSource(nullptr);
  }
  EXPECT_EQ(New.RecordCount(), 3);
}

}  // namespace
}  // namespace kura
