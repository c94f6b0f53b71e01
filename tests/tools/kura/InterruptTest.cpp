// Ctrl-C stops the running statement, not the shell, and results stream:
// rows leave the printer while the result is still being read.
//
// The interrupt is raised by the output itself (its first write), so the
// tests need no second thread and no timing: whatever the printer holds
// back before its first write is read before the interrupt can land.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/cursor/EKuraAbort.h"
#include "engine/cursor/TKuraCursor.h"
#include "tests/tools/kura/ShellFixture.h"
#include "tools/kura/TKuraInterrupt.h"
#include "tools/kura/TKuraResultPrinter.h"

namespace kura::test {
namespace {

// A string buffer that raises the shell's interrupt on its first write.
class TInterruptingBuffer : public std::stringbuf {
 protected:
  std::streamsize xsputn(const char* text, std::streamsize count) override {
    RaiseOnce();
    return std::stringbuf::xsputn(text, count);
  }
  int_type overflow(int_type c) override {
    RaiseOnce();
    return std::stringbuf::overflow(c);
  }

 private:
  void RaiseOnce() {
    if (!FRaised) TKuraInterrupt::Raise();
    FRaised = true;
  }
  bool FRaised = false;
};

class InterruptFixture : public ShellFixture {
 protected:
  // Rows 1..256 (more than the aligned table samples), by doubling.
  static_assert(TKuraResultPrinter::WidthSampleRows < 256);
  void SetUp() override {
    std::string script = "CREATE TABLE t (n INTEGER);\nINSERT INTO t VALUES (1);\n";
    for (int step = 1; step < 256; step *= 2)
      script += "INSERT INTO t SELECT n + " + std::to_string(step) + " FROM t;\n";
    ASSERT_EQ(Run(script).Err, "");
  }
  void TearDown() override { TKuraInterrupt::Clear(); }
};

TEST_F(InterruptFixture, StopsTheStatementAndTheShellGoesOn) {
  TInterruptingBuffer buffer;
  std::ostream out(&buffer);
  std::ostringstream err;
  TKuraShell shell(Db.Database(), {.Tsv = true, .KeepGoing = true}, out, err);
  shell.RunScript("SELECT n FROM t;\n.tables\nSELECT COUNT(*) AS c FROM t;");
  EXPECT_EQ(err.str(), "ERROR: interrupted (line 1, column 1)\n");
  EXPECT_EQ(buffer.str(), "n\nt\nc\n256\n");
  EXPECT_TRUE(shell.Failed());
}

TEST_F(InterruptFixture, WithoutKeepGoingTheRestIsNotRun) {
  TInterruptingBuffer buffer;
  std::ostream out(&buffer);
  std::ostringstream err;
  TKuraShell shell(Db.Database(), {.Tsv = true}, out, err);
  shell.RunScript("SELECT n FROM t;\nDROP TABLE t;");
  EXPECT_EQ(err.str(), "ERROR: interrupted (line 1, column 1)\n");
  EXPECT_TRUE(shell.Stopped());
  EXPECT_TRUE(Db.Database().TableExists("t"));
}

// TSV writes each row as it is read; the aligned table holds back only the
// rows that size its columns.
TEST_F(InterruptFixture, ResultsStreamWhileTheyAreRead) {
  for (const bool tsv : {true, false}) {
    SCOPED_TRACE(tsv ? "tsv" : "aligned");
    TKuraCursor cursor(Db.Database(), "t");
    cursor.OpenCursor();
    TInterruptingBuffer buffer;
    std::ostream out(&buffer);
    TKuraInterrupt::Clear();
    EXPECT_THROW(TKuraResultPrinter(out, tsv, TKuraBlobStyle::Hex).Print(cursor), EKuraAbort);
    cursor.CloseCursor();
    // Aligned: the header, the rule and the sampled rows, right-aligned to
    // the widest of them; nothing past the sample was read.
    const size_t sample = TKuraResultPrinter::WidthSampleRows;
    const size_t width = std::to_string(sample).size();
    auto line = [&](const std::string& text) {
      return std::string(width - text.size(), ' ') + text + "\n";
    };
    std::string expected = tsv ? "n\n" : line("n") + std::string(width, '-') + "\n";
    for (size_t n = 1; !tsv && n <= sample; ++n) expected += line(std::to_string(n));
    EXPECT_EQ(buffer.str(), expected);
  }
}

}  // namespace
}  // namespace kura::test
