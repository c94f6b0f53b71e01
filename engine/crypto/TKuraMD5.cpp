// MD5 as described in RFC 1321. Words are little-endian; the 64-byte blocks
// are processed in four rounds of sixteen steps each.
#include "engine/crypto/TKuraMD5.h"

#include <algorithm>
#include <cstring>

namespace kura {

namespace {

// floor(abs(sin(i + 1)) * 2^32) for i = 0..63.
constexpr uint32_t kSine[64] = {
    0xD76AA478, 0xE8C7B756, 0x242070DB, 0xC1BDCEEE, 0xF57C0FAF, 0x4787C62A, 0xA8304613, 0xFD469501,
    0x698098D8, 0x8B44F7AF, 0xFFFF5BB1, 0x895CD7BE, 0x6B901122, 0xFD987193, 0xA679438E, 0x49B40821,
    0xF61E2562, 0xC040B340, 0x265E5A51, 0xE9B6C7AA, 0xD62F105D, 0x02441453, 0xD8A1E681, 0xE7D3FBC8,
    0x21E1CDE6, 0xC33707D6, 0xF4D50D87, 0x455A14ED, 0xA9E3E905, 0xFCEFA3F8, 0x676F02D9, 0x8D2A4C8A,
    0xFFFA3942, 0x8771F681, 0x6D9D6122, 0xFDE5380C, 0xA4BEEA44, 0x4BDECFA9, 0xF6BB4B60, 0xBEBFBC70,
    0x289B7EC6, 0xEAA127FA, 0xD4EF3085, 0x04881D05, 0xD9D4D039, 0xE6DB99E5, 0x1FA27CF8, 0xC4AC5665,
    0xF4292244, 0x432AFF97, 0xAB9423A7, 0xFC93A039, 0x655B59C3, 0x8F0CCC92, 0xFFEFF47D, 0x85845DD1,
    0x6FA87E4F, 0xFE2CE6E0, 0xA3014314, 0x4E0811A1, 0xF7537E82, 0xBD3AF235, 0x2AD7D2BB, 0xEB86D391,
};

constexpr uint32_t RotateLeft(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreLE32(uint32_t v, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

void TKuraMD5::Reset() {
  FState = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  FByteCount = 0;
  FPending.fill(0);
}

// One step: a := b + ((a + f(b, c, d) + x[g] + sine) <<< s); the four
// rounds differ in f and in the order g of the message words.
#define KURA_MD5_STEP(f, a, b, c, d, x, sine, s) \
  a += f(b, c, d) + (x) + (sine);                \
  a = RotateLeft(a, s) + b

namespace {

uint32_t F1(uint32_t b, uint32_t c, uint32_t d) {
  return d ^ (b & (c ^ d));
}
uint32_t F2(uint32_t b, uint32_t c, uint32_t d) {
  return c ^ (d & (b ^ c));
}
uint32_t F3(uint32_t b, uint32_t c, uint32_t d) {
  return b ^ c ^ d;
}
uint32_t F4(uint32_t b, uint32_t c, uint32_t d) {
  return c ^ (b | ~d);
}

}  // namespace

void TKuraMD5::Transform(const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
  uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
  for (int i = 0; i < 16; i += 4) {
    KURA_MD5_STEP(F1, a, b, c, d, x[i], kSine[i], 7);
    KURA_MD5_STEP(F1, d, a, b, c, x[i + 1], kSine[i + 1], 12);
    KURA_MD5_STEP(F1, c, d, a, b, x[i + 2], kSine[i + 2], 17);
    KURA_MD5_STEP(F1, b, c, d, a, x[i + 3], kSine[i + 3], 22);
  }
  for (int i = 16; i < 32; i += 4) {
    KURA_MD5_STEP(F2, a, b, c, d, x[(5 * i + 1) % 16], kSine[i], 5);
    KURA_MD5_STEP(F2, d, a, b, c, x[(5 * i + 6) % 16], kSine[i + 1], 9);
    KURA_MD5_STEP(F2, c, d, a, b, x[(5 * i + 11) % 16], kSine[i + 2], 14);
    KURA_MD5_STEP(F2, b, c, d, a, x[(5 * i + 16) % 16], kSine[i + 3], 20);
  }
  for (int i = 32; i < 48; i += 4) {
    KURA_MD5_STEP(F3, a, b, c, d, x[(3 * i + 5) % 16], kSine[i], 4);
    KURA_MD5_STEP(F3, d, a, b, c, x[(3 * i + 8) % 16], kSine[i + 1], 11);
    KURA_MD5_STEP(F3, c, d, a, b, x[(3 * i + 11) % 16], kSine[i + 2], 16);
    KURA_MD5_STEP(F3, b, c, d, a, x[(3 * i + 14) % 16], kSine[i + 3], 23);
  }
  for (int i = 48; i < 64; i += 4) {
    KURA_MD5_STEP(F4, a, b, c, d, x[(7 * i) % 16], kSine[i], 6);
    KURA_MD5_STEP(F4, d, a, b, c, x[(7 * i + 7) % 16], kSine[i + 1], 10);
    KURA_MD5_STEP(F4, c, d, a, b, x[(7 * i + 14) % 16], kSine[i + 2], 15);
    KURA_MD5_STEP(F4, b, c, d, a, x[(7 * i + 21) % 16], kSine[i + 3], 21);
  }
  FState[0] += a;
  FState[1] += b;
  FState[2] += c;
  FState[3] += d;
}

#undef KURA_MD5_STEP

void TKuraMD5::Update(std::span<const uint8_t> data) {
  size_t used = size_t(FByteCount % 64);
  FByteCount += data.size();
  size_t pos = 0;
  if (used > 0) {
    const size_t take = std::min(data.size(), 64 - used);
    if (take > 0) std::memcpy(FPending.data() + used, data.data(), take);
    pos = take;
    if (used + take < 64) return;
    Transform(FPending.data());
  }
  for (; pos + 64 <= data.size(); pos += 64) Transform(data.data() + pos);
  if (pos < data.size()) std::memcpy(FPending.data(), data.data() + pos, data.size() - pos);
}

void TKuraMD5::Update(std::string_view text) {
  Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TMD5Digest TKuraMD5::Final() {
  const uint64_t bitCount = FByteCount * 8;
  // Pad with 0x80, zeros up to 56 mod 64, then the bit count (little-endian).
  uint8_t padding[72] = {0x80};
  const size_t used = size_t(FByteCount % 64);
  const size_t padLength = (used < 56) ? 56 - used : 120 - used;
  Update(std::span<const uint8_t>(padding, padLength));
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = uint8_t(bitCount >> (8 * i));
  Update(std::span<const uint8_t>(length, 8));
  TMD5Digest digest;
  for (int i = 0; i < 4; ++i) StoreLE32(FState[i], digest.data() + 4 * i);
  return digest;
}

TMD5Digest KuraMD5(std::span<const uint8_t> data) {
  TKuraMD5 md5;
  md5.Update(data);
  return md5.Final();
}

TMD5Digest KuraMD5Text(std::string_view text) {
  TKuraMD5 md5;
  md5.Update(text);
  return md5.Final();
}

std::string KuraDigestToHex(const TMD5Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

}  // namespace kura
