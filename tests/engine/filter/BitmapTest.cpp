// The flat and the sparse record bitmap against a plain std::set model:
// single bits, searches in both directions for set and clear numbers, set
// operations, and resizing, at the word, leaf and level boundaries where
// off-by-one faults live.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "engine/filter/TKuraBitmap.h"
#include "engine/filter/TKuraSparseBitmap.h"

namespace kura::test {
namespace {

using Model = std::set<uint32_t>;

// Reads a bitmap back into a model by chaining NextBitSet from 0. Each call moves n to the next
// set number above it, so the numbers arrive in ascending order and the loop ends when none is
// left.
template <typename B>
Model Contents(const B& bits) {
  Model model;
  for (uint32_t n = 0; bits.NextBitSet(n);) model.insert(n);
  return model;
}

// Sets each model number in a fresh bitmap of count numbers. Every model used here keeps its
// numbers within 1..count, because SetBit ignores anything outside that range.
template <typename B>
B Make(uint32_t count, const Model& model) {
  B bits(count);
  for (uint32_t n : model) bits.SetBit(n);
  return bits;
}

// Every search from every interesting start agrees with the model.
template <typename B>
void ExpectSearches(const B& bits, const Model& model) {
  const uint32_t count = bits.BitCount();
  // The fixed starts probe the edges: 0 lies below the first number, 1, and count + 1 lies past
  // the last one. For count 33 they are 0, 1, 2, 33 and 34.
  std::vector<uint32_t> starts = {0, 1, 2, count, count + 1};
  // Around every set number of a small set, around a sample of a large one.
  const size_t stride = std::max<size_t>(1, model.size() / 64);
  size_t i = 0;
  for (auto it = model.begin(); it != model.end(); ++it, ++i) {
    // With 4,900 set numbers the stride is 76, so every 76th number adds itself and both its
    // neighbours. A set number 1 adds 0 as its left neighbour.
    if (i % stride == 0) starts.insert(starts.end(), {*it - 1, *it, *it + 1});
  }
  for (uint32_t start : starts) {
    // NextBitSet looks strictly above its start, hence upper_bound. With {31, 32, 33}, a start of
    // 32 must give 33 and a start of 33 must fail.
    auto next = model.upper_bound(start);
    uint32_t n = start;
    ASSERT_EQ(bits.NextBitSet(n), next != model.end()) << start;
    if (next != model.end()) {
      EXPECT_EQ(n, *next) << start;
    }
    // PriorBitSet looks strictly below its start, so the answer is the model number just before
    // lower_bound. With {31, 32, 33} and start 33, lower_bound finds 33 and 32 is expected.
    auto prior = model.lower_bound(std::min(start, count + 1));
    n = start;
    const bool hasPrior = prior != model.begin();
    ASSERT_EQ(bits.PriorBitSet(n), hasPrior) << start;
    if (hasPrior) {
      EXPECT_EQ(n, *std::prev(prior)) << start;
    }
    // The expected next clear number is the first one above start that is at most count and not in
    // the model. With count 33 and {31, 32, 33}, a start of 30 steps past 31, 32 and 33 to 34,
    // which is over count, so the search must fail.
    uint32_t clear = start + 1;
    while (clear <= count && model.count(clear)) ++clear;
    n = start;
    ASSERT_EQ(bits.NextBitClear(n), clear <= count && start < count) << start;
    if (clear <= count && start < count) {
      EXPECT_EQ(n, clear) << start;
    }
    // Runs in 64 bits so that a start of 0 gives -1 instead of wrapping. With count 33 and {31,
    // 32, 33}, a start of 34 begins at 33, steps down past the set numbers and expects 30.
    int64_t back = int64_t(std::min(start, count + 1)) - 1;
    while (back >= 1 && model.count(uint32_t(back))) --back;
    n = start;
    ASSERT_EQ(bits.PriorBitClear(n), back >= 1) << start;
    if (back >= 1) {
      EXPECT_EQ(n, uint32_t(back)) << start;
    }
  }
}

struct Shape {
  uint32_t Count;
  Model Bits;
};

// Boundaries: a word (32), a leaf (256), a level-2 child (65,536).
const Shape kShapes[] = {
    {0, {}},
    {1, {1}},
    {31, {1, 31}},
    {32, {32}},
    {33, {31, 32, 33}},
    {256, {1, 255, 256}},
    {300, {}},
    {513, {256, 257, 512, 513}},
    {70000, {1, 65536, 65537, 69999, 70000}},
    {16777300, {16777216, 16777217, 16777300}},
};

// A typed fixture: each TYPED_TEST below runs once for the flat and once for the sparse bitmap, so
// both must offer the same members with the same meaning.
template <typename B>
class BitmapTest : public ::testing::Test {};
using BitmapTypes = ::testing::Types<TKuraBitmap, TKuraSparseBitmap>;
TYPED_TEST_SUITE(BitmapTest, BitmapTypes);

// Each shape is built, read back, counted and searched from every start ExpectSearches picks. The
// shape {0, {}} checks that an empty range answers every search with false.
TYPED_TEST(BitmapTest, SearchesAndCountsMatchTheModelAtEveryBoundary) {
  for (const Shape& shape : kShapes) {
    SCOPED_TRACE(shape.Count);
    TypeParam bits = Make<TypeParam>(shape.Count, shape.Bits);
    EXPECT_EQ(Contents(bits), shape.Bits);
    EXPECT_EQ(bits.TotalBitsSet(), shape.Bits.size());
    ExpectSearches(bits, shape.Bits);
  }
}

// Valid numbers run from 1 to count. On a 40-number bitmap, 0 and 41 are dropped while 40 is kept,
// and clearing 41 leaves 40 untouched.
TYPED_TEST(BitmapTest, NumbersOutsideTheRangeAreIgnored) {
  TypeParam bits(40);
  bits.SetBit(0);
  bits.SetBit(41);
  bits.SetBit(40);
  EXPECT_FALSE(bits.BitSet(0));
  EXPECT_FALSE(bits.BitSet(41));
  EXPECT_EQ(Contents(bits), (Model{40}));
  bits.ClearBit(41);
  bits.ClearBit(40);
  EXPECT_EQ(bits.TotalBitsSet(), 0u);
}

TYPED_TEST(BitmapTest, NotAndSetBitsStayInsideTheRange) {
  for (uint32_t count : {1u, 31u, 32u, 33u, 255u, 256u, 257u, 70000u}) {
    SCOPED_TRACE(count);
    TypeParam bits(count);
    bits.SetBit(1);
    // NotBits flips only the numbers 1..count, so a 33-number bitmap with 1 set ends with 32 set.
    bits.NotBits();
    EXPECT_EQ(bits.TotalBitsSet(), count - 1);
    EXPECT_FALSE(bits.BitSet(1));
    // Searching back from past the end must land on count itself, which shows no flipped bit
    // spilled beyond it. With count 1 nothing is left set, so that search may fail.
    uint32_t n = count + 5;
    ASSERT_TRUE(bits.PriorBitSet(n) || count == 1);
    if (count > 1) {
      EXPECT_EQ(n, count);
    }
    bits.SetBits();
    EXPECT_EQ(bits.TotalBitsSet(), count);
    // Growing afterwards adds clear numbers only.
    bits.SetBitCount(count + 40);
    EXPECT_EQ(bits.TotalBitsSet(), count);
    EXPECT_FALSE(bits.BitSet(count + 1));
    bits.ClearBits();
    EXPECT_EQ(bits.TotalBitsSet(), 0u);
  }
}

TYPED_TEST(BitmapTest, ShrinkingForgetsTheCutNumbers) {
  TypeParam bits = Make<TypeParam>(600, {5, 32, 33, 256, 257, 600});
  // The bound is inclusive: 256 stays while 257 and 600 go. Later, shrinking to 32 keeps 32 and
  // drops 33.
  bits.SetBitCount(256);
  EXPECT_EQ(Contents(bits), (Model{5, 32, 33, 256}));
  bits.SetBitCount(600);  // they do not come back
  EXPECT_EQ(Contents(bits), (Model{5, 32, 33, 256}));
  bits.SetBitCount(32);
  EXPECT_EQ(Contents(bits), (Model{5, 32}));
}

// NextBitsSet collects up to max set numbers past n, leaves n on the last one found and reports
// how many it found. From 0 with max 3 it takes 3, 40 and 300. From 300 with max 10 only 301 and
// 999 remain. From 999 there are none, so it fails with found 0. PriorBitsSet mirrors this
// downward: from 1001 with max 2 it takes 999 and 301.
TYPED_TEST(BitmapTest, WalksOfSeveralBitsStopAtTheirMaximum) {
  TypeParam bits = Make<TypeParam>(1000, {3, 40, 300, 301, 999});
  uint32_t n = 0, found = 0;
  ASSERT_TRUE(bits.NextBitsSet(n, found, 3));
  EXPECT_EQ(n, 300u);
  EXPECT_EQ(found, 3u);
  ASSERT_TRUE(bits.NextBitsSet(n, found, 10));
  EXPECT_EQ(n, 999u);
  EXPECT_EQ(found, 2u);
  EXPECT_FALSE(bits.NextBitsSet(n, found, 10));
  EXPECT_EQ(found, 0u);
  n = 1001;
  ASSERT_TRUE(bits.PriorBitsSet(n, found, 2));
  EXPECT_EQ(n, 301u);
  EXPECT_EQ(found, 2u);
}

// Random sets at sparse and dense fill, combined every way.
TYPED_TEST(BitmapTest, SetOperationsMatchTheModel) {
  // The fixed seed makes every run draw the same sets, so a failure repeats. b is drawn at half of
  // a's fill so the two operands differ in density.
  std::mt19937 random(7);
  for (uint32_t count : {100u, 257u, 5000u, 70000u}) {
    for (int fill : {2, 50, 98}) {
      SCOPED_TRACE(testing::Message() << count << " " << fill);
      Model a, b;
      for (uint32_t n = 1; n <= count; ++n) {
        if (int(random() % 100) < fill) a.insert(n);
        if (int(random() % 100) < fill / 2) b.insert(n);
      }
      const TypeParam x = Make<TypeParam>(count, a);
      const TypeParam y = Make<TypeParam>(count, b);
      Model both, either, notA;
      std::set_intersection(a.begin(), a.end(), b.begin(), b.end(),
                            std::inserter(both, both.end()));
      std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::inserter(either, either.end()));
      for (uint32_t n = 1; n <= count; ++n) {
        if (!a.count(n)) notA.insert(n);
      }
      // Each operation starts from a fresh copy of x, which also exercises copy assignment.
      TypeParam r = x;
      r.AndBits(y);
      EXPECT_EQ(Contents(r), both);
      r = x;
      r.OrBits(y);
      EXPECT_EQ(Contents(r), either);
      r = x;
      r.NotBits();
      EXPECT_EQ(Contents(r), notA);
      EXPECT_EQ(r.TotalBitsSet(), notA.size());
      ExpectSearches(r, notA);
    }
  }
}

// A shorter operand counts as clear beyond its range, so AND with the 100-number bitmap drops 101
// and 1000. OR keeps the receiver's range, so small gains nothing above 100.
TYPED_TEST(BitmapTest, OperandsOfAnotherRangeCountOnlyWhereBothReach) {
  const TypeParam small = Make<TypeParam>(100, {1, 50, 100});
  TypeParam large = Make<TypeParam>(1000, {1, 100, 101, 1000});
  TypeParam r = large;
  r.AndBits(small);
  EXPECT_EQ(Contents(r), (Model{1, 100}));
  r = small;
  r.OrBits(large);
  EXPECT_EQ(Contents(r), (Model{1, 50, 100}));
  EXPECT_EQ(r.BitCount(), 100u);
}

// In the flat layout, number n lives in bit (n - 1) % 32 of word (n - 1) / 32. So 33 numbers take
// two words and 64 bits, with one bit used in the last word, and 32 and 33 land in bit 31 of word
// 0 and bit 0 of word 1. XOR with {32} then removes 32.
TEST(FlatBitmapTest, LayoutFollowsTheWordRules) {
  TKuraBitmap bits(33);
  EXPECT_EQ(bits.WordCount(), 2u);
  EXPECT_EQ(bits.AllocatedBitCount(), 64u);
  EXPECT_EQ(bits.EdgeBitCount(), 1u);
  EXPECT_EQ(bits.Capacity() % 8, 0u);
  bits.SetBit(1);
  bits.SetBit(32);
  bits.SetBit(33);
  EXPECT_EQ(bits.Words()[0], 0x80000001u);  // number 1 is the least significant bit
  EXPECT_EQ(bits.Words()[1], 0x1u);
  TKuraBitmap other(33);
  other.SetBit(32);
  bits.XorBits(other);
  EXPECT_EQ(Contents(bits), (Model{1, 33}));
}

// A full-range sparse bitmap starts as a bare root and grows nodes only along the paths to the
// numbers it sets. NextBitSet from 1 goes straight to MaxBitCount across the empty middle.
TEST(SparseBitmapTest, MemoryFollowsThePopulatedRanges) {
  TKuraSparseBitmap bits(TKuraSparseBitmap::MaxBitCount);
  EXPECT_EQ(bits.NodeCount(), 1u);
  bits.SetBit(TKuraSparseBitmap::MaxBitCount);
  bits.SetBit(1);
  EXPECT_EQ(bits.NodeCount(), 7u);  // the root and two paths of three
  uint32_t n = 1;
  ASSERT_TRUE(bits.NextBitSet(n));
  EXPECT_EQ(n, TKuraSparseBitmap::MaxBitCount);
  bits.ClearBit(TKuraSparseBitmap::MaxBitCount);
  EXPECT_EQ(bits.NodeCount(), 4u);  // a minimal tree drops emptied nodes
  n = 1;
  EXPECT_FALSE(bits.NextBitSet(n));
  n = 1;
  ASSERT_TRUE(bits.NextBitClear(n));
  EXPECT_EQ(n, 2u);
}

// With false as the second argument, clearing 70000 keeps the node count, yet the bitmap reports
// empty and no search finds the old bit. Setting 70001 then works on the kept nodes, and a copy
// carries the same numbers.
TEST(SparseBitmapTest, ANonMinimalTreeKeepsEmptiedNodesButNotTheirBits) {
  TKuraSparseBitmap bits(100000, false);
  bits.SetBit(70000);
  const size_t nodes = bits.NodeCount();
  bits.ClearBit(70000);
  EXPECT_EQ(bits.NodeCount(), nodes);
  EXPECT_TRUE(bits.Empty());
  uint32_t n = 0;
  EXPECT_FALSE(bits.NextBitSet(n));
  bits.SetBit(70001);
  EXPECT_EQ(Contents(bits), (Model{70001}));
  TKuraSparseBitmap copy = bits;
  EXPECT_EQ(Contents(copy), (Model{70001}));
}

}  // namespace
}  // namespace kura::test

