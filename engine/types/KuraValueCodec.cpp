/*
 * Reads and writes the fixed-width little-endian byte layout of record fields. Integer types go
 * through KuraGetInt and KuraPutInt with a width chosen per type. Doubles go through a byte-wise
 * copy of their IEEE bits. KuraEncodeField lays out the null indicator and value bytes.
 * KuraEncodeStringField first applies the case, NUL, length and blank rules to a string and then
 * calls KuraEncodeField; KuraDecodeField and KuraDecodeFieldInto read the same layout back into a
 * TKuraValue.
 */
#include "engine/types/KuraValueCodec.h"

#include <cstring>

#include "engine/types/IKuraCollator.h"
#include "engine/types/KuraUtf8.h"

namespace kura {
namespace {

int IntWidth(uint8_t dataType) {
  // Boolean, smallint and word take 2 bytes, largeint 8, and every other type, including integer,
  // date and time, takes 4.
  switch (dataType) {
    case dtBoolean:
    case dtSmallInt:
    case dtWord:
      return 2;
    case dtLargeInt:
      return 8;
    default:
      return 4;
  }
}

}  // namespace

int64_t KuraGetInt(const uint8_t* bytes, uint8_t dataType) {
  const int width = IntWidth(dataType);
  uint64_t raw = 0;
  // Bytes are assembled from the most significant end, so the order is little-endian whatever the
  // host's byte order.
  for (int i = width - 1; i >= 0; --i) raw = (raw << 8) | bytes[i];
  // Casting to the narrow type sign-extends or not by type: bytes FF FF give -1 as smallint but
  // 65535 as word.
  switch (dataType) {
    case dtWord:
      return static_cast<uint16_t>(raw);
    case dtBoolean:
    case dtSmallInt:
      return static_cast<int16_t>(raw);
    case dtLargeInt:
      return static_cast<int64_t>(raw);
    default:
      return static_cast<int32_t>(raw);
  }
}

void KuraPutInt(uint8_t* bytes, uint8_t dataType, int64_t value) {
  const int width = IntWidth(dataType);
  // Only the low width bytes are kept: 70000 stored as smallint becomes 0x1170 and reads back as
  // 4464.
  auto raw = static_cast<uint64_t>(value);
  for (int i = 0; i < width; ++i) {
    bytes[i] = static_cast<uint8_t>(raw & 0xFF);
    raw >>= 8;
  }
}

double KuraGetDouble(const uint8_t* bytes) {
  uint64_t raw = 0;
  for (int i = 7; i >= 0; --i) raw = (raw << 8) | bytes[i];
  double value = 0;
  std::memcpy(&value, &raw, sizeof value);
  return value;
}

void KuraPutDouble(uint8_t* bytes, double value) {
  uint64_t raw = 0;
  std::memcpy(&raw, &value, sizeof raw);
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<uint8_t>(raw & 0xFF);
    raw >>= 8;
  }
}

void KuraEncodeField(const TKuraValue& value, uint8_t* field, uint16_t dataSize) {
  uint8_t* data = field + 1;
  // Zeroing the indicator and all dataSize value bytes first makes a NULL field and any padding
  // after a short value all zero; `field` must hold dataSize + 1 bytes.
  std::memset(field, 0, dataSize + 1u);
  if (value.IsNull) return;
  field[0] = 1;
  switch (value.DataType) {
    case dtString: {
      // One byte is left for the terminator, which the memset above already wrote.
      const std::string_view text = KuraUtf8Cut(value.Text(), dataSize > 0 ? dataSize - 1u : 0u);
      std::memcpy(data, text.data(), text.size());
      return;
    }
    case dtBoolean:
      // Any nonzero value is stored as 1.
      KuraPutInt(data, dtBoolean, value.AsInt64() != 0 ? 1 : 0);
      return;
    default: {
      const size_t n = value.Bytes.size() < dataSize ? value.Bytes.size() : dataSize;
      std::memcpy(data, value.Bytes.data(), n);
      return;
    }
  }
}

void KuraEncodeStringField(std::string_view text, uint8_t subType, uint8_t charCase,
                           bool keepTrailingBlanks, const IKuraCollator* collator, uint8_t* field,
                           uint16_t dataSize) {
  std::string value;
  // Without a collator the text keeps its case whatever charCase says.
  if (collator != nullptr && charCase == 1) {
    value = collator->Lower(text);
  } else if (collator != nullptr && charCase == 2) {
    value = collator->Upper(text);
  } else {
    value.assign(text);
  }
  // An embedded NUL ends the stored text, as the terminator would.
  value.resize(strnlen(value.c_str(), value.size()));
  std::string_view kept = KuraUtf8Cut(value, dataSize > 0 ? dataSize - 1u : 0u);
  // Blanks are removed after the cut, so blanks that the cut leaves at the end are removed too.
  if (subType != sbFixedChar && !keepTrailingBlanks) {
    while (!kept.empty() && kept.back() == ' ') kept.remove_suffix(1);
  }
  // Text that ends up empty, from blanks only, a leading NUL or a dataSize of 0 or 1, is stored as
  // NULL.
  KuraEncodeField(kept.empty() ? TKuraValue::Null(dtString) : TKuraValue::String(kept), field,
                  dataSize);
}

TKuraValue KuraDecodeField(const uint8_t* field, uint8_t dataType, uint8_t subType,
                           uint16_t dataSize, uint8_t decimals) {
  TKuraValue v;
  KuraDecodeFieldInto(field, dataType, subType, dataSize, decimals, v);
  return v;
}

void KuraDecodeFieldInto(const uint8_t* field, uint8_t dataType, uint8_t subType, uint16_t dataSize,
                         uint8_t decimals, TKuraValue& out) {
  out.DataType = dataType;
  out.SubType = subType;
  out.DataSize = dataSize;
  out.Decimals = decimals;
  out.IsNull = field[0] == 0;
  // A NULL value carries no bytes.
  if (out.IsNull) return out.Bytes.clear();
  const char* data = reinterpret_cast<const char*>(field + 1);
  // Strings stop at the first zero byte or after dataSize bytes; every other type takes all
  // dataSize bytes, such as the 8-byte blob reference.
  out.Bytes.assign(data, dataType == dtString ? strnlen(data, dataSize) : dataSize);
}

}  // namespace kura
