// The built-in table cipher: published Blowfish vectors, the CBC buffer rule
// and the replacement of the cipher by the engine's events.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/crypto/TKuraBlowfish.h"
#include "engine/crypto/TKuraMD5.h"
#include "engine/crypto/TKuraTableCipher.h"

namespace kura {
namespace {

// Splits a 64-bit value into 8 bytes, most significant first: 0x0123456789ABCDEF gives 01 23 45 67
// 89 AB CD EF. The key bytes then follow the hex as written in the cases.
std::array<uint8_t, 8> Bytes64(uint64_t v) {
  std::array<uint8_t, 8> bytes;
  for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(v >> (56 - 8 * i));
  return bytes;
}

TEST(Blowfish, PublishedVectors) {
  struct TCase {
    uint64_t Key, Plain, Cipher;
  };
  const TCase cases[] = {
      {0x0000000000000000, 0x0000000000000000, 0x4EF997456198DD78},
      {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x51866FD5B85ECB8A},
      {0x3000000000000000, 0x1000000000000001, 0x7D856F9A613063F2},
      {0x1111111111111111, 0x1111111111111111, 0x2466DD878B963C9D},
      {0x0123456789ABCDEF, 0x1111111111111111, 0x61F9C3802281B096},
      {0xFEDCBA9876543210, 0x0123456789ABCDEF, 0x0ACEAB0FC6A0A28D},
  };
  for (const TCase& c : cases) {
    const std::array<uint8_t, 8> key = Bytes64(c.Key);
    const TKuraCryptoContext context = TKuraBlowfish::CryptoInit(key);
    // The high 32 bits go to left and the low 32 bits to right, so 0x1000000000000001 gives left
    // 0x10000000 and right 0x00000001. The checks below put them back together in the same order.
    uint32_t left = uint32_t(c.Plain >> 32), right = uint32_t(c.Plain);
    TKuraBlowfish::EncipherECB(context, left, right);
    EXPECT_EQ((uint64_t(left) << 32) | right, c.Cipher) << std::hex << "key " << c.Key;
    // The context is const, so this deciphers with the same key schedule the encipher used.
    TKuraBlowfish::DecipherECB(context, left, right);
    EXPECT_EQ((uint64_t(left) << 32) | right, c.Plain);
  }
}

// Gives the bytes of a C string without its terminating zero, so "same plain text!" gives 16
// bytes, exactly two blocks.
std::vector<uint8_t> Text(const char* text) {
  return {text, text + std::strlen(text)};
}

TEST(Blowfish, BufferRuleWholeBlocksChainedRemainderPlain) {
  const TMD5Digest key = KuraMD5Text("secret");
  const TKuraCryptoContext context = TKuraBlowfish::CryptoInit(key);
  // 8 equal blocks and a 5-byte tail: CBC must make the cipher blocks differ,
  // and the tail must stay as it was.
  std::vector<uint8_t> buffer(69, 'x');
  const std::vector<uint8_t> original = buffer;
  TKuraBlowfish::Encrypt(context, buffer.data(), buffer.size());
  // Every plain block is "xxxxxxxx". Without chaining, every cipher block would equal the first
  // one.
  for (size_t block = 1; block < 8; ++block) {
    EXPECT_NE(std::memcmp(&buffer[0], &buffer[block * 8], 8), 0) << "block " << block;
  }
  // Bytes 64 to 68 are the 5-byte tail after 8 whole blocks, so they come back unchanged.
  EXPECT_TRUE(std::equal(buffer.begin() + 64, buffer.end(), original.begin() + 64));
  TKuraBlowfish::Decrypt(context, buffer.data(), buffer.size());
  EXPECT_EQ(buffer, original);
}

TEST(Blowfish, EachBufferStartsFromAResetChain) {
  const TKuraCryptoContext context = TKuraBlowfish::CryptoInit(KuraMD5Text("pw"));
  std::vector<uint8_t> a = Text("same plain text!"), b = a;
  TKuraBlowfish::Encrypt(context, a.data(), a.size());
  TKuraBlowfish::Encrypt(context, b.data(), b.size());
  // Both calls use the same const context, so nothing from the first call carries into the second.
  EXPECT_EQ(a, b);
  // The block API with an explicit reset agrees with the buffer API.
  TKuraCryptoContext chained = context;
  std::vector<uint8_t> c = Text("same plain text!");
  TKuraBlowfish::CryptoReset(chained);
  TKuraBlowfish::EncryptBlock(chained, c.data());
  // The second block is chained to the first through the context, so the order of these two calls
  // matters.
  TKuraBlowfish::EncryptBlock(chained, c.data() + 8);
  EXPECT_EQ(c, a);
  // Without this reset, decryption would start from the chain value the encryption left behind.
  TKuraBlowfish::CryptoReset(chained);
  TKuraBlowfish::DecryptBlock(chained, c.data());
  TKuraBlowfish::DecryptBlock(chained, c.data() + 8);
  EXPECT_EQ(c, Text("same plain text!"));
}

TEST(Blowfish, ShortBuffersStayPlain) {
  const TKuraCryptoContext context = TKuraBlowfish::CryptoInit(KuraMD5Text("pw"));
  // Sizes 0 to 7 hold no whole block, so every byte stays as it was. This includes an empty
  // buffer.
  for (size_t size = 0; size < 8; ++size) {
    std::vector<uint8_t> buffer(size, 0x5A);
    TKuraBlowfish::Encrypt(context, buffer.data(), buffer.size());
    EXPECT_EQ(buffer, std::vector<uint8_t>(size, 0x5A));
  }
}

TEST(TableCipher, DifferentKeysGiveDifferentCipherText) {
  const TKuraTableCipher one(KuraMD5Text("one")), two(KuraMD5Text("two"));
  std::vector<uint8_t> a(32, 0), b(32, 0);
  one.Encrypt(a);
  two.Encrypt(b);
  EXPECT_NE(a, b);
  // The buffer was encrypted with "one" and is decrypted here with "two".
  two.Decrypt(a);  // the wrong key does not give the plain text back
  EXPECT_NE(a, std::vector<uint8_t>(32, 0));
}

// A toy replacement cipher: XOR with a key byte plus a running chain counter.
std::shared_ptr<TKuraCipherEvents> CountingEvents(int& resets, int& blocks) {
  auto events = std::make_shared<TKuraCipherEvents>();
  // The context has two bytes: byte 0 is the first key byte and byte 1 is a chain counter.
  events->OnCryptoInit = [](std::span<const uint8_t> key, TKuraCipherEvents::TContext& c) {
    c.assign({key[0], 0});
  };
  events->OnCryptoReset = [&resets](TKuraCipherEvents::TContext& c) {
    c[1] = 0;
    ++resets;
  };
  // XOR undoes itself, so one lambda serves for both directions. The counter steps the same way
  // each time, so a decrypt that starts after a reset undoes the encrypt.
  auto xorBlock = [&blocks](TKuraCipherEvents::TContext& c, uint8_t* block) {
    for (int i = 0; i < 8; ++i) block[i] ^= uint8_t(c[0] + c[1]);
    ++c[1];
    ++blocks;
  };
  events->OnEncryptBlock = xorBlock;
  events->OnDecryptBlock = xorBlock;
  return events;
}

TEST(TableCipher, AssignedEventsReplaceTheBuiltInCipher) {
  int resets = 0, blocks = 0;
  const TKuraTableCipher cipher(std::array<uint8_t, 1>{0x10}, CountingEvents(resets, blocks));
  ASSERT_TRUE(cipher.UsesEvents());
  std::vector<uint8_t> buffer(20, 0);
  cipher.Encrypt(buffer);
  EXPECT_EQ(resets, 1);
  // 20 bytes make 2 blocks of 8 plus a 4-byte tail.
  EXPECT_EQ(blocks, 2);  // two whole blocks; the 4-byte tail stays plain
  // Zero XOR (0x10 + 0) gives 0x10. The second block has counter 1, so it gives 0x11. Byte 16 is
  // in the tail and stays 0.
  EXPECT_EQ(buffer[0], 0x10);
  EXPECT_EQ(buffer[8], 0x11);
  EXPECT_EQ(buffer[16], 0);
  cipher.Decrypt(buffer);
  EXPECT_EQ(buffer, std::vector<uint8_t>(20, 0));
}

TEST(TableCipher, PartlyAssignedEventsAreNotUsed) {
  int resets = 0, blocks = 0;
  auto events = CountingEvents(resets, blocks);
  // With only the reset event cleared, the events count as not assigned.
  events->OnCryptoReset = nullptr;
  const TKuraTableCipher cipher(KuraMD5Text("pw"), events);
  EXPECT_FALSE(cipher.UsesEvents());
  std::vector<uint8_t> buffer(16, 0);
  cipher.Encrypt(buffer);
  // No event block call is made, yet the buffer changes, so the built-in cipher ran instead.
  EXPECT_EQ(blocks, 0);
  EXPECT_NE(buffer, std::vector<uint8_t>(16, 0));
}

}  // namespace
}  // namespace kura
