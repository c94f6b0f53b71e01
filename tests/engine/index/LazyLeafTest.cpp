// Searches through leaves expanded only up to the key searched for: every
// compression mode, unique and non-unique keys (whole and partial), byte
// order and a descending field (compared field by field), probes before the
// first key, after the last, between two keys and on every leaf boundary,
// each from a leaf read afresh and from leaves left part expanded by the
// probes before; then a change to a leaf a search left part expanded.
// FindEntry (a stored scan of a leaf not expanded, where keys compare as
// plain bytes) answers every probe as FindKey, ReadEntry and
// RecordNumberOf do.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "IndexTestSupport.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura::test {
namespace {

struct TLazyCase {
  const char* Name;
  uint8_t Compression;
  bool Unique;
  bool Descending;
};

struct TLazyEntry {
  int Value;
  int32_t ID;
};

constexpr int kValues = 700;  // every other value from 0 is in the index

class LazyLeafTest : public ::testing::TestWithParam<TLazyCase> {
 protected:
  void SetUp() override {
    FFields = LaidOut({Field("Num", dtInteger)});
    FFile = CreateIndexFile("lazy-" + std::string(GetParam().Name), FFields, 1024);
    TKuraIndexDefinition def;
    def.IndexName = "ByNum";
    def.KeyFieldCount = 1;
    def.KeyFields[0] = 1;
    def.KeyUnique = GetParam().Unique;
    def.KeyDescending = GetParam().Descending;
    def.KeyDescendingFields[0] = GetParam().Descending;
    def.KeyCompressionType = GetParam().Compression;
    FSlot = FFile->AddSecondaryIndex(def);
    int32_t id = 0;
    for (int i = 0; i < kValues; ++i) {
      // A non-unique index holds most values twice, so equal values meet
      // at some leaf boundaries.
      for (int copy = 0; copy < (GetParam().Unique || i % 3 == 0 ? 1 : 2); ++copy) {
        Insert({2 * i, ++id});
      }
    }
  }

  std::vector<uint8_t> KeyOf(const TLazyEntry& e) const {
    std::vector<uint8_t> record(64, 0);
    KuraPutInt(record.data() + 5, dtInteger, e.ID);
    record[FFields[0].Offset] = 1;
    KuraPutInt(record.data() + FFields[0].Offset + 1, dtInteger, e.Value);
    return TKuraKeyBuilder(FFile->Layout(FSlot)).GetKeyValues(record);
  }

  void Insert(const TLazyEntry& e) {
    TKuraIndexTree(*FFile, FSlot).InsertKey(KeyOf(e).data(), e.ID);
    FModel.push_back(e);
    std::sort(FModel.begin(), FModel.end(), [this](const TLazyEntry& a, const TLazyEntry& b) {
      if (a.Value != b.Value) return GetParam().Descending ? a.Value > b.Value : a.Value < b.Value;
      return a.ID < b.ID;
    });
  }

  // Entries of the model before value v in index order.
  size_t Rank(int v) const {
    return size_t(std::count_if(FModel.begin(), FModel.end(), [&](const TLazyEntry& e) {
      return GetParam().Descending ? e.Value > v : e.Value < v;
    }));
  }

  // Writes the pages and drops the cache: the next search reads every
  // page from the file.
  void DropPages() {
    FFile->FlushIndex(false, false);
    FFile->FreeBuffers();
  }

  // FindKey for value v (over the value alone in a non-unique index, the
  // way a range or a partial search asks) lands where the model says.
  void Probe(int v) {
    SCOPED_TRACE(testing::Message() << "value " << v);
    const size_t rank = Rank(v);
    const bool there = rank < FModel.size() && FModel[rank].Value == v;
    const std::vector<uint8_t> key = KeyOf({v, there ? FModel[rank].ID : 1});
    const size_t length = GetParam().Unique ? 0 : key.size() - 4;
    // FindEntry first: a leaf read afresh is still unexpanded for it.
    TKuraIndexPosition at;
    std::vector<uint8_t> entryKey;
    int32_t entryRecord = -1;
    int64_t sequence = -1;
    EXPECT_EQ(TKuraIndexTree(*FFile, FSlot)
                  .FindEntry(key.data(), length, at, entryKey, entryRecord, sequence),
              there);
    TKuraIndexTree tree(*FFile, FSlot);
    TKuraIndexPosition position;
    EXPECT_EQ(tree.FindKey(key.data(), position, length), there);
    EXPECT_EQ(at.Page, position.Page);
    EXPECT_EQ(at.Entry, position.Entry);
    if (rank == FModel.size()) {
      EXPECT_EQ(position.Page, 0);
      return;
    }
    ASSERT_NE(position.Page, 0);
    std::vector<uint8_t> read;
    int32_t record = 0;
    tree.ReadEntry(position, read, record);
    EXPECT_EQ(record, FModel[rank].ID);
    EXPECT_EQ(tree.RecordNumberOf(position), int64_t(rank) + 1);
    EXPECT_EQ(entryKey, read);
    EXPECT_EQ(entryRecord, record);
    EXPECT_EQ(sequence, int64_t(rank) + 1);
  }

