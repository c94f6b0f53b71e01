// Validity of default, minimum and maximum texts; see KuraValueTextRules.h.
#include "engine/format/KuraValueTextRules.h"

#include "engine/format/KuraNameRules.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraLiteralText.h"

namespace kura {

namespace {

bool IsWord(std::string_view text, std::string_view word) {
  // Blanks are trimmed first and the comparison ignores case, so " current_date " matches.
  return KuraSameName(KuraTrimBlanks(text), word);
}

bool IntegerIn(std::string_view text, int64_t low, int64_t high) {
  int64_t value = 0;
  // A parse failure and a value out of range both give false. For dtWord, "-1" parses but fails
  // the lower bound of 0.
  return KuraParseInteger(text, value) && value >= low && value <= high;
}

bool DateTimeText(uint8_t dataType, std::string_view text) {
  int32_t day = 0, msecs = 0;
  double stamp = 0;
  // Both the date and the time forms are tried up front. A timestamp field accepts either of them
  // as well as its own forms.
  const bool date = IsWord(text, "CURRENT_DATE") || KuraParseDate(text, day);
  const bool time = IsWord(text, "CURRENT_TIME") || KuraParseTime(text, msecs);
  if (dataType == dtDate) return date;
  if (dataType == dtTime) return time;
  return date || time || IsWord(text, "CURRENT_TIMESTAMP") || KuraParseTimestamp(text, stamp);
}

}  // namespace

// subType is not consulted; only dataType chooses the rule.
bool KuraIsValidValueText(uint8_t dataType, uint8_t /*subType*/, std::string_view text) {
  // Empty text is accepted for every type, including blobs and unknown types, before the type is
  // looked at.
  if (text.empty()) return true;
  bool flag = false;
  // The parsed values are discarded; only whether parsing succeeded matters.
  double number = 0;
  switch (dataType) {
    case dtString:
    case dtBytes:
    case dtVarBytes:
      return true;
    case dtDate:
    case dtTime:
    case dtTimestamp:
      return DateTimeText(dataType, text);
    case dtBoolean:
      return KuraParseBoolean(text, flag);
    case dtFloat:
    case dtBCD:
      return KuraParseFloat(text, number);
    case dtSmallInt:
      return IntegerIn(text, INT16_MIN, INT16_MAX);
    case dtWord:
      return IntegerIn(text, 0, UINT16_MAX);
    case dtInteger:
      return IntegerIn(text, INT32_MIN, INT32_MAX);
    case dtLargeInt:
      return IntegerIn(text, INT64_MIN, INT64_MAX);
    default:
      return false;  // blobs hold no text; unknown types none either
  }
}

}  // namespace kura
