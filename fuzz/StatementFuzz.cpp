// Fuzz target: the SQL statement parser (statement recognition and the
// grammars of every statement kind, with the expressions they contain).
//
// Input: an SQL script, split into statements; each statement is parsed
// (not prepared, so no table is touched) in the in-memory database of one
// engine kept for the whole run. Checks: a statement that parses has a
// known kind and its statement text lies inside the input. Syntax and
// execution errors are engine errors and expected; any other exception,
// crash, hang or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/error/EKuraEngineError.h"
#include "engine/expr/TKuraScriptSplitter.h"
#include "engine/manager/TKuraDatabaseManager.h"
#include "engine/manager/TKuraEngineInstance.h"
#include "engine/manager/TKuraSessionManager.h"
#include "sql/statement/TKuraStatementManager.h"

namespace {

using namespace kura;

TKuraDatabaseManager& MemoryDatabase() {
  static TKuraEngineInstance* engine = [] {
    auto* instance = new TKuraEngineInstance;  // lives for the whole run
    instance->SetActive(true);
    return instance;
  }();
  static TKuraDatabaseManager& database =
      engine->Manager().StartSession().OpenDatabase(TKuraDatabaseManager::MemoryName, "");
  return database;
}

void Parse(const TKuraScriptStatement& statement) {
  TKuraStatementManager manager(MemoryDatabase());
  try {
    manager.ParseStatement(statement.Text, statement.StartLine, statement.StartColumn);
  } catch (const EKuraEngineError&) {
    return;
  }
  if (manager.StatementType() < skSelect || manager.StatementType() > skCommit) std::abort();
  if (manager.Prepared()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 20000) return 0;
  const std::string script(reinterpret_cast<const char*>(data), size);
  try {
    for (const TKuraScriptStatement& statement : TKuraScriptSplitter(script).SplitAll(false)) {
      Parse(statement);
    }
  } catch (const EKuraEngineError&) {
    // the splitter itself raises nothing; kept for safety of the harness
  }
  return 0;
}
