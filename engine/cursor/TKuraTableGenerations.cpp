#include "engine/cursor/TKuraTableGenerations.h"

#include <mutex>
#include <unordered_map>

namespace kura {

namespace {

// Counters are never erased, and an unordered_map never moves its
// elements, so a counter's address stays valid for the life of the process.
struct TGenerationMap {
  std::mutex Section;
  std::unordered_map<const TKuraTableManager*, std::atomic<uint64_t>> Values;
};

TGenerationMap& Map() {
  static TGenerationMap map;
  return map;
}

}  // namespace

// Every cursor step asks and every write bumps: the thread remembers the
// table it used last with its counter, so a step reads (a write adds to)
// one atomic instead of taking the map's lock and searching it.
std::atomic<uint64_t>& TKuraTableGenerations::Counter(const TKuraTableManager& table) {
  thread_local const TKuraTableManager* lastTable = nullptr;
  thread_local std::atomic<uint64_t>* lastCounter = nullptr;
  if (&table != lastTable) {
    std::lock_guard guard(Map().Section);
    lastCounter = &Map().Values[&table];
    lastTable = &table;
  }
  return *lastCounter;
}

uint64_t TKuraTableGenerations::Current(const TKuraTableManager& table) {
  return Counter(table).load(std::memory_order_acquire);
}

void TKuraTableGenerations::Bump(const TKuraTableManager& table) {
  Counter(table).fetch_add(1, std::memory_order_acq_rel);
}

}  // namespace kura
