// MD5 as described in RFC 1321. Words are little-endian; the 64-byte blocks
// are processed in four rounds of sixteen steps each.
#include "engine/crypto/TKuraMD5.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kura {

namespace {

// n is always one of the literal shifts from 4 to 23, so neither shift reaches 32.
constexpr uint32_t RotateLeft(uint32_t x, int n) {
  return (x << n) | (x >> (32 - n));
}

uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The bytes are written one at a time, least significant first, on any host.
void StoreLE32(uint32_t v, uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace

// Restores the MD5 starting state and a zero count so the object can take a new message. Final
// leaves the padding counted, so reuse needs this call.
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

// The block step on a bare state, shared by the incremental object and the
// one-pass KuraMD5. Fully unrolled: every word index, constant and shift is
// a literal, so no index is computed. Step i (from 0) adds
// floor(abs(sin(i + 1)) * 2^32).
void TransformState(std::array<uint32_t, 4>& state, const uint8_t* block) {
  uint32_t x[16];
  // The memcpy reads the block without needing aligned uint32_t access. On little-endian hosts it
  // already gives the message words.
  std::memcpy(x, block, sizeof x);
  if constexpr (std::endian::native == std::endian::big) {
    // On big-endian hosts each copied word still holds the block's bytes in memory order, so
    // reading it back little-endian gives the MD5 word.
    for (uint32_t& word : x) word = LoadLE32(reinterpret_cast<const uint8_t*>(&word));
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  KURA_MD5_STEP(F1, a, b, c, d, x[0], 0xD76AA478, 7);
  KURA_MD5_STEP(F1, d, a, b, c, x[1], 0xE8C7B756, 12);
  KURA_MD5_STEP(F1, c, d, a, b, x[2], 0x242070DB, 17);
  KURA_MD5_STEP(F1, b, c, d, a, x[3], 0xC1BDCEEE, 22);
  KURA_MD5_STEP(F1, a, b, c, d, x[4], 0xF57C0FAF, 7);
  KURA_MD5_STEP(F1, d, a, b, c, x[5], 0x4787C62A, 12);
  KURA_MD5_STEP(F1, c, d, a, b, x[6], 0xA8304613, 17);
  KURA_MD5_STEP(F1, b, c, d, a, x[7], 0xFD469501, 22);
  KURA_MD5_STEP(F1, a, b, c, d, x[8], 0x698098D8, 7);
  KURA_MD5_STEP(F1, d, a, b, c, x[9], 0x8B44F7AF, 12);
  KURA_MD5_STEP(F1, c, d, a, b, x[10], 0xFFFF5BB1, 17);
  KURA_MD5_STEP(F1, b, c, d, a, x[11], 0x895CD7BE, 22);
  KURA_MD5_STEP(F1, a, b, c, d, x[12], 0x6B901122, 7);
  KURA_MD5_STEP(F1, d, a, b, c, x[13], 0xFD987193, 12);
  KURA_MD5_STEP(F1, c, d, a, b, x[14], 0xA679438E, 17);
  KURA_MD5_STEP(F1, b, c, d, a, x[15], 0x49B40821, 22);
  KURA_MD5_STEP(F2, a, b, c, d, x[1], 0xF61E2562, 5);
  KURA_MD5_STEP(F2, d, a, b, c, x[6], 0xC040B340, 9);
  KURA_MD5_STEP(F2, c, d, a, b, x[11], 0x265E5A51, 14);
  KURA_MD5_STEP(F2, b, c, d, a, x[0], 0xE9B6C7AA, 20);
  KURA_MD5_STEP(F2, a, b, c, d, x[5], 0xD62F105D, 5);
  KURA_MD5_STEP(F2, d, a, b, c, x[10], 0x02441453, 9);
  KURA_MD5_STEP(F2, c, d, a, b, x[15], 0xD8A1E681, 14);
  KURA_MD5_STEP(F2, b, c, d, a, x[4], 0xE7D3FBC8, 20);
  KURA_MD5_STEP(F2, a, b, c, d, x[9], 0x21E1CDE6, 5);
  KURA_MD5_STEP(F2, d, a, b, c, x[14], 0xC33707D6, 9);
  KURA_MD5_STEP(F2, c, d, a, b, x[3], 0xF4D50D87, 14);
  KURA_MD5_STEP(F2, b, c, d, a, x[8], 0x455A14ED, 20);
  KURA_MD5_STEP(F2, a, b, c, d, x[13], 0xA9E3E905, 5);
  KURA_MD5_STEP(F2, d, a, b, c, x[2], 0xFCEFA3F8, 9);
  KURA_MD5_STEP(F2, c, d, a, b, x[7], 0x676F02D9, 14);
  KURA_MD5_STEP(F2, b, c, d, a, x[12], 0x8D2A4C8A, 20);
  KURA_MD5_STEP(F3, a, b, c, d, x[5], 0xFFFA3942, 4);
  KURA_MD5_STEP(F3, d, a, b, c, x[8], 0x8771F681, 11);
  KURA_MD5_STEP(F3, c, d, a, b, x[11], 0x6D9D6122, 16);
  KURA_MD5_STEP(F3, b, c, d, a, x[14], 0xFDE5380C, 23);
  KURA_MD5_STEP(F3, a, b, c, d, x[1], 0xA4BEEA44, 4);
  KURA_MD5_STEP(F3, d, a, b, c, x[4], 0x4BDECFA9, 11);
  KURA_MD5_STEP(F3, c, d, a, b, x[7], 0xF6BB4B60, 16);
  KURA_MD5_STEP(F3, b, c, d, a, x[10], 0xBEBFBC70, 23);
  KURA_MD5_STEP(F3, a, b, c, d, x[13], 0x289B7EC6, 4);
  KURA_MD5_STEP(F3, d, a, b, c, x[0], 0xEAA127FA, 11);
  KURA_MD5_STEP(F3, c, d, a, b, x[3], 0xD4EF3085, 16);
  KURA_MD5_STEP(F3, b, c, d, a, x[6], 0x04881D05, 23);
  KURA_MD5_STEP(F3, a, b, c, d, x[9], 0xD9D4D039, 4);
  KURA_MD5_STEP(F3, d, a, b, c, x[12], 0xE6DB99E5, 11);
  KURA_MD5_STEP(F3, c, d, a, b, x[15], 0x1FA27CF8, 16);
  KURA_MD5_STEP(F3, b, c, d, a, x[2], 0xC4AC5665, 23);
  KURA_MD5_STEP(F4, a, b, c, d, x[0], 0xF4292244, 6);
  KURA_MD5_STEP(F4, d, a, b, c, x[7], 0x432AFF97, 10);
  KURA_MD5_STEP(F4, c, d, a, b, x[14], 0xAB9423A7, 15);
  KURA_MD5_STEP(F4, b, c, d, a, x[5], 0xFC93A039, 21);
  KURA_MD5_STEP(F4, a, b, c, d, x[12], 0x655B59C3, 6);
  KURA_MD5_STEP(F4, d, a, b, c, x[3], 0x8F0CCC92, 10);
  KURA_MD5_STEP(F4, c, d, a, b, x[10], 0xFFEFF47D, 15);
  KURA_MD5_STEP(F4, b, c, d, a, x[1], 0x85845DD1, 21);
  KURA_MD5_STEP(F4, a, b, c, d, x[8], 0x6FA87E4F, 6);
  KURA_MD5_STEP(F4, d, a, b, c, x[15], 0xFE2CE6E0, 10);
  KURA_MD5_STEP(F4, c, d, a, b, x[6], 0xA3014314, 15);
  KURA_MD5_STEP(F4, b, c, d, a, x[13], 0x4E0811A1, 21);
  KURA_MD5_STEP(F4, a, b, c, d, x[4], 0xF7537E82, 6);
  KURA_MD5_STEP(F4, d, a, b, c, x[11], 0xBD3AF235, 10);
  KURA_MD5_STEP(F4, c, d, a, b, x[2], 0x2AD7D2BB, 15);
  KURA_MD5_STEP(F4, b, c, d, a, x[9], 0xEB86D391, 21);
  // The block's result is added to the state it started from, word by word, modulo 2^32.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

TMD5Digest DigestOf(const std::array<uint32_t, 4>& state) {
  TMD5Digest digest;
  // On little-endian hosts the four state words already lie in memory as the digest bytes.
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(digest.data(), state.data(), digest.size());
  } else {
    for (int i = 0; i < 4; ++i) StoreLE32(state[i], digest.data() + 4 * i);
  }
  return digest;
}

}  // namespace

#undef KURA_MD5_STEP

void TKuraMD5::Transform(const uint8_t* block) {
  TransformState(FState, block);
}

void TKuraMD5::Update(std::span<const uint8_t> data) {
  // used is how many bytes are waiting in FPending from earlier calls. Example: with used 60 and
  // 10 new bytes, take is 4, the filled block is transformed, and the last 6 bytes go to the front
  // of FPending.
  size_t used = size_t(FByteCount % 64);
  FByteCount += data.size();
  size_t pos = 0;
  if (used > 0) {
    const size_t take = std::min(data.size(), 64 - used);
    if (take > 0) std::memcpy(FPending.data() + used, data.data(), take);
    pos = take;
    // The bytes are still short of a block, so they stay pending and nothing is transformed.
    if (used + take < 64) return;
    Transform(FPending.data());
  }
  for (; pos + 64 <= data.size(); pos += 64) Transform(data.data() + pos);
  // The remainder is always under 64 bytes. It is kept at the front of FPending and completed by
  // the next call.
  if (pos < data.size()) std::memcpy(FPending.data(), data.data() + pos, data.size() - pos);
}

void TKuraMD5::Update(std::string_view text) {
  Update(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

TMD5Digest TKuraMD5::Final() {
  // The bit count is taken before padding because the Update calls below advance FByteCount.
  const uint64_t bitCount = FByteCount * 8;
  // Pad with 0x80, zeros up to 56 mod 64, then the bit count (little-endian).
  uint8_t padding[72] = {0x80};
  const size_t used = size_t(FByteCount % 64);
  // Example: used 10 needs 46 padding bytes, giving 56 before the length and 64 after it. Used 60
  // needs 60 bytes, giving 120 and then 128. The largest pad is 64, at used 56, which fits the
  // 72-byte array.
  const size_t padLength = (used < 56) ? 56 - used : 120 - used;
  Update(std::span<const uint8_t>(padding, padLength));
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = uint8_t(bitCount >> (8 * i));
  // The length brings the count to a multiple of 64, so this Update transforms the final block and
  // leaves nothing pending.
  Update(std::span<const uint8_t>(length, 8));
  return DigestOf(FState);
}

// One pass over the whole message: its full blocks straight from `data`, no
// object state. The tail (fewer than 64 bytes) is followed by 0x80 and zeros
// up to 56 mod 64, then the bit count: one block when the tail is below 56
// bytes, else two. The same bytes Final() feeds through Update.
TMD5Digest KuraMD5(std::span<const uint8_t> data) {
  std::array<uint32_t, 4> state{0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476};
  // The size is rounded down to a multiple of 64: 100 bytes gives whole 64 and a tail of 36.
  const size_t whole = data.size() & ~size_t(63);
  for (size_t pos = 0; pos < whole; pos += 64) TransformState(state, data.data() + pos);
  const size_t tail = data.size() - whole;
  uint8_t last[128] = {};
  if (tail > 0) std::memcpy(last, data.data() + whole, tail);
  // The tail is at most 63 bytes, so the 0x80 always falls inside the first block of last.
  last[tail] = 0x80;
  // A tail of 36 needs one block with the count at bytes 56..63. A tail of 60 needs two, with the
  // count at bytes 120..127.
  const size_t blocks = tail < 56 ? 1 : 2;
  const uint64_t bitCount = uint64_t(data.size()) * 8;
  uint8_t* length = last + 64 * blocks - 8;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(length, &bitCount, 8);
  } else {
    for (int i = 0; i < 8; ++i) length[i] = uint8_t(bitCount >> (8 * i));
  }
  TransformState(state, last);
  if (blocks == 2) TransformState(state, last + 64);
  return DigestOf(state);
}

TMD5Digest KuraMD5Text(std::string_view text) {
  return KuraMD5(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string KuraDigestToHex(const TMD5Digest& digest) {
  // Each byte becomes two lowercase hex digits, high nibble first, so a digest gives 32
  // characters.
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

}  // namespace kura
