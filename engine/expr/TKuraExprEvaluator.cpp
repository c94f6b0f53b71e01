/*
 * Evaluates a verified expression tree bottom-up against the current record and stores each node's
 * result in its own FValue. Evaluate dispatches on the token type. Columns are read from the
 * record, unary and binary nodes go through Arithmetic or CompareOperator, LIKE, BETWEEN and IN
 * nodes go through EvaluatePredicate, and function nodes go to TKuraExprFunctions, which calls
 * back into this evaluator. Comparison has two layers: CompareOperator applies the NULL rules,
 * then CompareValues picks a comparison domain from the operand types. The collator chosen at
 * construction serves every string comparison, LIKE match and function that uses Collator().
 */
#include "engine/expr/TKuraExprEvaluator.h"

#include <cmath>
#include <cstring>

#include "engine/error/TKuraErrorState.h"
#include "engine/expr/TKuraExprArithmetic.h"
#include "engine/expr/TKuraExprFunctions.h"
#include "engine/expr/TKuraExprValueSet.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraUtf8.h"

namespace kura {
namespace {

bool IsText(const TKuraValue& v) {
  return KuraIsStringType(v.DataType, v.SubType);
}

template <typename T>
int Sign(T a, T b) {
  // Normalises any ordered pair to -1, 0 or 1. For booleans, false orders before true.
  return a < b ? -1 : (a > b ? 1 : 0);
}

// A date as the timestamp of its midnight, for date/timestamp comparison.
double AsTimestamp(const TKuraValue& v) {
  // A date is stored as a day number, so it is lifted to the timestamp of that day's midnight.
  // This lets a date compare directly with a timestamp: a date sorts before any later moment of
  // the same day.
  return v.DataType == dtDate ? KuraMakeTimestamp(static_cast<int32_t>(v.AsInt64()), 0)
                              : v.AsDouble();
}

}  // namespace

bool KuraValueIsTrue(const TKuraValue& value) {
  // Empty bytes count as false even when the value is not flagged NULL. A float is tested as a
  // double, so a fractional value is judged by its own value rather than after reading it as an
  // integer.
  if (value.IsNull || value.Bytes.empty()) return false;
  if (value.DataType == dtFloat) return value.AsDouble() != 0;
  return value.AsInt64() != 0;
}

TKuraExprEvaluator::TKuraExprEvaluator(const IKuraExprRecord* record,
                                       std::shared_ptr<const IKuraCollator> collator)
    : FRecord(record), FCollator(std::move(collator)) {
  // Without an explicit collator, the record's locale decides. If no collator exists for that
  // locale, the second line falls back to locale 0, so FCollator is always asked for one.
  if (!FCollator) FCollator = KuraCollatorForLocale(record ? record->LocaleID() : 0);
  if (!FCollator) FCollator = KuraCollatorForLocale(0);
}

int TKuraExprEvaluator::CompareValues(const TKuraValue& a, const TKuraValue& b,
                                      bool caseInsensitive, int32_t partialLength) const {
  // The order of these checks decides mixed types. Any text operand makes the comparison textual,
  // so a string against a number compares as strings.
  if (IsText(a) || IsText(b)) {
    return FCollator->Compare(a.Text(), b.Text(), caseInsensitive,
                              partialLength > 0 ? static_cast<size_t>(partialLength) : 0);
  }
  if (a.DataType == dtBoolean || b.DataType == dtBoolean) {
    return Sign(KuraValueIsTrue(a), KuraValueIsTrue(b));
  }
  const bool aDate = KuraIsDateTimeType(a.DataType);
  if (aDate || KuraIsDateTimeType(b.DataType)) {
    // Two dates or two times of the same type compare by their raw integer (day number or
    // milliseconds). Mixed types and timestamps compare as timestamps.
    if (a.DataType == b.DataType && a.DataType != dtTimestamp) {
      return Sign(a.AsInt64(), b.AsInt64());
    }
    return Sign(AsTimestamp(a), AsTimestamp(b));
  }
  if (KuraIsBytesType(a.DataType) || KuraIsBytesType(b.DataType) || KuraIsBlobType(a.DataType) ||
      KuraIsBlobType(b.DataType)) {
    // std::string::compare may return any magnitude, and Sign squeezes it to -1, 0 or 1.
    const int c = a.Bytes.compare(b.Bytes);
    return Sign(c, 0);
  }
  if (TKuraExprArithmetic::IsIntegral(a.DataType) && TKuraExprArithmetic::IsIntegral(b.DataType)) {
    return Sign(a.AsInt64(), b.AsInt64());
  }
  if (a.DataType == dtFloat || b.DataType == dtFloat) return Sign(a.AsDouble(), b.AsDouble());
  // Non-integral, non-float numbers compare exactly as BCD when both convert. Otherwise the
  // comparison falls back to doubles.
  TKuraBcd x, y;
  if (!TKuraExprArithmetic::ToBcd(a, x) || !TKuraExprArithmetic::ToBcd(b, y)) {
    return Sign(a.AsDouble(), b.AsDouble());
  }
  return x.Compare(y);
}

bool TKuraExprEvaluator::CompareOperator(TKuraExprOperator op, const TKuraValue& a,
                                         const TKuraValue& b, bool caseInsensitive,
                                         int32_t partialLength) const {
  const bool text = IsText(a) || IsText(b);
  // Only ordering operators treat a NULL string as empty, so NULL < 'a' compares '' with 'a' and
  // holds. = and <> on strings fall through to the NULL rules below.
  if (text && op != eoEQ && op != eoNE) {
    // Ordering of strings: a NULL string is the empty string.
    return KuraOrderHolds(
        op, FCollator->Compare(a.IsNull ? "" : a.Text(), b.IsNull ? "" : b.Text(), caseInsensitive,
                               partialLength > 0 ? partialLength : 0));
  }
  // With a NULL on either side the values are never compared. Only the both-NULL case can make =,
  // <= or >= true.
  if (a.IsNull || b.IsNull) {
    const bool both = a.IsNull && b.IsNull;
    switch (op) {
      case eoEQ:
        return both;
      case eoNE:
        return !both;
      case eoGE:
      case eoLE:
        return both;
      default:
        return false;
    }
  }
  return KuraOrderHolds(op, CompareValues(a, b, caseInsensitive, partialLength));
}

// Matches with the collator one UTF-8 character at a time, case-sensitively. The escape is the
// first character of the escape text. Trace of 'abc' LIKE 'a%c': 'a' matches. The '%' records
// starP=2 and starS=1. 'c' fails against 'b', so the match resumes with starS=2, 'c' matches 'c',
// and the pattern is fully consumed.
bool TKuraExprEvaluator::Like(const TKuraValue& value, const TKuraValue& pattern,
                              const TKuraValue* escape) const {
  if (value.IsNull || pattern.IsNull) return false;
  const std::string_view s = value.Text();
  const std::string_view p = pattern.Text();
  const std::string_view esc = escape && !escape->IsNull
                                   ? escape->Text().substr(0, KuraUtf8CharLength(escape->Text(), 0))
                                   : std::string_view();
  size_t si = 0, pi = 0;
  size_t starP = std::string_view::npos, starS = 0;
  // Iterative matching with one backtrack point: the last '%' seen.
  while (si < s.size()) {
    // Once the pattern is exhausted, pc is empty, matches nothing and falls through to
    // backtracking.
    const size_t pl = KuraUtf8CharLength(p, pi);
    const std::string_view pc = p.substr(pi, pl);
    const size_t sl = KuraUtf8CharLength(s, si);
    // An escape followed by a character matches that character literally, even '%' or '_'. An
    // escape that ends the pattern is treated as an ordinary character.
    if (pl > 0 && !esc.empty() && pc == esc && pi + pl < p.size()) {
      const size_t ql = KuraUtf8CharLength(p, pi + pl);
      if (FCollator->Compare(s.substr(si, sl), p.substr(pi + pl, ql), false) == 0) {
        si += sl;
        pi += pl + ql;
        continue;
      }
    } else if (pc == "%") {
      starP = pi += pl;
      starS = si;
      continue;
    } else if (pc == "_" || (pl > 0 && FCollator->Compare(s.substr(si, sl), pc, false) == 0)) {
      si += sl;
      pi += pl;
      continue;
    }
    // With no earlier '%', a mismatch is final.
    if (starP == std::string_view::npos) return false;
    pi = starP;
    // Each retry lets the last '%' absorb one more character of the value.
    starS += KuraUtf8CharLength(s, starS);
    si = starS;
  }
  while (pi < p.size() && p[pi] == '%') ++pi;
  return pi == p.size();
}

void TKuraExprEvaluator::Evaluate(TKuraExprToken& node) {
  switch (node.FTokenType) {
    case etFIELD:
      EvaluateField(node);
      return;
    case etUNARY:
      EvaluateUnary(node);
      return;
    case etBINARY:
    case etCOMPARE:
      EvaluateBinary(node);
      return;
    case etEXTBINARY:
      EvaluatePredicate(node);
      return;
    case etFUNC:
      TKuraExprFunctions(*this).Evaluate(node);
      return;
    default:
      return;  // constants keep their value
  }
}

bool TKuraExprEvaluator::EvaluateCondition(TKuraExprToken& node) {
  Evaluate(node);
  return KuraValueIsTrue(node.FValue);
}

void TKuraExprEvaluator::EvaluateField(TKuraExprToken& node) {
  // Reading a column needs a record, and '*' names no single column. Either case raises with
  // FErrorCode and the node's position.
  if (FRecord == nullptr || node.FFieldName == "*") {
    KuraRaise(FErrorCode,
              {.Message = "Internal error: Column \"" + node.FFieldName + "\" specified illegally",
               .Line = node.FLine,
               .Column = node.FColumn});
  }
  TKuraValue& value = node.FValue;
  FRecord->ReadFieldValue(node.FFieldNumber, value);
  // A memo is a string; a NULL memo is the empty string, which is NULL.
  if (value.DataType == dtBlob && value.SubType == sbMemo && !value.IsNull) {
    const size_t end = value.Bytes.find('\0');
    if (end != std::string::npos) value.Bytes.resize(end);
    if (value.Bytes.empty()) value.IsNull = true;
  }
}

void TKuraExprEvaluator::EvaluateUnary(TKuraExprToken& node) {
  TKuraExprToken& operand = *node.FLeftExpToken;
  Evaluate(operand);
  // NOT works on truthiness, so NOT NULL yields true rather than NULL.
  if (node.FTokenOperator == eoNOT) {
    node.SetValue(TKuraValue::Boolean(!KuraValueIsTrue(operand.FValue)));
    return;
  }
  if (operand.FValue.IsNull) return node.SetNull();
  TKuraValue out;
  const TKuraExprArithmetic::TResultType r{node.FDataType, node.FSubType, node.FDataDecimals};
  if (node.FTokenOperator == eoPLUS) {
    // Unary plus passes the operand through unchanged, including its own type.
    out = operand.FValue;
  } else if (!TKuraExprArithmetic::Negate(operand.FValue, r, out)) {
    return node.SetNull();
  }
  node.SetValue(std::move(out));
}

void TKuraExprEvaluator::EvaluateBinary(TKuraExprToken& node) {
  TKuraExprToken& left = *node.FLeftExpToken;
  TKuraExprToken& right = *node.FRightExpToken;
  const TKuraExprOperator op = node.FTokenOperator;
  if (op == eoAND || op == eoOR) {
    const bool l = EvaluateCondition(left);
    // Short-circuit: a false left side of AND or a true left side of OR is the answer. The right
    // subtree is then not evaluated, and its FValue still holds whatever it held before.
    if (op == eoAND ? !l : l) return node.SetValue(TKuraValue::Boolean(l));
    return node.SetValue(TKuraValue::Boolean(EvaluateCondition(right)));
  }
  Evaluate(left);
  Evaluate(right);
  // Relies on eoEQ through eoLE being the contiguous range of comparison operators.
  if (op >= eoEQ && op <= eoLE) {
    return node.SetValue(TKuraValue::Boolean(CompareOperator(
        op, left.FValue, right.FValue, node.FCaseInsensitive, node.FPartialLength)));
  }
  node.SetValue(Arithmetic(node, left.FValue, right.FValue));
}

TKuraValue TKuraExprEvaluator::Arithmetic(const TKuraExprToken& node, const TKuraValue& a,
                                          const TKuraValue& b) const {
  // A NULL result still carries the node's verified type and size.
  const TKuraValue null = TKuraValue::Null(node.FDataType, node.FSubType, node.FDataSize);
  TKuraValue out;
  // Examples: NULL + 'ab' gives 'ab'; NULL + NULL gives '', which becomes NULL.
  if (node.FDataType == dtString) {
    // String + String: NULL counts as empty; an empty result is NULL.
    out = TKuraValue::String(a.IsNull ? "" : a.Text());
    if (!b.IsNull) out.Bytes += b.Text();
    out.DataSize = node.FDataSize;
    return out.Bytes.empty() ? null : out;
  }
  if (a.IsNull || b.IsNull || node.FDataType == dtUnknown) return null;
  const TKuraExprArithmetic::TResultType r{node.FDataType, node.FSubType, node.FDataDecimals};
  if (!TKuraExprArithmetic::Calculate(node.FTokenOperator, a, b, r, out)) return null;
  return out;
}

void TKuraExprEvaluator::EvaluatePredicate(TKuraExprToken& node) {
  // Every argument is evaluated before the operator is chosen; there is no short-circuit here.
  for (auto& arg : node.FArgumentExpTokens) Evaluate(*arg);
  const TKuraValue& x = node.Argument(0).FValue;
  bool result = false;
  switch (node.FTokenOperator) {
    case eoLIKE:
    case eoNOTLIKE:
      result = Like(x, node.Argument(1).FValue,
                    node.ArgumentCount() > 2 ? &node.Argument(2).FValue : nullptr);
      break;
    case eoBETWEEN:
    case eoNOTBETWEEN:
      result = CompareOperator(eoGE, x, node.Argument(1).FValue, node.FCaseInsensitive) &&
               CompareOperator(eoLE, x, node.Argument(2).FValue, node.FCaseInsensitive);
      break;
    case eoIN:
    case eoNOTIN:
      // Argument 0 is the tested value. The scan stops at the first item that equals it under
      // CompareOperator's NULL rules.
      for (size_t i = 1; i < node.ArgumentCount() && !result; ++i) {
        result = CompareOperator(eoEQ, x, node.Argument(i).FValue, node.FCaseInsensitive);
      }
      break;
    case eoSUBIN:
    case eoNOTSUBIN:
      // Argument 1 is the sub-query marker whose child tokens hold the sub-query's values.
      result = SubQueryHolds(node.Argument(1), x, node.FCaseInsensitive);
      break;
    default:
      KuraRaise(FErrorCode, {.Message = "Internal error: sub-query evaluated without a query",
                             .Line = node.FLine,
                             .Column = node.FColumn});
  }
  // The NOT forms invert the computed result, so NOT LIKE against a NULL side gives true.
  const bool negated = node.FTokenOperator == eoNOTLIKE || node.FTokenOperator == eoNOTBETWEEN ||
                       node.FTokenOperator == eoNOTIN || node.FTokenOperator == eoNOTSUBIN;
  node.SetValue(TKuraValue::Boolean(negated ? !result : result));
}

// The sub-query's values hang below its marker, put there by the statement
// before the scan; the rules of an IN list, answered from the marker's
// sorted set where the value kinds allow it.
bool TKuraExprEvaluator::SubQueryHolds(TKuraExprToken& marker, const TKuraValue& x,
                                       bool caseInsensitive) const {
  const std::vector<TKuraExprToken::TPtr>& values = marker.FArgumentExpTokens;
  // The sorted set is cached on the marker across rows. It is rebuilt only when missing or when
  // BuiltFor rejects this evaluator, case mode or value count.
  if (!marker.FValueSet || !marker.FValueSet->BuiltFor(*this, caseInsensitive, values.size())) {
    marker.FValueSet = std::make_shared<TKuraExprValueSet>(values, *this, caseInsensitive);
  }
  // An empty optional means the set cannot decide for these value kinds, so the linear scan below
  // answers instead.
  if (const std::optional<bool> answer = marker.FValueSet->Contains(*this, x)) return *answer;
  for (const auto& value : values) {
    if (CompareOperator(eoEQ, x, value->FValue, caseInsensitive)) return true;
  }
  return false;
}

}  // namespace kura
