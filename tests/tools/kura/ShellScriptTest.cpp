// Scripts through the shell: statements, dot-commands, errors with their
// positions, stopping and going on, interactive line feeding.
#include <gtest/gtest.h>

#include "tests/tools/kura/ShellFixture.h"

namespace kura::test {
namespace {

struct TScriptCase {
  const char* Name;
  const char* Script;
  bool KeepGoing;
  const char* Out;  // exact
  const char* Err;  // exact ("" none)
  bool Failed;
};

const TScriptCase kScripts[] = {
    {"TablesSorted", "CREATE TABLE b (x INTEGER);\nCREATE TABLE a (x INTEGER);\n.tables\n", false,
     "a\nb\n", "", false},
    {"LastStatementNeedsNoSemicolon", "CREATE TABLE a (x INTEGER)", false, "", "", false},
    {"EmptyStatementsPassedOver",
     "CREATE TABLE a (x INTEGER);;\n;CREATE TABLE b (x INTEGER);\n.tables", false, "a\nb\n", "",
     false},
    {"CommentsAroundCommands",
     "-- a table\n/* first */ CREATE TABLE a (x INTEGER); -- end\n"
     "  .tables\n",
     false, "a\n", "", false},
    {"KeepGoingRunsTheRestButFails",
     "CREATE TABLE b (x NOSUCHTYPE);\nCREATE TABLE c (x INTEGER);\n.tables\n", true, "c\n",
     "ERROR 11949: SQL parsing error - Expected SQL data type but instead found NOSUCHTYPE in "
     "CREATE TABLE SQL statement at line 1, column 19\n",
     true},
    {"ExecutionErrorGetsStatementPosition",
     "CREATE TABLE a (x INTEGER);\n\n   CREATE TABLE a (x INTEGER);", false, "", nullptr, true},
    {"UnknownCommand", "\n.nosuch\n", false, "",
     "ERROR: unknown command .nosuch (.help lists the commands) (line 2, column 1)\n", true},
    {"CommandArgumentsChecked", ".schema a b\n", false, "",
     "ERROR: usage: .schema [TABLE] (line 1, column 1)\n", true},
    {"ToggleNeedsOnOrOff", ".timer maybe\n", false, "",
     "ERROR: usage: .timer on|off (line 1, column 1)\n", true},
};

class ScriptTable : public ShellFixture, public ::testing::WithParamInterface<TScriptCase> {};

TEST_P(ScriptTable, OutputErrorsAndStatus) {
  const TScriptCase& c = GetParam();
  const TShellRun run = Run(c.Script, {.KeepGoing = c.KeepGoing});
  EXPECT_EQ(run.Out, c.Out);
  if (c.Err != nullptr) {
    EXPECT_EQ(run.Err, c.Err);
  }
  EXPECT_EQ(run.Failed, c.Failed);
}

INSTANTIATE_TEST_SUITE_P(Shell, ScriptTable, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ShellFixture, ExecutionErrorNamesTheStatementsLineAndColumn) {
  const TShellRun run = Run("CREATE TABLE a (x INTEGER);\n\n   CREATE TABLE a (x INTEGER);");
  EXPECT_TRUE(run.Err.starts_with("ERROR 13060: ")) << run.Err;
  EXPECT_TRUE(run.Err.ends_with("(line 3, column 4)\n")) << run.Err;
}

TEST_F(ShellFixture, ChangesPrintRowsAffected) {
  const TShellRun run =
      Run("CREATE TABLE a (x INTEGER);\nINSERT INTO a VALUES (1);\nINSERT INTO a VALUES (2);\n"
          "DELETE FROM a;\n",
          {.Changes = true});
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out, "Rows affected: 1\nRows affected: 1\nRows affected: 2\n");
}

TEST_F(ShellFixture, SelectResultsStreamAsTsv) {
  const TShellRun run =
      Run("CREATE TABLE a (x INTEGER, s VARCHAR(10), d DATE);\n"
          "INSERT INTO a VALUES (2, NULL, '2026-12-31');\n"
          "INSERT INTO a VALUES (1, '日記', NULL);\n"
          "SELECT x, s, d FROM a ORDER BY x;\n",
          {.Tsv = true});
  EXPECT_EQ(run.Err, "");
  EXPECT_EQ(run.Out, "x\ts\td\n1\t日記\t\\N\n2\t\\N\t2026-12-31\n");
}

// A SELECT of one table's plain columns is read straight from the table
// (a live result): the columns are the select list's, in its order and
// under its names, not the table's fields; a canned result of the same
// rows (an unindexed ORDER BY) prints the same.
TEST_F(ShellFixture, OneTableSelectsReadTheTableItself) {
  const std::string table =
      "CREATE TABLE a (x INTEGER, s VARCHAR(10), y INTEGER, PRIMARY KEY (x));\n"
      "INSERT INTO a VALUES (1, 'one', 10);\nINSERT INTO a VALUES (2, NULL, 20);\n"
      "INSERT INTO a VALUES (3, 'three', 30);\n";
  const struct {
    const char* Select;
    const char* Kind;
  } cases[] = {{"SELECT y AS z, s FROM a WHERE x >= 2;", "Result set will be live"},
               {"SELECT y AS z, s FROM a WHERE x >= 2 ORDER BY y;", "Result set will be canned"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Select);
    const TShellRun rows = Run(table + c.Select + "\nDROP TABLE a;", {.Tsv = true});
    EXPECT_EQ(rows.Err, "");
    EXPECT_EQ(rows.Out, "z\ts\n20\t\\N\n30\tthree\n");
    const TShellRun plan = Run(table + ".plan on\n" + c.Select + "\nDROP TABLE a;");
    EXPECT_EQ(plan.Err, "");
    EXPECT_NE(plan.Out.find(c.Kind), std::string::npos) << plan.Out;
  }
}

TEST_F(ShellFixture, NamedParametersAreRefused) {
  const TShellRun run = Run("CREATE TABLE a (x INTEGER);\nINSERT INTO a VALUES (:x);");
  EXPECT_TRUE(run.Failed);
  EXPECT_EQ(run.Err, "ERROR: the shell has no parameter values (line 2, column 1)\n");
}

// Interactive lines, each with whether a statement is still waiting after
// it. A statement runs once the splitter would end it at a ';' of its own
// (with the comments after it closed); the session gives exactly what the
// same lines give as a script, positions included. The lexer takes no line
// break inside a literal, so a quote left open at a line end makes the
// statement wait and then fail as a whole, never run in pieces.
TEST_F(ShellFixture, LinesRunWhenTheirStatementIsFinished) {
  const std::pair<const char*, bool> lines[] = {
      {"CREATE TABLE a (", true},
      {"  x VARCHAR(20));", false},
      {"INSERT INTO a VALUES ('x;y'", true},
      {"); /* and ;", true},
      {"*/", false},
      {"INSERT INTO a VALUES ('p;", true},
      {"q');", false},
      {"SELECT x FROM a;", false},
      {".tables", false},
      {"CREATE TABLE a (x INTEGER);", false},
  };
  const TKuraShellSettings settings{.Tsv = true, .KeepGoing = true};
  std::ostringstream out, err;
  TKuraShell shell(Db.Database(), settings, out, err);
  std::string script;
  for (const auto& [line, pending] : lines) {
    shell.FeedLine(line);
    EXPECT_EQ(shell.HasPending(), pending) << line;
    script += std::string(line) + "\n";
  }
  EXPECT_EQ(out.str(), "x\nx;y\na\n");
  EXPECT_EQ(err.str(),
            "ERROR 11949: SQL parsing error - Missing ' in INSERT SQL statement at line 6, "
            "column 26\nERROR 13060: The table 'a' already exists (line 10, column 1)\n");
  EXPECT_TRUE(shell.Failed());

  TempDir other;
  TKuraShellDatabase copy(other.Path().string());
  std::ostringstream scriptOut, scriptErr;
  TKuraShell(copy.Database(), settings, scriptOut, scriptErr).RunScript(script);
  EXPECT_EQ(scriptOut.str(), out.str());
  EXPECT_EQ(scriptErr.str(), err.str());
}

TEST_F(ShellFixture, DiscardedInputIsNotRun) {
  std::ostringstream out, err;
  TKuraShell shell(Db.Database(), {}, out, err);
  shell.FeedLine("CREATE TABLE a (");
  shell.DiscardPending();
  EXPECT_FALSE(shell.HasPending());
  shell.FeedLine("CREATE TABLE b (x INTEGER);");
  EXPECT_FALSE(Db.Database().TableExists("a"));
  EXPECT_TRUE(Db.Database().TableExists("b"));
}

TEST(ShellArguments, QuotedArgumentsKeepBlanksAndQuotes) {
  EXPECT_EQ(TKuraDotCommands::SplitArguments(".backup  \"my file\"\t\"a\"\"b\" c"),
            (std::vector<std::string>{".backup", "my file", "a\"b", "c"}));
}

}  // namespace
}  // namespace kura::test
