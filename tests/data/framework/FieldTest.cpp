// Field classes: conversions, size and range checks, texts and formats,
// field events, binding of persistent fields, calculated and lookup fields.
#include <gtest/gtest.h>

#include "data/framework/TBooleanField.h"
#include "data/framework/TDateField.h"
#include "data/framework/TDateTimeConv.h"
#include "data/framework/TFloatField.h"
#include "data/framework/TGuidField.h"
#include "data/framework/TIntegerField.h"
#include "data/framework/TMemoField.h"
#include "data/framework/TSmallintField.h"
#include "data/framework/TStringField.h"
#include "tests/data/framework/TestDataSets.h"

namespace kura::test {
namespace {

// One open row in insert state over columns of every kind.
class FieldFixture : public ::testing::Test {
 protected:
  // There is one column of each kind. Name allows 5 UTF-8 bytes, Price keeps 2 decimals, Raw holds
  // at most 3 bytes, and Id is sized for a braced GUID. Append leaves the row in insert state so
  // that every field can be written.
  void SetUp() override {
    auto& defs = ds.FieldDefs();
    defs.Add("Name", TFieldType::ftString, 5);
    defs.Add("Small", TFieldType::ftSmallint);
    defs.Add("Count", TFieldType::ftInteger);
    defs.Add("Word", TFieldType::ftWord);
    defs.Add("Big", TFieldType::ftLargeint);
    defs.Add("Ratio", TFieldType::ftFloat);
    defs.Add("Price", TFieldType::ftBCD, 2);
    defs.Add("Flag", TFieldType::ftBoolean);
    defs.Add("Day", TFieldType::ftDate);
    defs.Add("At", TFieldType::ftTime);
    defs.Add("Stamp", TFieldType::ftDateTime);
    defs.Add("Raw", TFieldType::ftVarBytes, 3);
    defs.Add("Note", TFieldType::ftMemo);
    defs.Add("Id", TFieldType::ftGuid, 38);
    ds.Open();
    ds.Append();
  }
  TField& F(const char* name) { return ds.FieldByName(QString::fromUtf8(name)); }

