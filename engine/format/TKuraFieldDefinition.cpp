// Byte layout of a field definition; see TKuraFieldDefinition.h.
#include "engine/format/TKuraFieldDefinition.h"

#include <algorithm>
#include <optional>

#include "engine/error/TKuraErrorState.h"
#include "engine/format/KuraFormatBytes.h"

namespace kura {

namespace {

// A short string spends one byte of `width` on its length, so text may be at most width - 1 bytes.
// With NameWidth 61, a 60-byte name fits and a 61-byte name raises. Lengths count UTF-8 bytes, not
// characters.
void CheckFits(const std::string& text, size_t width, uint16_t code, const std::string& field,
               const std::string& table) {
  if (text.size() > width - 1) KuraRaise(code, {.TableName = table, .FieldName = field});
}

}  // namespace

void TKuraFieldDefinition::Encode(std::span<uint8_t, Size> out,
                                  const std::string& tableName) const {
  // Every check runs before the buffer is touched. Moving the fill above them would leave `out`
  // zeroed when a text is refused.
  CheckFits(FieldName, NameWidth, KURA_INVALIDFIELDNAME, FieldName, tableName);
  CheckFits(Description, TextWidth, KURA_INVALIDFLDTYPE, FieldName, tableName);
  // Minimum, Maximum and Default share one width and one error code, so they are checked in one
  // loop.
  for (const std::string* check : {&Minimum, &Maximum, &Default}) {
    CheckFits(*check, TextWidth, KURA_INVALIDVCHKSTRUCT, FieldName, tableName);
  }
  // Zeroing covers the bytes no member writes, 480..484 and 486..767. The in-memory-only members
  // are never stored.
  std::fill(out.begin(), out.end(), uint8_t(0));
  // A negative FieldNum is kept as its 16-bit pattern; Decode's signed read restores it.
  KuraPutLE(out, 0, 2, uint16_t(FieldNum));
  KuraPutShortString(out, 2, NameWidth, FieldName);
  KuraPutShortString(out, 63, TextWidth, Description);
  KuraPutLE(out, 164, 1, DataType);
  KuraPutLE(out, 165, 1, SubType);
  KuraPutLE(out, 166, 2, Length);
  KuraPutLE(out, 168, 1, Decimals);
  KuraPutLE(out, 169, 2, DataSize);
  KuraPutLE(out, 171, 1, DataDecimals);
  KuraPutLE(out, 172, 2, Offset);
  KuraPutBool(out, 174, Required);
  KuraPutLE(out, 175, 1, CharCase);
  KuraPutShortString(out, 176, TextWidth, Minimum);
  KuraPutShortString(out, 277, TextWidth, Maximum);
  KuraPutShortString(out, 378, TextWidth, Default);
  KuraPutLE(out, 479, 1, Compression);
  KuraPutBool(out, 485, Hidden);
}

bool TKuraFieldDefinition::Decode(std::span<const uint8_t, Size> in) {
  std::optional<std::string> name = KuraGetShortString(in, 2, NameWidth);
  std::optional<std::string> description = KuraGetShortString(in, 63, TextWidth);
  std::optional<std::string> minimum = KuraGetShortString(in, 176, TextWidth);
  std::optional<std::string> maximum = KuraGetShortString(in, 277, TextWidth);
  std::optional<std::string> defaultValue = KuraGetShortString(in, 378, TextWidth);
  // All five strings are parsed first. On failure the definition keeps its old contents; on
  // success it is reset to defaults, which clears the in-memory-only members such as
  // ExpressionField and FieldOrigin left from earlier use.
  if (!name || !description || !minimum || !maximum || !defaultValue) return false;
  *this = TKuraFieldDefinition{};
  FieldNum = KuraGetI16(in, 0);
  FieldName = std::move(*name);
  Description = std::move(*description);
  DataType = KuraGetU8(in, 164);
  SubType = KuraGetU8(in, 165);
  Length = KuraGetU16(in, 166);
  Decimals = KuraGetU8(in, 168);
  DataSize = KuraGetU16(in, 169);
  DataDecimals = KuraGetU8(in, 171);
  Offset = KuraGetU16(in, 172);
  Required = KuraGetBool(in, 174);
  CharCase = KuraGetU8(in, 175);
  Minimum = std::move(*minimum);
  Maximum = std::move(*maximum);
  Default = std::move(*defaultValue);
  Compression = KuraGetU8(in, 479);
  // Byte 485 is read even though 480..484 are skipped. The Hidden flag sits apart from Compression
  // at 479.
  Hidden = KuraGetBool(in, 485);
  return true;
}

}  // namespace kura
