// The descent hint of a slot is followed only where it agrees with the
// tree: every search and insert with a hint taken from another key, or
// with entries moved off by one, ends where a search without a hint ends.
#include <gtest/gtest.h>

#include <vector>

#include "IndexTestSupport.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura::test {
namespace {

class DescentHint : public ::testing::Test {
 protected:
  void SetUp() override {
    FFile = CreateIndexFile("hint", LaidOut({Field("Num", dtInteger)}), 1024);
    TKuraIndexDefinition def;
    def.IndexName = "ByNum";
    def.KeyFieldCount = 1;
    def.KeyFields[0] = 1;
    FSlot = FFile->AddSecondaryIndex(def);
    // Odd values 1..9999: a tree of three levels on 1 KB pages.
    for (int v = 1; v < 10000; v += 2) Tree().InsertKey(Key(v).data(), v);
  }

  TKuraIndexTree Tree() { return TKuraIndexTree(*FFile, FSlot); }
  std::vector<TKuraIndexLevel>& Hint() { return FFile->DescentHint(FSlot); }

  std::vector<uint8_t> Key(int value) {
    std::vector<uint8_t> record(32, 0);
    KuraPutInt(record.data() + 5, dtInteger, value);  // record ID, the non-unique tail
    record[25] = 1;
    KuraPutInt(record.data() + 26, dtInteger, value);
    return TKuraKeyBuilder(FFile->Layout(FSlot)).GetKeyValues(record);
  }

  // Where FindKey ends for `value` without any hint.
  std::pair<bool, TKuraIndexPosition> Unhinted(int value) {
    Hint().clear();
    TKuraIndexPosition position;
    const bool found = Tree().FindKey(Key(value).data(), position);
    return {found, position};
  }

  // The hints to try: the paths of other keys, and each with every
  // level's entry moved one up and one down.
  std::vector<std::vector<TKuraIndexLevel>> Poisons(const std::vector<int>& values) {
    std::vector<std::vector<TKuraIndexLevel>> poisons;
    for (int other : values) {
      Unhinted(other);
      const std::vector<TKuraIndexLevel> path = Hint();
      poisons.push_back(path);
      for (size_t level = 0; level < path.size(); ++level) {
        for (int delta : {-1, 1}) {
          poisons.push_back(path);
          poisons.back()[level].Entry += delta;
        }
      }
    }
    return poisons;
  }

  std::unique_ptr<TKuraIndexFile> FFile;
  size_t FSlot = 0;
};

TEST_F(DescentHint, AHintFromAnotherKeyOrOffByOneNeverChangesWhereASearchEnds) {
  const std::vector<int> probes = {0, 1, 2, 511, 512, 4999, 5000, 9999, 10000, 20000};
  ASSERT_GE(Unhinted(5000).second.Page, 1);
  ASSERT_GE(Hint().size(), 3u);
  for (const auto& poison : Poisons(probes)) {
    for (int value : probes) {
      const auto expected = Unhinted(value);
      Hint() = poison;
      TKuraIndexPosition position;
      EXPECT_EQ(Tree().FindKey(Key(value).data(), position), expected.first) << value;
      EXPECT_EQ(position.Page, expected.second.Page) << value;
      EXPECT_EQ(position.Entry, expected.second.Entry) << value;
    }
  }
}

TEST_F(DescentHint, InsertsAndDeletesUnderWrongHintsKeepTheTreeSound) {
  const std::vector<int> sources = {1, 4999, 9999};
  const std::vector<std::vector<TKuraIndexLevel>> poisons = Poisons(sources);
  int next = 10001;
  for (const auto& poison : poisons) {
    // An even value between the odd ones, one above the end, one below the
    // start, and a delete: each after the hint was spoilt.
    for (int value : {2 * (next % 4999) + 2, next++, -next}) {
      Hint() = poison;
      Tree().InsertKey(Key(value).data(), value);
    }
    Hint() = poison;
    Tree().DeleteKey(Key(2 * (next % 4999) + 1).data());
  }
  TKuraTreeChecker checker(*FFile);
  checker.CheckAll();
  ASSERT_TRUE(checker.Sound()) << checker.Findings().front();
  TKuraIndexTree tree = Tree();
  TKuraIndexPosition position;
  std::vector<uint8_t> key, last;
  int32_t record = 0;
  int64_t count = 0;
  for (bool more = tree.First(position); more; more = tree.Next(position), ++count) {
    tree.ReadEntry(position, key, record);
    if (!last.empty()) {
      EXPECT_LT(FFile->Layout(FSlot).Compare(last.data(), key.data()), 0);
    }
    last = key;
  }
  EXPECT_EQ(count, 5000 + 3 * int64_t(poisons.size()) - int64_t(poisons.size()));
  EXPECT_EQ(tree.KeyCount(), count);
}

}  // namespace
}  // namespace kura::test
