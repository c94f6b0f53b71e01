// Damaged index pages on file: counts that do not fit, links that loop or
// point past the end, children that climb back up, a free chain into a live
// page. Every operation ends in 8965 (never a hang or a crash) and the
// checker names the damage.
#include <gtest/gtest.h>

#include "IndexTestSupport.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/types/KuraDataTypes.h"

namespace kura::test {
namespace {

struct TDamage {
  const char* Name;
  // Which page (given root, first leaf, second leaf) and what to write.
  std::function<void(TKuraIndexFile&, int32_t root, int32_t leaf1, int32_t leaf2)> Apply;
  bool NeedsScan;  // found by a walk rather than by a search
};

void Put32(TKuraIndexFile& file, int32_t page, int64_t offset, uint32_t value) {
  const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                            uint8_t(value >> 24)};
  file.WriteAt(file.BlockPosition(uint32_t(page)) + offset, bytes, 4);
}

class CorruptTreeTest : public ::testing::TestWithParam<TDamage> {
 protected:
  void SetUp() override {
    FFile = CreateIndexFile("corrupt", LaidOut({Field("N", dtInteger)}), 1024);
    FFile->AddPrimaryIndex(Definition());
    for (int i = 0; i < 500; ++i) Tree().InsertKey(Key(i).data(), i + 1);
    FFile->FlushIndex();
    FRoot = FFile->GetRootPageNumber(0);
    TKuraPageRef root = FFile->GetPage(0, FRoot);
    ASSERT_EQ(root->PageType(), ptRootInternal);
    FLeaf1 = root->GetRecordNumber(1);
    FLeaf2 = root->GetRecordNumber(2);
  }
  static TKuraIndexDefinition Definition() {
    TKuraIndexDefinition def;
    def.KeyFieldCount = 1;
    def.KeyFields[0] = 1;
    return def;
  }
  static std::vector<uint8_t> Key(int n) {
    std::vector<uint8_t> key(5, 1);
    TKuraKeyBuilder::PutSigned32(key.data() + 1, n);
    return key;
  }
  TKuraIndexTree Tree() { return TKuraIndexTree(*FFile, 0); }
  void ScanAll() {
    TKuraIndexTree tree = Tree();
    TKuraIndexPosition pos;
    for (bool more = tree.First(pos); more;) more = tree.Next(pos);
  }

  std::unique_ptr<TKuraIndexFile> FFile;
  int32_t FRoot = 0, FLeaf1 = 0, FLeaf2 = 0;
};

TEST_P(CorruptTreeTest, RaisesIndexCorruptAndIsReported) {
  FFile->FreeBuffers();
  GetParam().Apply(*FFile, FRoot, FLeaf1, FLeaf2);
  if (GetParam().NeedsScan) {
    EXPECT_EQ(CodeOf([&] { ScanAll(); }), KURA_INDEXCORRUPT);
  } else {
    EXPECT_EQ(CodeOf([&] {
                TKuraIndexPosition pos;
                Tree().FindKey(Key(1).data(), pos);
                Tree().InsertKey(Key(-5).data(), 9999);
              }),
              KURA_INDEXCORRUPT);
  }
  FFile->FreeBuffers();  // whatever the failed operation left half done
  TKuraTreeChecker checker(*FFile);
  checker.CheckAll();
  EXPECT_FALSE(checker.Sound());
}

constexpr int64_t kChild1 = 13 + 5;  // child page of the root's first entry

INSTANTIATE_TEST_SUITE_P(
    Damage, CorruptTreeTest,
    ::testing::Values(
        TDamage{"LeafCountTooHigh",
                [](auto& f, int32_t, int32_t leaf, int32_t) { Put32(f, leaf, 1, 0x0400); }, false},
        TDamage{"RightLinkToItself",
                [](auto& f, int32_t, int32_t leaf, int32_t) { Put32(f, leaf, 7, uint32_t(leaf)); },
                true},
        TDamage{"RightLinkBackwards",
                [](auto& f, int32_t, int32_t leaf1, int32_t leaf2) {
                  Put32(f, leaf2, 7, uint32_t(leaf1));
                },
                true},
        TDamage{"RightLinkPastEnd",
                [](auto& f, int32_t, int32_t leaf, int32_t) { Put32(f, leaf, 7, 100000); }, true},
        TDamage{"ChildPastEnd",
                [](auto& f, int32_t root, int32_t, int32_t) { Put32(f, root, kChild1, 77777); },
                false},
        TDamage{"ChildIsTheRoot",
                [](auto& f, int32_t root, int32_t, int32_t) {
                  Put32(f, root, kChild1, uint32_t(root));
                },
                false},
        TDamage{"ChildIsAnInternalLoop",
                [](auto& f, int32_t root, int32_t leaf, int32_t) {
                  // The first leaf turns into an internal page pointing at itself.
                  uint8_t internal = 1;
                  f.WriteAt(f.BlockPosition(uint32_t(leaf)), &internal, 1);
                  Put32(f, leaf, 1, 1);
                  Put32(f, leaf, kChild1, uint32_t(leaf));
                  (void)root;
                },
                false},
        TDamage{"RootIsALeafType",
                [](auto& f, int32_t root, int32_t, int32_t) {
                  uint8_t leafType = 2;
                  f.WriteAt(f.BlockPosition(uint32_t(root)), &leafType, 1);
                },
                false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CorruptTreeTest, FreeChainIntoALivePageIsRefused) {
  FFile->SetNextFreePageNumber(FLeaf1);
  // Delete down to nothing is not needed: the next split asks for a page.
  EXPECT_EQ(CodeOf([&] {
              for (int i = 1000; i < 1200; ++i) Tree().InsertKey(Key(i).data(), i);
            }),
            KURA_INDEXCORRUPT);
  FFile->SetNextFreePageNumber(int32_t(FFile->PhysicalPagesUsed()) + 5);
  EXPECT_EQ(CodeOf([&] {
              for (int i = 2000; i < 2200; ++i) Tree().InsertKey(Key(i).data(), i);
            }),
            KURA_INDEXCORRUPT);
  TKuraTreeChecker checker(*FFile);
  checker.CheckFreeChain();
  EXPECT_FALSE(checker.Sound());
}

}  // namespace
}  // namespace kura::test
