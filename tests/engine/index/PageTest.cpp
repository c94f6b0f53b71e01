// Index pages on disk: the four key compressions read back what was
// written, prefix and trailing counts are bounded, and pages that do not
// decode are the index-corrupt error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "IndexTestSupport.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/index/TKuraPage.h"

namespace kura::test {
namespace {

struct TCompressionCase {
  const char* Name;
  uint8_t Mode;
  bool Unique;
};

class PageCompressionTest : public ::testing::TestWithParam<TCompressionCase> {
 protected:
  void SetUp() override {
    FFile =
        CreateIndexFile("page-" + std::string(GetParam().Name), LaidOut({Field("B", 9, 20)}), 1024);
    FLayout = TKuraKeyLayout::Plain(GetParam().Unique ? 21 : 25, 1024, GetParam().Mode,
                                    GetParam().Unique);
  }
  std::unique_ptr<TKuraIndexFile> FFile;
  TKuraKeyLayout FLayout;
  std::string FName = "t";
};

// Keys with shared prefixes, trailing zeros, an all-zero key and a key
// whose record-ID suffix ends in zero bytes after a zero run.
std::vector<std::vector<uint8_t>> SampleKeys(size_t keySize) {
  std::vector<std::vector<uint8_t>> keys;
  for (int i = 0; i < 12; ++i) {
    std::vector<uint8_t> key(keySize, 0);
    key[0] = 1;
    const int filled = i % 5 == 0 ? 2 : 8 + i;
    for (int b = 1; b < filled && b < int(keySize); ++b) key[b] = uint8_t('a' + (b < 5 ? 0 : i));
    if (keySize > 21) key[keySize - 4] = uint8_t(0x80 | i);  // suffix, its tail zero
    keys.push_back(key);
  }
  std::vector<uint8_t> zero(keySize, 0);
  keys.insert(keys.begin(), zero);
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

TEST_P(PageCompressionTest, ReadsBackWhatWasWritten) {
  TKuraPage page(*FFile, 1024, nullptr, &FName);
  page.Reset(&FLayout, ptRootLeaf);
  const auto keys = SampleKeys(FLayout.KeySize());
  for (size_t i = 0; i < keys.size(); ++i)
    page.InsertKey(keys[i].data(), int32_t(100 + i), 1, int(i));
  std::vector<uint8_t> image(1024);
  page.Write(image.data());
  EXPECT_EQ(image[0], ptRootLeaf);
  EXPECT_EQ(image[1] | image[2] << 8, int(keys.size()));
  const uint16_t stored = uint16_t(image[11] | image[12] << 8);
  EXPECT_EQ(stored, GetParam().Mode == kcNone ? 0 : page.CompressedSize());
  if (GetParam().Mode != kcNone) {
    EXPECT_LT(stored, keys.size() * (FLayout.KeySize() + 4));
  }

  TKuraPage back(*FFile, 1024, nullptr, &FName);
  back.Read(image.data());
  back.Bind(&FLayout);
  ASSERT_EQ(back.NumberOfKeys(), keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(0, std::memcmp(back.GetKey(int(i) + 1), keys[i].data(), keys[i].size())) << i;
    EXPECT_EQ(back.GetRecordNumber(int(i) + 1), int32_t(100 + i));
  }
  EXPECT_EQ(back.CompressedSize(), page.CompressedSize());
  EXPECT_FALSE(back.IsDirty());
}

INSTANTIATE_TEST_SUITE_P(Modes, PageCompressionTest,
                         ::testing::Values(TCompressionCase{"None", kcNone, true},
                                           TCompressionCase{"DupUnique", kcDupByte, true},
                                           TCompressionCase{"DupNonUnique", kcDupByte, false},
                                           TCompressionCase{"TrailUnique", kcTrailByte, true},
                                           TCompressionCase{"TrailNonUnique", kcTrailByte, false},
                                           TCompressionCase{"FullUnique", kcFull, true},
                                           TCompressionCase{"FullNonUnique", kcFull, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Shared prefixes and bodies of every length from 0 to past 16 bytes (the
// widths the decoder moves in different ways), for short and long keys in
// every mode: a decoded page holds the keys written, and written again it
// gives the same bytes.
struct TKeySizeCase {
  const char* Name;
  uint16_t KeySize;
};

class PageKeySizeTest : public ::testing::TestWithParam<TKeySizeCase> {
 protected:
  std::unique_ptr<TKuraIndexFile> FFile =
      CreateIndexFile("page-sizes-" + std::string(GetParam().Name), LaidOut({Field("B", 9, 20)}),
                      4096);
  std::string FName = "t";
};

// Sorted distinct keys: key i keeps a prefix of the one before that grows
// and shrinks with i, then varies, then ends in a run of zeros of varying
// length; a non-unique key's last four bytes stand for the record ID.
std::vector<std::vector<uint8_t>> VariedKeys(size_t keySize, bool unique) {
  std::vector<std::vector<uint8_t>> keys;
  std::vector<uint8_t> key(keySize, 0);
  for (size_t i = 0; i < std::min<size_t>(3 * keySize + 8, 60); ++i) {
    const size_t keep = keySize == 0 ? 0 : (i * 7) % keySize;
    const size_t zeros = (i * 5) % (keySize + 1);
    for (size_t b = keep; b < keySize; ++b) key[b] = uint8_t(1 + (i * 31 + b * 17) % 250);
    for (size_t b = keySize - zeros; b < keySize; ++b) key[b] = 0;
    if (!unique && keySize >= 4) {
      for (size_t b = keySize - 4; b < keySize; ++b) key[b] = uint8_t(i % 3 == 0 ? 0 : i + b);
    }
    keys.push_back(key);
  }
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  return keys;
}

TEST_P(PageKeySizeTest, DecodesEveryModeAndWritesTheSameBytes) {
  for (const uint8_t mode : {kcNone, kcDupByte, kcTrailByte, kcFull}) {
    for (const bool unique : {true, false}) {
      if (!unique && GetParam().KeySize < 5) continue;  // no room for a record ID
      SCOPED_TRACE(testing::Message() << "mode " << int(mode) << (unique ? " unique" : ""));
      const TKuraKeyLayout layout = TKuraKeyLayout::Plain(GetParam().KeySize, 4096, mode, unique);
      const auto keys = VariedKeys(GetParam().KeySize, unique);
      TKuraPage page(*FFile, 4096, nullptr, &FName);
      page.Reset(&layout, ptLeaf);
      for (size_t i = 0; i < keys.size(); ++i)
        page.InsertKey(keys[i].data(), int32_t(0x01020304 + i), 1, int(i));
      std::vector<uint8_t> image(4096);
      page.Write(image.data());

      TKuraPage back(*FFile, 4096, nullptr, &FName);
      back.Read(image.data());
      back.Bind(&layout);
      ASSERT_EQ(back.NumberOfKeys(), keys.size());
      for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_EQ(0, std::memcmp(back.GetKey(int(i) + 1), keys[i].data(), keys[i].size())) << i;
        EXPECT_EQ(back.GetRecordNumber(int(i) + 1), int32_t(0x01020304 + i));
      }
      std::vector<uint8_t> again(4096);
      back.Write(again.data());
      EXPECT_EQ(again, image);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PageKeySizeTest,
                         ::testing::Values(TKeySizeCase{"Two", 2}, TKeySizeCase{"Five", 5},
                                           TKeySizeCase{"Six", 6}, TKeySizeCase{"Seven", 7},
                                           TKeySizeCase{"Ten", 10},
                                           TKeySizeCase{"Sixteen", 16},
                                           TKeySizeCase{"Seventeen", 17},
                                           TKeySizeCase{"Forty", 40}),
                         [](const auto& info) { return std::string(info.param.Name); });

class PageFormatTest : public ::testing::Test {
 protected:
  // A compressed leaf of 40 keys (record numbers 1 to 40), its disk image.
  std::vector<uint8_t> FortyKeyLeaf(const TKuraKeyLayout& layout) {
    TKuraPage page(*FFile, 1024, nullptr, &FName);
    page.Reset(&layout, ptLeaf);
    for (int i = 0; i < 40; ++i) {
      std::vector<uint8_t> key(layout.KeySize(), 0);
      key[0] = 1;
      key[1] = uint8_t(i / 8);
      key[2] = uint8_t(1 + (i % 8) * 30);
      page.InsertKey(key.data(), i + 1, 1, i);
    }
    std::vector<uint8_t> image(1024);
    page.Write(image.data());
    return image;
  }
  std::unique_ptr<TKuraIndexFile> FFile =
      CreateIndexFile("page-format", LaidOut({Field("B", 9, 20)}), 1024);
  std::string FName = "t";
};

TEST_F(PageFormatTest, SharedPrefixCountStopsAt254) {
  const TKuraKeyLayout layout = TKuraKeyLayout::Plain(320, 1024, kcDupByte, true);
  TKuraPage page(*FFile, 1024, nullptr, &FName);
  page.Reset(&layout, ptRootLeaf);
  std::vector<uint8_t> a(320, 'x'), b(320, 'x');
  a[300] = 'a';
  b[300] = 'b';
  page.InsertKey(a.data(), 1, 1, 0);
  page.InsertKey(b.data(), 2, 1, 1);
  std::vector<uint8_t> image(1024);
  page.Write(image.data());
  EXPECT_EQ(image[13], 0);              // first entry: nothing shared
  EXPECT_EQ(image[13 + 320 + 5], 254);  // 300 shared bytes, stored as 254
  EXPECT_EQ(page.CompressedSize(), (320 + 5) + (320 - 254 + 5));
  TKuraPage back(*FFile, 1024, nullptr, &FName);
  back.Read(image.data());
  back.Bind(&layout);
  EXPECT_EQ(0, std::memcmp(back.GetKey(2), b.data(), 320));
}

TEST_F(PageFormatTest, InternalEntriesCarryChildAndCount) {
  const TKuraKeyLayout layout = TKuraKeyLayout::Plain(5, 1024, kcFull, true);
  TKuraPage page(*FFile, 1024, nullptr, &FName);
  page.Reset(&layout, ptRootInternal);
  const uint8_t k1[5] = {1, 0, 0, 0, 1}, k2[5] = {1, 0, 0, 0, 9};
  page.InsertKey(k1, 7, 40, 0);
  page.InsertKey(k2, 8, 2, 1);
  std::vector<uint8_t> image(1024);
  page.Write(image.data());
  const uint8_t expected[] = {1, 0, 0, 0, 1, 7, 0, 0, 0, 40, 0, 0, 0,
                              1, 0, 0, 0, 9, 8, 0, 0, 0, 2,  0, 0, 0};
  EXPECT_EQ(0, std::memcmp(image.data() + 13, expected, sizeof expected));
  EXPECT_EQ(image[11], 0);  // internal pages are never compressed
  EXPECT_EQ(page.TotalLowerKeyCount(), 42);
  EXPECT_EQ(page.GetPageKeyCount(2), 40);
}

// A leaf bound lazily expands what is read and no more, writes the bytes
// it was read from, and expands whole before a setter changes it.
TEST_F(PageFormatTest, LazyLeafExpandsWhatIsReadAndWholeBeforeAChange) {
  const TKuraKeyLayout layout = TKuraKeyLayout::Plain(16, 1024, kcFull, true);
  const std::vector<uint8_t> image = FortyKeyLeaf(layout);
  TKuraPage lazy(*FFile, 1024, nullptr, &FName);
  lazy.Read(image.data());
  lazy.Bind(&layout, true);
  EXPECT_EQ(lazy.ExpandedCount(), 0);
  EXPECT_EQ(lazy.GetRecordNumber(3), 3);
  EXPECT_GE(lazy.ExpandedCount(), 3);
  EXPECT_LT(lazy.ExpandedCount(), 40);
  std::vector<uint8_t> again(1024);
  lazy.Write(again.data());
  EXPECT_EQ(again, image);
  lazy.SetRightNumber(9);
  EXPECT_EQ(lazy.ExpandedCount(), 40);
  lazy.Write(again.data());
  EXPECT_EQ(again[7], 9);
  again[7] = image[7];
  EXPECT_EQ(again, image);
  for (int k = 1; k <= 40; ++k) EXPECT_EQ(lazy.GetRecordNumber(k), k);
}

// A damaged last entry (the stored entry size one byte short) is found
// where it is reached: not by the lazy bind nor a read of the first
// entries, but by the read of the last, by a setter (which changes
// nothing) and by a plain Bind (which leaves the page unbound, as it
// leaves any page that does not decode).
TEST_F(PageFormatTest, LazyLeafMeetsADamagedTailWhereItReadsIt) {
  const TKuraKeyLayout layout = TKuraKeyLayout::Plain(16, 1024, kcFull, true);
  std::vector<uint8_t> image = FortyKeyLeaf(layout);
  const uint16_t size = uint16_t(image[11] | image[12] << 8);
  image[11] = uint8_t(size - 1);
  image[12] = uint8_t((size - 1) >> 8);
  TKuraPage lazy(*FFile, 1024, nullptr, &FName);
  lazy.Read(image.data());
  lazy.Bind(&layout, true);
  EXPECT_EQ(lazy.GetRecordNumber(1), 1);
  const int expanded = lazy.ExpandedCount();
  EXPECT_EQ(CodeOf([&] { lazy.GetKey(40); }), KURA_INDEXCORRUPT);
  EXPECT_EQ(lazy.ExpandedCount(), expanded);
  EXPECT_EQ(lazy.GetRecordNumber(2), 2);
  EXPECT_EQ(CodeOf([&] { lazy.SetRightNumber(9); }), KURA_INDEXCORRUPT);
  EXPECT_FALSE(lazy.IsDirty());
  EXPECT_EQ(lazy.RightNumber(), 0);
  EXPECT_EQ(CodeOf([&] { lazy.Bind(&layout); }), KURA_INDEXCORRUPT);
  EXPECT_EQ(lazy.Layout(), nullptr);
}

struct TCorruptCase {
  const char* Name;
  uint8_t Mode;
  std::function<void(std::vector<uint8_t>&)> Damage;
};

class CorruptPageTest : public ::testing::TestWithParam<TCorruptCase> {
 protected:
  // A leaf of three keys with the case's damage, read into a page.
  TKuraPage& Damaged() {
    TKuraPage page(*FFile, 1024, nullptr, &FName);
    page.Reset(&FLayout, ptLeaf);
    for (int i = 0; i < 3; ++i) {
      std::vector<uint8_t> key(16, uint8_t(i));
      page.InsertKey(key.data(), i, 1, i);
    }
    std::vector<uint8_t> image(1024);
    page.Write(image.data());
    GetParam().Damage(image);
    FBack.Read(image.data());
    return FBack;
  }

  std::unique_ptr<TKuraIndexFile> FFile =
      CreateIndexFile("page-corrupt", LaidOut({Field("B", 9, 20)}), 1024);
  std::string FName = "t";
  const TKuraKeyLayout FLayout = TKuraKeyLayout::Plain(16, 1024, GetParam().Mode, true);
  TKuraPage FBack{*FFile, 1024, nullptr, &FName};
};

TEST_P(CorruptPageTest, IsIndexCorrupt) {
  TKuraPage& back = Damaged();
  EXPECT_EQ(CodeOf([&] { back.Bind(&FLayout); }), KURA_INDEXCORRUPT);
}

// A lookup's stored scan of the leaf, past every key, meets the damage as
// the expansion does (an uncompressed leaf expands whole at the bind).
TEST_P(CorruptPageTest, IsIndexCorruptToAStoredScan) {
  TKuraPage& back = Damaged();
  const std::vector<uint8_t> above(16, 0xFF);
  std::vector<uint8_t> found(16);
  int32_t number = 0;
  EXPECT_EQ(CodeOf([&] {
              back.Bind(&FLayout, true);
              if (back.Compressed()) back.ScanStored(above.data(), 16, found.data(), number);
            }),
            KURA_INDEXCORRUPT);
}

INSTANTIATE_TEST_SUITE_P(
    Damage, CorruptPageTest,
    ::testing::Values(
        TCorruptCase{"TooManyKeys", kcNone, [](auto& b) { b[1] = 0xFF, b[2] = 0x00; }},
        TCorruptCase{"AllKeysCount", kcDupByte, [](auto& b) { b[1] = 0xFF, b[2] = 0xFF; }},
        TCorruptCase{"UnknownType", kcNone, [](auto& b) { b[0] = 9; }},
        TCorruptCase{"PrefixPastKey", kcDupByte, [](auto& b) { b[13 + 21] = 17; }},
        TCorruptCase{"PrefixOnFirst", kcFull, [](auto& b) { b[13] = 3; }},
        TCorruptCase{"TrailPastKey", kcTrailByte, [](auto& b) { b[13] = 40; }},
        TCorruptCase{"SizePastArea", kcFull, [](auto& b) { b[11] = 0xFF, b[12] = 0x7F; }},
        TCorruptCase{"SizeShort", kcDupByte, [](auto& b) { b[11] = 10, b[12] = 0; }}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kura::test
