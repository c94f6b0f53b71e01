// MD5 against the RFC 1321 test suite and against itself fed in pieces.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "engine/crypto/TKuraMD5.h"

namespace kura {
namespace {

struct TDigestCase {
  std::string Input;
  std::string Hex;
};

TEST(MD5, RFC1321TestSuite) {
  const TDigestCase cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const TDigestCase& c : cases) {
    EXPECT_EQ(KuraDigestToHex(KuraMD5Text(c.Input)), c.Hex) << '"' << c.Input << '"';
  }
}

std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i % 251);
  return bytes;
}

// Lengths around the padding boundary (55/56 fit the length in one block or
// need a second, 63/64/65 cross a block).
TEST(MD5, LengthsAroundThePaddingBoundary) {
  const std::pair<size_t, const char*> cases[] = {
      {55, "6912ee65fff2d9f9ce2508cddf8bcda0"}, {56, "51fdd1acda72405dfdfa03fcb85896d7"},
      {63, "48a6295221902e8e0938f773a7185e72"}, {64, "b2d3f56bc197fd985d5965079b5e7148"},
      {65, "8bd7053801c768420faf816fadba971c"}, {1000, "a24f1e3ef66950e1327f210e3997ba2c"},
  };
  for (const auto& [size, hex] : cases) {
    EXPECT_EQ(KuraDigestToHex(KuraMD5(Pattern(size))), hex) << size << " bytes";
  }
}

TEST(MD5, PiecewiseUpdateEqualsOneShot) {
  const std::vector<uint8_t> data = Pattern(300);
  const TMD5Digest whole = KuraMD5(data);
  for (size_t split = 0; split <= data.size(); ++split) {
    TKuraMD5 md5;
    md5.Update(std::span(data).first(split));
    md5.Update(std::span(data).subspan(split));
    ASSERT_EQ(md5.Final(), whole) << "split at " << split;
  }
  TKuraMD5 bytewise;
  for (uint8_t byte : data) bytewise.Update(std::span<const uint8_t>(&byte, 1));
  EXPECT_EQ(bytewise.Final(), whole);
}

// The one-pass digest builds the padding itself: every tail length (one
// padding block or two, an empty tail, several whole blocks before it)
// against the incremental object, which pads through Update.
TEST(MD5, OnePassDigestEqualsIncrementalForEveryTailLength) {
  const std::vector<uint8_t> data = Pattern(200);
  for (size_t size = 0; size <= data.size(); ++size) {
    const std::span<const uint8_t> message = std::span(data).first(size);
    TKuraMD5 md5;
    md5.Update(message);
    ASSERT_EQ(KuraMD5(message), md5.Final()) << size << " bytes";
  }
}

TEST(MD5, ResetStartsAFreshDigest) {
  TKuraMD5 md5;
  md5.Update("something else");
  md5.Final();
  md5.Reset();
  md5.Update("abc");
  EXPECT_EQ(KuraDigestToHex(md5.Final()), "900150983cd24fb0d6963f7d28e17f72");
}

}  // namespace
}  // namespace kura
