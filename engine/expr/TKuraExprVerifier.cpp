/*
 * Type-checks an expression tree and gives every node its result type. Verify records each node's
 * parent and depth, descends into its operands first, and then dispatches by token type. Each
 * node's operands are therefore already typed when its own rule runs. Each (type, subtype) pair
 * maps to a class bit, and masks of these bits state what an operator accepts. Operands of unknown
 * type pass every check, and parameters can adopt the type of the other operand. Errors go through
 * KuraRaise with the details stored by SetErrorInfo, so that call comes before verifying.
 */
#include "engine/expr/TKuraExprVerifier.h"

#include <algorithm>

#include "engine/error/TKuraErrorState.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraLiteralText.h"
#include "engine/types/KuraValueConversion.h"

namespace kura {
namespace {

using TPtr = TKuraExprToken::TPtr;

// Type classes in the order their names are listed in messages.
enum TClass : uint32_t {
  // Also the class of dtUnknown and of any type ClassOf does not list; AcceptedText starts at 1,
  // so NULL is never named.
  tcNull,
  tcFixedChar,
  tcGuid,
  tcString,
  tcBytes,
  tcVarBytes,
  tcBoolean,
  tcSmallInt,
  tcWord,
  tcAutoInc,
  tcInteger,
  tcLargeInt,
  tcCurrency,
  tcFloat,
  tcBCD,
  tcDate,
  tcTime,
  tcTimestamp,
  tcMemo,
  tcGraphic,
  tcBlob,
  tcCount
};

// Indexed by TClass, so the order must match the enum.
constexpr const char* kClassNames[tcCount] = {
    "NULL",     "FixedChar", "GUID",    "String",    "Bytes",    "VarBytes", "Boolean",
    "SmallInt", "Word",      "AutoInc", "Integer",   "LargeInt", "Currency", "Float",
    "BCD",      "Date",      "Time",    "Timestamp", "Memo",     "Graphic",  "BLOB"};

// tcCount is 21, so every class bit fits in a uint32_t.
constexpr uint32_t Bit(TClass c) {
  return 1u << c;
}
constexpr uint32_t kStrings = Bit(tcFixedChar) | Bit(tcGuid) | Bit(tcString) | Bit(tcMemo);
constexpr uint32_t kIntegers =
    Bit(tcSmallInt) | Bit(tcWord) | Bit(tcAutoInc) | Bit(tcInteger) | Bit(tcLargeInt);
constexpr uint32_t kNumerics = kIntegers | Bit(tcCurrency) | Bit(tcFloat) | Bit(tcBCD);
constexpr uint32_t kDates = Bit(tcDate) | Bit(tcTimestamp);
constexpr uint32_t kDateTimes = kDates | Bit(tcTime);
constexpr uint32_t kBinary = Bit(tcBytes) | Bit(tcVarBytes);
// Boolean, Graphic and BLOB are left out: they cannot be ordered.
constexpr uint32_t kOrderable = kStrings | kNumerics | kDateTimes | kBinary;

// The subtype splits a storage type into classes, e.g. dtFloat with sbMoney is Currency and
// dtInteger with sbAutoInc is AutoInc.
TClass ClassOf(uint8_t type, uint8_t sub) {
  switch (type) {
    case dtString:
      return sub == sbFixedChar ? tcFixedChar : (sub == sbGuid ? tcGuid : tcString);
    case dtBlob:
      return sub == sbMemo ? tcMemo : (sub == sbGraphic ? tcGraphic : tcBlob);
    case dtBoolean:
      return tcBoolean;
    case dtSmallInt:
      return tcSmallInt;
    case dtWord:
      return tcWord;
    case dtInteger:
      return sub == sbAutoInc ? tcAutoInc : tcInteger;
    case dtLargeInt:
      return tcLargeInt;
    case dtFloat:
      return sub == sbMoney ? tcCurrency : tcFloat;
    case dtBCD:
      return tcBCD;
    case dtDate:
      return tcDate;
    case dtTime:
      return tcTime;
    case dtTimestamp:
      return tcTimestamp;
    case dtBytes:
      return tcBytes;
    case dtVarBytes:
      return tcVarBytes;
    default:
      return tcNull;
  }
}

TClass ClassOf(const TKuraExprToken& n) {
  return ClassOf(n.FDataType, n.FSubType);
}
bool In(const TKuraExprToken& n, uint32_t mask) {
  return (Bit(ClassOf(n)) & mask) != 0;
}
bool IsUnknown(const TKuraExprToken& n) {
  return n.FDataType == dtUnknown;
}

// "A, B or C".
std::string AcceptedText(uint32_t mask) {
  std::vector<const char*> names;
  for (uint32_t c = 1; c < tcCount; ++c) {
    if (mask & (1u << c)) names.push_back(kClassNames[c]);
  }
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " or " : ", ";
    text += names[i];
  }
  return text;
}

// Returns the classes the right operand may have. 0 means the left class itself is not comparable,
// and ~0u (for tcNull) accepts anything. An Integer left accepts numerics plus Boolean for = and
// <>, but only numerics for ordering. Strings are tested first, so a Memo compares with every
// string class.
uint32_t AcceptedForComparison(const TKuraExprToken& left, bool ordering) {
  const uint32_t c = Bit(ClassOf(left));
  if (c & kStrings) return kStrings;
  if (c & (Bit(tcGraphic) | Bit(tcBlob))) return 0;
  if (c & Bit(tcBoolean)) return ordering ? 0 : Bit(tcBoolean) | kIntegers;
  if (c & kIntegers) return ordering ? kNumerics : kNumerics | Bit(tcBoolean);
  if (c & kNumerics) return kNumerics;
  if (c & kDates) return kDates;
  if (c & Bit(tcTime)) return Bit(tcTime);
  if (c & kBinary) return kBinary;
  return ~0u;
}

void SetType(TKuraExprToken& n, uint8_t type, uint8_t sub = sbNone, uint32_t size = 0,
             uint8_t decimals = 0) {
  n.FDataType = type;
  n.FSubType = sub;
  // A zero size means the default size for the type.
  n.FDataSize = size != 0 ? size : KuraDataSize(type, sub, 0);
  n.FDataDecimals = decimals;
}

void SetTypeLike(TKuraExprToken& n, const TKuraExprToken& like) {
  SetType(n, like.FDataType, like.FSubType, like.FDataSize, like.FDataDecimals);
}

bool IsComparison(TKuraExprOperator op) {
  // Relies on eoEQ through eoLE being contiguous in the operator enum.
  return op >= eoEQ && op <= eoLE;
}

// Parameters and NULL strings are excluded, so only literal text is converted to a date or time.
bool IsStringConstant(const TKuraExprToken& n) {
  return n.FTokenType == etCONST && n.FDataType == dtString && !n.FValue.IsNull && !n.FIsParameter;
}

}  // namespace

