// Right-edge appends: a key above the last leaf's last key is located along
// the path the previous insert left, without a descent. Each case runs the
// same inserts and deletes on two index files, one with the right edge and
// one whose edge is forgotten before every step (every key descends): both
// must refuse the same keys and end with the same pages, byte for byte,
// whatever the order (ascending, descending, case-insensitive, non-unique,
// compressed) and whatever happens in between (keys below the last, the
// last key again, deletes, splits, a dropped cache).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "IndexTestSupport.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"
#include "tests/support/TempDir.h"

namespace kura::test {
namespace {

enum TStep { sInsert, sDelete, sDropCache };

struct TOp {
  TStep Step;
  int Value;
};

struct TCase {
  const char* Name;
  bool Unique;
  bool Descending;
  bool CaseInsensitive;
  uint8_t Compression;
  std::vector<TOp> Ops;
};

// Field values: Num (an integer) and Name ("K" and Num in four digits,
// every other one in lower case); the record ID is the value itself, the
// tail of a non-unique key.
class RightEdge : public ::testing::Test {
 protected:
  void Open(const TCase& c) {
    const auto fields = LaidOut({Field("Num", dtInteger), Field("Name", dtString, 20)});
    FEdge = CreateIndexFile(FDir.File(std::string("edge") + std::to_string(++FFiles)), fields, 1024,
                            0, false);
    FPlain = CreateIndexFile(FDir.File(std::string("plain") + std::to_string(FFiles)), fields, 1024,
                             0, false);
    TKuraIndexDefinition def;
    def.IndexName = "ByKey";
    def.KeyUnique = c.Unique;
    def.KeyDescending = c.Descending;
    def.KeyCaseInsensitive = c.CaseInsensitive;
    def.KeyCompressionType = c.Compression;
    def.KeyFieldCount = 1;
    def.KeyFields[0] = c.CaseInsensitive ? 2 : 1;
    FSlot = FEdge->AddSecondaryIndex(def);
    ASSERT_EQ(FPlain->AddSecondaryIndex(def), FSlot);
    FCase = &c;
  }

  std::vector<uint8_t> Key(TKuraIndexFile& file, int value) const {
    std::vector<uint8_t> record(64, 0);
    KuraPutInt(record.data() + 5, dtInteger, value);
    // A non-unique index gets runs of equal field values.
    const int field = FCase->Unique ? value : value / 3;
    record[25] = 1;
    KuraPutInt(record.data() + 26, dtInteger, field);
    char name[16];
    std::snprintf(name, sizeof name, field % 2 ? "k%04d" : "K%04d", field);
    record[30] = 1;
    std::memcpy(record.data() + 31, name, std::strlen(name));
    return TKuraKeyBuilder(file.Layout(FSlot)).GetKeyValues(record);
  }

  // The step on one file; its error code (0 when it went through).
  int Apply(TKuraIndexFile& file, const TOp& op) {
    return CodeOf([&] {
      const std::vector<uint8_t> key = Key(file, op.Value);
      TKuraIndexTree tree(file, FSlot);
      if (op.Step == sInsert) tree.InsertKey(key.data(), op.Value);
      if (op.Step == sDelete) tree.DeleteKey(key.data());
      if (op.Step == sDropCache) {
        file.FlushIndex(true, false);
        file.FreeBuffers();
      }
    });
  }

