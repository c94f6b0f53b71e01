#include "engine/cursor/TKuraTableGenerations.h"

#include <mutex>
#include <unordered_map>

namespace kura {

namespace {

struct TGenerationMap {
  std::mutex Section;
  std::unordered_map<const TKuraTableManager*, uint64_t> Values;
};

TGenerationMap& Map() {
  static TGenerationMap map;
  return map;
}

}  // namespace

uint64_t TKuraTableGenerations::Current(const TKuraTableManager& table) {
  std::lock_guard guard(Map().Section);
  auto it = Map().Values.find(&table);
  return it == Map().Values.end() ? 0 : it->second;
}

void TKuraTableGenerations::Bump(const TKuraTableManager& table) {
  std::lock_guard guard(Map().Section);
  ++Map().Values[&table];
}

}  // namespace kura
