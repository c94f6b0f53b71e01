/*
 * Prepares a parsed expression tree for evaluation in two passes. Fold and FoldInto replace each
 * subtree that reads no column, aggregate or sub-query with a constant computed by FEvaluator, and
 * keep the original subtree under the constant's FParamExpToken so Refold can evaluate it again.
 * Fold also narrows numeric constants compared with integer columns to the column's type. Rewrite
 * then walks bottom-up: it marks comparisons whose operands share an UPPER or LOWER wrapper as
 * case-insensitive, and turns string equality with trailing '*' and LIKE patterns of the form
 * prefix% into etCOMPARE prefix comparisons.
 */
#include "engine/expr/TKuraExprPreparer.h"

#include <cmath>

#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraUtf8.h"

namespace kura {
namespace {

using TPtr = TKuraExprToken::TPtr;

// Builds a standalone boolean constant at the source position of at, for rewrites that give an
// operand a fixed TRUE.
TPtr BooleanConstant(bool value, const TKuraExprToken& at) {
  auto c = std::make_unique<TKuraExprToken>(etCONST, eoCONST);
  c->FTokenLiteral = value ? "TRUE" : "FALSE";
  c->FLine = at.FLine;
  c->FColumn = at.FColumn;
  c->FDataType = dtBoolean;
  c->FDataSize = 2;
  c->SetValue(TKuraValue::Boolean(value));
  return c;
}

// The wrapping function (UPPER or LOWER) of a node, eoNOTDEFINED otherwise.
TKuraExprOperator CaseWrapper(const TKuraExprToken& n) {
  if (n.FTokenType == etFUNC && (n.FTokenOperator == eoUPPER || n.FTokenOperator == eoLOWER)) {
    return n.FTokenOperator;
  }
  return eoNOTDEFINED;
}

}  // namespace

void TKuraExprPreparer::Prepare(TPtr& tree) {
  // Fold only folds the constant children of a node that reads data, so a wholly constant tree has
  // to be folded at its root here.
  if (!Fold(tree)) FoldInto(tree);
  Rewrite(tree);
}

// Returns true when the subtree reads a column, aggregate or sub-query; false means it is constant
// and the caller folds it. Children are visited first and only the constant ones are folded, so
// col + (2*3) keeps col and gets a constant 6.
bool TKuraExprPreparer::Fold(TPtr& node) {
  if (node->FTokenType == etFIELD || node->IsAggregate() || node->IsSubQuery()) return true;
  if (node->FTokenType == etCONST) return false;
  std::vector<TPtr*> children;
  if (node->FLeftExpToken) children.push_back(&node->FLeftExpToken);
  if (node->FRightExpToken) children.push_back(&node->FRightExpToken);
  for (TPtr& arg : node->FArgumentExpTokens) children.push_back(&arg);
  std::vector<bool> reads(children.size());
  bool any = false;
  for (size_t i = 0; i < children.size(); ++i) {
    reads[i] = Fold(*children[i]);
    any = any || reads[i];
  }
  if (!any) return false;  // the caller folds this whole subtree
  // CASE options are structural: fold inside them, never the option itself.
  const bool structural = node->FTokenOperator == eoCASE;
  for (size_t i = 0; i < children.size(); ++i) {
    if (!reads[i] && !structural) FoldInto(*children[i]);
  }
  // When a comparison sets a column against a constant, the constant is narrowed to the column's
  // numeric type.
  if (node->FTokenType == etBINARY && node->FTokenOperator >= eoEQ &&
      node->FTokenOperator <= eoLE) {
    TKuraExprToken& l = *node->FLeftExpToken;
    TKuraExprToken& r = *node->FRightExpToken;
    if (l.FTokenType == etFIELD && r.FTokenType == etCONST) ConvertToColumnType(r, l);
    if (r.FTokenType == etFIELD && l.FTokenType == etCONST) ConvertToColumnType(l, r);
  }
  return true;
}

// Evaluates the subtree and replaces it in place with a constant that carries its value and
// attributes and takes over the parent link. The evaluated subtree moves under FParamExpToken,
// where Refold and MarkCaseInsensitive can still reach it.
void TKuraExprPreparer::FoldInto(TPtr& node) {
  if (node->FTokenType == etCONST) return;
  FEvaluator.Evaluate(*node);
  auto constant = std::make_unique<TKuraExprToken>(etCONST, eoCONST);
  constant->CopyAttributes(*node);
  constant->FTokenType = etCONST;
  constant->FTokenOperator = eoCONST;
  constant->CopyValue(*node);
  constant->FUpperExpToken = node->FUpperExpToken;
  constant->FParamExpToken = std::move(node);
  node = std::move(constant);
}

void TKuraExprPreparer::ConvertToColumnType(TKuraExprToken& constant,
                                            const TKuraExprToken& column) {
  const TKuraValue& v = constant.FValue;
  // Only a non-null numeric constant whose type differs from a numeric column's type is converted.
  if (v.IsNull || !KuraIsNumericType(column.FDataType) || !KuraIsNumericType(v.DataType) ||
      (v.DataType == column.FDataType)) {
    return;
  }
  const double d = v.AsDouble();
  double low = 0, high = 0;
  switch (column.FDataType) {
    case dtSmallInt:
      low = INT16_MIN;
      high = INT16_MAX;
      break;
    case dtWord:
      low = 0;
      high = UINT16_MAX;
      break;
    case dtInteger:
      low = INT32_MIN;
      high = INT32_MAX;
      break;
    case dtLargeInt:
      // These bounds lie inside the int64 range, so the cast below is defined for every value that
      // passes the check.
      low = -9.2e18;
      high = 9.2e18;
      break;
    default:
      return;  // Float and BCD columns compare any number exactly
  }
  // A fraction or an out-of-range value is only flagged. Against a SmallInt column, 3.5 and 40000
  // are flagged, while 12.0 becomes SmallInt 12.
  if (d != std::trunc(d) || d < low || d > high) {
    constant.FInvalidValue = true;
    return;
  }
  const auto i = static_cast<int64_t>(d);
  switch (column.FDataType) {
    case dtSmallInt:
      constant.SetValue(TKuraValue::SmallInt(static_cast<int16_t>(i)));
      break;
    case dtWord:
      constant.SetValue(TKuraValue::Word(static_cast<uint16_t>(i)));
      break;
    case dtInteger:
      constant.SetValue(TKuraValue::Integer(static_cast<int32_t>(i)));
      break;
    default:
      constant.SetValue(TKuraValue::LargeInt(i));
      break;
  }
  constant.FDataType = column.FDataType;
  constant.FSubType = sbNone;
  constant.FDataSize = constant.FValue.DataSize;
}

// Evaluates each folded constant again from its kept source, inner folds first, and copies the new
// value when its null state or bytes differ. Returns whether any constant in the tree changed.
bool TKuraExprPreparer::Refold(TKuraExprToken& node) {
  bool changed = false;
  if (node.FTokenType == etCONST && node.FParamExpToken) {
    TKuraExprToken& source = *node.FParamExpToken;
    Refold(source);
    FEvaluator.Evaluate(source);
    const TKuraValue& now = source.FValue;
    if (now.IsNull != node.FValue.IsNull || now.Bytes != node.FValue.Bytes) {
      node.CopyValue(source);
      changed = true;
    }
  }
  for (TKuraExprToken* child : {node.FLeftExpToken.get(), node.FRightExpToken.get()}) {
    if (child && Refold(*child)) changed = true;
  }
  for (auto& arg : node.FArgumentExpTokens) {
    if (Refold(*arg)) changed = true;
  }
  return changed;
}

// Children are rewritten before their parent, so each parent sees its operands in their final
// form.
void TKuraExprPreparer::Rewrite(TPtr& node) {
  for (TPtr* child : {&node->FLeftExpToken, &node->FRightExpToken}) {
    if (*child) Rewrite(*child);
  }
  for (TPtr& arg : node->FArgumentExpTokens) Rewrite(arg);
  MarkCaseInsensitive(*node);
  if (node->FTokenType == etBINARY &&
      (node->FTokenOperator == eoEQ || node->FTokenOperator == eoNE)) {
    PrepareCompare(node);
  } else if (node->FTokenType == etEXTBINARY &&
             (node->FTokenOperator == eoLIKE || node->FTokenOperator == eoNOTLIKE)) {
    PrepareLike(node);
  }
}

// Marks a comparison, or an extended predicate that is not a sub-query, when every operand has the
// same UPPER or LOWER wrapper as the first; for LIKE only the value and the pattern count, not the
// escape. The first operand's wrapper is read as it stands, while later operands may be folded
// constants whose source carries the wrapper.
void TKuraExprPreparer::MarkCaseInsensitive(TKuraExprToken& node) {
  std::vector<const TKuraExprToken*> operands;
  if (node.FTokenType == etBINARY && node.FTokenOperator >= eoEQ && node.FTokenOperator <= eoLE) {
    operands = {node.FLeftExpToken.get(), node.FRightExpToken.get()};
  } else if (node.FTokenType == etEXTBINARY && !node.IsSubQuery()) {
    const size_t count = node.FTokenOperator == eoLIKE || node.FTokenOperator == eoNOTLIKE
                             ? 2
                             : node.ArgumentCount();
    for (size_t i = 0; i < count; ++i) operands.push_back(&node.Argument(i));
  } else {
    return;
  }
  const TKuraExprOperator wrapper = CaseWrapper(*operands[0]);
  if (wrapper == eoNOTDEFINED) return;
  for (const TKuraExprToken* operand : operands) {
    // A folded UPPER('x') counts through the subtree it came from.
    const TKuraExprToken& source = operand->FTokenType == etCONST && operand->FParamExpToken
                                       ? *operand->FParamExpToken
                                       : *operand;
    if (CaseWrapper(source) != wrapper) return;
  }
  node.FCaseInsensitive = true;
}

// Turns the node into the constant comparison TRUE op TRUE and drops its arguments and partial
// length. With eoEQ this yields true and with eoNE false, which matches LIKE '%' and NOT LIKE '%'.
void TKuraExprPreparer::MakeTrue(TPtr& node, TKuraExprOperator op) {
  node->FLeftExpToken = BooleanConstant(true, *node);
  node->FRightExpToken = BooleanConstant(true, *node);
  node->FArgumentExpTokens.clear();
  node->FTokenType = etBINARY;
  node->FTokenOperator = op;
  node->FPartialLength = 0;
}

// Puts prefix in the right constant and sets FPartialLength to its length in UTF-8 characters, so
// 'ab' gives 2. An empty prefix matches every string, so the node becomes a constant comparison
// instead.
void TKuraExprPreparer::MakePrefixCompare(TPtr& node, TKuraExprOperator op, std::string prefix) {
  if (prefix.empty()) return MakeTrue(node, op);
  TKuraExprToken& constant = *node->FRightExpToken;
  constant.SetValue(TKuraValue::String(prefix));
  node->FPartialLength = static_cast<int32_t>(KuraUtf8Count(prefix));
}

void TKuraExprPreparer::PrepareCompare(TPtr& node) {
  TKuraExprToken& right = *node->FRightExpToken;
  if (right.FTokenType != etCONST || right.FValue.IsNull ||
      !KuraIsStringType(right.FValue.DataType, right.FValue.SubType)) {
    return;
  }
  const std::string text = right.FValue.Bytes;
  // Counts the trailing '*'. For "ab**" find_last_not_of gives 1, so stars is 2; for "***" it
  // gives npos, npos + 1 wraps to 0 and stars is 3.
  const size_t stars = text.size() - (text.find_last_not_of('*') + 1);
  // The match counts as trailing only when the first '*' starts the trailing run: "ab**" qualifies
  // and "a*b*" does not.
  const bool trailingOnly = stars > 0 && text.find('*') == text.size() - stars;
  // Without a trailing wildcard the node changes only when the preparer compares
  // case-insensitively.
  if (!FCaseInsensitive && !trailingOnly) return;
  node->FTokenType = etCOMPARE;
  node->FCaseInsensitive = node->FCaseInsensitive || FCaseInsensitive;
  // When FNoPartialCompare is set the node still becomes etCOMPARE, but the stars stay in the
  // constant.
  if (trailingOnly && !FNoPartialCompare) {
    MakePrefixCompare(node, node->FTokenOperator, text.substr(0, text.size() - stars));
  }
}

// Rewrites a LIKE whose constant pattern is literal text followed only by '%' into a prefix
// comparison. Any other pattern, a null pattern or an escape that is not constant leaves the node
// unchanged.
void TKuraExprPreparer::PrepareLike(TPtr& node) {
  TKuraExprToken& pattern = node->Argument(1);
  if (pattern.FTokenType != etCONST || pattern.FValue.IsNull) return;
  const std::string& p = pattern.FValue.Bytes;
  std::string escape;
  if (node->ArgumentCount() > 2) {
    const TKuraExprToken& e = node->Argument(2);
    if (e.FTokenType != etCONST) return;
    // Only the first UTF-8 character of the escape is used, and a null escape means no escaping.
    if (!e.FValue.IsNull) escape = e.FValue.Bytes.substr(0, KuraUtf8CharLength(e.FValue.Bytes, 0));
  }
  // Literal prefix, then only a run of '%' to the end.
  std::string prefix;
  size_t pos = 0;
  while (pos < p.size()) {
    const size_t n = KuraUtf8CharLength(p, pos);
    const std::string_view c(p.data() + pos, n);
    // An escape followed by a character adds that character as literal text, so with escape '\'
    // the pattern 'a\%%' gives the prefix 'a%'. An escape in last position stays as plain text.
    if (!escape.empty() && c == escape && pos + n < p.size()) {
      const size_t m = KuraUtf8CharLength(p, pos + n);
      prefix.append(p, pos + n, m);
      pos += n + m;
    } else if (c == "_") {
      return;
    } else if (c == "%") {
      break;
    } else {
      prefix.append(c);
      pos += n;
    }
  }
  // A pattern with no '%' at all, such as 'abc', or with text after the '%' run, such as 'a%b',
  // keeps the LIKE.
  if (pos == p.size() || p.find_first_not_of('%', pos) != std::string::npos) return;
  const TKuraExprOperator op = node->FTokenOperator == eoLIKE ? eoEQ : eoNE;
  if (prefix.empty()) return MakeTrue(node, op);
  // The new node takes over the value and pattern operands, and the escape argument is dropped
  // with the old node when node is reassigned. For example, name NOT LIKE 'ab%' becomes name <>
  // 'ab' with a partial length of 2.
  auto compare = std::make_unique<TKuraExprToken>(etCOMPARE, op);
  compare->CopyAttributes(*node);
  compare->FTokenType = etCOMPARE;
  compare->FTokenOperator = op;
  compare->FCaseInsensitive = node->FCaseInsensitive || FCaseInsensitive;
  compare->FUpperExpToken = node->FUpperExpToken;
  compare->FLeftExpToken = std::move(node->FArgumentExpTokens[0]);
  compare->FRightExpToken = std::move(node->FArgumentExpTokens[1]);
  node = std::move(compare);
  MakePrefixCompare(node, op, prefix);
}

}  // namespace kura
