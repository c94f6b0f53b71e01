// The typed setters (SetAsInteger, SetAsLargeInt, SetAsString,
// SetAsDateTime) take a fast path into a table's record image; they must do
// exactly what SetAsVariant does with the same value. Each case writes a
// value both ways into a fresh appended row of a table and compares the
// record image bytes and the error raised; the fixture's table reports
// whether the record source stored the value straight, so a case cannot
// pass by going the general way both times. Around that: the refusals that
// come from the dataset (browse state, a closed dataset, a read-only field),
// OnValidate and OnChange, data links, key state, filter state and
// calculated fields, each compared between the two paths.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>
#include <functional>
#include <limits>
#include <vector>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraRecordBuffer.h"
#include "data/components/TKuraSession.h"
#include "data/components/TKuraTable.h"
#include "data/framework/DatabaseError.h"
#include "data/framework/TDataLink.h"
#include "data/framework/TDataSource.h"
#include "data/framework/TIntegerField.h"
#include "data/framework/TStringField.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestField.h"

namespace kura {
namespace {

using test::DatabaseErrorOf;
using TSetter = std::function<void(TField&)>;

// A table that shows its active record image and whether the last field
// write was stored without the QVariant form.
class TProbeTable : public TKuraTable {
 public:
  std::vector<uint8_t> RecordBytes() const {
    return static_cast<const TKuraRecordBuffer*>(ActiveBuffer())->Record;
  }
  bool StoredDirect = false;

 protected:
  bool SetFieldDataDirect(const TField& field, TRecordBuffer& buffer,
                          const TDirectValue& value) override {
    StoredDirect = TKuraTable::SetFieldDataDirect(field, buffer, value);
    return StoredDirect;
  }
};

// Writes down the fields of the field-change notifications it gets.
class TChangeLink : public TDataLink {
 public:
  QStringList Changed;

 protected:
  void RecordChanged(TField* field) override {
    if (field) Changed << field->FieldName();
  }
};

using test::Field;

// Every kind of column the fast paths write, a few they leave alone (a
// date, a memo) and an index on Int for key state.
TKuraTableCreateParams TypedTable() {
  TKuraFieldDefinition upper = Field("Upper", 1, 10);
  upper.CharCase = 2;
  TKuraTableCreateParams params;
  params.Fields = {Field("Int", 6),           Field("Small", 5),    Field("Word", 12),
                   Field("Large", 18),        Field("Text", 1, 10), upper,
                   Field("Fixed", 1, 10, 31), Field("Stamp", 11),   Field("Day", 2),
                   Field("Memo", 3, 0, 22)};
  TKuraIndexDefinition index;
  index.IndexName = "IntNdx";
  index.KeyFieldCount = 1;
  index.KeyFields[0] = 1;
  params.Secondary = {index};
  return params;
}

class TypedSetterTest : public ::testing::Test {
 protected:
  TypedSetterTest() {
    Session.SetSessionName("TypedSession");
    Database.SetSessionName("TypedSession");
    Database.SetDatabaseName("TypedDB");
    Database.SetDirectory(QString::fromStdString(Dir.Path().string()));
    Database.Open();
    Database.Handle()->CreateTable("typed", TypedTable());
    Table.SetSessionName("TypedSession");
    Table.SetDatabaseName("TypedDB");
    Table.SetTableName("typed");
  }

  struct TOutcome {
    QString Error;
    std::vector<uint8_t> Record;
    bool StoredDirect = false;
  };

  // `set` applied to `field` of a new row, and what it left.
  TOutcome Write(const char* field, const TSetter& set) {
    Table.Append();
    Table.StoredDirect = false;
    TOutcome out;
    out.Error = DatabaseErrorOf([&] { set(Table.FieldByName(QString::fromLatin1(field))); });
    out.Record = Table.RecordBytes();
    out.StoredDirect = Table.StoredDirect;
    Table.Cancel();
    return out;
  }

  static TSetter Generic(const QVariant& value) {
    return [value](TField& field) { field.SetAsVariant(value); };
  }

