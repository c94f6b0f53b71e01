// Lane layout: word w of the current 64-byte block of message j is lane j
// of X[w]. The message's own blocks are read in place; its last one or two
// blocks (the rest of the message, 0x80, zeros and the bit count, RFC 1321
// padding) are built in a tail area per lane.
#include "engine/crypto/KuraMD5Lanes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kura {

namespace {

#if defined(__GNUC__) || defined(__clang__)
using TLanes = uint32_t __attribute__((vector_size(4 * KuraMD5LaneCount)));
#else
#error "KuraMD5Lanes needs vector extensions (GCC or Clang)"
#endif

constexpr size_t kLanes = KuraMD5LaneCount;
// A rest of 56 to 63 bytes leaves no room for the 8-byte bit count in one block, so a second block
// is needed.
constexpr size_t kTailBytes = 128;  // the last one or two padded blocks

// The word is assembled from bytes, so the result does not depend on the host's byte order.
uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreLE32(uint32_t v, uint8_t* p) {
  // The swap on big-endian hosts makes the memcpy lay the bytes down least significant first.
  if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
  std::memcpy(p, &v, 4);
}

// The padded tail of one message: the bytes after its last whole block,
// 0x80, zeros and the bit count (little-endian) closing the last block.
// Returns the bytes of tail used (64 or 128).
size_t BuildTail(const uint8_t* message, size_t length, uint8_t* tail) {
  // Example for length 100: whole is 64 and rest is 36. That is below 56, so 64 bytes are used,
  // 0x80 goes at byte 36 and the bit count 800 at bytes 56..63. For length 120, rest is 56, so 128
  // bytes are used and the count goes at bytes 120..127.
  const size_t whole = length / 64 * 64;
  const size_t rest = length - whole;
  const size_t used = rest < 56 ? 64 : 128;
  std::memset(tail, 0, used);
  if (rest > 0) std::memcpy(tail, message + whole, rest);
  // rest is at most 63 and used is at least 64, so this byte always lies inside the cleared area.
  tail[rest] = 0x80;
  const uint64_t bits = uint64_t(length) * 8;
  for (int i = 0; i < 8; ++i) tail[used - 8 + size_t(i)] = uint8_t(bits >> (8 * i));
  return used;
}

}  // namespace

// One step on all lanes: a := b + ((a + f(b, c, d) + x[g] + sine) <<< s).
#define KURA_MD5_ROTATE(v, s) (((v) << (s)) | ((v) >> (32 - (s))))
// sine is cast to uint32_t so that it is broadcast to every lane as a scalar when added to the
// vectors.
#define KURA_MD5_STEP(f, a, b, c, d, x, sine, s) \
  a += f(b, c, d) + (x) + uint32_t(sine);        \
  a = KURA_MD5_ROTATE(a, s) + b
// Where b is set this gives c, and elsewhere it gives d.
#define KURA_MD5_F1(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
// Where d is set this gives b, and elsewhere it gives c.
#define KURA_MD5_F2(b, c, d) ((c) ^ ((d) & ((b) ^ (c))))
#define KURA_MD5_F3(b, c, d) ((b) ^ (c) ^ (d))
#define KURA_MD5_F4(b, c, d) ((c) ^ ((b) | ~(d)))

