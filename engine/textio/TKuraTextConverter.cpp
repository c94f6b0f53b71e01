/*
 * Converts one field value between its record form and its text in a delimited file, in both
 * directions. Export goes through ToText, which dispatches on the field's data type, or through
 * BlobText for blobs. Import goes through FromText, which checks UTF-8 and then hands off to the
 * integer, number and date-time helpers, or through BlobFromText for blobs. The only state is the
 * decimal separator and the date-time format set at construction, and both directions use them.
 */
#include "engine/textio/TKuraTextConverter.h"

#include <cstdio>
#include <limits>

#include "engine/textio/TKuraImportParser.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraDateTime.h"
#include "engine/types/KuraLiteralText.h"

namespace kura {
namespace {

// Wraps the text in double quotes and doubles each quote inside it, so a"b becomes "a""b".
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    out.push_back(c);
    if (c == '"') out.push_back(c);
  }
  return out + "\"";
}

// Writes two uppercase digits per byte, high nibble first, so byte 0xA7 gives "A7". The cast to
// uint8_t keeps a negative char from indexing before the table.
std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    out.push_back(digits[static_cast<uint8_t>(c) >> 4]);
    out.push_back(digits[static_cast<uint8_t>(c) & 15]);
  }
  return out;
}

// Reverses Hex and accepts digits in either case. An odd length or any non-hex character fails,
// and empty text succeeds with no bytes. For "0aFf" the pairs give 0*16+10 and 15*16+15, that is,
// bytes 0x0A and 0xFF.
bool FromHex(std::string_view text, std::string& bytes) {
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  if (text.size() % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = nibble(text[i]), low = nibble(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes.push_back(char(high * 16 + low));
  }
  return true;
}

}  // namespace

TKuraTextConverter::TKuraTextConverter(const TKuraTextOptions& options)
    : FDecimalSeparator(options.DecimalSeparator),
      FFormat(options.DateFormat, options.TimeFormat) {}

// Used on export: with separator ',' the formatted "3.25" becomes "3,25".
std::string TKuraTextConverter::NumberText(std::string text) const {
  for (char& c : text) {
    if (c == '.') c = FDecimalSeparator;
  }
  return text;
}

// Used on import, the reverse of NumberText after trimming blanks: " 3,25 " with separator ','
// gives "3.25", so the parsers are given a point.
std::string TKuraTextConverter::PointText(std::string_view text) const {
  std::string out(KuraTrimBlanks(text));
  for (char& c : out) {
    if (c == FDecimalSeparator) c = '.';
  }
  return out;
}

bool TKuraTextConverter::BlobFromText(const TKuraFieldDefinition& field, std::string_view text,
                                      std::vector<uint8_t>& contents) {
  // UTF-8 is checked for both kinds. Memo text is then kept as it is, line breaks included. Any
  // other blob subtype must be hexadecimal, with blanks around it ignored.
  if (!KuraIsValidUtf8(text)) return false;
  if (field.SubType == sbMemo) {
    contents.assign(text.begin(), text.end());
    return true;
  }
  std::string bytes;
  if (!FromHex(KuraTrimBlanks(text), bytes)) return false;
  contents.assign(bytes.begin(), bytes.end());
  return true;
}

std::string TKuraTextConverter::BlobText(const TKuraFieldDefinition& field,
                                         std::span<const uint8_t> contents) {
  const std::string_view bytes(reinterpret_cast<const char*>(contents.data()), contents.size());
  // An empty blob exports as no text at all, the same as NULL, and not as a quoted empty string.
  if (contents.empty()) return {};
  return field.SubType == sbMemo ? Quoted(bytes) : Hex(bytes);
}

bool TKuraTextConverter::ToText(const TKuraFieldDefinition& field, const TKuraValue& value,
                                std::string& text) const {
  text.clear();
  // NULL is a successful empty text, so the line gets an empty value between its delimiters.
  if (value.IsNull) return true;
  // Blob contents are not in the value, so blob fields must go through BlobText.
  if (KuraIsBlobType(field.DataType)) return false;
  switch (field.DataType) {
    case dtString:
      text = Quoted(value.Text());
      return true;
    case dtFloat: {
      char buffer[40];
      // %.15g keeps at most 15 significant digits and no trailing zeros: 0.1 gives "0.1" and 1e20
      // gives "1e+20".
      std::snprintf(buffer, sizeof buffer, "%.15g", value.AsDouble());
      text = NumberText(buffer);
      return true;
    }
    case dtBCD: {
      std::string fixed = value.AsBcd().ToString();
      // Trailing zeros are trimmed only when there is a point, so "1200" keeps its zeros.
      // "12.3400" becomes "12.34", and "5.0000" becomes "5." and then "5".
      if (fixed.find('.') != std::string::npos) {
        fixed.erase(fixed.find_last_not_of('0') + 1);
        if (fixed.back() == '.') fixed.pop_back();
      }
      text = NumberText(fixed);
      return true;
    }
    case dtDate:
      text = FFormat.FormatDate(int32_t(value.AsInt64()));
      return true;
    case dtTime:
      text = FFormat.FormatTime(int32_t(value.AsInt64()));
      return true;
    case dtTimestamp:
      text = FFormat.FormatTimestamp(value.AsDouble());
      return true;
    case dtBoolean:
      text = value.AsBoolean() ? "True" : "False";
      return true;
    case dtBytes:
    case dtVarBytes:
      text = Hex(value.Text());
      return true;
    default:
      // Other types, integers among them, use the engine's general value-to-text conversion.
      return KuraValueToText(value, text);
  }
}