  test::TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
  TProbeTable Table;
};

struct TCase {
  const char* Field;
  const char* Name;
  TSetter Typed;
  QVariant Value;  // the same value for SetAsVariant
  bool Direct;     // the record source stores it straight
};

QVariant Long(qint64 value) {
  return QVariant::fromValue<qlonglong>(value);
}

TSetter Int(qint32 value) {
  return [value](TField& field) { field.SetAsInteger(value); };
}

TSetter LargeInt(qint64 value) {
  return [value](TField& field) { field.SetAsLargeInt(value); };
}

TSetter Text(const QString& value) {
  return [value](TField& field) { field.SetAsString(value); };
}

TSetter Stamp(const QDateTime& value) {
  return [value](TField& field) { field.SetAsDateTime(value); };
}

std::vector<TCase> IntegerCases() {
  constexpr qint32 kMin32 = std::numeric_limits<qint32>::min();
  constexpr qint32 kMax32 = std::numeric_limits<qint32>::max();
  constexpr qint64 kMin64 = std::numeric_limits<qint64>::min();
  constexpr qint64 kMax64 = std::numeric_limits<qint64>::max();
  return {
      {"Int", "zero", Int(0), Long(0), true},
      {"Int", "lowest", Int(kMin32), Long(kMin32), true},
      {"Int", "highest", Int(kMax32), Long(kMax32), true},
      {"Int", "one over", LargeInt(qint64(kMax32) + 1), Long(qint64(kMax32) + 1), false},
      {"Int", "one under", LargeInt(qint64(kMin32) - 1), Long(qint64(kMin32) - 1), false},
      {"Small", "lowest", Int(-32768), Long(-32768), true},
      {"Small", "highest", Int(32767), Long(32767), true},
      {"Small", "one over", Int(32768), Long(32768), false},
      {"Small", "one under", Int(-32769), Long(-32769), false},
      {"Word", "lowest", Int(0), Long(0), true},
      {"Word", "highest", Int(65535), Long(65535), true},
      {"Word", "negative", Int(-1), Long(-1), false},
      {"Word", "one over", Int(65536), Long(65536), false},
      {"Large", "lowest", LargeInt(kMin64), Long(kMin64), true},
      {"Large", "highest", LargeInt(kMax64), Long(kMax64), true},
  };
}

// Text is 10 bytes; "é" and "語" take 2 and 3 bytes in UTF-8.
std::vector<TCase> TextCases() {
  const QString lone = QString(QChar(0xD800)) + "x";
  return {
      {"Text", "empty is NULL", Text(""), QString(""), false},
      {"Text", "null text", Text(QString()), QString(), false},
      {"Text", "exactly the size", Text("abcdefghij"), QString("abcdefghij"), true},
      {"Text", "one byte over", Text("abcdefghijk"), QString("abcdefghijk"), false},
      {"Text", "two-byte char ends at the size", Text("12345678é"), QString("12345678é"), true},
      {"Text", "two-byte char one over", Text("123456789é"), QString("123456789é"), false},
      {"Text", "three-byte chars at the size", Text("日本語x"), QString("日本語x"), true},
      {"Text", "three-byte char one over", Text("x日本語x"), QString("x日本語x"), false},
      {"Text", "trailing blanks dropped", Text("ab   "), QString("ab   "), true},
      {"Text", "only blanks", Text("   "), QString("   "), true},
      {"Text", "embedded NUL", Text(QString("a") + QChar(0) + "b"), QString("a") + QChar(0) + "b",
       true},
      {"Text", "lone surrogate", Text(lone), lone, true},
      {"Upper", "upper-cased", Text("abcé"), QString("abcé"), true},
      {"Upper", "grows when upper-cased", Text("ßßßßß"), QString("ßßßßß"), true},
      {"Fixed", "keeps trailing blanks", Text("ab   "), QString("ab   "), true},
      {"Memo", "a memo keeps its own path", Text("memo text"), QString("memo text"), false},
  };
}

std::vector<TCase> DateTimeCases() {
  const QDateTime morning(QDate(2024, 1, 1), QTime(9, 30));
  const QDateTime first(QDate(1, 1, 1), QTime(0, 0));
  const QDateTime last(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
  const QDateTime utc(QDate(2024, 6, 30), QTime(22, 15, 1, 5), Qt::UTC);
  return {
      {"Stamp", "a morning", Stamp(morning), morning, true},
      {"Stamp", "first day", Stamp(first), first, true},
      {"Stamp", "last millisecond", Stamp(last), last, true},
      {"Stamp", "UTC", Stamp(utc), utc, true},
      {"Stamp", "invalid", Stamp(QDateTime()), QDateTime(), false},
      {"Day", "a date keeps its own path", Stamp(morning), morning, false},
  };
}

}  // namespace

// The fixture's Write is protected: the comparisons run as members.
class TypedSetterCases : public TypedSetterTest {
 protected:
  void ExpectSame(const std::vector<TCase>& cases) {
    Table.Open();
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.Field) + ": " + c.Name);
      const TOutcome typed = Write(c.Field, c.Typed);
      const TOutcome generic = Write(c.Field, Generic(c.Value));
      EXPECT_EQ(typed.Error, generic.Error);
      EXPECT_EQ(typed.Record, generic.Record);
      EXPECT_EQ(typed.StoredDirect, c.Direct);
      EXPECT_FALSE(generic.StoredDirect);
    }
  }
};