namespace {

// The digests of kLanes messages (lanes past `count` repeat the last
// message and are not written). Kept in one function: the vectors never
// cross a call, so the choice of instruction set changes no calling
// convention.
// Always inlined into one entry per instruction set (below), each compiled
// for its own target.
__attribute__((always_inline)) inline void DigestPass(const uint8_t* messages, uint8_t* digests,
                                                      size_t stride, size_t length, size_t count) {
  // Every lane builds a tail, including lanes past count, which copy the last message. tailBytes
  // depends only on length, so the last lane's value holds for all lanes.
  alignas(64) uint8_t tails[kLanes][kTailBytes];
  size_t tailBytes = 0;
  for (size_t j = 0; j < kLanes; ++j) {
    // count is at least 1 here, because the pass loop calls only while messages remain, so count -
    // 1 does not wrap.
    tailBytes = BuildTail(messages + std::min(j, count - 1) * stride, length, tails[j]);
  }
  const size_t whole = length / 64;
  // Example: length 100 gives whole 1 and tailBytes 64, so 2 blocks; length 120 gives whole 1 and
  // tailBytes 128, so 3 blocks.
  const size_t blocks = whole + tailBytes / 64;
  // Adding the scalar to a zero vector broadcasts the MD5 starting word to every lane.
  TLanes a = TLanes{} + 0x67452301u, b = TLanes{} + 0xEFCDAB89u;
  TLanes c = TLanes{} + 0x98BADCFEu, d = TLanes{} + 0x10325476u;
  for (size_t block = 0; block < blocks; ++block) {
    alignas(64) uint32_t words[16][kLanes];
    for (size_t j = 0; j < kLanes; ++j) {
      // Blocks before whole are read straight from each message, and the rest come from that
      // lane's tail.
      const uint8_t* p = block < whole ? messages + std::min(j, count - 1) * stride + block * 64
                                       : tails[j] + (block - whole) * 64;
      // words is laid out as [word][lane], so row w is one TLanes vector and the memcpy below
      // turns it into x[w]. Both arrays are 16 times the vector size.
      for (size_t w = 0; w < 16; ++w) words[w][j] = LoadLE32(p + 4 * w);
    }
    TLanes x[16];
    std::memcpy(x, words, sizeof x);
    // The block's starting state is kept for the addition after the 64 steps.
    const TLanes a0 = a, b0 = b, c0 = c, d0 = d;
    KURA_MD5_STEP(KURA_MD5_F1, a, b, c, d, x[0], 0xD76AA478, 7);
    KURA_MD5_STEP(KURA_MD5_F1, d, a, b, c, x[1], 0xE8C7B756, 12);
    KURA_MD5_STEP(KURA_MD5_F1, c, d, a, b, x[2], 0x242070DB, 17);
    KURA_MD5_STEP(KURA_MD5_F1, b, c, d, a, x[3], 0xC1BDCEEE, 22);
    KURA_MD5_STEP(KURA_MD5_F1, a, b, c, d, x[4], 0xF57C0FAF, 7);
    KURA_MD5_STEP(KURA_MD5_F1, d, a, b, c, x[5], 0x4787C62A, 12);
    KURA_MD5_STEP(KURA_MD5_F1, c, d, a, b, x[6], 0xA8304613, 17);
    KURA_MD5_STEP(KURA_MD5_F1, b, c, d, a, x[7], 0xFD469501, 22);
    KURA_MD5_STEP(KURA_MD5_F1, a, b, c, d, x[8], 0x698098D8, 7);
    KURA_MD5_STEP(KURA_MD5_F1, d, a, b, c, x[9], 0x8B44F7AF, 12);
    KURA_MD5_STEP(KURA_MD5_F1, c, d, a, b, x[10], 0xFFFF5BB1, 17);
    KURA_MD5_STEP(KURA_MD5_F1, b, c, d, a, x[11], 0x895CD7BE, 22);
    KURA_MD5_STEP(KURA_MD5_F1, a, b, c, d, x[12], 0x6B901122, 7);
    KURA_MD5_STEP(KURA_MD5_F1, d, a, b, c, x[13], 0xFD987193, 12);
    KURA_MD5_STEP(KURA_MD5_F1, c, d, a, b, x[14], 0xA679438E, 17);
    KURA_MD5_STEP(KURA_MD5_F1, b, c, d, a, x[15], 0x49B40821, 22);
    KURA_MD5_STEP(KURA_MD5_F2, a, b, c, d, x[1], 0xF61E2562, 5);
    KURA_MD5_STEP(KURA_MD5_F2, d, a, b, c, x[6], 0xC040B340, 9);
    KURA_MD5_STEP(KURA_MD5_F2, c, d, a, b, x[11], 0x265E5A51, 14);
    KURA_MD5_STEP(KURA_MD5_F2, b, c, d, a, x[0], 0xE9B6C7AA, 20);
    KURA_MD5_STEP(KURA_MD5_F2, a, b, c, d, x[5], 0xD62F105D, 5);
    KURA_MD5_STEP(KURA_MD5_F2, d, a, b, c, x[10], 0x02441453, 9);
    KURA_MD5_STEP(KURA_MD5_F2, c, d, a, b, x[15], 0xD8A1E681, 14);
    KURA_MD5_STEP(KURA_MD5_F2, b, c, d, a, x[4], 0xE7D3FBC8, 20);
    KURA_MD5_STEP(KURA_MD5_F2, a, b, c, d, x[9], 0x21E1CDE6, 5);
    KURA_MD5_STEP(KURA_MD5_F2, d, a, b, c, x[14], 0xC33707D6, 9);
    KURA_MD5_STEP(KURA_MD5_F2, c, d, a, b, x[3], 0xF4D50D87, 14);
    KURA_MD5_STEP(KURA_MD5_F2, b, c, d, a, x[8], 0x455A14ED, 20);
    KURA_MD5_STEP(KURA_MD5_F2, a, b, c, d, x[13], 0xA9E3E905, 5);
    KURA_MD5_STEP(KURA_MD5_F2, d, a, b, c, x[2], 0xFCEFA3F8, 9);
    KURA_MD5_STEP(KURA_MD5_F2, c, d, a, b, x[7], 0x676F02D9, 14);
    KURA_MD5_STEP(KURA_MD5_F2, b, c, d, a, x[12], 0x8D2A4C8A, 20);
    KURA_MD5_STEP(KURA_MD5_F3, a, b, c, d, x[5], 0xFFFA3942, 4);
    KURA_MD5_STEP(KURA_MD5_F3, d, a, b, c, x[8], 0x8771F681, 11);
    KURA_MD5_STEP(KURA_MD5_F3, c, d, a, b, x[11], 0x6D9D6122, 16);
    KURA_MD5_STEP(KURA_MD5_F3, b, c, d, a, x[14], 0xFDE5380C, 23);
    KURA_MD5_STEP(KURA_MD5_F3, a, b, c, d, x[1], 0xA4BEEA44, 4);
    KURA_MD5_STEP(KURA_MD5_F3, d, a, b, c, x[4], 0x4BDECFA9, 11);
    KURA_MD5_STEP(KURA_MD5_F3, c, d, a, b, x[7], 0xF6BB4B60, 16);
    KURA_MD5_STEP(KURA_MD5_F3, b, c, d, a, x[10], 0xBEBFBC70, 23);
    KURA_MD5_STEP(KURA_MD5_F3, a, b, c, d, x[13], 0x289B7EC6, 4);
    KURA_MD5_STEP(KURA_MD5_F3, d, a, b, c, x[0], 0xEAA127FA, 11);
    KURA_MD5_STEP(KURA_MD5_F3, c, d, a, b, x[3], 0xD4EF3085, 16);
    KURA_MD5_STEP(KURA_MD5_F3, b, c, d, a, x[6], 0x04881D05, 23);
    KURA_MD5_STEP(KURA_MD5_F3, a, b, c, d, x[9], 0xD9D4D039, 4);
    KURA_MD5_STEP(KURA_MD5_F3, d, a, b, c, x[12], 0xE6DB99E5, 11);
    KURA_MD5_STEP(KURA_MD5_F3, c, d, a, b, x[15], 0x1FA27CF8, 16);
    KURA_MD5_STEP(KURA_MD5_F3, b, c, d, a, x[2], 0xC4AC5665, 23);
    KURA_MD5_STEP(KURA_MD5_F4, a, b, c, d, x[0], 0xF4292244, 6);
    KURA_MD5_STEP(KURA_MD5_F4, d, a, b, c, x[7], 0x432AFF97, 10);
    KURA_MD5_STEP(KURA_MD5_F4, c, d, a, b, x[14], 0xAB9423A7, 15);
    KURA_MD5_STEP(KURA_MD5_F4, b, c, d, a, x[5], 0xFC93A039, 21);
    KURA_MD5_STEP(KURA_MD5_F4, a, b, c, d, x[12], 0x655B59C3, 6);
    KURA_MD5_STEP(KURA_MD5_F4, d, a, b, c, x[3], 0x8F0CCC92, 10);
    KURA_MD5_STEP(KURA_MD5_F4, c, d, a, b, x[10], 0xFFEFF47D, 15);
    KURA_MD5_STEP(KURA_MD5_F4, b, c, d, a, x[1], 0x85845DD1, 21);
    KURA_MD5_STEP(KURA_MD5_F4, a, b, c, d, x[8], 0x6FA87E4F, 6);
    KURA_MD5_STEP(KURA_MD5_F4, d, a, b, c, x[15], 0xFE2CE6E0, 10);
    KURA_MD5_STEP(KURA_MD5_F4, c, d, a, b, x[6], 0xA3014314, 15);
    KURA_MD5_STEP(KURA_MD5_F4, b, c, d, a, x[13], 0x4E0811A1, 21);
    KURA_MD5_STEP(KURA_MD5_F4, a, b, c, d, x[4], 0xF7537E82, 6);
    KURA_MD5_STEP(KURA_MD5_F4, d, a, b, c, x[11], 0xBD3AF235, 10);
    KURA_MD5_STEP(KURA_MD5_F4, c, d, a, b, x[2], 0x2AD7D2BB, 15);
    KURA_MD5_STEP(KURA_MD5_F4, b, c, d, a, x[9], 0xEB86D391, 21);
    a += a0;
    b += b0;
    c += c0;
    d += d0;
  }
  // The vectors are spilled to arrays so that lane j can be picked out. Lanes at or past count are
  // computed but never stored.
  alignas(64) uint32_t state[4][kLanes];
  std::memcpy(state[0], &a, sizeof a);
  std::memcpy(state[1], &b, sizeof b);
  std::memcpy(state[2], &c, sizeof c);
  std::memcpy(state[3], &d, sizeof d);
  for (size_t j = 0; j < count && j < kLanes; ++j) {
    // Every message of this pass has been read by the time any digest is stored.
    uint8_t* out = digests + j * stride;
    for (size_t w = 0; w < 4; ++w) StoreLE32(state[w][j], out + 4 * w);
  }
}

}  // namespace

