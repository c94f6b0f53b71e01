// TKuraJoinHash: the loaded rows of a joined table by the value of its join
// column, for the hash join of TKuraRowSource.
//
// Keys are the column values as the evaluator holds them (TKuraValue's
// Bytes: the record encoding of a fixed-size type, a string's contents);
// the row source hashes only column pairs whose equal values have equal
// bytes, so two keys are equal exactly when their bytes are. A NULL key
// equals a NULL key (NULL = NULL holds in this dialect) and nothing else.
//
// Layout: one entry per distinct key (its hash, its bytes — up to eight
// inline, longer ones in one byte arena — and its first and last row), an
// open-addressed slot array (linear probing, at most half full) of entry
// numbers, and per row the next row of the same key. Rows of one key come
// back in the order they were added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types/TKuraValue.h"

namespace kura {

class TKuraJoinHash {
 public:
  static constexpr uint32_t None = UINT32_MAX;

  void Clear();
  // Adds the next row (rows are numbered 0, 1, ... in the order added).
  void Add(const TKuraValue& key);
  // The first row whose key equals `key`, or None.
  uint32_t First(const TKuraValue& key) const;
  // The row after `row` with the same key, or None.
  uint32_t Next(uint32_t row) const { return FNext[row]; }
  size_t RowCount() const { return FNext.size(); }

 private:
  struct TEntry {
    uint64_t Hash = 0;
    uint64_t Inline = 0;  // the bytes of a key of at most 8 bytes
    uint64_t Offset = 0;  // a longer key's bytes in FArena
    uint32_t Length = 0;
    uint32_t FirstRow = None;
    uint32_t LastRow = None;
  };

  static uint64_t HashOf(std::string_view bytes, uint64_t& packed);
  bool Matches(const TEntry& entry, uint64_t hash, std::string_view bytes, uint64_t packed) const;
  // The slot holding the key's entry, or the empty slot where it belongs.
  size_t FindSlot(uint64_t hash, std::string_view bytes, uint64_t packed) const;
  void Grow();
  void Link(uint32_t& first, uint32_t& last, uint32_t row);

  std::vector<TEntry> FEntries;
  std::vector<uint32_t> FSlots;  // entry number + 1; 0 = empty
  std::string FArena;
  std::vector<uint32_t> FNext;
  uint32_t FNullFirst = None;
  uint32_t FNullLast = None;
};

}  // namespace kura
