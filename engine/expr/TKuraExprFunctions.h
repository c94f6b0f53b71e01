// TKuraExprFunctions: evaluation of the function nodes (etFUNC) of a tree.
//
// Text functions count characters, a multi-byte UTF-8 character being one.
// A text result that is empty is NULL. Numeric functions give NULL for a
// NULL argument and for a result outside their domain (see the evaluator).
// REPEAT and REPLACE stop growing a result at kMaxTextResult bytes, so that
// an expression cannot exhaust memory.
//
// Aggregates (SUM, COUNT, ...) are computed across rows by the SELECT
// layer; evaluated on a single row they give that row's contribution:
// COUNT 1 or 0, SUM/AVG/MIN/MAX/LIST the argument, STDDEV 0.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/expr/TKuraExprEvaluator.h"

namespace kura {

class TKuraExprFunctions {
 public:
  static constexpr size_t kMaxTextResult = 1 << 20;

  explicit TKuraExprFunctions(TKuraExprEvaluator& evaluator) : FEvaluator(evaluator) {}

  void Evaluate(TKuraExprToken& node);

  // Text helpers on UTF-8 (exposed for the filter preparation and tests).
  static std::string Left(std::string_view s, int64_t n);
  static std::string Right(std::string_view s, int64_t n);
  static std::string Substring(std::string_view s, int64_t start, int64_t length);
  static std::string Replace(std::string_view s, std::string_view from, std::string_view to);
  static int64_t Position(std::string_view sub, std::string_view s);
  static int64_t Occurs(std::string_view sub, std::string_view s);
  static std::string Trim(std::string_view s, std::string_view c, bool leading, bool trailing);

 private:
  void EvaluateText(TKuraExprToken& node);
  void EvaluateNumber(TKuraExprToken& node);
  void EvaluateMath(TKuraExprToken& node);
  void EvaluateChoice(TKuraExprToken& node);
  void EvaluateCase(TKuraExprToken& node);
  void EvaluateExtract(TKuraExprToken& node);
  void EvaluateMSecs(TKuraExprToken& node);
  void EvaluateRound(TKuraExprToken& node);
  void EvaluateTextSearch(TKuraExprToken& node);
  void EvaluateSpecial(TKuraExprToken& node);
  void SetText(TKuraExprToken& node, std::string text);
  void SetConverted(TKuraExprToken& node, const TKuraValue& value);

  TKuraExprEvaluator& FEvaluator;
};

}  // namespace kura
