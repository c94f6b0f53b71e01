// .schema output recreates the table: run after the table was dropped it
// gives a table with the same structure and the same .schema text.
#include <gtest/gtest.h>

#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/ddl/TKuraSqlOpenTable.h"
#include "tests/tools/kura/ShellFixture.h"

namespace kura::test {
namespace {

TKuraTableCreateParams Describe(TKuraDatabaseManager& database, const std::string& name) {
  TKuraSqlOpenTable open(database, name, false);
  TKuraTableCreateParams params = open.Table().DescribeTable();
  open.Close();
  return params;
}

void ExpectSameIndex(const TKuraIndexDefinition& a, const TKuraIndexDefinition& b) {
  EXPECT_EQ(a.IndexName, b.IndexName);
  EXPECT_EQ(a.KeyUnique, b.KeyUnique);
  EXPECT_EQ(a.KeyDescending, b.KeyDescending);
  EXPECT_EQ(a.KeyCaseInsensitive, b.KeyCaseInsensitive);
  EXPECT_EQ(a.KeyCompressionType, b.KeyCompressionType);
  EXPECT_EQ(a.NoKeyStatistics, b.NoKeyStatistics);
  ASSERT_EQ(a.KeyFieldCount, b.KeyFieldCount);
  for (size_t i = 0; i < a.KeyFieldCount; ++i) {
    EXPECT_EQ(a.KeyFields[i], b.KeyFields[i]);
    EXPECT_EQ(a.KeyDescendingFields[i], b.KeyDescendingFields[i]);
  }
}

void ExpectSameTable(const TKuraTableCreateParams& a, const TKuraTableCreateParams& b) {
  ASSERT_EQ(a.Fields.size(), b.Fields.size());
  for (size_t i = 0; i < a.Fields.size(); ++i) {
    const TKuraFieldDefinition& f = a.Fields[i];
    const TKuraFieldDefinition& g = b.Fields[i];
    SCOPED_TRACE(f.FieldName);
    EXPECT_EQ(f.FieldName, g.FieldName);
    EXPECT_EQ(f.DataType, g.DataType);
    EXPECT_EQ(f.SubType, g.SubType);
    EXPECT_EQ(f.Length, g.Length);
    EXPECT_EQ(f.Decimals, g.Decimals);
    EXPECT_EQ(f.Required, g.Required);
    EXPECT_EQ(f.Default, g.Default);
    EXPECT_EQ(f.Minimum, g.Minimum);
    EXPECT_EQ(f.Maximum, g.Maximum);
    EXPECT_EQ(f.Description, g.Description);
    EXPECT_EQ(f.CharCase, g.CharCase);
    EXPECT_EQ(f.Compression, g.Compression);
  }
  ExpectSameIndex(a.Primary, b.Primary);
  ASSERT_EQ(a.Secondary.size(), b.Secondary.size());
  for (size_t i = 0; i < a.Secondary.size(); ++i) ExpectSameIndex(a.Secondary[i], b.Secondary[i]);
  EXPECT_EQ(a.TextIndexFields, b.TextIndexFields);
  EXPECT_EQ(a.LocaleID, b.LocaleID);
  EXPECT_EQ(a.UserMajorVersion, b.UserMajorVersion);
  EXPECT_EQ(a.UserMinorVersion, b.UserMinorVersion);
  EXPECT_EQ(a.IndexPageSize, b.IndexPageSize);
  EXPECT_EQ(a.BlobBlockSize, b.BlobBlockSize);
  EXPECT_EQ(a.Description, b.Description);
}

struct TSchemaCase {
  const char* Name;
  const char* Script;  // creates table "t"
};

const TSchemaCase kSchemas[] = {
    {"EveryType",
     "CREATE TABLE t (\"ID\" AUTOINC, s VARCHAR(40), c CHAR(3), w WIDECHAR(10), g GUID,"
     " d DATE, tm TIME, ts TIMESTAMP, b BOOLEAN, si SMALLINT, wd WORD, i INTEGER,"
     " li LARGEINT, f FLOAT, m MONEY, n DECIMAL(20,4), by BYTES(8), vb VARBYTES(12),"
     " bl BLOB, me MEMO, gr GRAPHIC)"},
    {"EveryColumnOptionAndKeyFlag",
     "CREATE TABLE t (\n"
     "  \"ID\" INTEGER DESCRIPTION 'the key' NOT NULL,\n"
     "  name VARCHAR(30) DESCRIPTION 'it''s' NOT NULL DEFAULT 'x' MIN 'a' MAX 'zz'"
     " CHARCASE UPPER,\n"
     "  code CHAR(4) NULLABLE CHARCASE LOWER,\n"
     "  n INTEGER DEFAULT -5 MIN -10 MAX 100,\n"
     "  f FLOAT DEFAULT 1.5 MIN -2.5E10,\n"
     "  c DECIMAL(12,2) DEFAULT 1.25 MAX '99.5',\n"
     "  d DATE DEFAULT CURRENT_DATE MIN '2000-01-01',\n"
     "  tm TIME DEFAULT CURRENT_TIME MIN '08:00' MAX '17:30:15.5',\n"
     "  ts TIMESTAMP DEFAULT CURRENT_TIMESTAMP MIN '2000-01-01 00:00',\n"
     "  b BOOLEAN DEFAULT TRUE,\n"
     "  g GUID DEFAULT CURRENT_GUID,\n"
     "  s VARCHAR(10) DESCRIPTION '日本語の説明' DEFAULT '日記' MAX '123',\n"
     "  bl BLOB COMPRESS 6,\n"
     "  me MEMO,\n"
     "  NOCASE PRIMARY KEY (\"ID\", name DESC) COMPRESS FULL NOKEYSTATS\n"
     "  TEXT INDEX (name, me) DESCRIPTION 'a ''table''' INDEX PAGE SIZE 8192\n"
     "  BLOB BLOCK SIZE 1024 LOCALE CODE 1041 USER MAJOR VERSION 3 USER MINOR VERSION 7);\n"
     "CREATE UNIQUE NOCASE INDEX byN ON t (n DESC, d) COMPRESS DUPBYTE NOKEYSTATS;\n"
     "CREATE NOCASE INDEX \"by \"\"s\"\"\" ON t (s) COMPRESS TRAILBYTE;\n"
     "CREATE INDEX byD ON t (d DESC, RecordID);"},
    // The first index clause of the statement is the primary index: a
    // column-level UNIQUE there names it after its column.
    {"ColumnUniqueNamesThePrimary",
     "CREATE TABLE t (a INTEGER, code CHAR(4) NOT NULL UNIQUE DEFAULT 'x', b INTEGER UNIQUE)"},
    {"TableDescriptionWithoutKey",
     "CREATE TABLE t (a INTEGER DESCRIPTION 'column', DESCRIPTION 'table')"},
    {"ColumnPrimaryKey", "CREATE TABLE t (a INTEGER PRIMARY KEY, b VARCHAR(5) UNIQUE)"},
    {"QuotedNames",
     "CREATE TABLE t (\"it\"\"s\" INTEGER, \"予定 日\" DATE, PRIMARY KEY (\"予定 日\"))"},
};

// Create, .schema, drop, run the printed text: the table comes back with
// the same definitions and prints the same text.
class SchemaRoundTrip : public ShellFixture, public ::testing::WithParamInterface<TSchemaCase> {};

TEST_P(SchemaRoundTrip, RecreatesAnIdenticalTable) {
  ASSERT_EQ(Run(GetParam().Script).Err, "");
  const TKuraTableCreateParams made = Describe(Db.Database(), "t");
  const TShellRun schema = Run(".schema t");
  ASSERT_EQ(schema.Err, "");
  ASSERT_EQ(Run("DROP TABLE t").Err, "");
  const TShellRun again = Run(schema.Out);
  ASSERT_EQ(again.Err, "") << schema.Out;
  ExpectSameTable(made, Describe(Db.Database(), "t"));
  EXPECT_EQ(Run(".schema t").Out, schema.Out);
}

INSTANTIATE_TEST_SUITE_P(Shell, SchemaRoundTrip, ::testing::ValuesIn(kSchemas),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ShellFixture, SchemaTextOfASmallTable) {
  Run("CREATE TABLE t (a INTEGER NOT NULL, b VARCHAR(20), PRIMARY KEY (a));"
      "CREATE INDEX byB ON t (b DESC);");
  EXPECT_EQ(Run(".schema t").Out,
            "CREATE TABLE \"t\" (\n"
            "  \"a\" INTEGER NOT NULL,\n"
            "  \"b\" VARCHAR(20),\n"
            "  PRIMARY KEY (\"a\")\n"
            "  INDEX PAGE SIZE 4096\n"
            "  BLOB BLOCK SIZE 512\n"
            "  LOCALE CODE 0\n"
            "  USER MAJOR VERSION 1\n"
            "  USER MINOR VERSION 0\n"
            ");\n"
            "CREATE INDEX \"byB\" ON \"t\" (\"b\" DESC);\n");
  EXPECT_EQ(Run(".indexes t").Out, "(primary) (\"a\") UNIQUE\nbyB (\"b\" DESC)\n");
}

TEST_F(ShellFixture, SchemaOfAMissingTableFails) {
  const TShellRun run = Run(".schema nosuch");
  EXPECT_TRUE(run.Failed);
  EXPECT_TRUE(run.Err.starts_with("ERROR ")) << run.Err;
}

}  // namespace
}  // namespace kura::test
