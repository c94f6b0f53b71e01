// Key images and key comparison: byte order is value order for every type,
// records give their keys field by field, case-insensitive and descending
// indexes, and Japanese order under locale 1041 is the collator's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "IndexTestSupport.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"
#include "engine/types/TKuraBcd.h"

namespace kura::test {
namespace {

// Every buffer starts zeroed at the given size before put writes the value.
template <typename T, typename Put>
std::vector<std::vector<uint8_t>> Images(std::initializer_list<T> values, size_t size, Put put) {
  std::vector<std::vector<uint8_t>> images;
  for (T v : values) {
    std::vector<uint8_t> image(size);
    put(image.data(), v);
    images.push_back(image);
  }
  return images;
}

// Each value's image must sort strictly after the one before it.
void ExpectAscending(const std::vector<std::vector<uint8_t>>& images) {
  // vector comparison is byte-by-byte lexicographic, so this checks that byte order matches value
  // order.
  for (size_t i = 1; i < images.size(); ++i) EXPECT_LT(images[i - 1], images[i]) << "value " << i;
}

// The sign bit is flipped on a big-endian image: -1 (FF FF FF FF) becomes 7F FF FF FF, 0 becomes
// 80 00 00 00, and 1 becomes 80 00 00 01. Every negative value therefore sorts below every
// non-negative one.
TEST(KeyImageTest, IntegersAreBigEndianWithTheSignBitInverted) {
  const auto images = Images({-1, 0, 1}, 4, TKuraKeyBuilder::PutSigned32);
  EXPECT_EQ(images[0], (std::vector<uint8_t>{0x7F, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(images[1], (std::vector<uint8_t>{0x80, 0x00, 0x00, 0x00}));
  EXPECT_EQ(images[2], (std::vector<uint8_t>{0x80, 0x00, 0x00, 0x01}));
  ExpectAscending(
      Images({INT32_MIN, -70000, -1, 0, 255, 256, INT32_MAX}, 4, TKuraKeyBuilder::PutSigned32));
  ExpectAscending(Images<int16_t>({-32768, -2, 0, 1, 32767}, 2, TKuraKeyBuilder::PutSigned16));
  ExpectAscending(Images<uint16_t>({0, 1, 255, 256, 65535}, 2, TKuraKeyBuilder::PutUnsigned16));
  ExpectAscending(
      Images<int64_t>({INT64_MIN, -(int64_t(1) << 40), -1, 0, int64_t(1) << 33, INT64_MAX}, 8,
                      TKuraKeyBuilder::PutSigned64));
}

// The values run through zero and include tiny magnitudes. -0.0 and 0.0 must give the same image,
// so they compare equal as keys.
TEST(KeyImageTest, FloatsOrderThroughZero) {
  ExpectAscending(Images({-1e300, -2.5, -0.5, -1e-300, 0.0, 1e-300, 3.0, 1e300}, 8,
                         TKuraKeyBuilder::PutDouble));
  std::vector<uint8_t> zero(8), negativeZero(8);
  TKuraKeyBuilder::PutDouble(zero.data(), 0.0);
  TKuraKeyBuilder::PutDouble(negativeZero.data(), -0.0);
  EXPECT_EQ(zero, negativeZero);
}

// PutCurrency turns a stored decimal into the 8-byte signed image of its value in ten-thousandths.
// -0.00005 is half a ten-thousandth, and it must still land strictly below the image of 0, so it
// does not round to zero. The 20-digit extremes must still sort at the two ends.
TEST(KeyImageTest, DecimalsBecomeTenThousandths) {
  auto image = [](const char* text, uint8_t scale) {
    TKuraBcd bcd;
    EXPECT_TRUE(TKuraBcd::FromString(text, scale, bcd));
    uint8_t stored[34];
    bcd.Encode(stored);
    std::vector<uint8_t> out(8);
    TKuraKeyBuilder::PutCurrency(out.data(), stored);
    return out;
  };
  ExpectAscending({image("-99999999999999999999", 0), image("-1.5", 1), image("-0.00005", 5),
                   image("0", 0), image("0.00015", 5), image("12.3456", 4),
                   image("99999999999999999999", 0)});
  std::vector<uint8_t> expected(8);
  TKuraKeyBuilder::PutSigned64(expected.data(), 123457);  // 12.34567 rounded to 4 places
  EXPECT_EQ(image("12.34567", 5), expected);
}

// A table with a string, an integer and a float field.
class RecordKeyTest : public ::testing::Test {
 protected:
  std::vector<TKuraFieldDefinition> FFields =
      LaidOut({Field("Name", dtString, 10), Field("Num", dtInteger), Field("F", dtFloat)});

  // 80 zero bytes with the record ID at byte 5. For each field that is set, the byte at its offset
  // becomes 1 and the value follows it. A null name or null number leaves that byte 0, and the
  // float field is never written.
  std::vector<uint8_t> Record(int32_t id, const char* name, int num, bool nullNum = false) {
    std::vector<uint8_t> r(80, 0);
    KuraPutInt(r.data() + 5, dtInteger, id);
    if (name) {
      r[FFields[0].Offset] = 1;
      std::memcpy(r.data() + FFields[0].Offset + 1, name, std::strlen(name));
    }
    if (!nullNum) {
      r[FFields[1].Offset] = 1;
      KuraPutInt(r.data() + FFields[1].Offset + 1, dtInteger, num);
    }
    return r;
  }
  TKuraIndexDefinition Definition(bool unique, bool caseInsensitive, bool descendSecond) {
    TKuraIndexDefinition def;
    def.IndexName = "Idx";
    def.KeyFieldCount = 2;
    def.KeyFields[0] = 1;
    def.KeyFields[1] = 2;
    def.KeyUnique = unique;
    def.KeyCaseInsensitive = caseInsensitive;
    // As CREATE INDEX writes it: a descending column also sets the
    // index's own flag, which must not turn the other fields around.
    def.KeyDescending = descendSecond;
    def.KeyDescendingFields[1] = descendSecond;
    return def;
  }
};

// A non-unique index on Name and Num gives the key size as a flag byte plus 11 string bytes, a
// flag byte plus 4 integer bytes, and a 4-byte record ID appended at the end.
TEST_F(RecordKeyTest, FieldsNullBytesAndRecordIDSuffix) {
  const auto layout =
      TKuraKeyLayout::Build(Definition(false, false, false), FFields, 4096, nullptr, "t");
  ASSERT_EQ(layout.KeySize(), 11 + 1 + 4 + 1 + 4);
  const auto key = TKuraKeyBuilder(layout).GetKeyValues(Record(7, "abc", -1));
  const uint8_t expected[21] = {1,    'a',  'b',  'c',  0,    0,
                                0,    0,    0,    0,    0,    0,  // string, 11 bytes
                                1,    0x7F, 0xFF, 0xFF, 0xFF,     // -1
                                0x80, 0,    0,    7};             // record ID 7
  EXPECT_EQ(0, std::memcmp(key.data(), expected, 21));
  // The null key has 0 in both flag bytes (0 and 12), so it sorts before any key whose first field
  // is present.
  const auto nullKey = TKuraKeyBuilder(layout).GetKeyValues(Record(7, nullptr, 0, true));
  EXPECT_EQ(nullKey[0], 0);
  EXPECT_EQ(nullKey[12], 0);
  EXPECT_LT(layout.Compare(nullKey.data(), key.data()), 0);  // NULL sorts first
}

// SameSource may only say "equal" when the built keys are equal: a wrong
// "equal" would leave an index entry under the old key after a change.
TEST_F(RecordKeyTest, SameSourceOnlyWhenTheKeyBytesAgree) {
  struct TCase {
    const char* What;
    bool Unique;
    bool CaseInsensitive;
    std::vector<uint8_t> A, B;
    // The answer must be the same with A and B swapped; the loop checks both orders.
    bool Same;  // what SameSource must answer
  };
  std::vector<uint8_t> trailing = Record(7, "abc", 1);
  trailing[70] = 9;  // past every key field (the float is no key field)
  std::vector<uint8_t> floatChanged = Record(7, "abc", 1);
  floatChanged[FFields[2].Offset] = 1;
  std::vector<uint8_t> pastTerminator = Record(7, "abc", 1);
  // Offset + 6 is the sixth text byte, past "abc" and its zero terminator.
  pastTerminator[FFields[0].Offset + 6] = 'z';  // behind the text's terminator
  const TCase cases[] = {
      {"identical", false, false, Record(7, "abc", 1), Record(7, "abc", 1), true},
      {"other field", false, false, Record(7, "abc", 1), floatChanged, true},
      {"bytes after the fields", true, false, Record(7, "abc", 1), trailing, true},
      {"key text", false, false, Record(7, "abc", 1), Record(7, "abd", 1), false},
      {"key integer", true, false, Record(7, "abc", 1), Record(7, "abc", 2), false},
      {"null indicator", true, false, Record(7, "abc", 0), Record(7, "abc", 0, true), false},
      {"record ID, non-unique", false, false, Record(7, "abc", 1), Record(8, "abc", 1), false},
      {"record ID, unique", true, false, Record(7, "abc", 1), Record(8, "abc", 1), true},
      // Differing bytes with equal keys: SameSource says no, the builder decides.
      {"case only, case-insensitive", true, true, Record(7, "abc", 1), Record(7, "ABC", 1), false},
      {"behind the terminator", true, false, Record(7, "abc", 1), pastTerminator, false},
  };
  // Each case builds its own layout because uniqueness decides whether the record ID is part of
  // the key. Records 7 and 8 count as the same source only for the unique index. Wherever Same is
  // true, the built keys must also be byte-equal.
  for (const TCase& c : cases) {
    const auto layout = TKuraKeyLayout::Build(Definition(c.Unique, c.CaseInsensitive, false),
                                              FFields, 4096, nullptr, "t");
    const TKuraKeyBuilder builder(layout);
    EXPECT_EQ(builder.SameSource(c.A, c.B), c.Same) << c.What;
    EXPECT_EQ(builder.SameSource(c.B, c.A), c.Same) << c.What;
    if (c.Same) {
      EXPECT_EQ(builder.GetKeyValues(c.A), builder.GetKeyValues(c.B)) << c.What;
    }
  }
}

// The same 400-character unique key is refused on 1 KB pages and accepted on 4 KB pages. Pointing
// the index at the blob field is refused with KURA_SEARCHCOLREQD.
TEST_F(RecordKeyTest, KeySizeLimitsAndBlobFields) {
  auto fields = LaidOut({Field("Big", dtString, 400), Field("Memo", dtBlob, 0, 22)});
  TKuraIndexDefinition def;
  def.KeyFieldCount = 1;
  def.KeyFields[0] = 1;
  def.KeyUnique = true;
  EXPECT_EQ(CodeOf([&] { TKuraKeyLayout::Build(def, fields, 1024, nullptr, "t"); }),
            KURA_INVALIDKEY);  // 402 > 1011 / 3
  EXPECT_EQ(CodeOf([&] { TKuraKeyLayout::Build(def, fields, 4096, nullptr, "t"); }), 0);
  def.KeyFields[0] = 2;
  EXPECT_EQ(CodeOf([&] { TKuraKeyLayout::Build(def, fields, 4096, nullptr, "t"); }),
            KURA_SEARCHCOLREQD);
}

// All three spellings must find "Tokyo". Inserting "TOKYO" for another record breaks the unique
// index because the keys are equal once case is ignored.
TEST_F(RecordKeyTest, CaseInsensitiveIndexFindsAnyCase) {
  auto file = CreateIndexFile("ci", FFields);
  const size_t slot = file->AddSecondaryIndex(Definition(true, true, false));
  TKuraIndexTree tree(*file, slot);
  const TKuraKeyBuilder builder(tree.Layout());
  tree.InsertKey(builder.GetKeyValues(Record(1, "Tokyo", 5)).data(), 1);
  tree.InsertKey(builder.GetKeyValues(Record(2, "osaka", 5)).data(), 2);
  for (const char* probe : {"TOKYO", "tokyo", "ToKyO"}) {
    TKuraIndexPosition pos;
    EXPECT_TRUE(tree.FindKey(builder.GetKeyValues(Record(9, probe, 5)).data(), pos)) << probe;
  }
  EXPECT_EQ(CodeOf([&] { tree.InsertKey(builder.GetKeyValues(Record(3, "TOKYO", 5)).data(), 3); }),
            KURA_KEYVIOL);
}

// Two records with equal Name and Num: the non-unique index keeps both, since their record-ID
// suffixes differ. The unique index refuses the second record and keeps a count of 1.
TEST_F(RecordKeyTest, NonUniqueAcceptsEqualValuesUniqueRefusesThem) {
  auto file = CreateIndexFile("dup", FFields);
  const size_t multi = file->AddSecondaryIndex(Definition(false, false, false));
  auto def = Definition(true, false, false);
  def.IndexName = "Uniq";
  const size_t unique = file->AddSecondaryIndex(def);
  for (size_t slot : {multi, unique}) {
    TKuraIndexTree tree(*file, slot);
    const TKuraKeyBuilder builder(tree.Layout());
    tree.InsertKey(builder.GetKeyValues(Record(1, "same", 1)).data(), 1);
    const uint16_t code =
        CodeOf([&] { tree.InsertKey(builder.GetKeyValues(Record(2, "same", 1)).data(), 2); });
    EXPECT_EQ(code, slot == multi ? 0 : KURA_KEYVIOL);
    EXPECT_EQ(tree.KeyCount(), slot == multi ? 2 : 1);
  }
}

// For a1 and a2 the name is equal, so the descending Num decides and puts 2 first. Against b1 the
// name decides and stays ascending, even though KeyDescending is also set.
TEST_F(RecordKeyTest, DescendingFieldInvertsOnlyItself) {
  const auto layout =
      TKuraKeyLayout::Build(Definition(true, false, true), FFields, 4096, nullptr, "t");
  const TKuraKeyBuilder builder(layout);
  const auto a1 = builder.GetKeyValues(Record(1, "a", 1));
  const auto a2 = builder.GetKeyValues(Record(2, "a", 2));
  const auto b1 = builder.GetKeyValues(Record(3, "b", 1));
  EXPECT_GT(layout.Compare(a1.data(), a2.data()), 0);  // 2 before 1
  EXPECT_LT(layout.Compare(a1.data(), b1.data()), 0);  // "a" before "b"
}

// --- Locale 1041 ---

class JapaneseOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FCollator = KuraCollatorForLocale(1041);
    // GTEST_SKIP in SetUp also skips the test body.
    if (!FCollator) GTEST_SKIP() << "no Japanese collation in this ICU";
  }
  std::shared_ptr<const IKuraCollator> FCollator;
  // Hiragana, katakana (full and half width), kanji, full- and half-width
  // Latin, long vowel marks, voiced and semi-voiced marks.
  std::vector<std::string> FTexts = {
      "あい",       "アイ", "ｱｲ",     "かき",   "がき", "カキ",     "ｶｷ",       "はは",
      "ばば",       "ぱぱ", "ハーブ", "はあぶ", "ﾊｰﾌﾞ", "ラーメン", "らあめん", "東京",
      "京都",       "日本", "漢字",   "ABC",    "abc",  "ＡＢＣ",   "ａｂｃ",   "Zebra",
      "ｚｅｂｒａ", "123",  "１２３", "ー",     "〜"};
};

// Insertion uses a fixed-seed shuffle, and the record number is the index into shuffled, so the
// scan can map each entry back to its text. The unique index has to accept every text, so no two
// of them may build the same key.
TEST_F(JapaneseOrderTest, TreeOrderIsTheCollatorsOrder) {
  auto fields = LaidOut({Field("Name", dtString, 30)});
  auto file = CreateIndexFile("ja", fields, 1024, 1041);
  TKuraIndexDefinition def;
  def.IndexName = "ByName";
  def.KeyFieldCount = 1;
  def.KeyFields[0] = 1;
  def.KeyUnique = true;
  def.KeyCompressionType = kcFull;
  const size_t slot = file->AddSecondaryIndex(def);
  TKuraIndexTree tree(*file, slot);
  const TKuraKeyBuilder builder(tree.Layout());
  std::vector<std::string> shuffled = FTexts;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(1041));
  auto keyOf = [&](const std::string& text) {
    std::vector<uint8_t> record(60, 0);
    record[fields[0].Offset] = 1;
    std::memcpy(record.data() + fields[0].Offset + 1, text.data(), text.size());
    return builder.GetKeyValues(record);
  };
  for (size_t i = 0; i < shuffled.size(); ++i) tree.InsertKey(keyOf(shuffled[i]).data(), int(i));

  std::vector<std::string> expected = FTexts;
  // Texts the collator ranks equal are expected in byte order. The tree's keys must therefore
  // break such ties by the text's bytes.
  std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
    const int c = FCollator->Compare(a, b, false);
    return c != 0 ? c < 0 : a < b;
  });
  std::vector<std::string> scanned;
  TKuraIndexPosition pos;
  std::vector<uint8_t> key;
  int32_t record = 0;
  for (bool more = tree.First(pos); more; more = tree.Next(pos)) {
    tree.ReadEntry(pos, key, record);
    scanned.push_back(shuffled[size_t(record)]);
  }
  EXPECT_EQ(scanned, expected);
  // Byte order must differ from the scanned order, or the check above would not show that the
  // collator was used.
  std::vector<std::string> bytewise = FTexts;
  std::sort(bytewise.begin(), bytewise.end());
  EXPECT_NE(scanned, bytewise);  // locale order, not byte order
  // Building and comparing agree pair by pair, in both directions.
  for (const auto& a : FTexts) {
    for (const auto& b : FTexts) {
      const int c = FCollator->Compare(a, b, false);
      const int k = tree.Layout().Compare(keyOf(a).data(), keyOf(b).data());
      if (c != 0) {
        EXPECT_EQ(c < 0, k < 0) << a << " / " << b;
      }
      EXPECT_EQ(k, -tree.Layout().Compare(keyOf(b).data(), keyOf(a).data()));
    }
  }
}

}  // namespace
}  // namespace kura::test
