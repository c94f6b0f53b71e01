// Fuzz target: the expression parser, verifier, filter preparation and
// evaluation.
//
// Input: one mode byte, then the expression text.
//   mode & 63   parse options (the TKuraParseModifiers bits)
//   mode & 64   treat the text as a filter (boolean required, prepared with
//               partial comparison, case-insensitive when mode & 128)
// The text is verified against a record with one field of every type and,
// when it verifies, evaluated twice (a second evaluation must not depend on
// state left by the first). Engine errors are the expected outcome of bad
// input; any other exception, crash, hang or sanitizer report is a finding.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/error/EKuraEngineError.h"
#include "engine/expr/IKuraExprRecord.h"
#include "engine/expr/TKuraExprEvaluator.h"
#include "engine/expr/TKuraExprParser.h"
#include "engine/expr/TKuraExprPreparer.h"
#include "engine/expr/TKuraExprVerifier.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraDateTime.h"

namespace {

using namespace kura;

// Fields S (string), M (memo), B (boolean), I (smallint), N (integer),
// L (largeint), W (word), F (float), C (BCD), D (date), T (time),
// P (timestamp), Y (bytes), G (graphic), Z (a NULL integer).
class TFuzzRecord : public IKuraExprRecord {
 public:
  TFuzzRecord() {
    TKuraBcd bcd;
    TKuraBcd::FromString("-1234.5678", 4, bcd);
    Add("S", dtString, sbNone, 20, TKuraValue::String("ab 日本語%_"));
    Add("M", dtBlob, sbMemo, 0, TKuraValue::Blob("memo テキスト", sbMemo));
    Add("B", dtBoolean, sbNone, 0, TKuraValue::Boolean(true));
    Add("I", dtSmallInt, sbNone, 0, TKuraValue::SmallInt(-32768));
    Add("N", dtInteger, sbNone, 0, TKuraValue::Integer(2147483647));
    Add("L", dtLargeInt, sbNone, 0, TKuraValue::LargeInt(INT64_MIN));
    Add("W", dtWord, sbNone, 0, TKuraValue::Word(65535));
    Add("F", dtFloat, sbNone, 0, TKuraValue::Float(-1.5e300));
    Add("C", dtBCD, sbNone, 0, TKuraValue::Bcd(bcd), 4);
    Add("D", dtDate, sbNone, 0, TKuraValue::Date(kKuraMaxDayNumber));
    Add("T", dtTime, sbNone, 0, TKuraValue::Time(kKuraMSecsPerDay - 1));
    Add("P", dtTimestamp, sbNone, 0, TKuraValue::Timestamp(KuraMakeTimestamp(1, 0)));
    Add("Y", dtBytes, sbNone, 4, TKuraValue::Binary(std::string("\0\1\2\3", 4), dtBytes));
    Add("G", dtBlob, sbGraphic, 0, TKuraValue::Blob("\x89PNG", sbGraphic));
    Add("Z", dtInteger, sbNone, 0, TKuraValue::Null(dtInteger));
  }

  bool FindField(std::string_view name, std::string_view, TKuraExprFieldInfo& info) const override {
    if (name.size() != 1) return false;
    const char c = static_cast<char>(name[0] & ~0x20);
    auto it = FFields.find(c);
    if (it == FFields.end()) return false;
    info = it->second;
    return true;
  }
  TKuraValue GetFieldValue(int16_t n) const override { return FValues.at(n - 1); }
  uint32_t LocaleID() const override { return 1041; }

 private:
  void Add(const char* name, uint8_t type, uint8_t sub, uint16_t length, TKuraValue value,
           uint8_t decimals = 0) {
    TKuraExprFieldInfo info;
    info.FieldNumber = static_cast<int16_t>(FValues.size() + 1);
    info.DataType = type;
    info.SubType = sub;
    info.DataSize = KuraDataSize(type, sub, length);
    info.Decimals = decimals;
    FFields[name[0]] = info;
    FValues.push_back(std::move(value));
  }

  std::map<char, TKuraExprFieldInfo> FFields;
  std::vector<TKuraValue> FValues;
};

void Run(uint8_t mode, std::string_view text) {
  static const TFuzzRecord record;
  const bool filter = (mode & 64) != 0;
  TKuraExprParser parser;
  parser.SetErrorInfo(filter ? 10051 : 11949, "db", "t",
                      filter ? "filter expression" : "SQL statement");
  parser.SetExpression(text, 1, 1);
  parser.NextToken();
  TKuraExprToken::TPtr tree = parser.ParseExpression1(static_cast<TKuraParseOptions>(mode & 63));
  TKuraExprVerifier verifier;
  verifier.SetErrorInfo(11949, "db", "t", "SQL statement");
  verifier.SetRecord(&record);
  if (filter) {
    verifier.VerifyFilter(tree);
  } else {
    verifier.VerifyExpression(tree, (mode & 128) != 0, false, true);
  }
  TKuraExprEvaluator evaluator(&record);
  TKuraExprToken::TPtr copy = tree->Copy();
  if (filter) TKuraExprPreparer(evaluator, (mode & 128) != 0, false).Prepare(tree);
  evaluator.Evaluate(*tree);
  evaluator.Evaluate(*tree);
  evaluator.Evaluate(*copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 4096) return 0;
  try {
    Run(data[0], std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } catch (const kura::EKuraEngineError&) {
    // Bad input is reported as an engine error: expected.
  }
  return 0;
}