TEST_F(TypedSetterCases, IntegersStoreAndRefuseAsTheVariantPath) {
  ExpectSame(IntegerCases());
}

TEST_F(TypedSetterCases, TextsStoreAndRefuseAsTheVariantPath) {
  ExpectSame(TextCases());
}

TEST_F(TypedSetterCases, DateTimesStoreAndRefuseAsTheVariantPath) {
  ExpectSame(DateTimeCases());
}

// The refusals of the size and range checks name the limits.
TEST_F(TypedSetterCases, RefusalsKeepTheirMessages) {
  Table.Open();
  EXPECT_EQ(Write("Text", Text("123456789é")).Error,
            "Value of field 'Text' is too long: 11 bytes, at most 10 bytes allowed");
  EXPECT_EQ(Write("Small", Int(32768)).Error, Write("Small", Generic(Long(32768))).Error);
  EXPECT_FALSE(Write("Small", Int(32768)).Error.isEmpty());
  static_cast<TIntegerField&>(Table.FieldByName(u"Int")).SetMaxValue(100);
  EXPECT_FALSE(Write("Int", Int(101)).Error.isEmpty());
  EXPECT_EQ(Write("Int", Int(101)).Error, Write("Int", Generic(Long(101))).Error);
  EXPECT_TRUE(Write("Int", Int(100)).Error.isEmpty());
}

// Each setter, typed and through SetAsVariant, on the same field.
std::vector<std::pair<const char*, std::pair<TSetter, QVariant>>> OneOfEach() {
  const QDateTime morning(QDate(2024, 1, 1), QTime(9, 30));
  return {{"Int", {Int(7), Long(7)}},
          {"Text", {Text("abc"), QString("abc")}},
          {"Stamp", {Stamp(morning), morning}}};
}

TEST_F(TypedSetterCases, OutsideEditStatesTheWriteIsRefused) {
  Table.Open();
  for (const auto& [name, setters] : OneOfEach()) {
    SCOPED_TRACE(name);
    TField& field = Table.FieldByName(QString::fromLatin1(name));
    const QString typed = DatabaseErrorOf([&] { setters.first(field); });
    EXPECT_FALSE(typed.isEmpty());
    EXPECT_EQ(typed, DatabaseErrorOf([&] { field.SetAsVariant(setters.second); }));
  }
  TIntegerField alone("Alone");
  EXPECT_EQ(DatabaseErrorOf([&] { alone.SetAsInteger(1); }),
            DatabaseErrorOf([&] { alone.SetAsVariant(Long(1)); }));
  EXPECT_FALSE(DatabaseErrorOf([&] { alone.SetAsInteger(1); }).isEmpty());
}

