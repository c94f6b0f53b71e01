// Dot-commands that change what statements print (.timer, .plan) and the
// delimited-text transfer (.export, .import).
#include <gtest/gtest.h>

#include <regex>

#include "tests/tools/kura/ShellFixture.h"

namespace kura::test {
namespace {

// The regex checks three outputs in order. The first is timed, with seconds to three decimals. The
// second carries a plan that mentions the condition "x > 1", matched by [^]*, which also spans
// newlines. The last has neither, which shows both switches turned off.
TEST_F(ShellFixture, TimerAndPlanFollowEachStatementWhileOn) {
  const TShellRun run =
      Run("CREATE TABLE a (x INTEGER);\nINSERT INTO a VALUES (2);\n.timer on\n"
          "SELECT x FROM a;\n.timer off\n.plan on\nSELECT x FROM a WHERE x > 1;\n.plan off\n"
          "SELECT x FROM a;",
          {.Tsv = true});
  ASSERT_EQ(run.Err, "");
  const std::regex shape(
      "x\n2\nTime: [0-9]+\\.[0-9]{3} s\n"  // timed
      "x\n2\n[^]*x > 1[^]*\n"              // with its plan
      "x\n2\n");                           // neither
  EXPECT_TRUE(std::regex_match(run.Out, shape)) << run.Out;
}

// Exports with a header line, then imports into a second table with the same columns. The
// non-ASCII text must survive the round trip, and NULL must come back as NULL, printed as \N in
// TSV.
TEST_F(ShellFixture, ExportThenImportCopiesTheRows) {
  const std::string file = Dir.File("a.tsv");
  const TShellRun run =
      Run("CREATE TABLE a (x INTEGER, s VARCHAR(10));\n"
          "INSERT INTO a VALUES (1, '日記');\nINSERT INTO a VALUES (2, NULL);\n"
          ".export a \"" +
              file +
              "\" tsv headers\n"
              "CREATE TABLE b (x INTEGER, s VARCHAR(10));\n"
              ".import b \"" +
              file +
              "\" tsv headers\n"
              "SELECT x, s FROM b ORDER BY x;",
          {.Tsv = true});
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out, "2 rows exported\n2 rows imported\nx\ts\n1\t日記\n2\t\\N\n");
}

// With KeepGoing, the unknown format word is reported with its script position. An import into a
// table that does not exist makes the run fail.
TEST_F(ShellFixture, TransferArgumentsAreChecked) {
  const TShellRun run =
      Run("CREATE TABLE a (x INTEGER);\n.export a f.txt xml", {.KeepGoing = true});
  EXPECT_EQ(run.Err, "ERROR: unknown argument xml (csv, tsv or headers) (line 2, column 1)\n");
  EXPECT_TRUE(Run(".import nosuch f.txt").Failed);
}

}  // namespace
}  // namespace kura::test
