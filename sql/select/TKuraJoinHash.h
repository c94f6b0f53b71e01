// TKuraJoinHash: the loaded rows of a joined table by the value of its join
// column, for the hash join of TKuraRowSource.
//
// Keys are the column values as the evaluator holds them (TKuraValue's
// Bytes: the record encoding of a fixed-size type, a string's contents);
// the row source hashes only column pairs whose equal values have equal
// bytes, so two keys are equal exactly when their bytes are. A NULL key
// equals a NULL key (NULL = NULL holds in this dialect) and nothing else.
//
// Layout: an open-addressed slot array (linear probing, at most half
// full), one slot per distinct key holding the key itself when it has at
// most eight bytes (else its hash, the bytes in one arena) and the key's
// first row, so that a probe touches one slot; per row the next row of
// the same key. Rows of one key come back in the order they were added.
//
// Integer keys that lie dense (their span at most four times their count,
// plus a little) are also indexed directly once the rows are in (Seal): a
// key's first row is then one array element away, the array a fraction
// of the slots' size. Keys of another type than the table's are looked up
// in the slots, by their bytes, as before.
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
  // After the last Add: builds the direct index when the keys allow it.
  void Seal();
  bool Direct() const { return !FDirect.empty(); }
  // The first row whose key equals `key`, or None.
  uint32_t First(const TKuraValue& key) const;
  // With the direct index built (Direct), the keys' integer type: a key
  // of that type whose bytes have its full size is looked up by its value
  // (FirstInteger), as First would; else 0.
  uint8_t DirectType() const { return FDirect.empty() ? 0 : FIntegerType; }
  // The first row whose key is the integer `v` of DirectType (only when
  // Direct), or None.
  uint32_t FirstInteger(int64_t v) const {
    if (v < FLow || v > FHigh) return None;
    return FDirect[size_t(uint64_t(v) - uint64_t(FLow))];
  }
  // The first row of a NULL key, or None.
  uint32_t FirstNull() const { return FNullFirst; }
  // The row after `row` with the same key, or None.
  uint32_t Next(uint32_t row) const { return FNext[row]; }
  size_t RowCount() const { return FNext.size(); }

 private:
  struct TSlot {
    uint64_t Key = 0;     // the bytes of a key of at most 8 bytes, else its hash
    uint32_t Length = 0;  // the key's length + 1; 0: an empty slot
    uint32_t FirstRow = None;
  };

  // The key's word (the slot's Key) and its hash.
  static uint64_t WordOf(std::string_view bytes, uint64_t& hash);
  static uint64_t Mix(uint64_t h);
  bool Matches(size_t slot, std::string_view bytes, uint64_t word) const;
  // The slot holding the key, or the empty slot where it belongs.
  size_t FindSlot(std::string_view bytes, uint64_t word, uint64_t hash) const;
  uint64_t HashOfSlot(size_t slot) const;
  void Grow();
  void Link(uint32_t& first, uint32_t& last, uint32_t row);
  void NoteInteger(const TKuraValue& key);
  bool IsTableInteger(const TKuraValue& key) const;

  std::vector<TSlot> FSlots;
  std::vector<uint32_t> FLastRows;  // per slot, while rows are added
  std::vector<uint64_t> FOffsets;   // per slot of a long key: its bytes in FArena
  std::string FArena;
  size_t FKeyCount = 0;
  std::vector<uint32_t> FNext;
  uint32_t FNullFirst = None;
  uint32_t FNullLast = None;
  // Whether every key is an integer of type FIntegerType, and their span.
  bool FIntegers = true;
  uint8_t FIntegerType = 0;
  int64_t FLow = 0;
  int64_t FHigh = 0;
  std::vector<uint32_t> FDirect;  // first row by key - FLow (after Seal)
};

}  // namespace kura
