// Byte layout of an index definition; see TKuraIndexDefinition.h.
#include "engine/format/TKuraIndexDefinition.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

#include "engine/error/TKuraErrorState.h"
#include "engine/format/KuraFormatBytes.h"

namespace kura {
namespace {

// The two per-key-field arrays: 384 of the 768 bytes, read for all 32
// slots whenever a table is opened and written whenever one is created.
// Their offsets are constants inside the fixed-size slot (checked here), so
// they are copied byte by byte without a range check per value.
constexpr size_t kDescendingFieldsAt = 131;
constexpr size_t kKeyFieldsAt = 259;
static_assert(kDescendingFieldsAt + TKuraIndexDefinition::MaxKeyFields <= kKeyFieldsAt);
static_assert(kKeyFieldsAt + 2 * TKuraIndexDefinition::MaxKeyFields <= 515);

// The bytes Decode reads: through NoKeyStatistics at 515.
constexpr size_t kDecodedBytes = 516;

// An unused slot (most of the 32 at every open) has every byte Decode
// reads zero, which decodes to the default definition: one compare
// instead of decoding its members.
bool DecodesToDefault(std::span<const uint8_t, TKuraIndexDefinition::Size> in) {
  static constexpr std::array<uint8_t, kDecodedBytes> kZero{};
  return std::memcmp(in.data(), kZero.data(), kZero.size()) == 0;
}

}  // namespace

void TKuraIndexDefinition::Encode(std::span<uint8_t, Size> out,
                                  const std::string& tableName) const {
  if (IndexName.size() > MaxNameLength || KeyForeignTable.size() > MaxNameLength) {
    KuraRaise(KURA_INVALIDINDEXNAME, {.TableName = tableName, .IndexName = IndexName});
  }
  std::fill(out.begin(), out.end(), uint8_t(0));
  KuraPutShortString(out, 0, NameWidth, IndexName);
  KuraPutLE(out, 61, 2, KeySize);
  KuraPutBool(out, 63, KeyForeign);
  KuraPutLE(out, 64, 1, KeyForeignRule);
  KuraPutShortString(out, 65, NameWidth, KeyForeignTable);
  KuraPutBool(out, 126, KeyDescending);
  KuraPutBool(out, 127, KeyCaseInsensitive);
  KuraPutBool(out, 128, KeyUnique);
  KuraPutLE(out, 129, 1, KeyCompressionType);
  KuraPutLE(out, 130, 1, KeyFieldCount);
  for (size_t i = 0; i < MaxKeyFields; ++i) {
    out[kDescendingFieldsAt + i] = KeyDescendingFields[i] ? 1 : 0;
    const uint16_t field = uint16_t(KeyFields[i]);  // little-endian
    out[kKeyFieldsAt + 2 * i] = uint8_t(field);
    out[kKeyFieldsAt + 2 * i + 1] = uint8_t(field >> 8);
  }
  KuraPutBool(out, 515, NoKeyStatistics);
}

bool TKuraIndexDefinition::Decode(std::span<const uint8_t, Size> in) {
  if (DecodesToDefault(in)) {
    *this = TKuraIndexDefinition{};
    return true;
  }
  std::optional<std::string> name = KuraGetShortString(in, 0, NameWidth);
  std::optional<std::string> foreignTable = KuraGetShortString(in, 65, NameWidth);
  if (!name || !foreignTable) return false;
  *this = TKuraIndexDefinition{};
  IndexName = std::move(*name);
  KeySize = KuraGetU16(in, 61);
  KeyForeign = KuraGetBool(in, 63);
  KeyForeignRule = KuraGetU8(in, 64);
  KeyForeignTable = std::move(*foreignTable);
  KeyDescending = KuraGetBool(in, 126);
  KeyCaseInsensitive = KuraGetBool(in, 127);
  KeyUnique = KuraGetBool(in, 128);
  KeyCompressionType = KuraGetU8(in, 129);
  KeyFieldCount = KuraGetU8(in, 130);
  for (size_t i = 0; i < MaxKeyFields; ++i) {
    KeyDescendingFields[i] = in[kDescendingFieldsAt + i] != 0;
    KeyFields[i] = int16_t(uint16_t(in[kKeyFieldsAt + 2 * i]) |
                           uint16_t(in[kKeyFieldsAt + 2 * i + 1]) << 8);
  }
  NoKeyStatistics = KuraGetBool(in, 515);
  return true;
}

TKuraIndexDefinition TKuraIndexDefinition::TextIndex(std::span<const int16_t> fieldNumbers) {
  TKuraIndexDefinition definition;
  definition.IndexName = TextIndexName;
  definition.KeySize = TextIndexKeySize;
  definition.KeyCompressionType = kcFull;
  definition.NoKeyStatistics = true;
  const size_t count = std::min(fieldNumbers.size(), MaxKeyFields);
  definition.KeyFieldCount = uint8_t(count);
  std::copy_n(fieldNumbers.begin(), count, definition.KeyFields.begin());
  return definition;
}

}  // namespace kura