void TKuraExprVerifier::SetErrorInfo(uint16_t errorCode, std::string dbName, std::string tableName,
                                     std::string context) {
  FErrorCode = errorCode;
  FErrorDBName = std::move(dbName);
  FErrorTableName = std::move(tableName);
  FErrorContext = std::move(context);
}

void TKuraExprVerifier::GeneralError(const TKuraExprToken& at, const std::string& message) const {
  KuraRaise(FErrorCode, {.DatabaseName = FErrorDBName,
                         .TableName = FErrorTableName,
                         .Message = message,
                         .Line = at.FLine,
                         .Column = at.FColumn});
}

void TKuraExprVerifier::ExpectedTokenTypesError(const TKuraExprToken& at, std::string_view expected,
                                                std::string_view found) const {
  // For example: "Expected Date or Timestamp expression but instead found x in " followed by the
  // stored context.
  GeneralError(at, "Expected " + std::string(expected) + " but instead found " +
                       std::string(found) + " in " + FErrorContext);
}

void TKuraExprVerifier::ExpectedTypesError(const TKuraExprToken& operand,
                                           uint32_t acceptedMask) const {
  ExpectedTokenTypesError(operand, AcceptedText(acceptedMask) + " expression",
                          operand.FTokenLiteral);
}

void TKuraExprVerifier::CheckTypes(const TKuraExprToken& operand, uint32_t acceptedMask) const {
  // An untyped operand (a parameter or NULL) passes.
  if (IsUnknown(operand) || In(operand, acceptedMask)) return;
  ExpectedTypesError(operand, acceptedMask);
}

