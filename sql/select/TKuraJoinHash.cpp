/*
 * Maps join key values to chains of row numbers. Add numbers each key in call order and appends
 * that row to its key's chain, or to the NULL chain, through FNext. A new key goes into an
 * open-addressing table probed linearly; keys longer than eight bytes keep their bytes in FArena.
 * While keys are integers of one type, NoteInteger tracks their range, and Seal then builds a
 * directly indexed array when that range is dense. First returns a chain's head, and following
 * FNext from it yields the rows in the order added.
 */
#include "sql/select/TKuraJoinHash.h"

#include <cstring>
#include <functional>

#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

void TKuraJoinHash::Clear() {
  FSlots.clear();
  FLastRows.clear();
  FOffsets.clear();
  FArena.clear();
  FKeyCount = 0;
  FNext.clear();
  FNullFirst = None;
  FNullLast = None;
  FIntegers = true;
  FIntegerType = 0;
  FLow = FHigh = 0;
  FDirect.clear();
}

bool TKuraJoinHash::IsTableInteger(const TKuraValue& key) const {
  // An integer key counts only when its type matches the first key's and its byte count is that
  // type's full size.
  return key.DataType == FIntegerType && KuraIsIntegerType(key.DataType) &&
         key.Bytes.size() == KuraDataSize(key.DataType, sbNone, 0);
}

uint64_t TKuraJoinHash::Mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 33;
  return h;
}

// A key of up to eight bytes is its own word (its length kept beside it,
// so "\0" and "" differ), hashed by a 64-bit finaliser; a longer one is
// represented by the library's hash of its bytes.
uint64_t TKuraJoinHash::WordOf(std::string_view bytes, uint64_t& hash) {
  if (bytes.size() > 8) {
    hash = Mix(std::hash<std::string_view>()(bytes));
    return hash;
  }
  uint64_t word = 0;
  std::memcpy(&word, bytes.data(), bytes.size());
  hash = Mix(word ^ (uint64_t(bytes.size()) * 0x9E3779B97F4A7C15ull));
  return word;
}

uint64_t TKuraJoinHash::HashOfSlot(size_t slot) const {
  const TSlot& s = FSlots[slot];
  // Length is the key size plus one, so 0 marks an empty slot. A long key's Key is already its
  // hash, so growing never needs the arena bytes.
  if (s.Length - 1 > 8) return s.Key;
  return Mix(s.Key ^ (uint64_t(s.Length - 1) * 0x9E3779B97F4A7C15ull));
}

bool TKuraJoinHash::Matches(size_t slot, std::string_view bytes, uint64_t word) const {
  const TSlot& s = FSlots[slot];
  // For a long key, `word` is its hash, so equal hash and length still need the byte comparison
  // against the arena.
  if (s.Length != bytes.size() + 1 || s.Key != word) return false;
  return bytes.size() <= 8 ||
         std::memcmp(FArena.data() + FOffsets[slot], bytes.data(), bytes.size()) == 0;
}

size_t TKuraJoinHash::FindSlot(std::string_view bytes, uint64_t word, uint64_t hash) const {
  const size_t mask = FSlots.size() - 1;
  // Probing always ends, because Add keeps the table at most half full, so an empty slot exists.
  for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
    if (FSlots[slot].Length == 0 || Matches(slot, bytes, word)) return slot;
  }
}

void TKuraJoinHash::Grow() {
  // Sizes stay a power of two (64, 128, ...), so masking the hash picks a slot.
  std::vector<TSlot> slots(FSlots.empty() ? 64 : FSlots.size() * 2);
  std::vector<uint32_t> lastRows(slots.size(), None);
  std::vector<uint64_t> offsets(slots.size(), 0);
  const size_t mask = slots.size() - 1;
  for (size_t old = 0; old < FSlots.size(); ++old) {
    if (FSlots[old].Length == 0) continue;
    size_t slot = size_t(HashOfSlot(old)) & mask;
    while (slots[slot].Length != 0) slot = (slot + 1) & mask;
    slots[slot] = FSlots[old];
    lastRows[slot] = FLastRows[old];
    offsets[slot] = FOffsets[old];
  }
  FSlots = std::move(slots);
  FLastRows = std::move(lastRows);
  FOffsets = std::move(offsets);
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
  // Every call takes a row number, NULL keys included, so row numbers match the order of Add
  // calls.
  const uint32_t row = uint32_t(FNext.size());
  FNext.push_back(None);
  if (key.IsNull) return Link(FNullFirst, FNullLast, row);
  NoteInteger(key);
  // Grows before the table passes half full: 64 slots take 32 keys, and the 33rd triggers growth
  // since (32 + 1) * 2 > 64.
  if ((FKeyCount + 1) * 2 > FSlots.size()) Grow();
  const std::string_view bytes = key.Bytes;
  uint64_t hash = 0;
  const uint64_t word = WordOf(bytes, hash);
  const size_t slot = FindSlot(bytes, word, hash);
  TSlot& s = FSlots[slot];
  if (s.Length == 0) {
    s.Key = word;
    s.Length = uint32_t(bytes.size() + 1);
    if (bytes.size() > 8) {
      FOffsets[slot] = FArena.size();
      FArena.append(bytes);
    }
    ++FKeyCount;
  }
  Link(s.FirstRow, FLastRows[slot], row);
}

void TKuraJoinHash::NoteInteger(const TKuraValue& key) {
  if (!FIntegers) return;
  // The first non-NULL key fixes the type. Once any key fails the test, the direct array is off
  // until Clear.
  if (FKeyCount == 0) FIntegerType = key.DataType;  // the first key
  if (!IsTableInteger(key)) {
    FIntegers = false;
    return;
  }
  const int64_t v = key.AsInt64();
  // FKeyCount is still 0 for the first key, which sets both bounds.
  if (FKeyCount == 0 || v < FLow) FLow = v;
  if (FKeyCount == 0 || v > FHigh) FHigh = v;
}

// The span is compared in unsigned arithmetic: FHigh - FLow may pass the
// range of int64_t.
void TKuraJoinHash::Seal() {
  FDirect.clear();
  if (!FIntegers || FKeyCount == 0) return;
  const uint64_t span = uint64_t(FHigh) - uint64_t(FLow);
  // The array must stay small against the key count: span < 4 * keys + 64. Example: 11 keys from
  // 10 to 20 give span 10 < 108 and an 11-entry array.
  if (span >= uint64_t(FKeyCount) * 4 + 64) return;
  FDirect.assign(size_t(span) + 1, None);
  for (const TSlot& s : FSlots) {
    if (s.Length == 0) continue;
    // An integer key has at most eight bytes, so the slot's word holds its bytes and they are read
    // back as an integer.
    const int64_t v = KuraGetInt(reinterpret_cast<const uint8_t*>(&s.Key), FIntegerType);
    // Values with no key keep None.
    FDirect[size_t(uint64_t(v) - uint64_t(FLow))] = s.FirstRow;
  }
}

uint32_t TKuraJoinHash::First(const TKuraValue& key) const {
  if (key.IsNull) return FNullFirst;
  // Only a key of the table's integer type uses the array; any other key falls back to probing.
  if (!FDirect.empty() && IsTableInteger(key)) return FirstInteger(key.AsInt64());
  if (FSlots.empty()) return None;
  const std::string_view bytes = key.Bytes;
  uint64_t hash = 0;
  const uint64_t word = WordOf(bytes, hash);
  // The slot found holds either this key or the empty slot where probing stopped.
  return FSlots[FindSlot(bytes, word, hash)].FirstRow;
}

}  // namespace kura
