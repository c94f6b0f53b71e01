// The ordered block index against a std::map model, through the inserts and
// removals a cache makes: the lowest entry replaced (a scan), appends past
// the highest, and inserts and removals anywhere (strided passes, victims
// of a transaction's cache), over enough entries for many chunks.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/file/TKuraBlockIndex.h"

namespace kura {
namespace {

TKuraBuffer* Tag(uint32_t number) {
  return reinterpret_cast<TKuraBuffer*>(uintptr_t{number} * 16);
}

void ExpectSame(const TKuraBlockIndex& index, const std::map<uint32_t, TKuraBuffer*>& model) {
  ASSERT_EQ(index.Size(), model.size());
  auto it = model.begin();
  index.ForEach([&](uint32_t number, TKuraBuffer* buffer) {
    ASSERT_NE(it, model.end());
    EXPECT_EQ(number, it->first);
    EXPECT_EQ(buffer, it->second);
    ++it;
  });
  EXPECT_EQ(it, model.end());
}

uint32_t ModelLowestAtOrAbove(const std::map<uint32_t, TKuraBuffer*>& model, uint32_t number) {
  const auto it = model.lower_bound(number);
  return it == model.end() ? 0 : it->first;
}

struct TPattern {
  const char* Name;
  uint32_t Range;   // numbers drawn from 1..Range
  int LowestShare;  // of 10 removals, how many take the lowest entry
  int AppendShare;  // of 10 inserts, how many append past the highest
};

TEST(BlockIndex, AgreesWithAnOrderedModel) {
  const TPattern patterns[] = {
      {"few entries, mixed", 300, 3, 0},
      {"many chunks, anywhere", 20000, 0, 0},
      {"scan: lowest out, appends in", 1u << 30, 9, 9},
      {"transaction cache: appends, victims anywhere", 50000, 2, 5},
  };
  for (const TPattern& pattern : patterns) {
    SCOPED_TRACE(pattern.Name);
    TKuraBlockIndex index;
    std::map<uint32_t, TKuraBuffer*> model;
    std::mt19937 random(3);
    uint32_t next = 1;
    for (int step = 0; step < 60000; ++step) {
      const bool insert = model.size() < 3000 ? random() % 3 != 0 : random() % 2 == 0;
      if (insert) {
        uint32_t number = random() % 10 < uint32_t(pattern.AppendShare)
                              ? (model.empty() ? next : model.rbegin()->first + 1 + random() % 3)
                              : random() % pattern.Range + 1;
        if (model.count(number) != 0) continue;
        index.Insert(number, Tag(number));
        model[number] = Tag(number);
      } else if (!model.empty()) {
        auto it = random() % 10 < uint32_t(pattern.LowestShare)
                      ? model.begin()
                      : model.lower_bound(random() % pattern.Range + 1);
        if (it == model.end()) it = std::prev(model.end());
        ASSERT_TRUE(index.Erase(it->first));
        model.erase(it);
      }
      const uint32_t probe = random() % pattern.Range + 1;
      ASSERT_EQ(index.Find(probe), model.count(probe) ? model[probe] : nullptr);
      ASSERT_EQ(index.LowestAtOrAbove(probe), ModelLowestAtOrAbove(model, probe));
      ASSERT_EQ(index.Size(), model.size());
    }
    ExpectSame(index, model);
    EXPECT_FALSE(index.Erase(0));
  }
}

// A file walked backwards fills chunks at the front, one appended to fills
// them at the back: both ends of the list grow one entry at a time, then
// the middle is thinned out and refilled.
TEST(BlockIndex, GrowsAtBothEndsOneEntryAtATime) {
  TKuraBlockIndex index;
  std::map<uint32_t, TKuraBuffer*> model;
  const auto add = [&](uint32_t n) {
    index.Insert(n, Tag(n));
    model[n] = Tag(n);
  };
  for (uint32_t n = 3000; n >= 2001; --n) add(n);
  for (uint32_t n = 3001; n <= 4000; ++n) add(n);
  ExpectSame(index, model);
  for (uint32_t n = 2001; n <= 4000; n += 2) {
    ASSERT_TRUE(index.Erase(n));
    model.erase(n);
  }
  for (uint32_t n = 2001; n <= 4000; n += 4) add(n);
  ExpectSame(index, model);
  EXPECT_EQ(index.LowestAtOrAbove(1), 2001u);
  EXPECT_EQ(index.LowestAtOrAbove(3999), 4000u);
}

TEST(BlockIndex, ErasingAnAbsentNumberChangesNothing) {
  TKuraBlockIndex index;
  for (uint32_t n = 10; n <= 5000; n += 10) index.Insert(n, Tag(n));
  EXPECT_FALSE(index.Erase(15));
  EXPECT_FALSE(index.Erase(5001));
  EXPECT_EQ(index.Size(), 500u);
  EXPECT_EQ(index.LowestAtOrAbove(15), 20u);
  EXPECT_EQ(index.LowestAtOrAbove(5001), 0u);
  index.Clear();
  EXPECT_TRUE(index.Empty());
  EXPECT_EQ(index.LowestAtOrAbove(1), 0u);
}

}  // namespace
}  // namespace kura