void TKuraExprVerifier::VerifyExpression(TPtr& tree, bool transformBooleans, bool allowUnknownTypes,
                                         bool setupParameters) {
  // These flags are read by the Verify* methods during the pass, so they are set before Verify
  // runs.
  FTransformBooleans = transformBooleans;
  FAllowUnknownTypes = allowUnknownTypes;
  FSetupParameters = setupParameters;
  Verify(*tree, nullptr, 0);
  // Runs after Verify so that a bare boolean or integer field or constant at the root also becomes
  // "= TRUE".
  if (FTransformBooleans) TransformBoolean(tree);
}

void TKuraExprVerifier::VerifyFilter(TPtr& tree) {
  VerifyExpression(tree, true, false, true);
  if (tree->FDataType != dtBoolean) {
    // Reported at the start of the expression.
    const TKuraExprToken* first = tree.get();
    // Follows the leftmost operand down to the node where the expression's text starts, stopping
    // at a function node, whose own position is reported.
    while (first->FLeftExpToken || !first->FArgumentExpTokens.empty()) {
      if (first->FTokenType == etFUNC) break;
      first = first->FLeftExpToken ? first->FLeftExpToken.get() : &first->Argument(0);
    }
    GeneralError(*first, "filter expression must be a boolean expression");
  }
}

void TKuraExprVerifier::TransformBoolean(TPtr& operand) {
  const bool plain = operand->FTokenType == etFIELD || operand->FTokenType == etCONST;
  // Only a field or constant of boolean or integer type is wrapped; e.g. a boolean field Active
  // becomes Active = TRUE, while an AND node is left as is.
  if (!plain || !(operand->FDataType == dtBoolean || KuraIsIntegerType(operand->FDataType))) {
    return;
  }
  auto compare = std::make_unique<TKuraExprToken>(etBINARY, eoEQ);
  // Takes the operand's position and other attributes; the type, operator and field name are then
  // overwritten, because the comparison is not a field.
  compare->CopyAttributes(*operand);
  compare->FTokenType = etBINARY;
  compare->FTokenOperator = eoEQ;
  compare->FFieldName.clear();
  SetType(*compare, dtBoolean);
  auto yes = std::make_unique<TKuraExprToken>(etCONST, eoCONST);
  yes->FTokenLiteral = "TRUE";
  yes->FLine = operand->FLine;
  yes->FColumn = operand->FColumn;
  SetType(*yes, dtBoolean);
  yes->SetValue(TKuraValue::Boolean(true));
  // The links are made while `operand` still holds the node; after the move below it is empty and
  // then receives the comparison.
  compare->FUpperExpToken = operand->FUpperExpToken;
  operand->FUpperExpToken = compare.get();
  yes->FUpperExpToken = compare.get();
  compare->FLeftExpToken = std::move(operand);
  compare->FRightExpToken = std::move(yes);
  operand = std::move(compare);
}

// Operands are verified before their node, so every rule below sees typed operands. FParamExpToken
// is not visited.
void TKuraExprVerifier::Verify(TKuraExprToken& node, TKuraExprToken* parent, int depth) {
  node.FUpperExpToken = parent;
  node.FLevel = depth;
  for (TKuraExprToken* child : {node.FLeftExpToken.get(), node.FRightExpToken.get()}) {
    if (child) Verify(*child, &node, depth + 1);
  }
  for (TPtr& arg : node.FArgumentExpTokens) Verify(*arg, &node, depth + 1);
  switch (node.FTokenType) {
    case etFIELD:
      VerifyField(node);
      break;
    case etUNARY:
      VerifyUnary(node);
      break;
    case etBINARY:
    case etCOMPARE:
      VerifyBinary(node);
      break;
    case etEXTBINARY:
      VerifyPredicate(node);
      break;
    case etFUNC:
      VerifyFunction(node);
      break;
    default:
      break;
  }
}

