// The kura program itself: where its SQL comes from and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/support/TempDir.h"
#include "tools/kura/TKuraShellOptions.h"

namespace kura::test {
namespace {

// Status stays -1 when popen failed or the program did not exit normally.
struct TProgramRun {
  int Status = -1;
  std::string Out;
};

// Runs the program with `arguments` (shell words) and `input` on standard
// input; standard error joins the output after it.
TProgramRun RunProgram(const std::string& arguments, const std::string& input, const TempDir& dir) {
  // popen opens only a read pipe, so the input is written to a file and redirected into the
  // program.
  const std::string inputFile = dir.File("stdin.txt");
  std::ofstream(inputFile, std::ios::binary) << input;
  // Arguments pass through the shell unquoted, so callers quote paths and SQL themselves. Standard
  // error goes to a file, so it is appended after all of standard output, whatever the order of
  // the writes.
  const std::string command = std::string(KURA_SHELL_PROGRAM) + " " + arguments + " < " +
                              inputFile + " 2>" + dir.File("stderr.txt");
  TProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.Out.append(buffer, n);
  const int status = pclose(pipe);
  // A program killed by a signal has no exit code and is reported as -1.
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream err(dir.File("stderr.txt"), std::ios::binary);
  run.Out += std::string(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
  return run;
}

struct TProgramCase {
  const char* Name;
  const char* Arguments;
  const char* Input;
  int Status;
  // A null Out means only the exit status is checked.
  const char* Out;  // exact: stdout then stderr
};

// Status 2 is expected for a bad command line (an unknown option, no database), and 1 for a
// failing statement or an unreadable script. With --keep-going, later statements still run and
// print "u", yet the exit status stays 1.
const TProgramCase kPrograms[] = {
    {"CommandSucceeds", "--memory -c 'CREATE TABLE t (a INTEGER); .tables'", "", 0, "t\n"},
    {"StandardInput", "--memory", "CREATE TABLE t (a INTEGER);\n.tables\n", 0, "t\n"},
    {"ErrorExitsOne",
     "--memory -c 'CREATE TABLE t (a NOSUCH); CREATE TABLE u (a INTEGER); .tables'", "", 1,
     "ERROR 11949: SQL parsing error - Expected SQL data type but instead found NOSUCH in CREATE "
     "TABLE SQL statement at line 1, column 19\n"},
    {"KeepGoingStillExitsOne",
     "--memory --keep-going -c 'CREATE TABLE t (a NOSUCH); CREATE TABLE u (a INTEGER); .tables'",
     "", 1,
     "u\nERROR 11949: SQL parsing error - Expected SQL data type but instead found NOSUCH in "
     "CREATE "
     "TABLE SQL statement at line 1, column 19\n"},
    {"UnknownOption", "--memory --nosuch", "", 2, nullptr},
    {"NoDatabase", "-c .tables", "", 2, nullptr},
    {"MissingScriptFile", "--memory /nonexistent/script.sql", "", 1,
     "ERROR: cannot read /nonexistent/script.sql\n"},
};

class ProgramTable : public ::testing::TestWithParam<TProgramCase> {};

TEST_P(ProgramTable, ExitStatusAndOutput) {
  const TProgramCase& c = GetParam();
  TempDir dir;
  const TProgramRun run = RunProgram(c.Arguments, c.Input, dir);
  EXPECT_EQ(run.Status, c.Status) << run.Out;
  if (c.Out != nullptr) {
    EXPECT_EQ(run.Out, c.Out);
  }
}

// Each case's Name becomes its test name, so names must be unique and valid as identifiers.
INSTANTIATE_TEST_SUITE_P(Program, ProgramTable, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.Name); });

// The first run must create the missing parent folder "new" as well. The second run reads its SQL
// from a script file, where the comment line prints nothing and only the table from the first run
// is listed.
TEST(Program, FolderIsCreatedAndKeepsTablesBetweenRuns) {
  TempDir dir;
  const std::string folder = dir.File("new/db");
  EXPECT_EQ(RunProgram("'" + folder + "' -c 'CREATE TABLE t (a INTEGER)'", "", dir).Status, 0);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  const std::string script = dir.File("script.sql");
  std::ofstream(script) << "-- list\n.tables\n";
  const TProgramRun run = RunProgram("'" + folder + "' '" + script + "'", "", dir);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "t\n");
}

// The first .tables, run after the drop, prints nothing. So the single "t" in the output can only
// come from the .tables after the restore.
TEST(Program, BackupAndRestoreThroughCommands) {
  TempDir dir;
  const std::string folder = dir.File("db");
  const std::string backup = dir.File("all.bak");
  const std::string script = "CREATE TABLE t (a INTEGER);\nINSERT INTO t VALUES (7);\n.backup \"" +
                             backup + "\" t\nDROP TABLE t;\n.tables\n.restore \"" + backup +
                             "\"\n.tables\n";
  const TProgramRun run = RunProgram("'" + folder + "'", script, dir);
  EXPECT_EQ(run.Status, 0);
  EXPECT_EQ(run.Out, "t\n");
}

struct TOptionsCase {
  std::vector<std::string> Arguments;
  bool Valid;
};

// An empty Error means the words parsed. The rejected cases are an unknown --blob style, --blob
// without a value, -c without SQL, -c together with a script file, three positional words, and no
// words at all.
TEST(ShellOptions, CommandLines) {
  const TOptionsCase cases[] = {
      {{"db"}, true},
      {{"--memory", "script.sql"}, true},
      {{"--tsv", "--blob", "len", "db"}, true},
      {{"--blob", "base64", "db"}, false},
      {{"--blob"}, false},
      {{"db", "-c"}, false},
      {{"db", "-c", "x", "script.sql"}, false},
      {{"db", "a", "b"}, false},
      {{}, false},
  };
  for (const TOptionsCase& c : cases) {
    const TKuraShellOptions o = TKuraShellOptions::Parse(c.Arguments);
    EXPECT_EQ(o.Error.empty(), c.Valid) << o.Error << " for " << c.Arguments.size() << " words";
  }
  // "len" must map to TKuraBlobStyle::Length. The first positional word is the directory and the
  // second is the script.
  const TKuraShellOptions o = TKuraShellOptions::Parse({"--tsv", "--blob", "len", "db", "s.sql"});
  EXPECT_TRUE(o.Tsv);
  EXPECT_EQ(o.Blobs, TKuraBlobStyle::Length);
  EXPECT_EQ(o.Directory, "db");
  EXPECT_EQ(o.ScriptFile, "s.sql");
}

}  // namespace
}  // namespace kura::test
