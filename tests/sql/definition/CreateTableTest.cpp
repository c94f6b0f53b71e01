// CREATE TABLE: every type name, column and table options, where the
// indexes go, and what a failed or repeated creation leaves behind.
#include <gtest/gtest.h>

#include "engine/types/KuraDataTypes.h"
#include "tests/sql/support/SqlFixture.h"

namespace kura::test {
namespace {

// No setup: each test starts with no tables, which FailedCreationLeavesNoFiles relies on.
class CreateTableTest : public SqlFixture, public ::testing::Test {};

// All 31 type names go into one table, one column each, named c0, c1 and so on in list order.
TEST_F(CreateTableTest, EveryTypeNameGivesItsTypeSubtypeAndLength) {
  struct TCase {
    const char* Type;
    uint8_t DataType, SubType;
    uint16_t Length;
    uint8_t Decimals;
  };
  // CHAR(1 + 1) shows that the length is an evaluated expression (2). DECIMAL(20, 3) keeps only
  // the scale, as Decimals with length 0, and FLOAT(10, 2) keeps neither argument. GUID gets
  // length 38 with no argument given.
  const std::vector<TCase> cases = {
      {"SMALLINT", dtSmallInt, 0, 0, 0},
      {"WORD", dtWord, 0, 0, 0},
      {"INTEGER", dtInteger, 0, 0, 0},
      {"INT", dtInteger, 0, 0, 0},
      {"INTEGER IDENTITY", dtInteger, sbAutoInc, 0, 0},
      {"LARGEINT", dtLargeInt, 0, 0, 0},
      {"AUTOINC", dtInteger, sbAutoInc, 0, 0},
      {"DECIMAL(20, 3)", dtBCD, 0, 0, 3},
      {"NUMERIC", dtBCD, 0, 0, 0},
      {"FLOAT(10, 2)", dtFloat, 0, 0, 0},
      {"MONEY", dtFloat, sbMoney, 0, 0},
      {"CHARACTER(3)", dtString, sbFixedChar, 3, 0},
      {"CHAR(1 + 1)", dtString, sbFixedChar, 2, 0},
      {"VARCHAR(512)", dtString, 0, 512, 0},
      {"WIDECHAR(256)", dtString, sbWideChar, 256, 0},
      {"GUID", dtString, sbGuid, 38, 0},
      {"BYTES(16)", dtBytes, 0, 16, 0},
      {"BINARY(4)", dtBytes, 0, 4, 0},
      {"VARBYTES(100)", dtVarBytes, 0, 100, 0},
      {"VARBINARY(9)", dtVarBytes, 0, 9, 0},
      {"DATE", dtDate, 0, 0, 0},
      {"TIME", dtTime, 0, 0, 0},
      {"TIMESTAMP", dtTimestamp, 0, 0, 0},
      {"BOOLEAN", dtBoolean, 0, 0, 0},
      {"BOOL", dtBoolean, 0, 0, 0},
      {"BIT", dtBoolean, 0, 0, 0},
      {"BLOB", dtBlob, 0, 0, 0},
      {"LONGVARBINARY", dtBlob, 0, 0, 0},
      {"MEMO", dtBlob, sbMemo, 0, 0},
      {"LONGVARCHAR", dtBlob, sbMemo, 0, 0},
      {"GRAPHIC", dtBlob, sbGraphic, 0, 0},
  };
  // Gives "CREATE TABLE t (c0 SMALLINT, c1 WORD, ..." with a comma before every column but the
  // first.
  std::string sql = "CREATE TABLE t (";
  for (size_t i = 0; i < cases.size(); ++i) {
    sql += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].Type;
  }
  Exec(sql + ")");
  TOpen t(Database, "t");
  // Checking the count first keeps the indexed loop below from reading past the fields.
  ASSERT_EQ(t.Fields().size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // Names the type in any failure from this pass of the loop.
    SCOPED_TRACE(cases[i].Type);
    const TKuraFieldDefinition& f = t.Fields()[i];
    EXPECT_EQ(f.FieldName, "c" + std::to_string(i));
    EXPECT_EQ(f.DataType, cases[i].DataType);
    EXPECT_EQ(f.SubType, cases[i].SubType);
    EXPECT_EQ(f.Length, cases[i].Length);
    EXPECT_EQ(f.Decimals, cases[i].Decimals);
  }
}

// Column options come in mixed order and over several lines, and each is checked on the definition
// it belongs to.
TEST_F(CreateTableTest, ColumnOptionsReachTheFieldDefinitions) {
  Exec(
      "CREATE TABLE t (\n"
      "  \"Description\" VARCHAR(20) DESCRIPTION 'The name' NOT NULL DEFAULT 'none' "
      "CHARCASE UPPER,\n"
      "  n INTEGER NULLABLE DEFAULT -5 MIN -10 MAXIMUM +99,\n"
      "  d DATE DEFAULT CURRENT_DATE,\n"
      "  m MEMO COMPRESS 6)");
  TOpen t(Database, "t");
  const auto& f = t.Fields();
  ASSERT_EQ(f.size(), 4u);
  EXPECT_EQ(f[0].FieldName, "Description");  // a quoted word is a column, not an option
  EXPECT_EQ(f[0].Description, "The name");
  EXPECT_TRUE(f[0].Required);
  EXPECT_EQ(f[0].Default, "none");
  // CHARCASE UPPER is stored as 2.
  EXPECT_EQ(f[0].CharCase, 2);
  EXPECT_FALSE(f[1].Required);
  // Default, minimum and maximum keep their text as written, signs included, so +99 stays "+99".
  EXPECT_EQ(f[1].Default, "-5");
  EXPECT_EQ(f[1].Minimum, "-10");
  EXPECT_EQ(f[1].Maximum, "+99");
  // CURRENT_DATE is kept as the word, not turned into a date.
  EXPECT_EQ(f[2].Default, "CURRENT_DATE");
  EXPECT_EQ(f[3].Compression, 6);
}

TEST_F(CreateTableTest, TableOptionsReachTheHeaders) {
  // The session holds the same password the ENCRYPTED WITH clause names before the table is
  // created and then opened.
  Session.AddPassword("secret");
  Exec(
      "CREATE TABLE t (a INTEGER, b VARCHAR(10), m MEMO, "
      "NOCASE PRIMARY KEY (b DESC, a) COMPRESS TRAILBYTE NOKEYSTATS "
      "DESCRIPTION 'Things' INDEX PAGE SIZE 8192 BLOB BLOCK SIZE 1024 LOCALE CODE 1041 "
      "ENCRYPTED WITH 'secret' USER MINOR VERSION 7 USER MAJOR VERSION 3 LAST AUTOINC 41)");
  TOpen t(Database, "t");
  const TKuraDataFileHeader& header = t->DataFile().FileHeader();
  EXPECT_EQ(header.GetLocaleID(), 1041u);
  EXPECT_EQ(header.UserMajorVersion(), 3);
  EXPECT_EQ(header.UserMinorVersion(), 7);
  EXPECT_EQ(header.IndexPageSize(), 8192);
  EXPECT_EQ(header.BlobBlockSize(), 1024);
  EXPECT_EQ(header.Description(), "Things");
  EXPECT_TRUE(header.Encrypted());
  const TKuraIndexDefinition& primary = t.Index(0);
  EXPECT_TRUE(primary.KeyCaseInsensitive);
  EXPECT_EQ(primary.KeyCompressionType, kcTrailByte);
  EXPECT_TRUE(primary.NoKeyStatistics);
  // b DESC comes first, so key field 0 is column 2 and is descending, and a follows ascending.
  EXPECT_EQ(primary.KeyFieldCount, 2);
  EXPECT_EQ(primary.KeyFields[0], 2);
  EXPECT_TRUE(primary.KeyDescendingFields[0]);
  EXPECT_FALSE(primary.KeyDescendingFields[1]);
}

// The first UNIQUE column becomes the primary index and a later one a secondary index named after
// its column. A table with no key clause gets a primary index on the record ID.
TEST_F(CreateTableTest, FirstIndexClauseIsThePrimaryIndexTheRestSecondary) {
  Exec("CREATE TABLE plain (a INTEGER)");
  Exec("CREATE TABLE t (a INTEGER UNIQUE, b INTEGER, c VARCHAR(5) UNIQUE)");
  {
    TOpen plain(Database, "plain");
    EXPECT_EQ(plain.Index(0).KeyFieldCount, 1);
    EXPECT_EQ(plain.Index(0).KeyFields[0], -1);  // the record ID
  }
  TOpen t(Database, "t");
  EXPECT_EQ(t.Index(0).KeyFields[0], 1);
  EXPECT_TRUE(t.Index(0).KeyUnique);
  // b has no UNIQUE, so only c adds a secondary index.
  ASSERT_EQ(t->IndexFile().IndexCount(), 1);
  EXPECT_EQ(t.Index(1).IndexName, "c");
  EXPECT_EQ(t.Index(1).KeyFields[0], 3);
  EXPECT_TRUE(t.Index(1).KeyUnique);
}

// Creating over an existing table fails with 13060 even with other columns. With IF NOT EXISTS,
// lower-case keywords and the name T still find t, and the statement is skipped without error.
TEST_F(CreateTableTest, ExistingTableFailsUntouchedAndIfNotExistsSkipsIt) {
  Exec("CREATE TABLE t (a INTEGER)");
  const auto before = Files();
  EXPECT_EQ(ErrorOf("CREATE TABLE t (b VARCHAR(5), c MEMO)").Code, 13060);
  EXPECT_EQ(ErrorOf("create table IF NOT EXISTS T (b VARCHAR(5), c MEMO)").Code, 0);
  EXPECT_TRUE(Files() == before);
}

TEST_F(CreateTableTest, FailedCreationLeavesNoFiles) {
  // Every statement has a MEMO column, so the empty folder check covers a blob file too.
  const std::vector<std::string> failing = {
      "CREATE TABLE t (a INTEGER DEFAULT 'abc', m MEMO)",         // bad default
      "CREATE TABLE t (a INTEGER COMPRESS 3, m MEMO)",            // compression off a blob
      "CREATE TABLE t (a INTEGER, A VARCHAR(3), m MEMO)",         // duplicate name
      "CREATE TABLE t (a INTEGER, m MEMO) BLOB BLOCK SIZE 32",    // block too small
      "CREATE TABLE t (a INTEGER, m MEMO) ENCRYPTED WITH '   '",  // blank password
      "CREATE TABLE t (RecordID INTEGER, m MEMO)",                // reserved name
  };
  for (const std::string& sql : failing) {
    SCOPED_TRACE(sql);
    EXPECT_NE(ErrorOf(sql).Code, 0);
    // Checked after each statement, so a file left by any one of them fails under its own trace.
    EXPECT_TRUE(FileNames().empty());
  }
}

TEST_F(CreateTableTest, TablesInOtherFoldersAndInMemory) {
  TempDir other;
  // A quoted folder path before the backslash places the table in that folder instead of the
  // database folder.
  Exec("CREATE TABLE \"" + other.Path().string() + "\"\\far (a INTEGER)");
  EXPECT_TRUE(std::filesystem::exists(other.Path() / "far.dat"));
  // The Memory prefix creates the table without any file in the folder.
  Exec("CREATE TABLE Memory\\m (a INTEGER)");
  EXPECT_TRUE(FileNames().empty());
  // The in-memory table can be dropped by its name with the .dat extension. Dropping it again then
  // fails with 11010, the code the other tests get for a missing table.
  Exec("DROP TABLE \"Memory\\m.dat\"");
  EXPECT_EQ(ErrorOf("DROP TABLE Memory\\m").Code, 11010);
}

}  // namespace
}  // namespace kura::test
