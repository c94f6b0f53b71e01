// TKuraSqlParser: the expression parser with the helpers every statement
// grammar uses: keywords, names, integers, IF [NOT] EXISTS and the end of
// the statement.
//
// Keywords are identifiers (token kind 1) compared without regard to case;
// a word in double quotes or brackets is always a name. Every helper that
// fails raises the lexer's positioned syntax error (code 11949 for SQL).
//
// End of statement: a ';' or the end of the text. Nothing after the first
// ';' is scanned, so whatever follows it (even an unclosed quote) cannot
// fail this statement; splitting a script is the caller's business.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/expr/TKuraExprParser.h"

namespace kura {

class TKuraSqlParser : public TKuraExprParser {
 public:
  // Advances past the keyword when it is the current token.
  bool SkipSymbol(std::string_view word);
  // The keyword must be the current token ("Expected <word> ..."); advances.
  void ExpectSymbol(std::string_view word);
  // IF EXISTS / IF NOT EXISTS when present (then every word is required).
  bool SkipIfExists();
  bool SkipIfNotExists();

  // A symbol (kind 1, 2 or 4): its value; else the expected-expression
  // error for `what`.
  std::string ParseName(std::string_view what);
  // A name, or two names joined by '\' ("Memory\t", "C:\data"\t).
  std::string ParseTableName();
  // An integer token (kind 6), else the expected-expression error "Integer".
  int64_t ParseInteger();
  // A string literal (kind 3), else the expected-expression error "String".
  std::string ParseString();

  // The offset of the current token in the text, and the text from such an
  // offset to the end of the last token read (a clause as written).
  size_t TokenOffset() const { return TokenStart(); }
  std::string TextSince(size_t offset) const;

  // Marks the current token as the start of the statement text.
  void MarkStatementStart() { FStatementStart = TokenStart(); }
  // ';' or the end of text, else "end of statement". Records the statement
  // text (without the ';' and trailing blanks).
  void ParseEndOfStatement();
  const std::string& StatementText() const { return FStatementText; }

  // IN (SELECT ...): the statement being parsed reads the sub-query (the
  // current token is SELECT) and returns the node that stands for it.
  // Without a reader the form is an invalid expression. The reader is
  // installed for the clauses that allow sub-queries (TSubSelectScope).
  using TSubSelectReader = std::function<TPtr(TKuraParseOptions)>;
  class TSubSelectScope {
   public:
    TSubSelectScope(TKuraSqlParser& parser, TSubSelectReader reader);
    ~TSubSelectScope();
    TSubSelectScope(const TSubSelectScope&) = delete;
    TSubSelectScope& operator=(const TSubSelectScope&) = delete;

   private:
    TKuraSqlParser& FParser;
    TSubSelectReader FPrevious;
  };

 protected:
  TPtr ParseSubSelect(TKuraParseOptions options) override;

 private:
  TSubSelectReader FSubSelectReader;
  size_t FStatementStart = 0;
  std::string FStatementText;
};

}  // namespace kura