  static std::vector<char> Pages(TKuraIndexFile& file) {
    file.FlushIndex(true, false);
    std::ifstream in(file.FileName(), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return std::vector<char>(bytes.begin() + std::min<size_t>(bytes.size(), HeaderBytes),
                             bytes.end());
  }

  static void ExpectSound(TKuraIndexFile& file) {
    TKuraTreeChecker checker(file);
    checker.CheckAll();
    EXPECT_TRUE(checker.Sound()) << checker.Findings().front();
  }

  static constexpr size_t HeaderBytes = TKuraIndexFileHeader::HeaderSize;
  TempDir FDir;
  std::unique_ptr<TKuraIndexFile> FEdge;
  std::unique_ptr<TKuraIndexFile> FPlain;
  size_t FSlot = 0;
  const TCase* FCase = nullptr;
  int FFiles = 0;
};

std::vector<TOp> Run(int from, int to, int step) {
  std::vector<TOp> ops;
  for (int v = from; step > 0 ? v <= to : v >= to; v += step) ops.push_back({sInsert, v});
  return ops;
}

std::vector<TOp> Joined(std::initializer_list<std::vector<TOp>> parts) {
  std::vector<TOp> ops;
  for (const auto& part : parts) ops.insert(ops.end(), part.begin(), part.end());
  return ops;
}

// Appends in order through many splits, then every way off the edge: the
// last key again, a key below the last, the last key deleted and appended
// again, a delete in the middle, a dropped cache, more appends.
std::vector<TOp> AppendsAndDetours(int first, int last, int step) {
  const int mid = first + (last - first) / 2 / step * step;  // a key of the run
  return Joined({Run(first, last, step),
                 {{sInsert, last},
                  {sInsert, mid + step / 2},
                  {sInsert, last + step},
                  {sDelete, last + step},
                  {sInsert, last + step},
                  {sDelete, mid},
                  {sInsert, last + 2 * step}},
                 {{sDropCache, 0}},
                 Run(last + 3 * step, last + 400 * step, step)});
}

TEST_F(RightEdge, EndsWithThePagesEveryKeyDescendingGives) {
  const std::vector<TOp> up = AppendsAndDetours(2, 3000, 2);
  const std::vector<TOp> down = AppendsAndDetours(6000, 3002, -2);
  const TCase cases[] = {
      {"unique, ascending", true, false, false, kcNone, up},
      {"unique, keys arriving in descending order", true, false, false, kcNone, down},
      {"descending index, ascending values", true, true, false, kcNone, up},
      {"descending index, descending values", true, true, false, kcNone, down},
      {"case-insensitive names", true, false, true, kcNone, up},
      {"non-unique, runs of equal values", false, false, false, kcNone, up},
      {"compressed leaves", true, false, false, kcFull, up},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Open(c);
    for (size_t i = 0; i < c.Ops.size(); ++i) {
      FPlain->RightEdge(FSlot).Valid = false;
      const int edgeCode = Apply(*FEdge, c.Ops[i]);
      ASSERT_EQ(edgeCode, Apply(*FPlain, c.Ops[i])) << "step " << i;
    }
    ExpectSound(*FEdge);
    EXPECT_EQ(FEdge->GetRootPageNumber(FSlot), FPlain->GetRootPageNumber(FSlot));
    EXPECT_EQ(FEdge->PhysicalPagesUsed(), FPlain->PhysicalPagesUsed());
    EXPECT_TRUE(Pages(*FEdge) == Pages(*FPlain));
  }
}

// The keys that go last in the tree's order leave an edge behind them (the
// appends above did take it); a key refused at the edge leaves the tree as
// it was.
TEST_F(RightEdge, AscendingAppendsKeepTheEdgeAndTheLastKeyIsRefusedThere) {
  const TCase c{"unique, ascending", true, false, false, kcNone, {}};
  Open(c);
  for (int v = 1; v <= 2000; ++v) ASSERT_EQ(Apply(*FEdge, {sInsert, v}), 0);
  EXPECT_TRUE(FEdge->RightEdge(FSlot).Valid);
  EXPECT_EQ(Apply(*FEdge, {sInsert, 2000}), KURA_KEYVIOL);
  EXPECT_EQ(Apply(*FEdge, {sInsert, 1999}), KURA_KEYVIOL);
  EXPECT_EQ(TKuraIndexTree(*FEdge, FSlot).KeyCount(), 2000);
  ExpectSound(*FEdge);
}

}  // namespace
}  // namespace kura::test