TEST_F(TypedSetterCases, ReadOnlyFieldsRefuseAndKeepTheRow) {
  Table.Open();
  for (const auto& [name, setters] : OneOfEach()) {
    SCOPED_TRACE(name);
    Table.FieldByName(QString::fromLatin1(name)).SetReadOnly(true);
    const TOutcome typed = Write(name, setters.first);
    const TOutcome generic = Write(name, Generic(setters.second));
    EXPECT_EQ(typed.Error, QString("Field '%1' cannot be modified").arg(name));
    EXPECT_EQ(typed.Error, generic.Error);
    EXPECT_EQ(typed.Record, generic.Record);
  }
}

// OnValidate sees the same native value either way, and its refusal leaves
// the row as it was; OnChange and the links hear of an accepted write.
TEST_F(TypedSetterCases, ValidateChangeAndLinksSeeEveryWrite) {
  TDataSource source(&Table);
  TChangeLink link;
  link.SetDataSource(&source);
  Table.Open();
  for (const auto& [name, setters] : OneOfEach()) {
    SCOPED_TRACE(name);
    TField& field = Table.FieldByName(QString::fromLatin1(name));
    QList<QVariant> validated;
    QStringList changed;
    field.OnValidate = [&](TField&, const QVariant& value) {
      validated << value;
      if (validated.size() > 2) DatabaseError("refused by the handler");
    };
    field.OnChange = [&](TField& f) { changed << f.FieldName(); };
    link.Changed.clear();
    const TOutcome typed = Write(name, setters.first);
    const TOutcome generic = Write(name, Generic(setters.second));
    EXPECT_TRUE(typed.Error.isEmpty());
    EXPECT_EQ(typed.Record, generic.Record);
    ASSERT_EQ(validated.size(), 2);
    EXPECT_EQ(validated[0], validated[1]);
    EXPECT_EQ(validated[0].metaType(), validated[1].metaType());
    EXPECT_EQ(changed, QStringList({name, name}));
    EXPECT_EQ(link.Changed, QStringList({name, name}));
    const TOutcome refusedTyped = Write(name, setters.first);
    const TOutcome refusedGeneric = Write(name, Generic(setters.second));
    EXPECT_EQ(refusedTyped.Error, "refused by the handler");
    EXPECT_EQ(refusedTyped.Error, refusedGeneric.Error);
    EXPECT_EQ(refusedTyped.Record, refusedGeneric.Record);
    EXPECT_EQ(changed.size(), 2);
    field.OnValidate = nullptr;
    field.OnChange = nullptr;
  }
  // Without OnValidate the typed path is the fast one, and still heard.
  link.Changed.clear();
  EXPECT_TRUE(Write("Int", Int(3)).StoredDirect);
  EXPECT_EQ(link.Changed, QStringList({"Int"}));
  EXPECT_TRUE(Write("Text", Text("x")).StoredDirect);
  EXPECT_EQ(link.Changed, QStringList({"Int", "Text"}));
}

TEST_F(TypedSetterCases, KeyStateTakesKeyFieldsOnly) {
  Table.Open();
  Table.SetIndexName("IntNdx");
  for (int i : {5, 9}) {
    Table.Append();
    Table.FieldByName(u"Int").SetAsInteger(i);
    Table.FieldByName(u"Text").SetAsString(QString("row %1").arg(i));
    Table.Post();
  }
  Table.SetKey();
  EXPECT_EQ(DatabaseErrorOf([&] { Table.FieldByName(u"Text").SetAsString("x"); }),
            "Field 'Text' is not in the current index");
  Table.FieldByName(u"Int").SetAsInteger(9);
  EXPECT_TRUE(Table.GotoKey());
  EXPECT_EQ(Table.FieldByName(u"Text").AsString(), "row 9");
  Table.SetKey();
  EXPECT_EQ(
      DatabaseErrorOf([&] { Table.FieldByName(u"Int").SetAsLargeInt(qint64(1) << 40); }),
      DatabaseErrorOf([&] { Table.FieldByName(u"Int").SetAsVariant(Long(qint64(1) << 40)); }));
  Table.FieldByName(u"Int").SetAsInteger(5);
  EXPECT_TRUE(Table.GotoKey());
  EXPECT_EQ(Table.FieldByName(u"Text").AsString(), "row 5");
  // A bound is in force only once a key field was written into it.
  Table.SetRangeStart();
  Table.FieldByName(u"Int").SetAsInteger(6);
  Table.SetRangeEnd();
  Table.FieldByName(u"Int").SetAsInteger(100);
  Table.ApplyRange();
  EXPECT_EQ(Table.RecordCount(), 1);
  EXPECT_EQ(Table.FieldByName(u"Text").AsString(), "row 9");
}