#undef KURA_MD5_STEP
#undef KURA_MD5_ROTATE
#undef KURA_MD5_F1
#undef KURA_MD5_F2
#undef KURA_MD5_F3
#undef KURA_MD5_F4

namespace {

using TPassLoop = void (*)(const uint8_t*, uint8_t*, size_t, size_t, size_t);

// Every pass of one call, compiled for one instruction set.
#define KURA_MD5_PASS_LOOP(name, attributes)                                                    \
  attributes void name(const uint8_t* messages, uint8_t* digests, size_t stride, size_t length, \
                       size_t count) {                                                          \
    for (size_t done = 0; done < count; done += kLanes) {                                       \
      DigestPass(messages + done * stride, digests + done * stride, stride, length,             \
                 std::min(kLanes, count - done));                                               \
    }                                                                                           \
  }

// This loop has no target attribute, so it uses the compiler's default instruction set and runs on
// any processor of the target.
KURA_MD5_PASS_LOOP(PassesBaseline, )
#if defined(__x86_64__)
KURA_MD5_PASS_LOOP(PassesAvx2, __attribute__((target("avx2"))))
KURA_MD5_PASS_LOOP(PassesAvx512, __attribute__((target("avx512f"))))
#endif
#undef KURA_MD5_PASS_LOOP

TPassLoop LoopOf(TKuraMD5Passes passes) {
  // Forms not compiled for this target fall to the baseline, as does any value outside the enum.
  switch (passes) {
#if defined(__x86_64__)
    case TKuraMD5Passes::Avx512:
      return PassesAvx512;
    case TKuraMD5Passes::Avx2:
      return PassesAvx2;
#endif
    default:
      return PassesBaseline;
  }
}

}  // namespace

// The order of the pushes gives AVX-512, then AVX2, then Baseline, so front() is the widest form
// the processor reports. __builtin_cpu_init runs before the feature checks read the processor
// data.
std::vector<TKuraMD5Passes> KuraMD5PassesAvailable() {
  std::vector<TKuraMD5Passes> available;
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx512f")) available.push_back(TKuraMD5Passes::Avx512);
  if (__builtin_cpu_supports("avx2")) available.push_back(TKuraMD5Passes::Avx2);
#endif
  available.push_back(TKuraMD5Passes::Baseline);
  return available;
}

void KuraMD5Strided(const uint8_t* messages, uint8_t* digests, size_t stride, size_t length,
                    size_t count) {
  // The form is picked on the first call, and the language initialises the local static once even
  // under concurrent first calls. Later calls skip the detection.
  static const TPassLoop best = LoopOf(KuraMD5PassesAvailable().front());
  best(messages, digests, stride, length, count);
}

void KuraMD5Strided(const uint8_t* messages, uint8_t* digests, size_t stride, size_t length,
                    size_t count, TKuraMD5Passes passes) {
  // passes is used as given, whatever the processor supports.
  LoopOf(passes)(messages, digests, stride, length, count);
}

}  // namespace kura
