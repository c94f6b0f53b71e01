// Locate then InsertLocated (the unique check and the insert of an appended
// record sharing one descent): the key goes in where a plain InsertKey
// puts it, a key already there is refused the same way, and a path made
// stale by a change of the tree in between (splits, deletes, a new root, a
// dropped cache, another key) is never followed.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "IndexTestSupport.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura::test {
namespace {

class LocatedInsert : public ::testing::Test {
 public:  // the cases' steps reach the helpers
  void SetUp() override {
    // A unique index over one integer on 1 KB pages.
    FFile = CreateIndexFile("located" + std::to_string(++FFiles),
                            LaidOut({Field("Num", dtInteger)}), 1024);
    TKuraIndexDefinition def;
    def.KeyFieldCount = 1;
    def.KeyFields[0] = 1;
    FFile->AddPrimaryIndex(def);
  }

  TKuraIndexTree Tree() { return TKuraIndexTree(*FFile, 0); }

  std::vector<uint8_t> Key(int value) {
    std::vector<uint8_t> record(32, 0);
    record[25] = 1;
    KuraPutInt(record.data() + 26, dtInteger, value);
    return TKuraKeyBuilder(FFile->Layout(0)).GetKeyValues(record);
  }

  void Fill(int from, int to, int step) {
    for (int v = from; v <= to; v += step) Add(v);
  }
  void Add(int value) {
    Tree().InsertKey(Key(value).data(), value);
    FModel.insert(value);
  }

  // The tree is sound and holds exactly the model's keys, in order, each
  // with its own value as record number.
  void ExpectTreeHoldsTheModel() {
    TKuraTreeChecker checker(*FFile);
    checker.CheckAll();
    ASSERT_TRUE(checker.Sound()) << checker.Findings().front();
    TKuraIndexTree tree = Tree();
    TKuraIndexPosition position;
    std::vector<uint8_t> key;
    int32_t record = 0;
    auto expected = FModel.begin();
    for (bool more = tree.First(position); more; more = tree.Next(position), ++expected) {
      ASSERT_NE(expected, FModel.end());
      tree.ReadEntry(position, key, record);
      EXPECT_EQ(key, Key(*expected));
      EXPECT_EQ(record, *expected);
    }
    EXPECT_EQ(expected, FModel.end());
    EXPECT_EQ(tree.KeyCount(), int64_t(FModel.size()));
  }

  std::unique_ptr<TKuraIndexFile> FFile;
  std::set<int> FModel;
  int FFiles = 0;
};

TEST_F(LocatedInsert, GoesWhereInsertKeyWouldAcrossSplitsAndEnds) {
  Fill(10, 4000, 10);
  // Between keys, below the first, above the last, on a fresh leaf after
  // many splits: each located and inserted by its own tree object.
  for (int value : {15, 5, 4005, 2001, 2002, 2003, 1, 9999}) {
    TKuraIndexTree tree = Tree();
    const std::vector<uint8_t> key = Key(value);
    ASSERT_FALSE(tree.Locate(key.data())) << value;
    tree.InsertLocated(key.data(), value);
    FModel.insert(value);
  }
  for (int value = 4010; value <= 6000; ++value) {  // ascending appends, many splits
    TKuraIndexTree tree = Tree();
    const std::vector<uint8_t> key = Key(value);
    ASSERT_FALSE(tree.Locate(key.data()));
    tree.InsertLocated(key.data(), value);
    FModel.insert(value);
  }
  ExpectTreeHoldsTheModel();
}

TEST_F(LocatedInsert, AKeyThatIsThereIsFoundAndStillRefused) {
  Fill(10, 4000, 10);
  TKuraIndexTree tree = Tree();
  const std::vector<uint8_t> key = Key(2000);
  EXPECT_TRUE(tree.Locate(key.data()));
  EXPECT_EQ(CodeOf([&] { tree.InsertLocated(key.data(), 2000); }), KURA_KEYVIOL);
  ExpectTreeHoldsTheModel();
}

TEST_F(LocatedInsert, AStalePathIsNeverFollowed) {
  struct TCase {
    const char* Name;
    int Located;                                  // the key located (and inserted)
    std::function<void(LocatedInsert&)> Between;  // what happens in between
    int Inserted;                                 // the key InsertLocated is given
  };
  const TCase cases[] = {
      {"its leaf split by keys added next to it", 2005,
       [](LocatedInsert& t) {
         for (int v = 2001; v <= 2004; ++v) t.Add(v);
         for (int v = 2006; v <= 2400; ++v) {
           if (v % 10 != 0) t.Add(v);
         }
       },
       2005},
      {"keys before it deleted, its leaf emptied", 2005,
       [](LocatedInsert& t) {
         for (int v = 10; v <= 2000; v += 10) {
           t.Tree().DeleteKey(t.Key(v).data());
           t.FModel.erase(v);
         }
       },
       2005},
      {"the cache dropped after a flush", 2005,
       [](LocatedInsert& t) {
         t.FFile->FlushIndex(true, false);
         t.FFile->FreeBuffers();
       },
       2005},
      {"another key given than the one located", 2005, [](LocatedInsert&) {}, 3333},
      {"the key located meanwhile inserted by another", 2005, [](LocatedInsert& t) { t.Add(2005); },
       2005},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetUp();
    FModel.clear();
    Fill(10, 4000, 10);
    TKuraIndexTree tree = Tree();
    const std::vector<uint8_t> located = Key(c.Located);
    ASSERT_FALSE(tree.Locate(located.data()));
    c.Between(*this);
    const std::vector<uint8_t> inserted = Key(c.Inserted);
    if (FModel.contains(c.Inserted)) {
      EXPECT_EQ(CodeOf([&] { tree.InsertLocated(inserted.data(), c.Inserted); }), KURA_KEYVIOL);
    } else {
      tree.InsertLocated(inserted.data(), c.Inserted);
      FModel.insert(c.Inserted);
    }
    ExpectTreeHoldsTheModel();
  }
}

TEST_F(LocatedInsert, AnEmptyIndexThatGotARootMeanwhileKeepsIt) {
  TKuraIndexTree tree = Tree();
  const std::vector<uint8_t> key = Key(7);
  ASSERT_FALSE(tree.Locate(key.data()));
  Add(3);  // another tree object makes the root
  tree.InsertLocated(key.data(), 7);
  FModel.insert(7);
  ExpectTreeHoldsTheModel();
}

}  // namespace
}  // namespace kura::test