void TKuraExprVerifier::VerifyField(TKuraExprToken& node) {
  if (node.FFieldName == "*") return;
  TKuraExprFieldInfo info;
  // A column that is found gives the node its field number and the column's full type.
  if (FRecord != nullptr && FRecord->FindField(node.FFieldName, node.FSourceAlias, info)) {
    node.FFieldNumber = info.FieldNumber;
    SetType(node, info.DataType, info.SubType, info.DataSize, info.Decimals);
    return;
  }
  // With no record and unknown types allowed, the field stays untyped; otherwise it is reported as
  // an unknown column.
  if (FRecord == nullptr && FAllowUnknownTypes) return;
  ExpectedTokenTypesError(node, "column name", node.FFieldName);
}

void TKuraExprVerifier::VerifyUnary(TKuraExprToken& node) {
  if (node.FTokenOperator == eoNOT) {
    // Wrapping first lets NOT apply to an integer field, which then reads as NOT (field = TRUE).
    if (FTransformBooleans) TransformBoolean(node.FLeftExpToken);
    CheckTypes(*node.FLeftExpToken, Bit(tcBoolean));
    SetType(node, dtBoolean);
    return;
  }
  TKuraExprToken& operand = *node.FLeftExpToken;
  CheckTypes(operand, kNumerics);
  // SmallInt and Word widen to Integer, and AutoInc loses its subtype because SetType defaults it
  // to sbNone; other numerics keep their type.
  if (operand.FDataType == dtSmallInt || operand.FDataType == dtWord) {
    SetType(node, dtInteger);
  } else if (operand.FDataType == dtInteger) {
    SetType(node, dtInteger);  // AutoInc arithmetic gives a plain Integer
  } else {
    SetTypeLike(node, operand);
  }
}

void TKuraExprVerifier::VerifyBinary(TKuraExprToken& node) {
  const TKuraExprOperator op = node.FTokenOperator;
  if (op == eoAND || op == eoOR) {
    if (FTransformBooleans) {
      TransformBoolean(node.FLeftExpToken);
      TransformBoolean(node.FRightExpToken);
    }
    CheckTypes(*node.FLeftExpToken, Bit(tcBoolean));
    CheckTypes(*node.FRightExpToken, Bit(tcBoolean));
    SetType(node, dtBoolean);
  } else if (IsComparison(op)) {
    // Every comparison except = and <> is an ordering, which narrows the accepted classes.
    VerifyComparison(node, *node.FLeftExpToken, *node.FRightExpToken, op != eoEQ && op != eoNE);
  } else {
    VerifyArithmetic(node);
  }
}

void TKuraExprVerifier::SetupParameter(TKuraExprToken& node, const TKuraExprToken& like) {
  // Acts only when setup is on, the node is an untyped parameter and the other side is typed; e.g.
  // in :p > Price, :p takes Price's type and becomes a NULL of it.
  if (!node.FIsParameter || !IsUnknown(node) || IsUnknown(like) || !FSetupParameters) return;
  SetTypeLike(node, like);
  node.SetNull();
}

void TKuraExprVerifier::VerifyDateTimeLiteral(TKuraExprToken& literal,
                                              const TKuraExprToken& other) {
  if (!IsStringConstant(literal) || !KuraIsDateTimeType(other.FDataType)) return;
  TKuraValue converted;
  // The literal is converted once here, to the other side's bare type, instead of on each
  // evaluation.
  if (!KuraConvertValue(literal.FValue, {other.FDataType, sbNone, 0, 0}, converted)) {
    const char* what = other.FDataType == dtDate   ? "date"
                       : other.FDataType == dtTime ? "time"
                                                   : "date and time";
    GeneralError(literal, "'" + literal.FValue.Bytes + "' is not a valid " + what);
  }
  literal.SetValue(converted);
  SetType(literal, other.FDataType);
}