// A filter may write to its candidate row, read-only fields included; no
// change is announced.
TEST_F(TypedSetterCases, FilterStateWritesTheCandidateRow) {
  Table.Open();
  for (int i : {1, 2}) {
    Table.Append();
    Table.FieldByName(u"Int").SetAsInteger(i);
    Table.Post();
  }
  TField& text = Table.FieldByName(u"Text");
  text.SetReadOnly(true);
  TDataSource source(&Table);
  TChangeLink link;
  link.SetDataSource(&source);
  QStringList seen;
  Table.SetOnFilterRecord([&](TDataSet& dataSet, bool& accept) {
    TField& number = dataSet.FieldByName(u"Int");
    text.SetAsString(QString("typed %1").arg(number.AsInteger()));
    seen << text.AsString();
    text.SetAsVariant(QString("generic %1").arg(number.AsInteger()));
    seen << text.AsString();
    accept = number.AsInteger() == 2;
  });
  Table.SetFiltered(true);
  Table.First();
  EXPECT_EQ(Table.FieldByName(u"Int").AsInteger(), 2);
  EXPECT_TRUE(seen.contains("typed 2"));
  EXPECT_TRUE(seen.contains("generic 2"));
  EXPECT_TRUE(link.Changed.isEmpty());
}

// Calculated fields hold their values outside the record; the typed
// setters give them the same values and refusals.
TEST_F(TypedSetterCases, CalculatedFieldsTakeTypedValues) {
  Table.Fields().Add<TIntegerField>("Int");
  auto* twice = Table.Fields().Add<TIntegerField>("Twice");
  twice->SetFieldKind(TFieldKind::fkCalculated);
  auto* label = Table.Fields().Add<TStringField>("Label", 6);
  label->SetFieldKind(TFieldKind::fkCalculated);
  bool typed = true;
  QStringList errors;
  Table.OnCalcFields = [&](TDataSet& dataSet) {
    const qint32 n = dataSet.FieldByName(u"Int").AsInteger();
    const QString text = QString("n=%1").arg(n);
    if (typed) {
      twice->SetAsInteger(2 * n);
      errors << DatabaseErrorOf([&] { label->SetAsString(text); });
    } else {
      twice->SetAsVariant(Long(2 * n));
      errors << DatabaseErrorOf([&] { label->SetAsVariant(text); });
    }
  };
  Table.Open();
  QList<QVariant> values[2];
  for (const bool way : {true, false}) {
    typed = way;
    for (int n : {21, 12345}) {
      Table.Append();
      Table.FieldByName(u"Int").SetAsInteger(n);
      values[way] << twice->AsVariant() << label->AsVariant();
      Table.Cancel();
    }
  }
  EXPECT_EQ(values[0], values[1]);
  EXPECT_EQ(values[1][0], Long(42));
  EXPECT_EQ(values[1][1], QVariant(QString("n=21")));
  ASSERT_EQ(errors.size() % 2, 0);
  const qsizetype half = errors.size() / 2;
  EXPECT_EQ(errors.mid(0, half), errors.mid(half));
  EXPECT_TRUE(
      errors.contains("Value of field 'Label' is too long: 7 bytes, at most 6 bytes allowed"));
}

}  // namespace kura
