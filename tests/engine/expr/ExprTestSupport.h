// Helpers for the expression tests: an in-memory record and a one-call
// parse / verify / evaluate.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/expr/IKuraExprRecord.h"
#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprParser.h"
#include "engine/expr/TKuraExprVerifier.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraLiteralText.h"
#include "engine/types/KuraValueConversion.h"

namespace kura::test {

// Fields by name (case-insensitive lookup), numbered in insertion order.
class TMemoryRecord : public IKuraExprRecord {
 public:
  // The locale is only stored and handed back by LocaleID; it defaults to 0.
  explicit TMemoryRecord(uint32_t locale = 0) : FLocale(locale) {}

  void Add(const std::string& name, uint8_t type, uint8_t sub, uint16_t length, TKuraValue value,
           uint8_t decimals = 0) {
    TKuraExprFieldInfo info;
    // Numbers start at 1 and follow insertion order, so field n's value lives at FValues[n - 1].
    // Adding a name twice points the name at the new number and leaves the old value in place.
    info.FieldNumber = static_cast<int16_t>(FValues.size() + 1);
    info.DataType = type;
    info.SubType = sub;
    info.DataSize = KuraDataSize(type, sub, length);
    info.Decimals = decimals;
    // The value takes the field's decimals, so a BCD value and its field agree on scale.
    value.Decimals = decimals;
    FFields[Upper(name)] = info;
    FValues.push_back(value);
  }
  void Set(const std::string& name, TKuraValue value) {
    // at() throws std::out_of_range for an unknown name. Only the value changes here, never the
    // field's type information.
    FValues[FFields.at(Upper(name)).FieldNumber - 1] = std::move(value);
  }

  // The unnamed second argument is ignored, so a qualified name resolves exactly like a bare one.
  bool FindField(std::string_view name, std::string_view, TKuraExprFieldInfo& info) const override {
    auto it = FFields.find(Upper(std::string(name)));
    if (it == FFields.end()) return false;
    info = it->second;
    return true;
  }
  TKuraValue GetFieldValue(int16_t n) const override { return FValues.at(n - 1); }
  uint32_t LocaleID() const override { return FLocale; }
  int32_t LastAutoInc(std::string_view table) const override {
    return table == "todolist" ? 41 : 0;
  }

 private:
  // Folds ASCII a–z only; other bytes, including those of multi-byte UTF-8 characters, pass
  // through unchanged.
  static std::string Upper(std::string s) {
    for (char& c : s) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return s;
  }
  std::map<std::string, TKuraExprFieldInfo> FFields;
  std::vector<TKuraValue> FValues;
  uint32_t FLocale;
};

inline int32_t Day(const char* text) {
  // Stays 0 if KuraParseDate does not set it, since its result is not checked.
  int32_t d = 0;
  KuraParseDate(text, d);
  return d;
}

inline std::string ValueText(const TKuraValue& v) {
  if (v.IsNull) return "NULL";
  std::string text;
  if (!KuraValueToText(v, text)) text = "<bytes>";
  return text;
}

struct TEvalResult {
  std::string Text;   // value as text, "NULL", or the error message
  std::string Type;   // KuraTypeName of the result; "error" on failure
  uint16_t Code = 0;  // engine error code on failure
  int32_t Line = 0;
  int32_t Column = 0;
};

// Parses `text` as a filter (10051, "filter expression") or an SQL
// expression (11949, "SQL statement"), verifies and evaluates it.
inline TEvalResult Evaluate(const std::string& text, const IKuraExprRecord& record,
                            bool filter = false, TKuraParseOptions options = pmAllowExtPredicates) {
  TEvalResult result;
  try {
    const uint16_t code = filter ? KURA_INVALIDFILTER : KURA_SQLPARSE;
    const std::string context = filter ? "filter expression" : "SQL statement";
    TKuraExprParser parser;
    // A table name is passed only for filters, which is what puts "Filter error for the table 't'"
    // into a filter's what().
    parser.SetErrorInfo(code, "db", filter ? "t" : "", context);
    parser.SetExpression(text, 1, 1);
    parser.NextToken();
    TKuraExprToken::TPtr tree = parser.ParseExpression1(options);
    TKuraExprVerifier verifier;
    verifier.SetErrorInfo(code, "db", filter ? "t" : "", context);
    // The verifier resolves names and types through the same record the evaluator later reads
    // values from, so both see identical field numbers.
    verifier.SetRecord(&record);
    if (filter) {
      verifier.VerifyFilter(tree);
    } else {
      verifier.VerifyExpression(tree, false, false, true);
    }
    TKuraExprEvaluator evaluator(&record);
    evaluator.Evaluate(*tree);
    // After Evaluate, the result sits in the root token's FValue, FDataType and FSubType.
    result.Text = ValueText(tree->FValue);
    result.Type = std::string(KuraTypeName(tree->FDataType, tree->FSubType));
  } catch (const EKuraEngineError& e) {
    result.Text = e.ErrorMessage();
    result.Type = "error";
    result.Code = e.ErrorCode();
    result.Line = e.ErrorLine();
    result.Column = e.ErrorColumn();
  }
  return result;
}

}  // namespace kura::test