void TKuraExprVerifier::VerifyComparison(TKuraExprToken& node, TKuraExprToken& left,
                                         TKuraExprToken& right, bool ordering) {
  // Parameters are typed in both directions before literal conversion and the class checks, so a
  // parameter is checked with its adopted type.
  SetupParameter(left, right);
  SetupParameter(right, left);
  VerifyDateTimeLiteral(right, left);
  VerifyDateTimeLiteral(left, right);
  SetType(node, dtBoolean);
  // With either side untyped the node is still Boolean, but no class check applies.
  if (IsUnknown(left) || IsUnknown(right)) return;
  const uint32_t accepted = AcceptedForComparison(left, ordering);
  if (accepted == 0) {
    ExpectedTypesError(left, ordering ? kOrderable : kOrderable | Bit(tcBoolean));
  }
  // For example, Integer = Date: the accepted classes are numerics and Boolean, Date is not among
  // them, and the error names those classes.
  if (!In(right, accepted)) ExpectedTypesError(right, accepted);
}

namespace {

// The numeric type an operand pair gives.
void SetNumericResult(TKuraExprToken& node, const TKuraExprToken& a, const TKuraExprToken& b) {
  // Float wins over BCD, BCD over LargeInt, and anything else gives Integer, e.g. SmallInt + Word
  // is Integer.
  const auto has = [&](uint8_t t) { return a.FDataType == t || b.FDataType == t; };
  if (has(dtFloat)) {
    SetType(node, dtFloat);
  } else if (has(dtBCD)) {
    // The result keeps the larger scale of the two, e.g. 2 and 4 decimals give 4.
    SetType(node, dtBCD, sbNone, 0, std::max(a.FDataDecimals, b.FDataDecimals));
  } else if (has(dtLargeInt)) {
    SetType(node, dtLargeInt);
  } else {
    SetType(node, dtInteger);
  }
}

}  // namespace

// Result types of + - * / MOD:
//   String + String             String, size a + b - 1
//   numeric op numeric          Float > BCD (larger scale) > LargeInt > Integer
//   Date +- integer             Date (days)      Date - Date            Integer
//   Time +- integer             Time (ms)        Time - Time            Integer
//   Timestamp +- numeric        Timestamp (ms)   Timestamp - Timestamp  LargeInt
void TKuraExprVerifier::VerifyArithmetic(TKuraExprToken& node) {
  TKuraExprToken& a = *node.FLeftExpToken;
  TKuraExprToken& b = *node.FRightExpToken;
  SetupParameter(a, b);
  SetupParameter(b, a);
  const TKuraExprOperator op = node.FTokenOperator;
  const TKuraExprToken& known = IsUnknown(a) ? b : a;
  // NULL op NULL leaves the node untyped.
  if (IsUnknown(a) && IsUnknown(b)) return;  // NULL op NULL: NULL of no type
  if (op == eoADD && In(known, kStrings)) {
    CheckTypes(a, kStrings);
    CheckTypes(b, kStrings);
    // An untyped side counts as size 1; e.g. sizes 11 and 21 give 11 + 21 - 1 = 31.
    const uint32_t sa = IsUnknown(a) ? 1 : a.FDataSize;
    const uint32_t sb = IsUnknown(b) ? 1 : b.FDataSize;
    SetType(node, dtString, sbNone, sa + sb - 1);
    return;
  }
  const bool additive = op == eoADD || op == eoSUB;
  if (additive && In(known, kDateTimes)) {
    const TKuraExprToken& first = IsUnknown(a) ? b : a;
    const TKuraExprToken& other = IsUnknown(a) ? a : b;
    const bool timestamp = first.FDataType == dtTimestamp;
    // Subtracting two values of the same type gives their distance: LargeInt for timestamps,
    // Integer for dates and times.
    if (op == eoSUB && !IsUnknown(b) && b.FDataType == a.FDataType) {
      SetType(node, timestamp ? dtLargeInt : dtInteger);
      return;
    }
    CheckTypes(other, timestamp ? kNumerics : kIntegers);
    // `first` is b only when a is untyped, so an untyped operand minus a date or time is rejected.
    if (&first == &b && op == eoSUB) ExpectedTypesError(b, timestamp ? kNumerics : kIntegers);
    SetTypeLike(node, first);
    return;
  }
  CheckTypes(a, kNumerics);
  CheckTypes(b, kNumerics);
  // MOD keeps Float or BCD. Otherwise it is re-derived from a alone: SmallInt MOD SmallInt gives
  // Integer, LargeInt gives LargeInt, and an untyped a gives Integer.
  if (op == eoMOD) {
    SetTypeLike(node, known);
    if (node.FDataType != dtFloat && node.FDataType != dtBCD) SetNumericResult(node, a, a);
    return;
  }
  // An untyped operand is replaced by the typed one, so a parameter does not change the result
  // type.
  SetNumericResult(node, IsUnknown(a) ? b : a, IsUnknown(b) ? a : b);
}

