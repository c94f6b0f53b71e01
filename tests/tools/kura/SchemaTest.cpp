// .schema output recreates the table: run into a fresh database it gives a
// table with the same structure and the same .schema text.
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
};

class SchemaRoundTrip : public ShellFixture, public ::testing::WithParamInterface<TSchemaCase> {};

TEST_P(SchemaRoundTrip, RecreatesAnIdenticalTable) {
  const TShellRun made = Run(GetParam().Script);
  ASSERT_EQ(made.Err, "");
  const TShellRun schema = Run(".schema t");
  ASSERT_EQ(schema.Err, "");

  TempDir other;
  TKuraShellDatabase copy(other.Path().string());
  std::ostringstream out, err;
  TKuraShell shell(copy.Database(), {}, out, err);
  shell.RunScript(schema.Out);
  ASSERT_EQ(err.str(), "") << schema.Out;
  ExpectSameTable(Describe(Db.Database(), "t"), Describe(copy.Database(), "t"));
  shell.RunScript(".schema t");
  EXPECT_EQ(out.str(), schema.Out);
}

INSTANTIATE_TEST_SUITE_P(Shell, SchemaRoundTrip, ::testing::ValuesIn(kSchemas),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ShellFixture, SchemaTextOfASmallTable) {
  Run("CREATE TABLE t (a INTEGER NOT NULL, b VARCHAR(20), PRIMARY KEY (a));"
      "CREATE INDEX byB ON t (b DESC);");
  EXPECT_EQ(Run(".schema t").Out,
            "CREATE TABLE \"t\" (\n"
            "  \"a\" INTEGER NOT NULL,\n"
            "  \"b\" VARCHAR(20)\n"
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
