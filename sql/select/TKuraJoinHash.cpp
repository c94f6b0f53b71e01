#include "sql/select/TKuraJoinHash.h"

#include <cstring>
#include <functional>

namespace kura {

void TKuraJoinHash::Clear() {
  FEntries.clear();
  FSlots.clear();
  FArena.clear();
  FNext.clear();
  FNullFirst = None;
  FNullLast = None;
}

// Keys of up to eight bytes are packed into one word (their length mixed
// in, so "\0" and "" differ) and hashed by a 64-bit finaliser; longer ones
// by the library's byte hash.
uint64_t TKuraJoinHash::HashOf(std::string_view bytes, uint64_t& packed) {
  packed = 0;
  uint64_t h = 0;
  if (bytes.size() <= 8) {
    std::memcpy(&packed, bytes.data(), bytes.size());
    h = packed ^ (uint64_t(bytes.size()) << 59) ^ (uint64_t(bytes.size()) * 0x9E3779B97F4A7C15ull);
  } else {
    h = std::hash<std::string_view>()(bytes);
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

bool TKuraJoinHash::Matches(const TEntry& entry, uint64_t hash, std::string_view bytes,
                            uint64_t packed) const {
  if (entry.Hash != hash || entry.Length != bytes.size()) return false;
  if (bytes.size() <= 8) return entry.Inline == packed;
  return std::memcmp(FArena.data() + entry.Offset, bytes.data(), bytes.size()) == 0;
}

size_t TKuraJoinHash::FindSlot(uint64_t hash, std::string_view bytes, uint64_t packed) const {
  const size_t mask = FSlots.size() - 1;
  for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
    const uint32_t entry = FSlots[slot];
    if (entry == 0 || Matches(FEntries[entry - 1], hash, bytes, packed)) return slot;
  }
}

void TKuraJoinHash::Grow() {
  const size_t size = FSlots.empty() ? 64 : FSlots.size() * 2;
  FSlots.assign(size, 0);
  const size_t mask = size - 1;
  for (size_t i = 0; i < FEntries.size(); ++i) {
    size_t slot = size_t(FEntries[i].Hash) & mask;
    while (FSlots[slot] != 0) slot = (slot + 1) & mask;
    FSlots[slot] = uint32_t(i + 1);
  }
}

void TKuraJoinHash::Link(uint32_t& first, uint32_t& last, uint32_t row) {
  if (first == None) {
    first = row;
  } else {
    FNext[last] = row;
  }
  last = row;
}

void TKuraJoinHash::Add(const TKuraValue& key) {
  const uint32_t row = uint32_t(FNext.size());
  FNext.push_back(None);
  if (key.IsNull) return Link(FNullFirst, FNullLast, row);
  if ((FEntries.size() + 1) * 2 > FSlots.size()) Grow();
  const std::string_view bytes = key.Bytes;
  uint64_t packed = 0;
  const uint64_t hash = HashOf(bytes, packed);
  const size_t slot = FindSlot(hash, bytes, packed);
  if (FSlots[slot] == 0) {
    TEntry entry;
    entry.Hash = hash;
    entry.Inline = packed;
    entry.Length = uint32_t(bytes.size());
    if (bytes.size() > 8) {
      entry.Offset = FArena.size();
      FArena.append(bytes);
    }
    FEntries.push_back(entry);
    FSlots[slot] = uint32_t(FEntries.size());
  }
  TEntry& entry = FEntries[FSlots[slot] - 1];
  Link(entry.FirstRow, entry.LastRow, row);
}

uint32_t TKuraJoinHash::First(const TKuraValue& key) const {
  if (key.IsNull) return FNullFirst;
  if (FSlots.empty()) return None;
  const std::string_view bytes = key.Bytes;
  uint64_t packed = 0;
  const uint64_t hash = HashOf(bytes, packed);
  const uint32_t entry = FSlots[FindSlot(hash, bytes, packed)];
  return entry == 0 ? None : FEntries[entry - 1].FirstRow;
}

}  // namespace kura