void TKuraExprVerifier::VerifyPredicate(TKuraExprToken& node) {
  TKuraExprToken& tested = node.Argument(0);
  SetType(node, dtBoolean);
  switch (node.FTokenOperator) {
    case eoLIKE:
    case eoNOTLIKE: {
      // A parameter in LIKE is a string.
      TKuraExprToken text(etCONST, eoCONST);
      SetType(text, dtString, sbNone, tested.FDataSize > 0 ? tested.FDataSize : 2);
      for (size_t i = 0; i < node.ArgumentCount(); ++i) {
        SetupParameter(node.Argument(i), text);
        CheckTypes(node.Argument(i), kStrings);
      }
      return;
    }
    case eoBETWEEN:
    case eoNOTBETWEEN:
    case eoIN:
    case eoNOTIN:
    case eoSUBIN:
    case eoNOTSUBIN: {
      const bool ordering = node.FTokenOperator == eoBETWEEN || node.FTokenOperator == eoNOTBETWEEN;
      // A sub-query's marker carries the type of its column (unknown when
      // no statement typed it); a parameter tested against it takes it.
      const bool subSelect = node.FTokenOperator == eoSUBIN || node.FTokenOperator == eoNOTSUBIN;
      // Done before the loop so that a parameter tested against a sub-query is already typed when
      // the marker is checked against it.
      if (subSelect) SetupParameter(tested, node.Argument(1));
      // Argument 0 is the tested value; the list items or the BETWEEN bounds follow from index 1.
      for (size_t i = 1; i < node.ArgumentCount(); ++i) {
        TKuraExprToken& item = node.Argument(i);
        SetupParameter(item, tested);
        VerifyDateTimeLiteral(item, tested);
        // An untyped tested value or item skips the class check, as in VerifyComparison.
        if (IsUnknown(tested) || IsUnknown(item)) continue;
        const uint32_t accepted = AcceptedForComparison(tested, ordering);
        if (accepted == 0) {
          ExpectedTypesError(tested, ordering ? kOrderable : kOrderable | Bit(tcBoolean));
        }
        if (!In(item, accepted)) ExpectedTypesError(item, accepted);
      }
      return;
    }
    default:
      return;
  }
}

