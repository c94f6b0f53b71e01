/*
 * Recognizes a statement's kind from its leading words, builds the matching statement object and
 * drives it through parse, prepare and execute. RecognizeKind sets FQueryType and leaves the
 * deciding word as the current token. ParseQuery then moves past that word, sets the error
 * context, and lets NewStatement choose the statement class. ExecuteQuery times the execution and
 * wraps it in a plan header and footer when a plan is requested. PrepareQuery and ExecuteQuery
 * leave the statement alone when none was created.
 */
#include "sql/statement/TKuraQueryManager.h"

#include <array>
#include <chrono>

#include "sql/ddl/KuraDdlStatements.h"
#include "sql/dml/KuraDmlStatements.h"
#include "sql/select/TKuraSelectStatement.h"
#include "sql/statement/TKuraTransactionStatement.h"

namespace kura {
namespace {

struct TLeadWord {
  const char* Word;
  uint8_t Kind;  // skUnknown: the second word decides
};

// Statements whose first word alone decides their kind.
constexpr std::array kOneWord{
    TLeadWord{"SELECT", skSelect}, TLeadWord{"INSERT", skInsert},     TLeadWord{"UPDATE", skUpdate},
    TLeadWord{"DELETE", skDelete}, TLeadWord{"ROLLBACK", skRollback}, TLeadWord{"COMMIT", skCommit},
};

// Statements of the form "<word> TABLE".
constexpr std::array kTableWord{
    TLeadWord{"ALTER", skAlterTable},       TLeadWord{"EMPTY", skEmptyTable},
    TLeadWord{"OPTIMIZE", skOptimizeTable}, TLeadWord{"EXPORT", skExportTable},
    TLeadWord{"IMPORT", skImportTable},     TLeadWord{"VERIFY", skVerifyTable},
    TLeadWord{"REPAIR", skRepairTable},     TLeadWord{"UPGRADE", skUpgradeTable},
    TLeadWord{"RENAME", skRenameTable},
};

// The accepted lead words, listed in the error for an unknown statement.
constexpr const char* kEveryStatement =
    "SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, RENAME, EMPTY, OPTIMIZE, EXPORT, "
    "IMPORT, VERIFY, REPAIR, UPGRADE, START, ROLLBACK, or COMMIT";

// Only ASCII a to z are changed; every other byte stays as it is.
std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace

std::string TKuraQueryManager::SecondWord(const char* const* words, size_t count,
                                          const char* choices) {
  TKuraSqlParser& p = FContext.Parser();
  // Moves past the first word before testing the second. The returned string is the list's own
  // word, and any other token reports `choices` as the expected words.
  p.NextToken();
  for (size_t i = 0; i < count; ++i) {
    if (p.CheckTokenSymbol(words[i])) return words[i];
  }
  p.ExpectedExpressionError(choices);
}

std::string TKuraQueryManager::RecognizeKind() {
  TKuraSqlParser& p = FContext.Parser();
  // Only a parenthesized SELECT is accepted. The '(' is consumed before the marks below, so the
  // statement text starts at SELECT.
  if (p.SkipToken('(')) {
    if (!p.CheckTokenSymbol("SELECT")) p.ExpectedExpressionError("SELECT");
    FUsingParentheses = true;
  }
  p.MarkStatement();
  p.MarkExpression();
  p.MarkStatementStart();
  // SELECT was already checked after the '(', so the word tables are not consulted.
  if (FUsingParentheses) {
    FQueryType = skSelect;
    return "SELECT";
  }
  for (const TLeadWord& lead : kOneWord) {
    if (!p.CheckTokenSymbol(lead.Word)) continue;
    FQueryType = lead.Kind;
    return lead.Word;
  }
  // For these statements the returned word is "TABLE", not the lead word, e.g. ALTER TABLE gives
  // kind skAlterTable and word "TABLE".
  for (const TLeadWord& lead : kTableWord) {
    if (!p.CheckTokenSymbol(lead.Word)) continue;
    static constexpr std::array<const char*, 1> kTable{"TABLE"};
    FQueryType = lead.Kind;
    return SecondWord(kTable.data(), kTable.size(), "TABLE");
  }
  if (p.CheckTokenSymbol("CREATE")) {
    static constexpr std::array<const char*, 4> kWords{"TABLE", "INDEX", "UNIQUE", "NOCASE"};
    std::string word = SecondWord(kWords.data(), kWords.size(), "TABLE, INDEX, UNIQUE, or NOCASE");
    // UNIQUE and NOCASE both start index forms, so every word but TABLE means skCreateIndex; the
    // word itself, e.g. "UNIQUE", is passed on to KuraNewDdlStatement.
    FQueryType = word == "TABLE" ? skCreateTable : skCreateIndex;
    return word;
  }
  if (p.CheckTokenSymbol("DROP")) {
    static constexpr std::array<const char*, 2> kWords{"TABLE", "INDEX"};
    std::string word = SecondWord(kWords.data(), kWords.size(), "TABLE or INDEX");
    FQueryType = word == "TABLE" ? skDropTable : skDropIndex;
    return word;
  }
  if (p.CheckTokenSymbol("START")) {
    static constexpr std::array<const char*, 1> kWords{"TRANSACTION"};
    FQueryType = skStartTransaction;
    return SecondWord(kWords.data(), kWords.size(), "TRANSACTION");
  }
  p.ExpectedExpressionError(kEveryStatement);
}

std::unique_ptr<TKuraSqlStatement> TKuraQueryManager::NewStatement(const std::string& leadWord) {
  switch (FQueryType) {
    case skStartTransaction:
    case skRollback:
    case skCommit:
      return std::make_unique<TKuraTransactionStatement>(FContext, FQueryType);
    case skSelect:
      return KuraNewSelectStatement(FContext);
    case skInsert:
    case skUpdate:
    case skDelete:
      return KuraNewDmlStatement(FContext, FQueryType);
    default:
      // Every kind not listed above, that is the table and index statements, goes to the DDL
      // factory together with its deciding word.
      return KuraNewDdlStatement(FContext, FQueryType, leadWord);
  }
}

void TKuraQueryManager::ParseQuery() {
  TKuraSqlParser& p = FContext.Parser();
  const std::string leadWord = RecognizeKind();
  // Moves past the deciding word, so the text since the mark includes it. The text is upper-cased
  // into the context, e.g. "DROP INDEX SQL statement".
  p.NextToken();
  const std::string context = Upper(p.ExpressionAsString()) + " SQL statement";
  p.SetErrorContext(context);
  // Parser and verifier share one context, so errors from either name the same statement.
  FContext.Verifier().SetErrorContext(context);
  FStatement = NewStatement(leadWord);
  FStatement->Parse();
  // Read after Parse, so it covers the whole statement, for the plan header.
  FStatementText = p.StatementText();
}

void TKuraQueryManager::PrepareQuery() {
  if (FStatement) FStatement->Prepare();
}

bool TKuraQueryManager::ExecuteQuery() {
  // The measured time also covers writing the plan header.
  const auto start = std::chrono::steady_clock::now();
  TKuraSqlPlan& plan = FContext.Plan();
  if (FContext.GeneratePlan()) plan.Header(FStatementText);
  FRowsAffected = 0;
  FExecutionTime = 0;
  if (FStatement) {
    FStatement->Execute();
    FRowsAffected = FStatement->RowsAffected();
  }
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  // Milliseconds become seconds, e.g. 1234 ms gives 1.234; a run shorter than 1 ms reports 0.
  FExecutionTime = ms > 0 ? double(ms) / 1000.0 : 0.0;
  if (FContext.GeneratePlan()) plan.Footer(FRowsAffected, FExecutionTime);
  // Every path that reaches the end returns true.
  return true;
}

}  // namespace kura