namespace kura::test {
namespace {

// An object that counts the live instances of its kind.
struct Counted : TKuraSparseBitmap::TObject {
  // Live refers to a counter owned by the test, which must outlive every instance. Construction
  // raises it and destruction lowers it, so the counter shows which objects the bitmap has
  // destroyed.
  explicit Counted(int& live, int tag) : Live(live), Tag(tag) { ++Live; }
  ~Counted() override { --Live; }
  int& Live;
  int Tag;
};

// Maps a missing object to tag 0, which no object here uses. The cast holds because every object
// handed to a bitmap in these tests is a Counted.
int TagOf(TKuraSparseBitmap::TObject* object) {
  return object ? static_cast<Counted*>(object)->Tag : 0;
}

TEST(SparseBitmapObjectsTest, ObjectsLiveExactlyAsLongAsTheirNumbers) {
  int live = 0;
  {
    // This bitmap keeps one object per set number. The object for 2000 lies outside the
    // 1000-number range and is destroyed at once, so six stay live.
    TKuraSparseBitmap bits(1000, true, true);
    for (uint32_t n : {1u, 255u, 256u, 257u, 600u, 999u}) {
      bits.SetBit(n, std::make_unique<Counted>(live, int(n)));
    }
    bits.SetBit(2000, std::make_unique<Counted>(live, 2000));  // outside: dropped
    EXPECT_EQ(live, 6);
    uint32_t n = 255;
    TKuraSparseBitmap::TObject* object = nullptr;
    ASSERT_TRUE(bits.NextBitSet(n, object));
    EXPECT_EQ(TagOf(object), 256);
    // Setting an already set number destroys its old object and keeps the new one, so the live
    // count does not change.
    bits.SetBit(1, std::make_unique<Counted>(live, 11));  // replaces
    EXPECT_EQ(live, 6);
    EXPECT_EQ(TagOf(bits.Object(1)), 11);
    bits.ClearBit(256);
    EXPECT_EQ(live, 5);
    // TakeObject clears 257 and gives its object to the caller, so the count falls only when the
    // caller resets it, to 4.
    std::unique_ptr<TKuraSparseBitmap::TObject> taken = bits.TakeObject(257);
    EXPECT_FALSE(bits.BitSet(257));
    EXPECT_EQ(TagOf(taken.get()), 257);
    EXPECT_EQ(live, 5);
    taken.reset();
    // Of 1, 255, 600 and 999, the mask keeps 1, 600 and 999, so only 255's object is destroyed.
    TKuraSparseBitmap mask(1000);
    mask.SetBit(1);
    mask.SetBit(600);
    mask.SetBit(999);
    bits.AndBits(mask);  // 255 goes
    EXPECT_EQ(live, 3);
    bits.SetBitCount(700);  // 999 goes
    EXPECT_EQ(live, 2);
    bits.NotBits();  // 1 and 600 go; the new numbers carry nothing
    EXPECT_EQ(live, 0);
    EXPECT_EQ(bits.Object(2), nullptr);
    bits.SetBit(5, std::make_unique<Counted>(live, 5));
    TKuraSparseBitmap copy = bits;
    EXPECT_TRUE(copy.BitSet(5));
    EXPECT_EQ(copy.Object(5), nullptr);  // copies carry numbers only
  }
  // The object set on 5 after NotBits is destroyed along with the bitmap at the end of the scope.
  EXPECT_EQ(live, 0);
  // A bitmap built from the count alone keeps the bit but destroys the object given with it
  // straight away.
  TKuraSparseBitmap plain(10);
  plain.SetBit(3, std::make_unique<Counted>(live, 3));
  EXPECT_TRUE(plain.BitSet(3));
  EXPECT_EQ(plain.Object(3), nullptr);
  EXPECT_EQ(live, 0);
}

}  // namespace
}  // namespace kura::test
