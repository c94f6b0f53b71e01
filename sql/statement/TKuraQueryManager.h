// TKuraQueryManager: one parsed statement: its kind, its statement object
// and the parse, prepare and execute steps dispatched on the kind.
//
// Recognition (ParseQuery), from the first token:
//   ( SELECT ...            kind 1, UsingParentheses
//   SELECT | INSERT | UPDATE | DELETE | ROLLBACK | COMMIT   one word
//   CREATE TABLE | INDEX | UNIQUE | NOCASE
//   ALTER | EMPTY | OPTIMIZE | EXPORT | IMPORT | VERIFY | REPAIR |
//     UPGRADE | RENAME   TABLE
//   DROP TABLE | INDEX,  START TRANSACTION
// A missing second word is "Expected <choices> ..."; an unknown first word
// lists every statement. After the keywords the error context becomes the
// keywords as written (line breaks removed, upper case) + " SQL statement",
// for the lexer and the verifier alike.
//
// Execute: the plan header (when a plan is wanted), the kind's step, the
// execution time in seconds (milliseconds resolution) and the plan footer.
// SELECT, INSERT, UPDATE and DELETE are recognised; until their statement
// classes exist they end in execution error 11950.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sql/core/TKuraSqlStatement.h"

namespace kura {

class TKuraQueryManager {
 public:
  explicit TKuraQueryManager(TKuraSqlContext& context) : FContext(context) {}

  void ParseQuery();
  void PrepareQuery();
  // False would stop an enclosing query (sub-queries); true here.
  bool ExecuteQuery();

  uint8_t QueryType() const { return FQueryType; }
  bool UsingParentheses() const { return FUsingParentheses; }
  TKuraSqlStatement* Statement() const { return FStatement.get(); }
  const std::string& StatementText() const { return FStatementText; }
  double ExecutionTime() const { return FExecutionTime; }
  int64_t RowsAffected() const { return FRowsAffected; }

 private:
  std::string RecognizeKind();
  std::string SecondWord(const char* const* words, size_t count, const char* choices);
  std::unique_ptr<TKuraSqlStatement> NewStatement(const std::string& leadWord);

  TKuraSqlContext& FContext;
  uint8_t FQueryType = skUnknown;
  bool FUsingParentheses = false;
  std::unique_ptr<TKuraSqlStatement> FStatement;
  std::string FStatementText;
  double FExecutionTime = 0;
  int64_t FRowsAffected = 0;
};

}  // namespace kura