  TMemDataSet ds;
};

// A refused write keeps the previous value, and the message counts UTF-8 bytes. For example,
// "aaaあ" is 3 + 3 = 6 bytes and is refused, while "aaあ" is exactly 5 and is accepted.
TEST_F(FieldFixture, AStringFieldRefusesTooManyUtf8BytesAndNeverCutsACharacter) {
  struct Case {
    QString value;
    bool accepted;
  };
  // Size 5 bytes: "あ" is 3 bytes in UTF-8.
  const std::vector<Case> cases = {
      {"abcde", true},  {"abcdef", false}, {"aaあ", true},
      {"aaaあ", false}, {"あい", false},   {"", true},
  };
  F("Name").SetAsString("keep");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    const QString before = F("Name").AsString();
    if (c.accepted) {
      F("Name").SetAsString(c.value);
      EXPECT_EQ(F("Name").AsString(), c.value);
    } else {
      ExpectDatabaseError(
          [&] { F("Name").SetAsString(c.value); },
          QString("Value of field 'Name' is too long: %1 bytes, at most 5 bytes allowed")
              .arg(c.value.toUtf8().size()));
      EXPECT_EQ(F("Name").AsString(), before);
    }
  }
  EXPECT_TRUE(F("Name").IsNull());  // the empty text of the last case is NULL
}

// Some worked cases: " 12 " is trimmed, and 3.6 rounds to 4. 4294967296 (2^32) is out of Integer
// range. Small stops at 32767 and Word refuses -1. Price rounds 1.2345 to two decimals, and a
// date-time keeps only its day. The number 46082.5 carries half a day, so it shows 12:00:00. Four
// bytes overflow Raw.
TEST_F(FieldFixture, ValuesConvertToTheFieldsTypeOrAreRefused) {
  struct Case {
    const char* field;
    QVariant given;
    QString asString;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"Count", QString(" 12 "), "12"},
      {"Count", 3.6, "4"},
      {"Count", QString("twelve"), ""},
      {"Count", 4294967296.0, ""},
      {"Small", 32767, "32767"},
      {"Small", 40000, ""},
      {"Word", -1, ""},
      {"Word", 65535, "65535"},
      {"Big", QString("9000000000"), "9000000000"},
      {"Ratio", QString("1.5"), "1.5"},
      {"Ratio", QString("abc"), ""},
      {"Price", 1.2345, "1.23"},
      {"Flag", QString("yes"), "True"},
      {"Flag", QString("FALSE"), "False"},
      {"Flag", QString("maybe"), ""},
      {"Day", QString("2026/03/01"), "2026/03/01"},
      {"Day", QDateTime(QDate(2026, 3, 1), QTime(13, 5)), "2026/03/01"},
      {"Day", QString("2026/02/30"), ""},
      {"At", QString("7:05"), "7:05:00"},
      {"Stamp", 46082.5, "2026/03/01 12:00:00"},
      {"Raw", QByteArray("\x01\x02", 2), "0102"},
      {"Raw", QByteArray("\x01\x02\x03\x04", 4), ""},
      {"Id", QString("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
       "{6F9619FF-8B86-D011-B42D-00C04FC964FF}"},
      {"Id", QString("{not-a-guid-at-all-0000000000000000000}"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1 <- %2").arg(c.field, c.given.toString()).toStdString());
    TField& field = F(c.field);
    // Clearing first lets a refused case check IsNull without seeing the previous case's value.
    field.Clear();
    if (c.asString.isEmpty()) {
      EXPECT_THROW(field.SetAsVariant(c.given), EDatabaseError);
      EXPECT_TRUE(field.IsNull());
    } else {
      field.SetAsVariant(c.given);
      EXPECT_EQ(field.AsString(), c.asString);
    }
  }
}

// Reading converts the stored value. "42" reads as 42, and "x" raises. The day after the
// day-number origin reads as 1.0. Five billion exceeds Integer, so AsInteger raises while
// AsLargeInt returns it. A NULL Count reads as 0 but gives an invalid variant.
TEST_F(FieldFixture, ReadingAsAnotherTypeConvertsOrRaises) {
  F("Name").SetAsString("42");
  EXPECT_EQ(F("Name").AsInteger(), 42);
  F("Name").SetAsString("x");
  EXPECT_THROW(F("Name").AsInteger(), EDatabaseError);
  F("Day").SetAsDateTime(QDateTime(QDate(1899, 12, 31), QTime()));
  EXPECT_DOUBLE_EQ(F("Day").AsFloat(), 1.0);
  EXPECT_THROW(F("Day").AsBoolean(), EDatabaseError);
  F("Big").SetAsLargeInt(5000000000LL);
  EXPECT_THROW(F("Big").AsInteger(), EDatabaseError);
  EXPECT_EQ(F("Big").AsLargeInt(), 5000000000LL);
  EXPECT_EQ(F("Count").AsInteger(), 0);  // NULL reads as 0
  EXPECT_FALSE(F("Count").AsVariant().isValid());
}

// DisplayText applies the display format, and Text applies the edit format. The date's Text shows
// no weekday. A memo displays as "(MEMO)" until OnGetText supplies the text, with `display`
// telling display text from edit text.
TEST_F(FieldFixture, DisplayAndEditTextsUseFormatsAndOnGetText) {
  auto& day = static_cast<TDateField&>(F("Day"));
  day.SetLocale(QLocale(QLocale::Japanese, QLocale::Japan));
  day.SetDisplayFormat("yyyy/mm/dd (aaa)");
  day.SetAsDateTime(QDateTime(QDate(2026, 3, 1), QTime()));
  EXPECT_EQ(day.DisplayText(), "2026/03/01 (日)");
  EXPECT_EQ(day.Text(), "2026/03/01");

  auto& ratio = static_cast<TFloatField&>(F("Ratio"));
  ratio.SetLocale(QLocale::c());
  ratio.SetDisplayFormat("#,##0.00");
  ratio.SetAsFloat(1234567.891);
  EXPECT_EQ(ratio.DisplayText(), "1,234,567.89");
  EXPECT_EQ(ratio.Text(), "1,234,567.89");  // without an edit format the display format serves
  ratio.SetEditFormat("0.000");
  EXPECT_EQ(ratio.Text(), "1234567.891");

  F("Note").SetAsString("line1\nline2");
  EXPECT_EQ(F("Note").DisplayText(), "(MEMO)");
  F("Note").OnGetText = [](TField& f, QString& text, bool display) {
    text = display ? f.AsString().split('\n').join(u'↓') : f.AsString();
  };
  EXPECT_EQ(F("Note").DisplayText(), "line1↓line2");
}

// Empty text clears a number to NULL rather than storing 0. Once OnSetText is set, it replaces the
// conversion, so "abcd" stores its length, 4.
TEST_F(FieldFixture, SetTextGoesThroughOnSetTextAndEmptyTextClearsANumber) {
  F("Count").SetText("7");
  EXPECT_EQ(F("Count").AsInteger(), 7);
  F("Count").SetText("");
  EXPECT_TRUE(F("Count").IsNull());
  F("Count").OnSetText = [](TField& f, const QString& text) { f.SetAsInteger(text.size()); };
  F("Count").SetText("abcd");
  EXPECT_EQ(F("Count").AsInteger(), 4);
}

// OnValidate sees the proposed value before it is stored. Its throw keeps 5 and skips OnChange, so
// only the accepted write counts.
TEST_F(FieldFixture, OnValidateCanRefuseAndOnChangeFiresOncePerWrite) {
  int changes = 0;
  F("Count").OnChange = [&](TField&) { ++changes; };
  F("Count").OnValidate = [](TField&, const QVariant& value) {
    if (value.toLongLong() < 0) throw EDatabaseError("negative");
  };
  F("Count").SetAsInteger(5);
  EXPECT_THROW(F("Count").SetAsInteger(-1), EDatabaseError);
  EXPECT_EQ(F("Count").AsInteger(), 5);
  EXPECT_EQ(changes, 1);
}

TEST_F(FieldFixture, ReadOnlyFieldCannotBeModified) {
  F("Count").SetReadOnly(true);
  ExpectDatabaseError([&] { F("Count").SetAsInteger(1); }, "Field 'Count' cannot be modified");
}

// Persistent fields bind to columns by name regardless of case, taking the column's number and
// size (80, not 20). Their order decides the order of AppendRecord's values: done, content,
// disporder. After Close the fields remain but are unbound, with FieldNo 0.
TEST(FieldBinding, PersistentFieldsBindToColumnsWithoutRegardToCase) {
  TMemDataSet ds;
  DefineTodoColumns(ds);
  auto* done = ds.Fields().Add<TBooleanField>("done");
  auto* content = ds.Fields().Add<TStringField>("content", 20);
  auto* order = ds.Fields().Add<TSmallintField>("disporder");
  content->SetRequired(true);
  ds.Open();
  EXPECT_EQ(order->FieldNo(), 4);
  EXPECT_EQ(content->Size(), 80);  // the column's size wins
  EXPECT_EQ(ds.FieldCount(), 3);   // no default fields beside persistent ones
  ds.AppendRecord({true, "task", 3});
  EXPECT_EQ(ds.FieldByName(u"DISPORDER").AsInteger(), 3);
  EXPECT_TRUE(done->AsBoolean());
  ds.Close();
  EXPECT_EQ(ds.FieldCount(), 3);  // persistent fields outlive the close
  EXPECT_EQ(order->FieldNo(), 0);
}

// A field with no matching column, or with a mismatched type, makes Open fail and leaves the
// dataset inactive. On an open dataset, FieldByName raises for an unknown name, FindField returns
// nullptr, and adding a field raises.
TEST(FieldBinding, AMissingColumnOrAWrongTypeStopsTheOpen) {
  {
    TMemDataSet ds;
    DefineTodoColumns(ds);
    ds.Fields().Add<TStringField>("nosuch");
    ExpectDatabaseError([&] { ds.Open(); }, "項目 'nosuch' が見つかりません");
    EXPECT_FALSE(ds.Active());
  }
  {
    TMemDataSet ds;
    DefineTodoColumns(ds);
    ds.Fields().Add<TIntegerField>("content");
    ExpectDatabaseError([&] { ds.Open(); },
                        "Type mismatch for field 'content', expecting: Integer actual: String");
  }
  TMemDataSet ds;
  DefineTodoColumns(ds);
  ds.Open();
  ExpectDatabaseError([&] { ds.FieldByName(u"Missing"); }, "項目 'Missing' が見つかりません");
  EXPECT_EQ(ds.FindField(u"missing"), nullptr);
  EXPECT_THROW(ds.Fields().Add<TStringField>("late"), EDatabaseError);
}

// OldValue shows the stored row until Post, then the posted value.
TEST(FieldValues, OldValueIsTheRowBeforeEdit) {
  TMemDataSet ds;
  DefineTodoColumns(ds);
  ds.Open();
  FillRows(ds, {"before"});
  ds.Edit();
  ds.FieldByName(u"Content").SetAsString("after");
  EXPECT_EQ(ds.FieldByName(u"Content").OldValue().toString(), "before");
  ds.Post();
  EXPECT_EQ(ds.FieldByName(u"Content").OldValue().toString(), "after");
}

// Content and Disporder become persistent fields made from their definitions, next to a calculated
// Label. OnCalcFields runs for each row reached and again after a field changes during the edit
// ("b#2" becomes "b#9"). Locate can search the calculated field.
TEST(CalculatedFields, AreComputedPerRowAndAfterChanges) {
  TMemDataSet ds;
  DefineTodoColumns(ds);
  for (const char* name : {"Content", "Disporder"})
    ds.Fields().Add(ds.FieldDefs().Find(QString::fromUtf8(name))->CreateField());
  auto* label = ds.Fields().Add<TStringField>("Label", 100);
  label->SetFieldKind(TFieldKind::fkCalculated);
  ds.OnCalcFields = [](TDataSet& d) {
    d.FieldByName(u"Label").SetAsString(QString("%1#%2")
                                            .arg(d.FieldByName(u"Content").AsString())
                                            .arg(d.FieldByName(u"Disporder").AsInteger()));
  };
  ds.Open();
  ds.AppendRecord({"a", 1});
  ds.AppendRecord({"b", 2});
  ds.First();
  EXPECT_EQ(label->AsString(), "a#1");
  ds.Next();
  EXPECT_EQ(label->AsString(), "b#2");
  ds.Edit();
  ds.FieldByName(u"Disporder").SetAsInteger(9);
  EXPECT_EQ(label->AsString(), "b#9");
  EXPECT_TRUE(ds.Locate("Label", "a#1"));
  EXPECT_EQ(ds.FieldByName(u"Content").AsString(), "a");
}

// Each item's Colour is matched against Code in colours, and Name becomes the value. Colour 2
// gives "blue", and 3 matches nothing, so the field is NULL.
TEST(LookupFields, TakeTheirValueFromTheLookupDataSet) {
  TMemDataSet colours;
  colours.FieldDefs().Add("Code", TFieldType::ftInteger);
  colours.FieldDefs().Add("Name", TFieldType::ftString, 20);
  colours.Open();
  colours.AppendRecord({1, "red"});
  colours.AppendRecord({2, "blue"});

  TMemDataSet items;
  items.FieldDefs().Add("Colour", TFieldType::ftInteger);
  items.Fields().Add<TIntegerField>("Colour");
  auto* name = items.Fields().Add<TStringField>("ColourName", 20);
  name->SetFieldKind(TFieldKind::fkLookup);
  name->LookupDataSet = &colours;
  name->KeyFields = "Colour";
  name->LookupKeyFields = "Code";
  name->LookupResultField = "Name";
  items.Open();
  items.AppendRecord({2});
  items.AppendRecord({3});
  items.First();
  EXPECT_EQ(name->AsString(), "blue");
  items.Next();
  EXPECT_TRUE(name->IsNull());
}

// The integer part counts days from the origin and the fraction gives the time of day. -1.25 is
// day -1 at 06:00, not 1.25 days before the origin. Each value must also convert back to its
// number, and NaN gives an invalid date-time.
TEST(DateTimeConv, NumbersCountDaysFrom18991230) {
  struct Case {
    double number;
    QDateTime value;
  };
  const std::vector<Case> cases = {
      {0.0, QDateTime(QDate(1899, 12, 30), QTime(0, 0))},
      {1.5, QDateTime(QDate(1899, 12, 31), QTime(12, 0))},
      {-1.25, QDateTime(QDate(1899, 12, 29), QTime(6, 0))},
      {46082.75, QDateTime(QDate(2026, 3, 1), QTime(18, 0))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TDateTimeConv::ToDateTime(c.number), c.value) << c.number;
    EXPECT_DOUBLE_EQ(TDateTimeConv::FromDateTime(c.value), c.number);
  }
  EXPECT_FALSE(TDateTimeConv::ToDateTime(std::nan("")).isValid());
}

}  // namespace
}  // namespace kura::test
