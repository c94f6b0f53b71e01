// The sorted block index against a std::map model, through the inserts and
// removals (often of the lowest entry) a cache makes.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "engine/file/TKuraBlockIndex.h"

namespace kura {
namespace {

TKuraBuffer* Tag(uint32_t number) {
  return reinterpret_cast<TKuraBuffer*>(uintptr_t{number} * 16);
}

// Random numbers, then runs that climb (a scan: most numbers past the top,
// the lowest replaced) with a few steps back below the bottom.
TEST(BlockIndex, AgreesWithASortedModel) {
  TKuraBlockIndex index;
  std::map<uint32_t, TKuraBuffer*> model;
  std::mt19937 random(3);
  for (int step = 0; step < 40000; ++step) {
    const uint32_t climbing = 300 + uint32_t(step - 20000) / 2 - (random() % 8 == 0 ? 40 : 0);
    uint32_t number = step < 20000 ? random() % 300 + 1 : climbing;
    size_t pos = 0;
    TKuraBuffer* found = index.Find(number, pos);
    auto it = model.lower_bound(number);
    ASSERT_EQ(pos, static_cast<size_t>(std::distance(model.begin(), it)));
    ASSERT_EQ(found, it != model.end() && it->first == number ? it->second : nullptr);
    int action = random() % 3;
    if (found == nullptr && action != 0) {
      index.Insert(pos, number, Tag(number), nullptr, number);
      model[number] = Tag(number);
    } else if (found != nullptr) {
      size_t erase = action == 0 ? 0 : pos;  // the lowest entry, as replacement does
      model.erase(std::next(model.begin(), static_cast<std::ptrdiff_t>(erase)));
      index.Erase(erase);
    }
    ASSERT_EQ(index.Size(), model.size());
  }
  size_t i = 0;
  for (const auto& [number, buffer] : model) {
    EXPECT_EQ(index.NumberAt(i), number);
    EXPECT_EQ(index.SlotAt(i), number);
    EXPECT_EQ(index.At(i++), buffer);
  }
}

}  // namespace
}  // namespace kura
