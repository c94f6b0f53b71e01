// The full-text options of CREATE TABLE and ALTER TABLE (STOP WORDS, SPACE
// CHARS, INCLUDE CHARS) end up in the table's word-list settings, and its
// full-text index is built with them: a custom stop word gives no key, a
// custom space character splits words, a byte outside the include set is
// dropped. Options left out keep the engine's defaults; a rebuild without
// options keeps the table's settings.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/error/KuraErrorCodes.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraTextIndexer.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraTableManager.h"
#include "sql/core/KuraSqlKinds.h"
#include "sql/core/TKuraSqlContext.h"
#include "sql/ddl/KuraDdlStatements.h"
#include "tests/support/TempDir.h"

namespace kura::test {
namespace {

std::bitset<256> Bytes(const std::string& text) {
  std::bitset<256> set;
  for (const char c : text) set.set(static_cast<uint8_t>(c));
  return set;
}

class TextIndexOptionsTest : public ::testing::Test {
 protected:
  TextIndexOptionsTest() {
    Engine.SetActive(true);
    Session.SetPrivateDirectory(Private.Path().string());
  }

  // Runs one CREATE TABLE or ALTER TABLE statement (its first two words
  // name the kind) through parse, prepare and execute.
  void Run(uint8_t kind, const std::string& sql) {
    TKuraSqlContext context(Database);
    TKuraSqlParser& p = context.Parser();
    p.SetErrorInfo(KURA_SQLPARSE, "Test", "", "SQL statement");
    p.SetExpression(sql, 1, 1);
    p.NextToken();
    p.MarkStatement();
    p.MarkExpression();
    p.MarkStatementStart();
    p.NextToken();
    p.NextToken();
    std::unique_ptr<TKuraSqlStatement> statement = KuraNewDdlStatement(context, kind, "TABLE");
    statement->Parse();
    statement->Prepare();
    statement->Execute();
  }
  void Create(const std::string& options) {
    Run(skCreateTable, "CREATE TABLE T (ID INTEGER, Note VARCHAR(80) " + options + ")");
  }

  // The table's stored settings.
  TKuraTextIndexParams Params() {
    TKuraTableManager& table = Open();
    TKuraTextIndexParams params = TKuraTextIndexer::ReadParams(table.IndexFile());
    Database.CloseTable(table);
    return params;
  }
  // Writes one record per note, rebuilds the indexes and returns the
  // number of full-text keys.
  int64_t TextKeys(const std::vector<std::string>& notes) {
    TKuraTableManager& table = Open();
    for (const std::string& note : notes) {
      std::vector<uint8_t> record = table.DataFile().CreateRecord();
      table.DataFile().Fields().PutField(record, 2, TKuraValue::String(note));
      table.DataFile().InsertRecord(record);
    }
    TKuraIndexRebuilder(table).Rebuild();
    table.FlushBuffers(true, false);
    const int64_t keys = TKuraIndexTree(table.IndexFile(), TKuraIndexFile::TextSlot).KeyCount();
    Database.CloseTable(table);
    return keys;
  }

  TempDir Dir;
  TempDir Private;
  TKuraEngineInstance Engine;
  TKuraSessionManager& Session = Engine.Manager().StartSession();
  TKuraDatabaseManager& Database = Session.OpenDatabase("Test", Dir.Path().string());

 private:
  TKuraTableManager& Open() {
    return Database.OpenTable("T", "T", true, false, false, false, false, true);
  }
};

TEST_F(TextIndexOptionsTest, GivenOptionsAreStoredAndTheOthersStayDefault) {
  const TKuraTextIndexParams defaults = TKuraTextIndexParams::Defaults();
  struct TCase {
    const char* Name;
    const char* Options;
    std::vector<std::string> StopWords;
    std::bitset<256> SpaceChars, IncludeChars;
  };
  const std::vector<TCase> cases = {
      {"None", "", defaults.StopWords, defaults.SpaceChars, defaults.IncludeChars},
      {"StopWords",
       "STOP WORDS '  pear  plum '",
       {"pear", "plum"},
       defaults.SpaceChars,
       defaults.IncludeChars},
      {"SpaceChars", "SPACE CHARS ' ;'", defaults.StopWords, Bytes(" ;"), defaults.IncludeChars},
      {"IncludeChars", "INCLUDE CHARS 'abc'", defaults.StopWords, defaults.SpaceChars,
       Bytes("abc")},
      {"All",
       "STOP WORDS 'x' SPACE CHARS '#' INCLUDE CHARS 'xyz'",
       {"x"},
       Bytes("#"),
       Bytes("xyz")},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Create(std::string("TEXT INDEX (Note) ") + c.Options);
    const TKuraTextIndexParams params = Params();
    EXPECT_EQ(params.StopWords, c.StopWords);
    EXPECT_EQ(params.SpaceChars, c.SpaceChars);
    EXPECT_EQ(params.IncludeChars, c.IncludeChars);
    Database.DeleteTable("T");
  }
}

TEST_F(TextIndexOptionsTest, TheFullTextIndexIsBuiltWithTheTablesSettings) {
  // Defaults: "the" is a stop word, ';' and '-' split words: APPLE PEAR PLUM.
  Create("TEXT INDEX (Note)");
  EXPECT_EQ(TextKeys({"the apple;pear-plum"}), 3);
  Database.DeleteTable("T");
  // Here "apple" is the only stop word and only ';' and ' ' split; '-' is
  // kept and '!' dropped: THE, PEAR-PLUM.
  Create(
      "TEXT INDEX (Note) STOP WORDS 'apple' SPACE CHARS ' ;' "
      "INCLUDE CHARS 'abcdefghijklmnopqrstuvwxyz-'");
  EXPECT_EQ(TextKeys({"the apple;pear-plum!"}), 2);
}

TEST_F(TextIndexOptionsTest, AlterTableSetsNewOptionsAndKeepsTheOldOnesOtherwise) {
  Create("TEXT INDEX (Note) STOP WORDS 'pear'");
  Run(skAlterTable, "ALTER TABLE T ADD Extra INTEGER");
  EXPECT_EQ(Params().StopWords, std::vector<std::string>{"pear"});
  Run(skAlterTable, "ALTER TABLE T ADD More INTEGER TEXT INDEX (Note) STOP WORDS 'plum apple'");
  const TKuraTextIndexParams params = Params();
  EXPECT_EQ(params.StopWords, (std::vector<std::string>{"plum", "apple"}));
  EXPECT_EQ(params.SpaceChars, TKuraTextIndexParams::Defaults().SpaceChars);
  EXPECT_EQ(TextKeys({"apple pear plum"}), 1);
}

}  // namespace
}  // namespace kura::test