void TKuraExprVerifier::VerifyStringFunction(TKuraExprToken& node) {
  TKuraExprToken& s = node.Argument(0);
  switch (node.FTokenOperator) {
    case eoUPPER:
    case eoLOWER:
    case eoTRIMBOTH:
    case eoTRIMLEADING:
    case eoTRIMTRAILING:
      for (size_t i = 0; i < node.ArgumentCount(); ++i) CheckTypes(node.Argument(i), kStrings);
      // An untyped first argument gives size 1.
      SetType(node, dtString, sbNone, IsUnknown(s) ? 1 : s.FDataSize);
      return;
    case eoLEFT:
    case eoRIGHT:
    case eoREPEAT:
      CheckTypes(s, kStrings);
      CheckTypes(node.Argument(1), kIntegers);
      SetType(node, dtString, sbNone, IsUnknown(s) ? 1 : s.FDataSize);
      return;
    case eoSUBSTRING:
      CheckTypes(s, kStrings);
      for (size_t i = 1; i < node.ArgumentCount(); ++i) CheckTypes(node.Argument(i), kIntegers);
      SetType(node, dtString, sbNone, IsUnknown(s) ? 1 : s.FDataSize);
      return;
    case eoCONCAT: {
      const TKuraExprToken& b = node.Argument(1);
      CheckTypes(s, kStrings);
      CheckTypes(b, kStrings);
      SetType(node, dtString, sbNone,
              (IsUnknown(s) ? 1 : s.FDataSize) + (IsUnknown(b) ? 1 : b.FDataSize) - 1);
      return;
    }
    case eoREPLACE: {
      for (size_t i = 0; i < 3; ++i) CheckTypes(node.Argument(i), kStrings);
      const TKuraExprToken& target = node.Argument(2);
      // REPLACE's result size is taken from its third argument.
      SetType(node, dtString, sbNone, IsUnknown(target) ? 1 : target.FDataSize);
      return;
    }
    default:  // POS, OCCURS, LENGTH
      for (size_t i = 0; i < node.ArgumentCount(); ++i) CheckTypes(node.Argument(i), kStrings);
      SetType(node, dtInteger);
      return;
  }
}

void TKuraExprVerifier::VerifyNumericFunction(TKuraExprToken& node) {
  for (size_t i = 0; i < node.ArgumentCount(); ++i) CheckTypes(node.Argument(i), kNumerics);
  const TKuraExprToken* x = node.ArgumentCount() > 0 ? &node.Argument(0) : nullptr;
  switch (node.FTokenOperator) {
    case eoABS:
    case eoROUND:
    case eoTRUNCATE:
    case eoMOD:
      // ABS, ROUND, TRUNCATE and MOD keep the first argument's type without AutoInc; with no typed
      // first argument they give Float.
      if (x != nullptr && !IsUnknown(*x)) {
        SetTypeLike(node, *x);
        if (node.FSubType == sbAutoInc) node.FSubType = sbNone;
      } else {
        SetType(node, dtFloat);
      }
      // The second argument of ROUND or TRUNCATE must be an integer; MOD's second argument only
      // has to be numeric.
      if (node.ArgumentCount() > 1 && node.FTokenOperator != eoMOD) {
        CheckTypes(node.Argument(1), kIntegers);
      }
      return;
    case eoSIGN:
    case eoMSECSYEARS:
    case eoMSECSDAYS:
    case eoMSECSHOURS:
    case eoMSECSMINS:
    case eoMSECSSECS:
    case eoMSECSMSECS:
      SetType(node, dtInteger);
      return;
    case eoCEILING:
    case eoFLOOR:
      SetType(node, dtLargeInt);
      return;
    default:
      SetType(node, dtFloat);
      return;
  }
}

// IF, IFNULL, NULLIF, COALESCE and CASE take the type of their first typed
// result operand; the others are converted to it when chosen.
void TKuraExprVerifier::VerifyChoice(TKuraExprToken& node) {
  std::vector<TKuraExprToken*> results;
  switch (node.FTokenOperator) {
    case eoIF:
      if (FTransformBooleans) TransformBoolean(node.FArgumentExpTokens[0]);
      CheckTypes(node.Argument(0), Bit(tcBoolean));
      [[fallthrough]];
    case eoIFNULL:
      results = {&node.Argument(1), &node.Argument(2)};
      break;
    case eoNULLIF:
      results = {&node.Argument(0)};
      // VerifyComparison types the node as Boolean, but that is replaced by the result type set
      // below.
      VerifyComparison(node, node.Argument(0), node.Argument(1), false);
      break;
    case eoCOALESCE:
      for (auto& arg : node.FArgumentExpTokens) results.push_back(arg.get());
      break;
    default:  // CASE
      for (auto& option : node.FArgumentExpTokens) {
        TKuraExprToken& last = option->Argument(option->ArgumentCount() - 1);
        results.push_back(&last);
        // Only eoCASEOPTION entries have a tested value in argument 0; any other entry only
        // contributes its last argument as a result.
        if (option->FTokenOperator != eoCASEOPTION) continue;
        SetType(*option, last.FDataType, last.FSubType, last.FDataSize, last.FDataDecimals);
        // With an operand in FLeftExpToken, each option value is compared with it by equality
        // rules; without one, each option's condition must be Boolean.
        if (node.FLeftExpToken) {
          VerifyComparison(*option, *node.FLeftExpToken, option->Argument(0), false);
        } else {
          CheckTypes(option->Argument(0), Bit(tcBoolean));
        }
      }
      break;
  }
  // The node stays unknown when every result operand is untyped.
  SetType(node, dtUnknown);
  for (TKuraExprToken* r : results) {
    if (!IsUnknown(*r)) {
      SetTypeLike(node, *r);
      return;
    }
  }
}

