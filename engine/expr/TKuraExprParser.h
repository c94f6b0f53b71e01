// TKuraExprParser: the expression grammar over TKuraExprLexer, producing a
// TKuraExprToken tree. Recursive descent, loosest binding first:
//
//   1  a OR b ...                                  etBINARY eoOR
//   2  a AND b ...                                 etBINARY eoAND
//   3  [NOT] a            (a is level 4)           etUNARY eoNOT
//   4  a op b  with op in = < <= <> >< > >=        etBINARY eoEQ..eoLE
//      a [NOT] BETWEEN b AND c, a [NOT] LIKE b [ESCAPE e],
//      a [NOT] IN (b, ...), a IS [NOT] NULL        etEXTBINARY / eoEQ, eoNE
//      (one comparison only: "a = b = c" stops after "a = b")
//   5  a + b, a - b, a || b (= +)                  eoADD, eoSUB
//   6  a * b, a / b, a MOD b                       eoMUL, eoDIV, eoMOD
//   7  + a, - a           (a is a primary)         etUNARY eoPLUS, eoMINUS
//   8  primary: literal, column, function, (expression), *, ?
//
// The parser stops after one complete expression; whatever follows is left
// for the caller (a filter ignores it, a statement parser reads on).
// Recursion depth (kMaxDepth) and tree height (kMaxTreeHeight) are bounded
// so that hostile input cannot exhaust the stack; deeper nesting is
// reported as an invalid expression.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/expr/IKuraCustomFunctions.h"
#include "engine/expr/KuraExprTypes.h"
#include "engine/expr/TKuraExprLexer.h"
#include "engine/expr/TKuraExprToken.h"

namespace kura {

class TKuraExprParser : public TKuraExprLexer {
 public:
  using TPtr = TKuraExprToken::TPtr;
  static constexpr int kMaxDepth = 200;
  // Trees are walked recursively by the verifier and evaluator: a left-deep
  // chain such as 1+1+...+1 is bounded too.
  static constexpr uint32_t kMaxTreeHeight = 1000;

  // The whole grammar from the current token (call NextToken first).
  TPtr ParseExpression1(TKuraParseOptions options);
  // A type name for CAST and data definition: sets the node's FDataType,
  // FSubType, FDataSize and FDataDecimals.
  void ParseDataTypeExpression(TKuraExprToken& target);
  TPtr GetNewExpToken(TKuraExprTokenType type, TKuraExprOperator op) const;

  // The '?' parameter nodes of the last parse, in text order (owned by the tree).
  const std::vector<TKuraExprToken*>& Parameters() const { return FParameters; }
  void ClearParameters() { FParameters.clear(); }
  // Custom function names are looked up here (null: none); not owned.
  void SetCustomFunctions(IKuraCustomFunctions* functions) { FCustomFunctions = functions; }

 protected:
  // IN (SELECT ...): the statement layer parses sub-selects; without it the
  // form is an invalid expression.
  virtual TPtr ParseSubSelect(TKuraParseOptions options);

 private:
  struct TDepthGuard;
  TPtr ParseExpression2(TKuraParseOptions options);
  TPtr ParseExpression3(TKuraParseOptions options);
  TPtr ParseExpression4(TKuraParseOptions options);
  TPtr ParseExpression5(TKuraParseOptions options);
  TPtr ParseExpression6(TKuraParseOptions options);
  TPtr ParseExpression7(TKuraParseOptions options);
  TPtr ParseExpression8(TKuraParseOptions options);

  TPtr ParsePredicate(TPtr left, TKuraParseOptions options);
  TPtr ParseInList(TPtr left, bool negated, TKuraParseOptions options);
  TPtr MakeBinary(TKuraExprTokenType type, TKuraExprOperator op, TPtr left, TPtr right,
                  const TKuraExprToken& at) const;
  void CheckOperand(const TKuraExprToken& operand) const;
  // Completes a composite node: its literal (the source text from its start
  // to the last token read) and its height, which must stay bounded.
  void FinishLiteral(TKuraExprToken& node) const;

  TPtr ParseIdentifier(TKuraParseOptions options);
  TPtr ParseColumn(TKuraParseOptions options);
  TPtr ParseStringLiteral();
  TPtr ParseCharCode();
  TPtr ParseNumber();
  TPtr ParseParenthesized(TKuraParseOptions options);
  TPtr ParseFunction(const std::string& name, TKuraParseOptions options);
  TPtr ParseAggregate(TKuraExprOperator op, TKuraParseOptions options);
  TPtr ParseCase(TPtr node, TKuraParseOptions options);
  TPtr ParseExtract(TPtr node, TKuraParseOptions options);
  TPtr ParseTrim(TPtr node, TKuraParseOptions options);
  TPtr ParseNiladic(TPtr node, bool allowRange, TKuraParseOptions options);

  // Function argument helpers: an argument, then a keyword (or a comma).
  TPtr Argument(TKuraParseOptions options, bool noPredicates = false);
  bool SkipKeyword(const char* keyword);
  void ExpectKeyword(const char* keyword);
  void ExpectSymbolToken(int kind);
  int32_t ParseTypeArgument();

  TPtr ParseCustomFunction(const std::string& name, TKuraParseOptions options);

  std::vector<TKuraExprToken*> FParameters;
  IKuraCustomFunctions* FCustomFunctions = nullptr;
  int FDepth = 0;
};

}  // namespace kura