  // Whether a compressed leaf's keys compare as plain bytes (the stored
  // scan's condition).
  bool StoredScans() const {
    return GetParam().Compression != kcNone && FFile->Layout(FSlot).PlainCompare();
  }

  std::vector<int> ProbeValues() const {
    std::vector<int> values;
    for (int v = -3; v <= 2 * kValues + 1; ++v) values.push_back(v);
    return values;
  }

  std::vector<TKuraFieldDefinition> FFields;
  std::unique_ptr<TKuraIndexFile> FFile;
  size_t FSlot = 0;
  std::vector<TLazyEntry> FModel;
};

TEST_P(LazyLeafTest, SearchesOfFreshLeavesLandWhereTheModelSays) {
  DropPages();
  if (GetParam().Compression != kcNone) {
    // The first key of the first leaf: that leaf expands only a step.
    const int first = GetParam().Descending ? 2 * (kValues - 1) : 0;
    TKuraIndexPosition position;
    TKuraIndexTree(*FFile, FSlot).FindKey(KeyOf({first, FModel[0].ID}).data(), position);
    TKuraPageRef leaf = FFile->GetPage(FSlot, position.Page, true);
    EXPECT_LT(leaf->ExpandedCount(), leaf->NumberOfKeys());
  }
  if (StoredScans()) {
    // A key in the middle of a fresh leaf: FindEntry expands none of it.
    DropPages();
    const TLazyEntry& middle = FModel[FModel.size() / 2];
    TKuraIndexPosition position;
    std::vector<uint8_t> key;
    int32_t record = 0;
    int64_t sequence = 0;
    TKuraIndexTree(*FFile, FSlot)
        .FindEntry(KeyOf(middle).data(), 0, position, key, record, sequence);
    EXPECT_EQ(record, middle.ID);
    TKuraPageRef leaf = FFile->GetPage(FSlot, position.Page, true);
    EXPECT_EQ(leaf->ExpandedCount(), 0);
  }
  for (int v : ProbeValues()) {
    DropPages();
    Probe(v);
    if (HasFailure()) return;
  }
}

TEST_P(LazyLeafTest, SearchesOfPartExpandedLeavesLandWhereTheModelSays) {
  std::vector<int> values = ProbeValues();
  std::shuffle(values.begin(), values.end(), std::mt19937(20261213));
  for (int round = 0; round < 2; ++round) {
    DropPages();
    for (int v : values) {
      Probe(v);
      if (HasFailure()) return;
    }
  }
}

// A leaf a search left part expanded takes a new key and loses one: the
// tree stays sound and reads back, from memory and from the file, as the
// model does.
TEST_P(LazyLeafTest, ChangesToAPartExpandedLeafKeepEveryEntry) {
  DropPages();
  Probe(2 * 350);
  Insert({2 * 350 + 1, 5000});
  Probe(2 * 350 + 1);
  DropPages();
  Probe(2 * 200);
  const TLazyEntry gone{2 * 200, FModel[Rank(2 * 200)].ID};
  TKuraIndexTree(*FFile, FSlot).DeleteKey(KeyOf(gone).data());
  std::erase_if(FModel, [&](const TLazyEntry& e) { return e.ID == gone.ID; });
  for (int pass = 0; pass < 2; ++pass) {
    TKuraTreeChecker checker(*FFile);
    checker.CheckAll();
    ASSERT_TRUE(checker.Sound()) << checker.Findings().front();
    TKuraIndexTree tree(*FFile, FSlot);
    TKuraIndexPosition position;
    std::vector<uint8_t> key;
    int32_t record = 0;
    size_t i = 0;
    for (bool more = tree.First(position); more; more = tree.Next(position), ++i) {
      ASSERT_LT(i, FModel.size());
      tree.ReadEntry(position, key, record);
      ASSERT_EQ(record, FModel[i].ID) << "position " << i;
    }
    ASSERT_EQ(i, FModel.size());
    DropPages();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, LazyLeafTest,
    ::testing::Values(TLazyCase{"NoneUnique", kcNone, true, false},
                      TLazyCase{"DupUnique", kcDupByte, true, false},
                      TLazyCase{"DupNonUnique", kcDupByte, false, false},
                      TLazyCase{"TrailUnique", kcTrailByte, true, false},
                      TLazyCase{"TrailNonUniqueDesc", kcTrailByte, false, true},
                      TLazyCase{"FullUnique", kcFull, true, false},
                      TLazyCase{"FullNonUnique", kcFull, false, false},
                      TLazyCase{"FullUniqueDesc", kcFull, true, true},
                      TLazyCase{"FullNonUniqueDesc", kcFull, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace kura::test