void TKuraExprVerifier::VerifyFunction(TKuraExprToken& node) {
  const TKuraExprOperator op = node.FTokenOperator;
  // The range tests rely on the operator enum's order.
  if ((op >= eoUPPER && op <= eoLOWER) || (op >= eoSUBSTRING && op <= eoCONCAT)) {
    VerifyStringFunction(node);
  } else if (op >= eoEXTRACTYEAR && op <= eoEXTRACTMSECOND) {
    CheckTypes(node.Argument(0), kDateTimes);
    SetType(node, dtInteger);
  } else if ((op >= eoMSECSYEARS && op <= eoMSECSMSECS) || (op >= eoABS && op <= eoTRUNCATE)) {
    VerifyNumericFunction(node);
  } else if (op == eoIF || op == eoIFNULL || op == eoNULLIF || op == eoCOALESCE || op == eoCASE) {
    VerifyChoice(node);
  } else if (op == eoCAST) {
    const TKuraExprToken& x = node.Argument(0);
    // Only Memo among blob types may be cast; the node's type is left as it was.
    if (KuraIsBlobType(x.FDataType) && x.FSubType != sbMemo && !IsUnknown(x)) {
      ExpectedTypesError(x, kOrderable | Bit(tcBoolean));
    }
  } else if (op == eoTEXTSEARCH || op == eoTEXTOCCURS) {
    CheckTypes(node.Argument(0), kStrings);
    CheckTypes(node.Argument(1), kStrings);
    SetType(node, op == eoTEXTSEARCH ? dtBoolean : dtWord);
  } else if (op == eoCUSTOMFUNC) {
    const uint8_t type = node.FDataType;
    const bool text = type == dtString || type == dtBytes || type == dtVarBytes;
    // Keeps the type already on the node; text and byte results get the maximum string length plus
    // one as their size.
    SetType(node, type, node.FSubType, text ? kKuraMaxStringLength + 1 : 0);
  } else if (op == eoLASTAUTOINC || op == eoIDENTCURRENT) {
    SetType(node, dtInteger);
  } else if (op == eoCURDATE || op == eoCURTIME || op == eoCURTIMESTAMP) {
    SetType(node, op == eoCURDATE ? dtDate : (op == eoCURTIME ? dtTime : dtTimestamp));
  } else if (op == eoCURGUID) {
    SetType(node, dtString, sbGuid, kKuraGuidLength + 1);
  } else if (op == eoCOUNT) {
    SetType(node, dtInteger);
  } else if (op == eoLIST) {
    SetType(node, dtBlob, sbMemo);
  } else if (op >= eoSUM && op <= eoSTDDEV) {
    const TKuraExprToken& x = node.Argument(0);
    // MIN and MAX keep the argument's type. The other aggregates in this range need a numeric
    // argument and give Float.
    if (op == eoMIN || op == eoMAX) {
      SetTypeLike(node, x);
    } else {
      CheckTypes(x, kNumerics);
      SetType(node, dtFloat);
    }
  }
}

}  // namespace kura
