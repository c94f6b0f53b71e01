// Fuzz target: the script splitter and the lexer.
//
// Input: an SQL script. It is split into statements with parameters created;
// each statement is scanned to its end by the lexer from its start line and
// column, every token's value and literal taken. Checks: the statements and
// their separators never extend past the script, positions only grow, and
// the lexer always reaches the end. Syntax errors are engine errors and
// expected; any other exception, crash, hang or sanitizer report is a
// finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/error/EKuraEngineError.h"
#include "engine/expr/TKuraExprLexer.h"
#include "engine/expr/TKuraScriptSplitter.h"

namespace {

using namespace kura;

void Lex(const TKuraScriptStatement& statement) {
  TKuraExprLexer lexer;
  lexer.SetErrorInfo(11949, "", "", "SQL statement");
  lexer.SetExpression(statement.Text, statement.StartLine, statement.StartColumn);
  int32_t lastLine = statement.StartLine;
  // Every token consumes at least one byte, so this many steps always reach the end.
  for (size_t steps = 0; steps <= statement.Text.size() + 1; ++steps) {
    if (lexer.NextToken() == TKuraExprLexer::tkEnd) return;
    if (lexer.CurLine() < lastLine || lexer.CurColumn() < 1) std::abort();
    lastLine = lexer.CurLine();
    (void)lexer.TokenAsString();
    (void)lexer.TokenLiteralString();
  }
  std::abort();  // the lexer did not reach the end of the text
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 8192) return 0;
  const std::string script(reinterpret_cast<const char*>(data), size);
  TKuraScriptSplitter splitter(script);
  TKuraScriptPosition position;
  while (position.Offset < script.size()) {
    const TKuraScriptStatement statement = splitter.Extract(position, true);
    if (statement.Next.Offset <= position.Offset || statement.Next.Offset > script.size()) {
      std::abort();
    }
    position = statement.Next;
    try {
      Lex(statement);
    } catch (const EKuraEngineError&) {
      // A syntax error: expected for bad input.
    }
  }
  return 0;
}
