// .schema output recreates the table: run after the table was dropped it
// gives a table with the same structure (text-index word lists and the
// last auto-increment value included) and the same .schema text. What it
// cannot carry (an encrypted table's password, line breaks in a
// description) is said in a comment and a note on the error stream.
#include <gtest/gtest.h>

#include "engine/index/TKuraTextIndexer.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/ddl/TKuraSqlOpenTable.h"
#include "tests/support/TestField.h"
#include "tests/tools/kura/ShellFixture.h"

namespace kura::test {
namespace {

// The table's definitions with its word lists (the engine's defaults when
// it keeps none).
TKuraTableCreateParams Describe(TKuraDatabaseManager& database, const std::string& name) {
  TKuraSqlOpenTable open(database, name, false);
  TKuraTableCreateParams params = open.Table().DescribeTable();
  params.TextIndexParams = TKuraTextIndexer::ReadParams(open.Table().IndexFile());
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
  EXPECT_EQ(a.LastAutoIncID, b.LastAutoIncID);
  EXPECT_EQ(a.Encrypted, b.Encrypted);
  ASSERT_TRUE(a.TextIndexParams && b.TextIndexParams);
  EXPECT_EQ(a.TextIndexParams->StopWords, b.TextIndexParams->StopWords);
  EXPECT_EQ(a.TextIndexParams->SpaceChars, b.TextIndexParams->SpaceChars);
  EXPECT_EQ(a.TextIndexParams->IncludeChars, b.TextIndexParams->IncludeChars);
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
    // Control characters, a quote, UTF-8 stop words and bytes from 128 on
    // their own (no #n gives those).
    {"TextIndexWordLists",
     "CREATE TABLE t (a VARCHAR(20), m MEMO, TEXT INDEX (a, m)"
     " STOP WORDS 'and or 日記 it''s' + #9 + 'x'"
     " SPACE CHARS ' ,;' + #9 + #10 + #13 + #127"
     " INCLUDE CHARS 'abcXYZ_''' + '\x80\xbf\xfe\xff')"},
    {"OneWordListDiffers", "CREATE TABLE t (m MEMO, TEXT INDEX (m) INCLUDE CHARS 'abc')"},
    {"WordListsWithoutTextIndexedFields",
     "CREATE TABLE t (a INTEGER, TEXT INDEX () STOP WORDS 'x y')"},
    {"LastAutoIncGiven", "CREATE TABLE t (id AUTOINC, a INTEGER LAST AUTOINC 41)"},
    {"LastAutoIncReached",
     "CREATE TABLE t (id AUTOINC, a INTEGER);"
     "INSERT INTO t (a) VALUES (1); INSERT INTO t (id, a) VALUES (2000000000, 2)"},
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

TEST_F(ShellFixture, RecreatedTableNumbersOn) {
  ASSERT_EQ(Run("CREATE TABLE t (id AUTOINC, a INTEGER);"
                "INSERT INTO t (a) VALUES (1); INSERT INTO t (a) VALUES (2)")
                .Err,
            "");
  const TShellRun schema = Run(".schema t");
  ASSERT_EQ(Run("DROP TABLE t").Err, "");
  ASSERT_EQ(Run(schema.Out + "INSERT INTO t (a) VALUES (3)").Err, "");
  EXPECT_EQ(Run("SELECT id FROM t", {.Tsv = true}).Out, "id\n3\n");
}

// The password is never printed: a comment stands where ENCRYPTED WITH
// must go, and a note says so. As printed the text makes the table
// unencrypted; with the clause put in, encrypted again.
TEST_F(ShellFixture, EncryptedTableLeavesThePasswordOut) {
  ASSERT_EQ(Run("CREATE TABLE t (a INTEGER, b VARCHAR(9), PRIMARY KEY (a)"
                " LOCALE CODE 0 ENCRYPTED WITH 'sekrit' USER MAJOR VERSION 2)")
                .Err,
            "");
  const TKuraTableCreateParams made = Describe(Db.Database(), "t");
  const TShellRun schema = Run(".schema t");
  EXPECT_FALSE(schema.Failed);
  EXPECT_EQ(schema.Out.find("sekrit"), std::string::npos) << schema.Out;
  const std::string comment =
      "  -- encrypted: add ENCRYPTED WITH '<password>' here to recreate it encrypted\n";
  const size_t at = schema.Out.find(comment);
  ASSERT_NE(at, std::string::npos) << schema.Out;
  EXPECT_EQ(schema.Err,
            "note: table \"t\" is encrypted: its password is not shown; add ENCRYPTED WITH "
            "'<password>' where the comment says\n");

  ASSERT_EQ(Run("DROP TABLE t").Err, "");
  ASSERT_EQ(Run(schema.Out).Err, "");
  EXPECT_FALSE(Describe(Db.Database(), "t").Encrypted);
  EXPECT_EQ(Run(".schema t").Err, "");

  std::string withPassword = schema.Out;
  withPassword.replace(at, comment.size(), "  ENCRYPTED WITH 'sekrit'\n");
  ASSERT_EQ(Run("DROP TABLE t").Err, "");
  ASSERT_EQ(Run(withPassword).Err, "") << withPassword;
  ExpectSameTable(made, Describe(Db.Database(), "t"));
  EXPECT_EQ(Run(".schema t").Out, schema.Out);
}

// A session without the password cannot read the structure; .password
// gives it.
TEST_F(ShellFixture, PasswordCommandOpensAnEncryptedTable) {
  ASSERT_EQ(Run("CREATE TABLE t (a INTEGER ENCRYPTED WITH 'sekrit')").Err, "");
  Db.Database().Session().DeleteAllPasswords();
  const TShellRun refused = Run(".schema t");
  EXPECT_TRUE(refused.Failed);
  EXPECT_TRUE(refused.Err.starts_with("ERROR 10498")) << refused.Err;
  const TShellRun schema = Run(".password sekrit\n.schema t");
  EXPECT_FALSE(schema.Failed) << schema.Err;
  EXPECT_TRUE(schema.Out.starts_with("CREATE TABLE \"t\"")) << schema.Out;
}

// Descriptions with line breaks, which no quoted text can hold, made
// through the engine: written with blanks in their place, said in a
// comment and a note; the rest of the table comes back unchanged.
TEST_F(ShellFixture, DescriptionLineBreaksBecomeBlanks) {
  TKuraTableCreateParams params;
  params.Fields = {Field("a", dtInteger), Field("b", dtString, 10)};
  params.Fields[1].Description = "one\ntwo";
  params.Description = "first\r\nsecond\rthird";
  Db.Database().CreateTable("t", params);
  TKuraTableCreateParams expected = Describe(Db.Database(), "t");

  const TShellRun schema = Run(".schema t");
  EXPECT_FALSE(schema.Failed);
  const std::string because =
      "had line breaks, written as blanks (a quoted text cannot span lines)";
  EXPECT_NE(schema.Out.find("  -- the description of \"b\" " + because +
                            "\n  \"b\" VARCHAR(10) DESCRIPTION 'one two'"),
            std::string::npos)
      << schema.Out;
  EXPECT_NE(schema.Out.find("  -- the table's description " + because +
                            "\n  DESCRIPTION 'first second third'\n"),
            std::string::npos)
      << schema.Out;
  EXPECT_EQ(schema.Err, "note: table \"t\": the description of \"b\" " + because +
                            "\nnote: table \"t\": the table's description " + because + "\n");

  ASSERT_EQ(Run("DROP TABLE t").Err, "");
  ASSERT_EQ(Run(schema.Out).Err, "") << schema.Out;
  expected.Fields[1].Description = "one two";
  expected.Description = "first second third";
  ExpectSameTable(expected, Describe(Db.Database(), "t"));
}

// Word lists only the engine can set: a stop word with a blank inside
// (the statement splits the list at blanks) is noted, not hidden.
TEST_F(ShellFixture, UnwritableWordListsAreNoted) {
  TKuraTableCreateParams params;
  params.Fields = {Field("m", dtBlob, 0, sbMemo)};
  params.TextIndexFields = {1};
  params.TextIndexParams = TKuraTextIndexParams::Defaults();
  params.TextIndexParams->StopWords = {"new york", "the"};
  Db.Database().CreateTable("t", params);
  const TShellRun schema = Run(".schema t");
  EXPECT_FALSE(schema.Failed);
  EXPECT_NE(schema.Out.find("    STOP WORDS 'new york the'\n"), std::string::npos) << schema.Out;
  EXPECT_EQ(schema.Err,
            "note: table \"t\": its text-index word lists hold what no statement can set (an "
            "empty list or set, a blank inside a stop word, character 0); written without it\n");
}

TEST_F(ShellFixture, SchemaOfAMissingTableFails) {
  const TShellRun run = Run(".schema nosuch");
  EXPECT_TRUE(run.Failed);
  EXPECT_TRUE(run.Err.starts_with("ERROR ")) << run.Err;
}

}  // namespace
}  // namespace kura::test
