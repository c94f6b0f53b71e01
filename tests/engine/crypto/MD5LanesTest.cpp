// Digests of many messages at once against the one-message digest.
#include <gtest/gtest.h>

#include <vector>

#include "engine/crypto/KuraMD5Lanes.h"
#include "engine/crypto/TKuraMD5.h"

namespace kura {
namespace {

// Records as a block of result rows has them: `stride` bytes each, the
// digest's 16 bytes at 0, the message after a gap byte at 17, filler after
// it. Every message differs (a lane mixed up with another shows).
struct TBlock {
  static constexpr size_t MessageAt = 17;
  TBlock(size_t length, size_t count) : Length(length), Stride(length + MessageAt + 3) {
    Bytes.resize(Stride * count);
    for (size_t i = 0; i < Bytes.size(); ++i) Bytes[i] = uint8_t((i * 131 + length) % 253);
  }
  std::span<const uint8_t> Message(const std::vector<uint8_t>& bytes, size_t i) const {
    return std::span(bytes).subspan(i * Stride + MessageAt, Length);
  }
  size_t Length;
  size_t Stride;
  std::vector<uint8_t> Bytes;
};

// Lengths around both padding boundaries (55/56 in one block or two, 63/64/
// 65 and 119/120 across blocks) and counts that fill no pass, one, and
// leave a part pass over.
//
// Every compiled form the processor runs is checked (a machine's own calls
// take only its best, so a fault in another form would show only on
// another machine, as records whose hashes fail verification).
class MD5LanesForm : public ::testing::TestWithParam<TKuraMD5Passes> {};

TEST_P(MD5LanesForm, EachDigestEqualsTheDigestOfItsMessageAlone) {
  const size_t lengths[] = {0, 1, 31, 55, 56, 63, 64, 65, 119, 120, 128, 300};
  const size_t counts[] = {1, KuraMD5LaneCount - 1, KuraMD5LaneCount, KuraMD5LaneCount + 1,
                           3 * KuraMD5LaneCount + 5};
  for (const size_t length : lengths) {
    for (const size_t count : counts) {
      TBlock block(length, count);
      const std::vector<uint8_t> before = block.Bytes;
      KuraMD5Strided(block.Bytes.data() + TBlock::MessageAt, block.Bytes.data(), block.Stride,
                     length, count, GetParam());
      for (size_t i = 0; i < count; ++i) {
        const TMD5Digest expected = KuraMD5(block.Message(before, i));
        const std::span<const uint8_t> got(block.Bytes.data() + i * block.Stride, 16);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), expected.begin()))
            << length << " bytes, message " << i << " of " << count;
      }
      // Nothing but the digests changed: not the gap, the messages, the
      // filler, nor anything for lanes past the count.
      for (size_t at = 0; at < before.size(); ++at) {
        if (at % block.Stride < 16) continue;
        ASSERT_EQ(block.Bytes[at], before[at]) << length << " bytes, offset " << at;
      }
    }
  }
}

TEST_P(MD5LanesForm, KnownDigestsInEveryLane) {
  const std::string text = "message digest";
  std::vector<uint8_t> bytes(KuraMD5LaneCount * 32, 0);
  for (size_t i = 0; i < KuraMD5LaneCount; ++i) {
    std::copy(text.begin(), text.end(), bytes.begin() + ptrdiff_t(i * 32 + 16));
  }
  KuraMD5Strided(bytes.data() + 16, bytes.data(), 32, text.size(), KuraMD5LaneCount, GetParam());
  for (size_t i = 0; i < KuraMD5LaneCount; ++i) {
    TMD5Digest digest;
    std::copy_n(bytes.begin() + ptrdiff_t(i * 32), 16, digest.begin());
    EXPECT_EQ(KuraDigestToHex(digest), "f96b697d7cb7938d525a2f31aaf161d0") << "lane " << i;
  }
}

std::string FormName(const ::testing::TestParamInfo<TKuraMD5Passes>& info) {
  switch (info.param) {
    case TKuraMD5Passes::Avx512:
      return "Avx512";
    case TKuraMD5Passes::Avx2:
      return "Avx2";
    default:
      return "Baseline";
  }
}

INSTANTIATE_TEST_SUITE_P(Available, MD5LanesForm, ::testing::ValuesIn(KuraMD5PassesAvailable()),
                         FormName);

// The entry without a form takes the best one: the same digests.
TEST(MD5Lanes, TheDefaultEntryDigestsAsTheExplicitForms) {
  TBlock block(200, KuraMD5LaneCount + 3);
  std::vector<uint8_t> explicitForm = block.Bytes;
  KuraMD5Strided(block.Bytes.data() + TBlock::MessageAt, block.Bytes.data(), block.Stride, 200,
                 KuraMD5LaneCount + 3);
  KuraMD5Strided(explicitForm.data() + TBlock::MessageAt, explicitForm.data(), block.Stride, 200,
                 KuraMD5LaneCount + 3, TKuraMD5Passes::Baseline);
  EXPECT_EQ(block.Bytes, explicitForm);
}

}  // namespace
}  // namespace kura
