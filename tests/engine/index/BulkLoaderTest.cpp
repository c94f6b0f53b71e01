// The bulk loader against keys inserted one by one: for each compression
// mode, page size, fill and uniqueness, the same keys (with many equal
// field values) loaded in order and inserted in random order must give the
// same entries in the same order, the same counts, positions and lookups;
// the tree checker must accept the loaded tree, and inserts and deletes
// must go on working on it. Then the loader's refusals and its clean-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

#include "IndexTestSupport.h"
#include "engine/index/TKuraBulkLoader.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura::test {
namespace {

struct TLoadCase {
  const char* Name;
  uint8_t Compression;
  uint32_t PageSize;
  bool Unique;
  uint32_t FillPercent;
  int Keys;
};

// A record of (Name VARCHAR(16), Num INTEGER) whose ID is `id`; names
// repeat so that neighbouring keys share prefixes.
class LoadFixture {
 public:
  LoadFixture(const std::string& name, uint8_t compression, uint32_t pageSize, bool unique)
      : FFields(LaidOut({Field("Name", dtString, 16), Field("Num", dtInteger)})) {
    FFile = CreateIndexFile(name, FFields, pageSize);
    FSlot = AddIndex("Bulk", compression, unique);
    FOther = AddIndex("OneByOne", compression, unique);
  }

  size_t AddIndex(const char* name, uint8_t compression, bool unique) {
    TKuraIndexDefinition def;
    def.IndexName = name;
    def.KeyFieldCount = 2;
    def.KeyFields[0] = 1;
    def.KeyFields[1] = 2;
    def.KeyCompressionType = compression;
    def.KeyUnique = unique;
    return FFile->AddSecondaryIndex(def);
  }

  // Key of record `id`: unique indexes get distinct numbers, the others
  // many equal (name, number) pairs told apart by the record ID.
  std::vector<uint8_t> KeyOf(size_t slot, int32_t id, bool unique) const {
    std::vector<uint8_t> record(64, 0);
    KuraPutInt(record.data() + 5, dtInteger, id);
    const std::string text = "name" + std::to_string(id % 37);
    record[FFields[0].Offset] = 1;
    std::memcpy(record.data() + FFields[0].Offset + 1, text.data(), text.size());
    record[FFields[1].Offset] = 1;
    KuraPutInt(record.data() + FFields[1].Offset + 1, dtInteger, unique ? id : id % 5);
    return TKuraKeyBuilder(FFile->Layout(slot)).GetKeyValues(record);
  }

  // Keys of records first..last into `loader`, in key order.
  void Load(TKuraBulkLoader& loader, int32_t first, int32_t last) const {
    std::vector<int32_t> ids(size_t(last - first + 1));
    std::iota(ids.begin(), ids.end(), first);
    for (const int32_t id : SortedIDs(FSlot, ids, true))
      loader.Add(KeyOf(FSlot, id, true).data(), id);
  }

