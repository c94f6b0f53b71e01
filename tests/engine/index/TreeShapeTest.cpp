// The tree's shape at the edges: the first split, emptying a tree, free
// page reuse, record numbers, walks in both directions, partial keys.
#include <gtest/gtest.h>

#include "IndexTestSupport.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/types/KuraDataTypes.h"

namespace kura::test {
namespace {

// BYTES(240) keys on 1024-byte pages: 241-byte keys, four per page.
class TreeShapeTest : public ::testing::Test {
 protected:
  // Checks the leaf capacity first, since the split counts asserted below assume four keys per
  // leaf.
  void SetUp() override {
    FFile = CreateIndexFile("shape", LaidOut({Field("B", dtBytes, 240)}), 1024);
    TKuraIndexDefinition def;
    def.IndexName = "ByB";
    def.KeyFieldCount = 1;
    def.KeyFields[0] = 1;
    def.KeyUnique = true;
    FSlot = FFile->AddSecondaryIndex(def);
    ASSERT_EQ(FFile->Layout(FSlot).LeafCapacity(), 4u);
  }
  // Byte 0 is 1 and bytes 1-2 hold n big-endian, the rest zero, so byte order matches numeric
  // order for n below 65536: Key(300) starts 1, 1, 44.
  std::vector<uint8_t> Key(int n) const {
    std::vector<uint8_t> key(241, 0);
    key[0] = 1;
    key[1] = uint8_t(n >> 8);
    key[2] = uint8_t(n);
    return key;
  }
  TKuraIndexTree Tree() { return TKuraIndexTree(*FFile, FSlot); }
  void ExpectSound() {
    TKuraTreeChecker checker(*FFile);
    checker.CheckAll();
    EXPECT_TRUE(checker.Sound()) << checker.Findings().front();
  }

