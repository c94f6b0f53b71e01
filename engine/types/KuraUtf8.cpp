/*
 * Steps through UTF-8 text one character at a time: KuraUtf8CharLength decides each step, and the
 * count, offset and cut functions loop on it. The lead byte chooses the length, and every
 * following byte must have the 10xxxxxx form. Otherwise the byte stands alone, so each step
 * advances at least one byte on any input.
 */
#include "engine/types/KuraUtf8.h"

#include <cstdint>

namespace kura {

size_t KuraUtf8CharLength(std::string_view text, size_t pos) {
  if (pos >= text.size()) return 0;
  const auto lead = static_cast<uint8_t>(text[pos]);
  size_t length = 1;
  // Bytes 0xC0, 0xC1 and 0xF5..0xFF never start a sequence and, like ASCII and stray continuation
  // bytes, keep length 1.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
  }
  // A sequence cut off by the end of the text also counts as a single byte.
  if (pos + length > text.size()) return 1;
  for (size_t i = 1; i < length; ++i) {
    if ((static_cast<uint8_t>(text[pos + i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

size_t KuraUtf8Count(std::string_view text) {
  size_t count = 0;
  for (size_t pos = 0; pos < text.size(); pos += KuraUtf8CharLength(text, pos)) ++count;
  return count;
}

size_t KuraUtf8Offset(std::string_view text, size_t chars) {
  size_t pos = 0;
  while (chars > 0 && pos < text.size()) {
    pos += KuraUtf8CharLength(text, pos);
    --chars;
  }
  return pos;
}

std::string_view KuraUtf8Cut(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t next = pos + KuraUtf8CharLength(text, pos);
    // Example: "aé" (bytes 61 C3 A9) cut to 2 bytes gives "a", since the two-byte é would end at
    // byte 3.
    if (next > maxBytes) break;
    pos = next;
  }
  return text.substr(0, pos);
}

}  // namespace kura