  std::vector<int32_t> SortedIDs(size_t slot, std::vector<int32_t> ids, bool unique) const {
    const TKuraKeyLayout& layout = FFile->Layout(slot);
    std::sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) {
      return layout.Compare(KeyOf(slot, a, unique).data(), KeyOf(slot, b, unique).data()) < 0;
    });
    return ids;
  }

  void ExpectSound() {
    TKuraTreeChecker checker(*FFile);
    checker.CheckAll();
    EXPECT_TRUE(checker.Sound()) << checker.Findings().front();
  }

  // Both trees hold the same entries in the same order, and answer counts,
  // positions and lookups alike.
  void ExpectSameTrees(bool unique) {
    TKuraIndexTree bulk(*FFile, FSlot);
    TKuraIndexTree other(*FFile, FOther);
    ASSERT_EQ(bulk.KeyCount(), other.KeyCount());
    TKuraIndexPosition a, b;
    std::vector<uint8_t> keyA, keyB;
    int32_t recordA = 0, recordB = 0;
    int64_t n = 0;
    bool moreA = bulk.First(a), moreB = other.First(b);
    for (; moreA && moreB; moreA = bulk.Next(a), moreB = other.Next(b)) {
      bulk.ReadEntry(a, keyA, recordA);
      other.ReadEntry(b, keyB, recordB);
      ASSERT_EQ(recordA, recordB) << "entry " << n;
      ++n;
      if (n % 97 != 1) continue;
      EXPECT_EQ(bulk.RecordNumberOf(a), n);
      TKuraIndexPosition found;
      ASSERT_TRUE(bulk.FindKey(KeyOf(FSlot, recordA, unique).data(), found));
      EXPECT_EQ(found.Page, a.Page);
      EXPECT_EQ(found.Entry, a.Entry);
      ASSERT_TRUE(bulk.PositionAtRecordNumber(n, found));
      EXPECT_EQ(found.Page, a.Page);
    }
    EXPECT_EQ(moreA, moreB);
    EXPECT_EQ(n, bulk.KeyCount());
    TKuraIndexPosition missing;
    EXPECT_FALSE(bulk.FindKey(KeyOf(FSlot, 999'999, unique).data(), missing));
  }

  std::vector<TKuraFieldDefinition> FFields;
  std::unique_ptr<TKuraIndexFile> FFile;
  size_t FSlot = 0;
  size_t FOther = 0;
};

class BulkLoaderTest : public ::testing::TestWithParam<TLoadCase> {};

TEST_P(BulkLoaderTest, MatchesKeysInsertedOneByOne) {
  const TLoadCase& c = GetParam();
  LoadFixture f(std::string("bulk-") + c.Name, c.Compression, c.PageSize, c.Unique);
  std::vector<int32_t> ids(size_t(c.Keys));
  std::iota(ids.begin(), ids.end(), 1);
  std::mt19937 random(20261213);
  std::shuffle(ids.begin(), ids.end(), random);
  for (const int32_t id : ids) {
    TKuraIndexTree(*f.FFile, f.FOther).InsertKey(f.KeyOf(f.FOther, id, c.Unique).data(), id);
  }
  TKuraBulkLoader loader(*f.FFile, f.FSlot, c.FillPercent);
  for (const int32_t id : f.SortedIDs(f.FSlot, ids, c.Unique)) {
    loader.Add(f.KeyOf(f.FSlot, id, c.Unique).data(), id);
  }
  loader.Finish();
  f.ExpectSound();
  ASSERT_NO_FATAL_FAILURE(f.ExpectSameTrees(c.Unique));

  // Afterwards: delete two keys in three, insert new ones between.
  for (const int32_t id : ids) {
    if (id % 3 == 0) continue;
    for (const size_t slot : {f.FSlot, f.FOther}) {
      TKuraIndexTree(*f.FFile, slot).DeleteKey(f.KeyOf(slot, id, c.Unique).data());
    }
  }
  for (int32_t id = c.Keys + 1; id <= c.Keys + c.Keys / 2; ++id) {
    for (const size_t slot : {f.FSlot, f.FOther}) {
      TKuraIndexTree(*f.FFile, slot).InsertKey(f.KeyOf(slot, id, c.Unique).data(), id);
    }
  }
  f.ExpectSound();
  f.ExpectSameTrees(c.Unique);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, BulkLoaderTest,
    ::testing::Values(TLoadCase{"Empty", kcNone, 1024, true, 100, 0},
                      TLoadCase{"OneKey", kcFull, 1024, false, 100, 1},
                      TLoadCase{"OneLeaf", kcNone, 4096, true, 100, 40},
                      TLoadCase{"None1K", kcNone, 1024, true, 100, 5000},
                      TLoadCase{"NoneHalf1K", kcNone, 1024, false, 50, 5000},
                      TLoadCase{"Dup2K", kcDupByte, 2048, false, 100, 8000},
                      TLoadCase{"Trail1K", kcTrailByte, 1024, false, 100, 5000},
                      TLoadCase{"Full1K", kcFull, 1024, true, 100, 20000},
                      TLoadCase{"FullFill70_4K", kcFull, 4096, false, 70, 20000}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(BulkLoaderErrors, DuplicateAndOutOfOrderKeysAreRefused) {
  LoadFixture f("bulk-errors", kcNone, 1024, true);
  const struct {
    int32_t Second;
    uint16_t Code;
  } cases[] = {{10, KURA_KEYVIOL}, {1, KURA_INDEXCORRUPT}};  // "name1" sorts before "name10"
  for (const auto& c : cases) {
    TKuraBulkLoader loader(*f.FFile, f.FSlot);
    loader.Add(f.KeyOf(f.FSlot, 10, true).data(), 10);
    EXPECT_EQ(CodeOf([&] { loader.Add(f.KeyOf(f.FSlot, c.Second, true).data(), c.Second); }),
              c.Code);
  }
}

// A loader dropped before Finish frees its pages and leaves the slot
// empty; the pages serve the next tree.
TEST(BulkLoaderErrors, AbandonedLoadLeavesNoTree) {
  LoadFixture f("bulk-abandon", kcNone, 1024, true);
  {
    TKuraBulkLoader loader(*f.FFile, f.FSlot);
    f.Load(loader, 1, 2000);
  }
  EXPECT_EQ(f.FFile->GetRootPageNumber(f.FSlot), 0);
  f.ExpectSound();
  const uint32_t pages = f.FFile->PhysicalPagesUsed();
  {
    TKuraBulkLoader loader(*f.FFile, f.FSlot);
    f.Load(loader, 1, 2000);
    loader.Finish();
  }
  // The leaves came off the free chain; only the upper levels are new.
  EXPECT_EQ(f.FFile->GetNextFreePageNumber(), 0);
  EXPECT_LT(f.FFile->PhysicalPagesUsed(), pages + pages / 4);
  EXPECT_EQ(TKuraIndexTree(*f.FFile, f.FSlot).KeyCount(), 2000);
  f.ExpectSound();
}

// Loading over a slot that holds a tree replaces it.
TEST(BulkLoaderErrors, LoadReplacesAnExistingTree) {
  LoadFixture f("bulk-replace", kcDupByte, 1024, true);
  for (int32_t id = 1; id <= 500; ++id) {
    TKuraIndexTree(*f.FFile, f.FSlot).InsertKey(f.KeyOf(f.FSlot, id, true).data(), id);
  }
  TKuraBulkLoader loader(*f.FFile, f.FSlot);
  f.Load(loader, 1000, 1099);
  loader.Finish();
  f.ExpectSound();
  TKuraIndexTree tree(*f.FFile, f.FSlot);
  EXPECT_EQ(tree.KeyCount(), 100);
  TKuraIndexPosition pos;
  EXPECT_FALSE(tree.FindKey(f.KeyOf(f.FSlot, 5, true).data(), pos));
}

}  // namespace
}  // namespace kura::test