  std::unique_ptr<TKuraIndexFile> FFile;
  size_t FSlot = 0;
};

// Keys 1 to 4 fill the root leaf; key 5 splits it into a left leaf of 1-3 and a right leaf of 4
// and 5, under a new root whose second entry carries Key(4) and lower-key counts 3 and 2.
TEST_F(TreeShapeTest, FifthAscendingKeySplitsIntoThreeAndTwo) {
  for (int i = 1; i <= 4; ++i) Tree().InsertKey(Key(i).data(), i);
  EXPECT_EQ(FFile->GetPage(FSlot, FFile->GetRootPageNumber(FSlot))->PageType(), ptRootLeaf);
  Tree().InsertKey(Key(5).data(), 5);
  TKuraPageRef root = FFile->GetPage(FSlot, FFile->GetRootPageNumber(FSlot));
  ASSERT_EQ(root->PageType(), ptRootInternal);
  ASSERT_EQ(root->NumberOfKeys(), 2);
  EXPECT_EQ(root->GetLowerKeyCount(1), 3);
  EXPECT_EQ(root->GetLowerKeyCount(2), 2);
  TKuraPageRef left = FFile->GetPage(FSlot, root->GetRecordNumber(1));
  TKuraPageRef right = FFile->GetPage(FSlot, root->GetRecordNumber(2));
  EXPECT_EQ(left->PageType(), ptLeaf);
  EXPECT_EQ(left->NumberOfKeys(), 3);
  EXPECT_EQ(right->NumberOfKeys(), 2);
  EXPECT_EQ(left->RightNumber(), right.Number());
  EXPECT_EQ(right->LeftNumber(), left.Number());
  EXPECT_EQ(0, std::memcmp(root->GetKey(2), Key(4).data(), 241));
  root.Release();
  left.Release();
  right.Release();
  ExpectSound();
}

// Three keys fit in the root leaf; deleting them all leaves no root and puts that one page at the
// head of the free chain, and the next insert takes it back, so the file still uses one page.
TEST_F(TreeShapeTest, EmptiedIndexHasNoRootAndItsPageHeadsTheFreeChain) {
  for (int i = 1; i <= 3; ++i) Tree().InsertKey(Key(i).data(), i);
  const int32_t page = FFile->GetRootPageNumber(FSlot);
  for (int i : {2, 1, 3}) Tree().DeleteKey(Key(i).data());
  EXPECT_EQ(FFile->GetRootPageNumber(FSlot), 0);
  EXPECT_EQ(FFile->GetNextFreePageNumber(), page);
  Tree().InsertKey(Key(9).data(), 9);  // the freed page is taken again
  EXPECT_EQ(FFile->GetRootPageNumber(FSlot), page);
  EXPECT_EQ(FFile->GetNextFreePageNumber(), 0);
  EXPECT_EQ(FFile->PhysicalPagesUsed(), 1u);
}

// Deleting an absent key raises KURA_INDEXCORRUPT both on an empty tree and on one that lacks only
// that key.
TEST_F(TreeShapeTest, MissingKeyOnDeleteIsCorrupt) {
  EXPECT_EQ(CodeOf([&] { Tree().DeleteKey(Key(1).data()); }), KURA_INDEXCORRUPT);
  Tree().InsertKey(Key(1).data(), 1);
  EXPECT_EQ(CodeOf([&] { Tree().DeleteKey(Key(2).data()); }), KURA_INDEXCORRUPT);
  EXPECT_EQ(Tree().KeyCount(), 1);  // the failed delete changed no count
  ExpectSound();
}

TEST_F(TreeShapeTest, WalksRecordNumbersAndPartialKeys) {
  // Inserted from 400 down to 2, key 2k ends as record number k: key 154 is number 77.
  for (int i = 200; i >= 1; --i) Tree().InsertKey(Key(i * 2).data(), i * 2);  // even keys
  ExpectSound();
  TKuraIndexTree tree = Tree();
  TKuraIndexPosition pos;
  std::vector<uint8_t> key;
  int32_t record = 0;
  ASSERT_TRUE(tree.Last(pos));
  for (int expected = 400; expected >= 2; expected -= 2) {
    tree.ReadEntry(pos, key, record);
    ASSERT_EQ(record, expected);
    ASSERT_EQ(tree.RecordNumberOf(pos), expected / 2);
    tree.Prior(pos);
  }
  // Prior from the first entry leaves the position on page 0.
  EXPECT_EQ(pos.Page, 0);
  // An odd key is missing: the search stops at the next even one.
  EXPECT_FALSE(tree.FindKey(Key(101).data(), pos));
  tree.ReadEntry(pos, key, record);
  EXPECT_EQ(record, 102);
  // A key past the last leaves no entry to stop at, so the position is page 0.
  EXPECT_FALSE(tree.FindKey(Key(401).data(), pos));
  EXPECT_EQ(pos.Page, 0);
  // Partial key over the first two bytes (null byte and high byte 1):
  // the first key from 256 on.
  EXPECT_TRUE(tree.FindKey(Key(256).data(), pos, 2));
  tree.ReadEntry(pos, key, record);
  EXPECT_EQ(record, 256);
  // 200 entries: record numbers run 1 to 200.
  EXPECT_FALSE(tree.PositionAtRecordNumber(201, pos));
  ASSERT_TRUE(tree.PositionAtRecordNumber(77, pos));
  tree.ReadEntry(pos, key, record);
  EXPECT_EQ(record, 154);
}

// A replace whose new key already exists is refused and keeps the old key; a free new key replaces
// it without changing the count of 2.
TEST_F(TreeShapeTest, RefusedReplaceKeepsTheOldKey) {
  Tree().InsertKey(Key(1).data(), 1);
  Tree().InsertKey(Key(2).data(), 2);
  EXPECT_EQ(CodeOf([&] { Tree().ReplaceKey(Key(1).data(), Key(2).data(), 1); }), KURA_KEYVIOL);
  TKuraIndexPosition pos;
  EXPECT_TRUE(Tree().FindKey(Key(1).data(), pos));
  Tree().ReplaceKey(Key(1).data(), Key(3).data(), 1);
  EXPECT_FALSE(Tree().FindKey(Key(1).data(), pos));
  EXPECT_TRUE(Tree().FindKey(Key(3).data(), pos));
  EXPECT_EQ(Tree().KeyCount(), 2);
}

// 300 keys at four per leaf need at least 75 leaves; after the drop, the free chain's length
// equals the pages used, so none is lost.
TEST_F(TreeShapeTest, DroppedTreeReturnsEveryPage) {
  for (int i = 1; i <= 300; ++i) Tree().InsertKey(Key(i).data(), i);
  Tree().DropTree();
  EXPECT_EQ(FFile->GetRootPageNumber(FSlot), 0);
  ExpectSound();
  uint32_t freePages = 0;
  for (int32_t n = FFile->GetNextFreePageNumber(); n != 0; ++freePages) {
    n = FFile->GetRawPage(n)->RightNumber();
  }
  EXPECT_EQ(freePages, FFile->PhysicalPagesUsed());
}

}  // namespace
}  // namespace kura::test
