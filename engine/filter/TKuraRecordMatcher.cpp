// TKuraRecordMatcher: compiling a prepared condition and testing record
// images; see the header for the shapes and the comparison table.
#include "engine/filter/TKuraRecordMatcher.h"

#include <bit>
#include <cstring>
#include <string_view>

#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {
namespace {

// Three-way result of -1, 0 or 1 from < and >. Values that are neither less nor greater, such as a
// NaN double, give 0.
template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The comparison operators when one side or both are NULL (non-strings, and
// strings under = and <>).
bool NullRule(TKuraExprOperator op, bool bothNull) {
  // Both NULL: =, >= and <= hold, while <> fails. One side NULL: only <> holds. > and < never hold
  // with a NULL.
  switch (op) {
    case eoEQ:
    case eoGE:
    case eoLE:
      return bothNull;
    case eoNE:
      return !bothNull;
    default:
      return false;
  }
}

// AddComparison rejects every other operator, so the whole condition then fails to compile.
bool IsComparison(TKuraExprOperator op) {
  return op == eoEQ || op == eoNE || op == eoGT || op == eoLT || op == eoGE || op == eoLE;
}

bool IsIntegerKind(uint8_t dataType) {
  return KuraIsIntegerType(dataType);  // smallint, integer, word, largeint
}

// Stored column types the tests read.
bool CompiledFieldType(uint8_t dataType) {
  // A column of any other type makes SetField fail, and Compile then returns null.
  return dataType == dtString || dataType == dtBoolean || IsIntegerKind(dataType) ||
         dataType == dtFloat || KuraIsDateTimeType(dataType);
}

// Constant types the tests compare with (BCD only against a float column).
bool CompiledConstantType(uint8_t dataType) {
  return CompiledFieldType(dataType) || dataType == dtBCD;
}

// A date as the timestamp of its midnight; other values as doubles.
double ConstantTimestamp(const TKuraValue& v) {
  return v.DataType == dtDate ? KuraMakeTimestamp(static_cast<int32_t>(v.AsInt64()), 0)
                              : v.AsDouble();
}

template <typename T>
T Load(const uint8_t* value) {
  // memcpy reads the value whatever the alignment of its offset within the record image.
  T v;
  std::memcpy(&v, value, sizeof v);
  return v;
}

// KuraGetInt in one load: stored integers are little-endian, as this host
// reads them (a big-endian host goes through the codec). The widths and
// signs are the codec's: word unsigned, boolean and smallint 16 bits,
// largeint 64, every other integer kind 32.
int64_t FieldInt(const uint8_t* value, uint8_t dataType) {
  if constexpr (std::endian::native != std::endian::little) return KuraGetInt(value, dataType);
  switch (dataType) {
    case dtWord:
      return Load<uint16_t>(value);
    case dtBoolean:
    case dtSmallInt:
      return Load<int16_t>(value);
    case dtLargeInt:
      return Load<int64_t>(value);
    default:
      return Load<int32_t>(value);
  }
}

// Float and timestamp columns are stored as doubles. Every other kind is read as an integer and
// widened.
double FieldReal(const uint8_t* value, uint8_t dataType) {
  if (dataType == dtFloat || dataType == dtTimestamp) return KuraGetDouble(value);
  return static_cast<double>(FieldInt(value, dataType));
}

bool FieldTruth(const uint8_t* value, uint8_t dataType) {
  if (dataType == dtFloat) return KuraGetDouble(value) != 0;
  return FieldInt(value, dataType) != 0;
}

}  // namespace

TKuraRecordMatcher::TNode TKuraRecordMatcher::MakeNode(TKind kind, bool truth) {
  TNode node;
  node.Kind = kind;
  node.Truth = truth;
  return node;
}

// Returns null when any token lies outside the shapes Add accepts. Add always gives the root index
// 0, because a logical node is pushed before its children and a leaf is the only node pushed
// otherwise.
std::unique_ptr<TKuraRecordMatcher> TKuraRecordMatcher::Compile(
    const TKuraExprToken& tree, const TKuraRecordFields& fields,
    const TKuraExprEvaluator& evaluator) {
  std::unique_ptr<TKuraRecordMatcher> matcher(new TKuraRecordMatcher(fields, evaluator));
  uint32_t root = 0;
  if (!matcher->Add(tree, root)) return nullptr;
  return matcher;
}

bool TKuraRecordMatcher::Add(const TKuraExprToken& node, uint32_t& index) {
  switch (node.FTokenType) {
    case etCONST:
      index = uint32_t(FNodes.size());
      FNodes.push_back(MakeNode(TKind::Constant, KuraValueIsTrue(node.FValue)));
      return !node.FInvalidValue;
    case etUNARY:
      return node.FTokenOperator == eoNOT && node.FLeftExpToken &&
             AddLogical(node, TKind::Not, index);
    case etBINARY:
    case etCOMPARE:
      if (!node.FLeftExpToken || !node.FRightExpToken) return false;
      if (node.FTokenOperator == eoAND) return AddLogical(node, TKind::And, index);
      if (node.FTokenOperator == eoOR) return AddLogical(node, TKind::Or, index);
      return AddComparison(node, index);
    case etEXTBINARY:
      return AddPredicate(node, index);
    default:
      return false;
  }
}

// The parent's slot is reserved first, so its index is fixed before the children are added. Left
// and Right are written through FNodes[index] afterwards, since pushing the children may
// reallocate FNodes. For NOT, Right stays 0.
bool TKuraRecordMatcher::AddLogical(const TKuraExprToken& node, TKind kind, uint32_t& index) {
  index = uint32_t(FNodes.size());
  FNodes.push_back(MakeNode(kind));
  uint32_t left = 0, right = 0;
  if (!Add(*node.FLeftExpToken, left)) return false;
  if (kind != TKind::Not && !Add(*node.FRightExpToken, right)) return false;
  FNodes[index].Left = left;
  FNodes[index].Right = right;
  return true;
}

bool TKuraRecordMatcher::SetField(const TKuraExprToken& column, TNode& node) const {
  if (column.FTokenType != etFIELD || column.FFieldNumber < 1 ||
      size_t(column.FFieldNumber) > FFields.FieldCount()) {
    return false;
  }
  const TKuraFieldDefinition& def = FFields.Field(size_t(column.FFieldNumber));
  if (!CompiledFieldType(def.DataType)) return false;
  node.Offset = def.Offset;
  node.DataType = def.DataType;
  node.DataSize = def.DataSize;
  return true;
}

// Two constants are folded now with the evaluator's own comparison. Otherwise the left side must
// be a compiled column and the right side a constant. A constant on the left, as in 5 < Field, is
// not compiled.
bool TKuraRecordMatcher::AddComparison(const TKuraExprToken& node, uint32_t& index) {
  if (!IsComparison(node.FTokenOperator)) return false;
  const TKuraExprToken& left = *node.FLeftExpToken;
  const TKuraExprToken& right = *node.FRightExpToken;
  if (left.FTokenType == etCONST && right.FTokenType == etCONST) {
    // Such as the TRUE = TRUE that stands for a prefix of asterisks only.
    if (left.FInvalidValue || right.FInvalidValue) return false;
    index = uint32_t(FNodes.size());
    FNodes.push_back(MakeNode(
        TKind::Constant, FEvaluator.CompareOperator(node.FTokenOperator, left.FValue, right.FValue,
                                                    node.FCaseInsensitive, node.FPartialLength)));
    return true;
  }
  TNode test = MakeNode(TKind::Test);
  if (!SetField(*node.FLeftExpToken, test)) return false;
  test.Tests.emplace_back();
  if (!MakeTest(test, node.FTokenOperator, *node.FRightExpToken, node.FCaseInsensitive,
                node.FPartialLength, test.Tests.back())) {
    return false;
  }
  index = uint32_t(FNodes.size());
  FNodes.push_back(std::move(test));
  return true;
}

// IN: '=' against each item until one holds; BETWEEN: '>=' the low bound
// and '<=' the high one. Neither takes a partial length.
bool TKuraRecordMatcher::AddPredicate(const TKuraExprToken& node, uint32_t& index) {
  // BETWEEN needs exactly three arguments. For instance, x BETWEEN 1 AND 5 becomes AllOf [>= 1, <=
  // 5], and NOT BETWEEN flips the result. IN becomes AnyOf with one = test per item.
  const TKuraExprOperator op = node.FTokenOperator;
  const bool in = op == eoIN || op == eoNOTIN;
  const bool between = (op == eoBETWEEN || op == eoNOTBETWEEN) && node.ArgumentCount() == 3;
  if ((!in && !between) || node.ArgumentCount() < 2) return false;
  TNode test = MakeNode(in ? TKind::AnyOf : TKind::AllOf);
  test.Negate = op == eoNOTIN || op == eoNOTBETWEEN;
  if (!SetField(node.Argument(0), test)) return false;
  for (size_t i = 1; i < node.ArgumentCount(); ++i) {
    const TKuraExprOperator itemOp = in ? eoEQ : (i == 1 ? eoGE : eoLE);
    test.Tests.emplace_back();
    if (!MakeTest(test, itemOp, node.Argument(i), node.FCaseInsensitive, 0, test.Tests.back())) {
      return false;
    }
  }
  index = uint32_t(FNodes.size());
  FNodes.push_back(std::move(test));
  return true;
}

// Chooses the comparison the evaluator would make for the column's type and
// the constant's, in the evaluator's order of precedence: strings, then
// booleans, dates and times, integers, floats. Other pairs are not compiled.
bool TKuraRecordMatcher::MakeTest(const TNode& field, TKuraExprOperator op,
                                  const TKuraExprToken& constant, bool caseInsensitive,
                                  int32_t partialLength, TTest& test) const {
  if (constant.FTokenType != etCONST || constant.FInvalidValue) return false;
  const TKuraValue& c = constant.FValue;
  const uint8_t f = field.DataType;
  test.Op = op;
  test.ConstNull = c.IsNull;
  test.CaseInsensitive = caseInsensitive;
  test.PartialLength = partialLength > 0 ? size_t(partialLength) : 0;
  // Text mode requires a string column. The constant must be a string or NULL; a NULL constant
  // leaves Text empty and sets ConstNull.
  if (f == dtString || KuraIsStringType(c.DataType, c.SubType)) {
    if (f != dtString || (!c.IsNull && !KuraIsStringType(c.DataType, c.SubType))) return false;
    test.Mode = TMode::Text;
    if (!c.IsNull) test.Text = c.Text();
    return true;
  }
  // A non-string column against NULL: Passes goes straight to NullRule, so no value is ever
  // decoded.
  if (c.IsNull) {
    test.Mode = TMode::NullOnly;
    return true;
  }
  if (!CompiledConstantType(c.DataType)) return false;
  // A boolean on either side compares truth values. For instance, an integer column holding 7
  // against TRUE gives Sign(true, true) = 0, so = holds.
  if (f == dtBoolean || c.DataType == dtBoolean) {
    const bool fieldHasTruth = f == dtBoolean || IsIntegerKind(f) || f == dtFloat;
    const bool constantHasTruth =
        c.DataType == dtBoolean || IsIntegerKind(c.DataType) || c.DataType == dtFloat;
    if (!fieldHasTruth || !constantHasTruth) return false;
    test.Mode = TMode::Truth;
    test.Integer = KuraValueIsTrue(c) ? 1 : 0;
    return true;
  }
  // The same non-timestamp date or time type on both sides compares the stored integers. Any other
  // pairing compares timestamps as doubles, and a date column is converted in CompareValue.
  if (KuraIsDateTimeType(f) || KuraIsDateTimeType(c.DataType)) {
    if (f == c.DataType && f != dtTimestamp) {
      test.Mode = TMode::Integer;
      test.Integer = c.AsInt64();
    } else {
      if (c.DataType == dtBCD) return false;
      test.Mode = TMode::Timestamp;
      test.Real = ConstantTimestamp(c);
    }
    return true;
  }
  // Both sides integers of any width compare as int64.
  if (IsIntegerKind(f) && IsIntegerKind(c.DataType)) {
    test.Mode = TMode::Integer;
    test.Integer = c.AsInt64();
    return true;
  }
  // Reached only when at least one side is a float column or constant. This is the only mode that
  // takes a BCD constant, and only against a float column, read as a double.
  if (f != dtFloat && c.DataType != dtFloat) return false;  // BCD arithmetic
  test.Mode = TMode::Real;
  test.Real = c.AsDouble();
  return true;
}

// --- Testing ---

bool TKuraRecordMatcher::Holds(uint32_t index, const uint8_t* record) const {
  // Recursive descent from node 0. && and || short-circuit, so the right subtree is skipped when
  // the left decides the result.
  const TNode& node = FNodes[index];
  switch (node.Kind) {
    case TKind::And:
      return Holds(node.Left, record) && Holds(node.Right, record);
    case TKind::Or:
      return Holds(node.Left, record) || Holds(node.Right, record);
    case TKind::Not:
      return !Holds(node.Left, record);
    case TKind::Constant:
      return node.Truth;
    case TKind::Test: {
      const TTest& test = node.Tests.front();
      const uint8_t* field = record + node.Offset;
      // An integer column against a non-NULL integer: Passes and
      // CompareValue for that one mode, without their dispatch.
      if (test.Mode == TMode::Integer && !test.ConstNull) {
        // The byte before each stored value is its NULL flag, with 0 meaning NULL.
        if (field[0] == 0) return NullRule(test.Op, false);
        return KuraOrderHolds(test.Op, Sign(FieldInt(field + 1, node.DataType), test.Integer));
      }
      return Passes(node, test, field);
    }
    // IN: the first item that passes decides, giving true, or false for NOT IN.
    case TKind::AnyOf:
      for (const TTest& test : node.Tests) {
        if (Passes(node, test, record + node.Offset)) return !node.Negate;
      }
      return node.Negate;
    // BETWEEN: the first bound that fails decides, giving false, or true for NOT BETWEEN.
    default: {  // AllOf
      for (const TTest& test : node.Tests) {
        if (!Passes(node, test, record + node.Offset)) return node.Negate;
      }
      return !node.Negate;
    }
  }
}

bool TKuraRecordMatcher::Passes(const TNode& node, const TTest& test, const uint8_t* field) const {
  const bool isNull = field[0] == 0;
  const uint8_t* value = field + 1;
  if (test.Mode == TMode::Text) {
    const char* chars = reinterpret_cast<const char*>(value);
    // The text ends at the first NUL or after DataSize bytes, whichever comes first.
    const std::string_view text =
        isNull ? std::string_view() : std::string_view(chars, strnlen(chars, node.DataSize));
    // Ordering treats a NULL string as ''; = and <> keep the NULL rules.
    const bool ordering = test.Op != eoEQ && test.Op != eoNE;
    // A NULL column against 'A': with <, it compares as '' < 'A' and holds; with =, NullRule gives
    // false.
    if (!ordering && (isNull || test.ConstNull)) {
      return NullRule(test.Op, isNull && test.ConstNull);
    }
    return KuraOrderHolds(
        test.Op, FCollator.Compare(text, test.Text, test.CaseInsensitive, test.PartialLength));
  }
  if (isNull || test.ConstNull) return NullRule(test.Op, isNull && test.ConstNull);
  return KuraOrderHolds(test.Op, CompareValue(node, test, value));
}

int TKuraRecordMatcher::CompareValue(const TNode& node, const TTest& test,
                                     const uint8_t* value) const {
  switch (test.Mode) {
    case TMode::Truth:
      return Sign(FieldTruth(value, node.DataType), test.Integer != 0);
    case TMode::Integer:
      return Sign(FieldInt(value, node.DataType), test.Integer);
    case TMode::Timestamp:
      // A date column against a timestamp: the day becomes its midnight timestamp. Against noon of
      // the same day the result is -1.
      if (node.DataType == dtDate) {
        const auto day = static_cast<int32_t>(FieldInt(value, dtDate));
        return Sign(KuraMakeTimestamp(day, 0), test.Real);
      }
      return Sign(FieldReal(value, node.DataType), test.Real);
    default:  // Real
      return Sign(FieldReal(value, node.DataType), test.Real);
  }
}

}  // namespace kura
