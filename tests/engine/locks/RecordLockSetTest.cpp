// The record-lock set against a std::set model: numbers added and removed
// in the orders a transaction takes them (ascending appends, a descending
// walk, anywhere), across word and page edges, and the runs it hands out
// for release.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <utility>
#include <vector>

#include "engine/locks/TKuraRecordLockSet.h"

namespace kura {
namespace {

using TRuns = std::vector<std::pair<uint32_t, uint32_t>>;

TRuns RunsOf(const TKuraRecordLockSet& set) {
  TRuns runs;
  set.ForEachRun([&](uint32_t first, uint32_t last) { runs.emplace_back(first, last); });
  return runs;
}

TRuns RunsOf(const std::set<uint32_t>& model) {
  TRuns runs;
  for (uint32_t n : model) {
    if (!runs.empty() && runs.back().second + 1 == n) {
      runs.back().second = n;
    } else {
      runs.emplace_back(n, n);
    }
  }
  return runs;
}

TEST(RecordLockSet, AgreesWithASetModel) {
  constexpr uint32_t kPage = TKuraRecordLockSet::kPageBits;
  struct TPattern {
    const char* Name;
    uint32_t Low, High;  // numbers drawn from Low..High
  };
  const TPattern patterns[] = {
      {"one word", 1, 64},
      {"across a page edge", kPage - 100, kPage + 100},
      {"several pages", 1, 5 * kPage},
      {"near the record limit", 999'990'000, 1'000'000'000},
  };
  for (const TPattern& pattern : patterns) {
    SCOPED_TRACE(pattern.Name);
    TKuraRecordLockSet set;
    std::set<uint32_t> model;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
      const uint32_t n = pattern.Low + random() % (pattern.High - pattern.Low + 1);
      if (random() % 3 != 0) {
        ASSERT_EQ(set.Insert(n), model.insert(n).second);
      } else {
        ASSERT_EQ(set.Erase(n), model.erase(n) != 0);
      }
      const uint32_t probe = pattern.Low + random() % (pattern.High - pattern.Low + 1);
      ASSERT_EQ(set.Contains(probe), model.contains(probe));
      ASSERT_EQ(set.Size(), model.size());
    }
    EXPECT_EQ(RunsOf(set), RunsOf(model));
  }
}

TEST(RecordLockSet, HandsOutRunsAcrossWordsAndPagesInOrder) {
  TKuraRecordLockSet set;
  const uint32_t page = TKuraRecordLockSet::kPageBits;
  for (uint32_t n = page + 10; n >= 60; --n) set.Insert(n);  // a descending walk
  set.Insert(1);
  set.Insert(3);
  for (uint32_t n = 3 * page - 1; n <= 3 * page + 64; ++n) set.Insert(n);  // appends
  const TRuns expected = {{1, 1}, {3, 3}, {60, page + 10}, {3 * page - 1, 3 * page + 64}};
  EXPECT_EQ(RunsOf(set), expected);
  EXPECT_FALSE(set.Insert(60));
  EXPECT_FALSE(set.Erase(2));
  EXPECT_FALSE(set.Contains(7 * page));  // past the highest page: not there
  EXPECT_FALSE(set.Erase(7 * page));
}

TEST(RecordLockSet, MergeMovesEveryNumberAndEmptiesTheOther) {
  TKuraRecordLockSet deferred, held;
  for (uint32_t n = 1; n <= 100; ++n) deferred.Insert(n);
  held.Insert(101);
  held.Insert(5000);
  deferred.Merge(held);
  EXPECT_TRUE(held.Empty());
  EXPECT_FALSE(held.Contains(101));
  EXPECT_EQ(deferred.Size(), 102u);
  EXPECT_EQ(RunsOf(deferred), (TRuns{{1, 101}, {5000, 5000}}));
  deferred.Clear();
  EXPECT_TRUE(deferred.Empty());
  EXPECT_EQ(RunsOf(deferred), TRuns{});
  EXPECT_TRUE(deferred.Insert(5000));  // usable again after Clear
}

}  // namespace
}  // namespace kura