bool TKuraTextConverter::IntegerFromText(const TKuraFieldDefinition& field, std::string_view text,
                                         TKuraValue& value) const {
  int64_t number = 0;
  // The range check runs before the narrowing casts below, so 70000 for a smallint field is
  // refused instead of wrapping.
  if (!KuraParseInteger(text, number) || !KuraIntegerFits(field.DataType, number)) return false;
  switch (field.DataType) {
    case dtSmallInt:
      value = TKuraValue::SmallInt(int16_t(number));
      break;
    case dtWord:
      value = TKuraValue::Word(uint16_t(number));
      break;
    case dtInteger:
      value = TKuraValue::Integer(int32_t(number));
      break;
    default:
      value = TKuraValue::LargeInt(number);
      break;
  }
  // Copies the field's subtype onto the value.
  value.SubType = field.SubType;
  return true;
}

bool TKuraTextConverter::NumberFromText(const TKuraFieldDefinition& field, std::string_view text,
                                        TKuraValue& value) const {
  const std::string point = PointText(text);
  if (field.DataType == dtFloat) {
    double number = 0;
    if (!KuraParseFloat(point, number)) return false;
    value = TKuraValue::Float(number, field.SubType);
    return true;
  }
  // Every non-float type that reaches this point is BCD, parsed with the field's number of
  // decimals.
  TKuraBcd bcd;
  if (!TKuraBcd::FromString(point, field.Decimals, bcd)) return false;
  value = TKuraValue::Bcd(bcd);
  return true;
}

bool TKuraTextConverter::DateTimeFromText(const TKuraFieldDefinition& field, std::string_view text,
                                          TKuraValue& value, std::string& message) const {
  // Error messages quote a printable form of the text, while parsing uses the original text.
  const std::string shown = KuraPrintableUtf8(text);
  int32_t number = 0;
  double timestamp = 0;
  switch (field.DataType) {
    case dtDate:
      if (FFormat.ParseDate(text, number)) return value = TKuraValue::Date(number), true;
      message = "'" + shown + "' is not a valid date";
      return false;
    case dtTime:
      if (FFormat.ParseTime(text, number)) return value = TKuraValue::Time(number), true;
      message = "'" + shown + "' is not a valid time";
      return false;
    default:
      if (FFormat.ParseTimestamp(text, timestamp)) {
        return value = TKuraValue::Timestamp(timestamp), true;
      }
      message = "'" + shown + "' is not a valid date and time";
      return false;
  }
}

bool TKuraTextConverter::FromText(const TKuraFieldDefinition& field, std::string_view text,
                                  TKuraValue& value, std::string& message) const {
  message.clear();
  // Text that is not UTF-8 fails with an empty message, which callers report as the general
  // invalid-expression error.
  if (!KuraIsValidUtf8(text)) return false;
  if (KuraIsBlobType(field.DataType)) return false;
  switch (field.DataType) {
    case dtString:
      value = TKuraValue::String(text, field.SubType);
      return true;
    case dtDate:
    case dtTime:
    case dtTimestamp:
      return DateTimeFromText(field, text, value, message);
    case dtFloat:
    case dtBCD:
      return NumberFromText(field, text, value);
    case dtBoolean: {
      bool flag = false;
      if (!KuraParseBoolean(text, flag)) return false;
      value = TKuraValue::Boolean(flag);
      return true;
    }
    case dtBytes:
    case dtVarBytes: {
      std::string bytes;
      // Each pair of hex digits becomes one byte. More bytes than the field's DataSize are
      // refused, so "AABBCC" fails for a field of size 2.
      if (!FromHex(KuraTrimBlanks(text), bytes) || bytes.size() > field.DataSize) return false;
      value = TKuraValue::Binary(bytes, field.DataType);
      return true;
    }
    default:
      // Integer types are recognised by category. Any other type has no text form and fails.
      if (KuraIsIntegerType(field.DataType)) return IntegerFromText(field, text, value);
      return false;
  }
}

}  // namespace kura
