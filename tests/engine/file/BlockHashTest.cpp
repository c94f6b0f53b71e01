// The block hash against a std::map model under inserts and removals that
// build long probe runs (numbers chosen to collide).
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/file/TKuraBlockHash.h"

namespace kura {
namespace {

TEST(BlockHash, AgreesWithAMapModel) {
  TKuraBlockHash hash;
  std::map<uint32_t, uint32_t> model;
  std::mt19937 random(5);
  for (int step = 0; step < 50000; ++step) {
    // Few distinct numbers, many of them multiples of a power of two.
    uint32_t number = (random() % 2 ? random() % 600 + 1 : (random() % 40 + 1) << 16);
    uint32_t found = hash.Find(number);
    auto it = model.find(number);
    ASSERT_EQ(found, it == model.end() ? TKuraBlockHash::NoSlot : it->second);
    if (it == model.end()) {
      hash.Insert(number, static_cast<uint32_t>(step));
      model[number] = static_cast<uint32_t>(step);
    } else if (random() % 2) {
      hash.Erase(number);
      model.erase(it);
    }
    ASSERT_EQ(hash.Count(), model.size());
  }
  for (const auto& [number, slot] : model) EXPECT_EQ(hash.Find(number), slot);
  hash.Erase(999999);  // absent: nothing happens
  EXPECT_EQ(hash.Count(), model.size());
  hash.Clear();
  EXPECT_EQ(hash.Find(1), TKuraBlockHash::NoSlot);
}

}  // namespace
}  // namespace kura
