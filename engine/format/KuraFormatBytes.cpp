// Checked little-endian and short-string access to header buffers.
#include "engine/format/KuraFormatBytes.h"

#include <bit>
#include <cstring>
#include <stdexcept>

namespace kura {

namespace {

// The test is written as size > bufferSize - offset only after offset <= bufferSize holds, so it
// cannot wrap around. Offset 10 with size SIZE_MAX in a 16-byte buffer fails the second test
// instead of overflowing offset + size.
void CheckRange(size_t bufferSize, size_t offset, size_t size) {
  if (offset > bufferSize || size > bufferSize - offset) {
    throw std::out_of_range("header field outside its buffer");
  }
}

}  // namespace

uint64_t KuraGetLE(std::span<const uint8_t> buffer, size_t offset, size_t size) {
  CheckRange(buffer.size(), offset, size);
  uint64_t value = 0;
  // Reads from the highest byte down, shifting each earlier result left by 8. Bytes 34 12 with
  // size 2 give 0x12, then 0x1234.
  for (size_t i = size; i-- > 0;) value = (value << 8) | buffer[offset + i];
  return value;
}

void KuraPutLE(std::span<uint8_t> buffer, size_t offset, size_t size, uint64_t value) {
  CheckRange(buffer.size(), offset, size);
  // Byte i takes bits 8i..8i+7, so bits of value above 8 * size are dropped. KuraPutLE(b, 0, 2,
  // 0x1234) stores 34 12.
  for (size_t i = 0; i < size; ++i) buffer[offset + i] = uint8_t(value >> (8 * i));
}

double KuraGetF64(std::span<const uint8_t> buffer, size_t offset) {
  return std::bit_cast<double>(KuraGetLE(buffer, offset, 8));
}

void KuraPutF64(std::span<uint8_t> buffer, size_t offset, double value) {
  KuraPutLE(buffer, offset, 8, std::bit_cast<uint64_t>(value));
}

void KuraPutBytes(std::span<uint8_t> buffer, size_t offset, std::span<const uint8_t> bytes) {
  CheckRange(buffer.size(), offset, bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.data() + offset, bytes.data(), bytes.size());
}

void KuraGetBytes(std::span<const uint8_t> buffer, size_t offset, std::span<uint8_t> bytes) {
  CheckRange(buffer.size(), offset, bytes.size());
  if (!bytes.empty()) std::memcpy(bytes.data(), buffer.data() + offset, bytes.size());
}

std::optional<std::string> KuraGetShortString(std::span<const uint8_t> buffer, size_t offset,
                                              size_t width) {
  CheckRange(buffer.size(), offset, width);
  if (width == 0) return std::nullopt;
  const size_t length = buffer[offset];
  // The byte at offset is the length. With width 8 at most 7 text bytes follow, so a length byte
  // of 8 or more gives nullopt. Width 0 was refused first because width - 1 would wrap.
  if (length > width - 1) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(buffer.data() + offset + 1), length);
}

bool KuraPutShortString(std::span<uint8_t> buffer, size_t offset, size_t width,
                        std::string_view text) {
  CheckRange(buffer.size(), offset, width);
  // The 255 limit is what one length byte can hold. The whole width is zeroed before writing so
  // that the padding after the text reads as zero.
  if (width == 0 || text.size() > width - 1 || text.size() > 255) return false;
  std::memset(buffer.data() + offset, 0, width);
  buffer[offset] = uint8_t(text.size());
  if (!text.empty()) std::memcpy(buffer.data() + offset + 1, text.data(), text.size());
  return true;
}

std::string_view KuraFitUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // end starts at the first byte that would be cut off. If that byte is a continuation byte
  // (10xxxxxx), the whole sequence it belongs to is dropped. For "aé" (61 C3 A9) with maxBytes 2,
  // text[2] is A9, so end steps back to 1 and the result is "a".
  size_t end = maxBytes;
  // Step back over continuation bytes to the start of the cut sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace kura
