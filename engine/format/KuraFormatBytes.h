// KuraFormatBytes: the primitive encodings of table file headers and
// definitions, over byte buffers with checked bounds.
//
//   integers  little-endian, 1, 2, 4 or 8 bytes, at a given offset
//   floats    64-bit IEEE, little-endian
//   Booleans  one byte, 1 or 0; any non-zero byte reads as true
//   short     a length byte, then that many bytes of UTF-8 text, then zero
//   string    padding up to the stated width (so at most width - 1 bytes)
//
// Every access is checked against the buffer: an offset or width outside it
// is a programming error and throws std::out_of_range (never reads or writes
// outside the buffer). Text that does not fit is the caller's to refuse or to
// shorten with KuraFitUtf8, which never cuts inside a UTF-8 sequence.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kura {

uint64_t KuraGetLE(std::span<const uint8_t> buffer, size_t offset, size_t size);
void KuraPutLE(std::span<uint8_t> buffer, size_t offset, size_t size, uint64_t value);

inline uint8_t KuraGetU8(std::span<const uint8_t> b, size_t at) {
  return uint8_t(KuraGetLE(b, at, 1));
}
inline uint16_t KuraGetU16(std::span<const uint8_t> b, size_t at) {
  return uint16_t(KuraGetLE(b, at, 2));
}
inline int16_t KuraGetI16(std::span<const uint8_t> b, size_t at) {
  return int16_t(KuraGetLE(b, at, 2));
}
inline uint32_t KuraGetU32(std::span<const uint8_t> b, size_t at) {
  return uint32_t(KuraGetLE(b, at, 4));
}
inline int32_t KuraGetI32(std::span<const uint8_t> b, size_t at) {
  return int32_t(KuraGetLE(b, at, 4));
}
inline bool KuraGetBool(std::span<const uint8_t> b, size_t at) {
  return KuraGetU8(b, at) != 0;
}
double KuraGetF64(std::span<const uint8_t> buffer, size_t offset);

inline void KuraPutBool(std::span<uint8_t> b, size_t at, bool v) {
  KuraPutLE(b, at, 1, v ? 1 : 0);
}
void KuraPutF64(std::span<uint8_t> buffer, size_t offset, double value);
void KuraPutBytes(std::span<uint8_t> buffer, size_t offset, std::span<const uint8_t> bytes);
void KuraGetBytes(std::span<const uint8_t> buffer, size_t offset, std::span<uint8_t> bytes);

// The short string of `width` bytes at `offset`; nullopt when its length
// byte exceeds width - 1 (a corrupt header).
std::optional<std::string> KuraGetShortString(std::span<const uint8_t> buffer, size_t offset,
                                              size_t width);
// Writes `text` as a short string of `width` bytes; false (nothing written)
// when it does not fit.
bool KuraPutShortString(std::span<uint8_t> buffer, size_t offset, size_t width,
                        std::string_view text);

// The longest prefix of `text` of at most `maxBytes` bytes that does not end
// inside a UTF-8 sequence.
std::string_view KuraFitUtf8(std::string_view text, size_t maxBytes);

}  // namespace kura
