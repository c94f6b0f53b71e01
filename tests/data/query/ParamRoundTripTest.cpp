// Query parameters through the engine and back: INSERT ... VALUES with
// parameters, then SELECT, for the texts the packing rules single out.
#include <gtest/gtest.h>

#include "data/components/TKuraDatabase.h"
#include "data/components/TKuraSession.h"
#include "data/framework/TParam.h"
#include "data/query/TKuraQuery.h"
#include "tests/data/components/ComponentTestSupport.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

using test::DatabaseErrorOf;

// Each test gets a database in a fresh temporary directory holding table t, whose columns cover a
// plain text, a fixed char, a memo and a decimal with four places. The one Query runs every
// statement in turn.
class ParamRoundTripTest : public ::testing::Test {
 protected:
  // The session, database and query are tied together by the shared session name. The database
  // must be open before the query can run the CREATE TABLE.
  ParamRoundTripTest() {
    Session.SetSessionName("ParamSession");
    Database.SetSessionName("ParamSession");
    Database.SetDatabaseName("ParamDB");
    Database.SetDirectory(QString::fromStdString(Dir.Path().string()));
    Database.Open();
    Query.SetSessionName("ParamSession");
    Query.SetDatabaseName("ParamDB");
    Query.SetSQLText(QStringLiteral(
        "CREATE TABLE t (n INTEGER, s VARCHAR(40), c CHAR(6), m MEMO, d DECIMAL(12, 4))"));
    Query.ExecSQL();
  }

  // Every parameter gets a type before assign runs: the texts are set to empty strings, c is
  // marked fixed-char and d is set to zero. A test then sets only the values it checks, and the
  // rest never stay untyped, which would be refused.
  void Insert(int n, const std::function<void(TParams&)>& assign) {
    Query.SetSQLText(QStringLiteral("INSERT INTO t (n, s, c, m, d) VALUES (:n, :s, :c, :m, :d)"));
    Query.ParamByName("n").SetAsInteger(n);
    for (const char* name : {"s", "c", "m"}) Query.ParamByName(name).SetAsString(QString());
    Query.ParamByName("c").SetDataType(TFieldType::ftFixedChar);
    Query.ParamByName("d").SetAsBCD(0);
    assign(Query.Params());
    Query.ExecSQL();
  }

  // Column `column` of row n, or null.
  QVariant Select(int n, const char* column) {
    // The column name is pasted into the text and only n is a parameter. Setting the text rebuilds
    // the parameter list, so n is set afterwards.
    Query.SetSQLText(QStringLiteral("SELECT %1 FROM t WHERE n = :n").arg(column));
    Query.ParamByName("n").SetAsInteger(n);
    Query.Open();
    EXPECT_EQ(Query.RecordCount(), 1);
    const TField& field = *Query.Fields()[0];
    // A null field comes back as an invalid QVariant, so tests can check isValid.
    const QVariant value = field.IsNull() ? QVariant() : field.AsVariant();
    Query.Close();
    return value;
  }

  test::TempDir Dir;
  TKuraSession Session;
  TKuraDatabase Database;
  TKuraQuery Query;
};

TEST_F(ParamRoundTripTest, LongJapaneseTextTravelsAsAMemo) {
  QString text;
  // The text is 600 characters cycling through 80 consecutive kana. At more than 512 characters it
  // is packed as a memo, not a string.
  for (int i = 0; i < 600; ++i) text += QChar(char16_t(u'あ' + i % 80));
  Insert(1, [&](TParams& params) { params.ParamByName(u"m").SetAsString(text); });
  EXPECT_EQ(Select(1, "m").toString(), text);
  // The same long text also works as a comparison parameter in a WHERE clause.
  Query.SetSQLText(QStringLiteral("SELECT n FROM t WHERE m = :m"));
  Query.ParamByName("m").SetAsString(text);
  Query.Open();
  EXPECT_EQ(Query.RecordCount(), 1);
  Query.Close();
}

TEST_F(ParamRoundTripTest, TextsAreTrimmedEmptyOnesAreNullAndDecimalsKeepFour) {
  Insert(1, [](TParams& params) {
    // A plain string drops its trailing spaces, while the fixed-char value keeps them. DECIMAL(12,
    // 4) rounds 12.34567 to 12.3457.
    params.ParamByName(u"s").SetAsString(QStringLiteral("予定  "));
    params.ParamByName(u"c").SetValue(QStringLiteral("ab  "));
    params.ParamByName(u"d").SetAsBCD(12.34567);
  });
  // A text of only spaces trims to nothing and is stored as null.
  Insert(2, [](TParams& params) { params.ParamByName(u"s").SetAsString(QStringLiteral("   ")); });
  EXPECT_EQ(Select(1, "s").toString(), QStringLiteral("予定"));
  EXPECT_EQ(Select(1, "c").toString(), QStringLiteral("ab  "));
  EXPECT_DOUBLE_EQ(Select(1, "d").toDouble(), 12.3457);
  EXPECT_FALSE(Select(2, "s").isValid());
  // Row 2's m kept the empty string Insert gave it, so it is null as well.
  EXPECT_FALSE(Select(2, "m").isValid());
}

TEST_F(ParamRoundTripTest, AParameterWithoutATypeIsRefused) {
  Query.SetSQLText(QStringLiteral("INSERT INTO t (n, s) VALUES (1, :s)"));
  // After the SQL is replaced, s has neither a value nor a type, so packing refuses it before the
  // engine runs.
  EXPECT_EQ(DatabaseErrorOf([&] { Query.ExecSQL(); }), "No parameter type for parameter 's'");
  // Clear leaves s null. Once it has ftString as its type, the null value is accepted and stored.
  Query.ParamByName("s").Clear();
  Query.ParamByName("s").SetDataType(TFieldType::ftString);
  Query.ExecSQL();
  EXPECT_FALSE(Select(1, "s").isValid());
}

}  // namespace
}  // namespace kura
