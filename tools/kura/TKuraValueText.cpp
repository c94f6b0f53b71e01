/*
 * Turns one field of a raw record into display text for the result printer. FieldText handles NULL
 * and TSV escaping around PlainText. PlainText picks a format by the field's data type, and
 * BlobText reads blob contents through the cursor.
 */
#include "tools/kura/TKuraValueText.h"

#include "engine/cursor/TKuraCursor.h"
#include "engine/records/TKuraRecordFields.h"
#include "engine/types/KuraLiteralText.h"
#include "engine/types/KuraValueConversion.h"

namespace kura {

std::string TKuraValueText::FieldText(std::span<const uint8_t> record, size_t pos) const {
  // An escaped backslash becomes "\\", so the TSV null marker "\N" cannot be confused with a text
  // holding backslash-N.
  if (FCursor.Fields().IsNull(record, pos)) return FTsv ? "\\N" : "NULL";
  std::string text = PlainText(record, pos);
  return FTsv ? EscapeTsv(text) : text;
}

std::string TKuraValueText::PlainText(std::span<const uint8_t> record, size_t pos) const {
  const TKuraFieldDefinition& field = FCursor.Fields().Field(pos);
  // Blobs are checked before GetField so that their contents come from ReadBlob.
  if (field.DataType == dtBlob) return BlobText(record, pos);
  const TKuraValue value = FCursor.Fields().GetField(record, pos);
  switch (field.DataType) {
    case dtDate:
      return KuraFormatDate(static_cast<int32_t>(value.AsInt64()));
    case dtTime:
      return KuraFormatTime(static_cast<int32_t>(value.AsInt64()));
    case dtTimestamp:
      return KuraFormatTimestamp(value.AsDouble());
    case dtBoolean:
      return KuraFormatBoolean(value.AsBoolean());
    case dtFloat:
      return KuraFormatFloat(value.AsDouble());
    case dtBytes:
    case dtVarBytes:
      return Hex(value.Text());
    default:
      break;
  }
  std::string text;
  // A value that cannot be turned into text is shown as hex of its raw bytes.
  if (!KuraValueToText(value, text)) return Hex(value.Bytes);
  return text;
}

std::string TKuraValueText::BlobText(std::span<const uint8_t> record, size_t pos) const {
  const TKuraFieldDefinition& field = FCursor.Fields().Field(pos);
  const bool memo = field.SubType == sbMemo;
  // ReadBlob serves open and stored blobs alike; GetBlobSize would need the
  // blob opened in this record first (a result row has none open).
  const std::vector<uint8_t> bytes = FCursor.ReadBlob(pos, record);
  // Memo blobs are always shown as text, even with --blob len; only binary blobs show a length or
  // hex.
  if (!memo && FBlobs == TKuraBlobStyle::Length) {
    return "<" + std::to_string(bytes.size()) + " bytes>";
  }
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return memo ? std::string(view) : Hex(view);
}

// Each byte becomes two lowercase digits, high nibble first: byte 0x3F gives "3f".
std::string TKuraValueText::Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

std::string TKuraValueText::EscapeTsv(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace kura
