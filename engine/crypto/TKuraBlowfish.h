// TKuraBlowfish: the engine's built-in table cipher.
//
// Blowfish (64-bit blocks, 16 rounds, initial tables from the hexadecimal
// digits of pi) in CBC mode with an all-zero initialisation vector. The
// engine keys it with the 16-byte MD5 digest of a table's password.
//
// The context (TKuraCryptoContext) is 4184 bytes and is all the state there
// is, so one context can be copied and kept per table:
//
//   | Offset | Size | Member      | Meaning                                  |
//   |--------|------|-------------|------------------------------------------|
//   | 0      | 8    | IV          | initialisation vector, all zero          |
//   | 8      | 8    | Chain       | CBC chain value: the last cipher block   |
//   | 16     | 4096 | S           | four S-boxes of 256 32-bit words         |
//   | 4112   | 72   | P           | P-array of 18 32-bit words               |
//
// Blocks are read as two big-endian 32-bit halves, as the cipher's published
// test vectors do.
//
// Buffer rule (Encrypt / Decrypt): every buffer starts from a reset chain
// (Chain := IV); its whole 8-byte blocks are enciphered in order, a trailing
// remainder of 1 to 7 bytes stays plain. So any stored buffer (a record slot,
// a page, a block, a header) can be deciphered on its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace kura {

struct TKuraCryptoContext {
  std::array<uint8_t, 8> IV{};
  std::array<uint8_t, 8> Chain{};
  uint32_t S[4][256]{};
  uint32_t P[18]{};
};
static_assert(sizeof(TKuraCryptoContext) == 4184, "the cipher context is 4184 bytes");

class TKuraBlowfish {
 public:
  static constexpr size_t BlockSize = 8;
  static constexpr size_t MaxKeyLength = 56;

  // A context keyed with `key` (1 to 56 bytes; longer keys use the first 56),
  // its chain reset.
  static TKuraCryptoContext CryptoInit(std::span<const uint8_t> key);
  static void CryptoReset(TKuraCryptoContext& context);
  // One 8-byte block in CBC mode, advancing the context's chain value.
  static void EncryptBlock(TKuraCryptoContext& context, uint8_t* block);
  static void DecryptBlock(TKuraCryptoContext& context, uint8_t* block);
  // A whole buffer by the buffer rule above. The chain runs in a local value,
  // so the context is not changed and may be shared between threads.
  static void Encrypt(const TKuraCryptoContext& context, uint8_t* buffer, size_t size);
  static void Decrypt(const TKuraCryptoContext& context, uint8_t* buffer, size_t size);

  // The raw cipher on one block without chaining (for the key schedule and
  // the published test vectors).
  static void EncipherECB(const TKuraCryptoContext& context, uint32_t& left, uint32_t& right);
  static void DecipherECB(const TKuraCryptoContext& context, uint32_t& left, uint32_t& right);
};

}  // namespace kura
