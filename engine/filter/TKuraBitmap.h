// TKuraBitmap: a flat set of the numbers 1..BitCount (physical record
// numbers), one bit each.
//
//   | member              | meaning                                          |
//   |---------------------|--------------------------------------------------|
//   | FBitmap             | 32-bit words; number n is bit (n - 1) mod 32     |
//   |                     | (least significant first) of word (n - 1) div 32 |
//   | FWordCount          | words in use = FAllocatedBitCount / 32           |
//   | capacity            | words allocated, a multiple of 8, grown zeroed   |
//   | FBitCount           | highest valid number                             |
//   | FAllocatedBitCount  | FBitCount rounded up to a multiple of 32         |
//   | FEdgeBitCount       | FBitCount mod 32                                 |
//
// Invariant: every bit past FBitCount (in the last word and in the spare
// capacity) is clear, so counts and word-wise set operations need no
// masking except after NotBits and SetBits, which restore it.
//
// Searches take the number to start from in `n` and leave the number found
// there: NextBitSet(n) finds the smallest set number above n (n = 0 starts
// at the first), PriorBitSet(n) the largest below n (any n above BitCount
// starts at the last). Numbers outside 1..BitCount are never set: BitSet is
// false for them and SetBit/ClearBit ignore them.
#pragma once

#include <cstdint>
#include <vector>

namespace kura {

class TKuraBitmap {
 public:
  explicit TKuraBitmap(uint32_t bitCount = 0) { SetBitCount(bitCount); }

  uint32_t BitCount() const { return FBitCount; }
  // Growing adds clear numbers; shrinking forgets (clears) the cut ones.
  void SetBitCount(uint32_t bitCount);
  uint32_t WordCount() const { return FWordCount; }
  uint32_t Capacity() const { return uint32_t(FBitmap.size()); }
  uint32_t AllocatedBitCount() const { return FWordCount * 32; }
  uint32_t EdgeBitCount() const { return FBitCount % 32; }

  bool BitSet(uint32_t n) const {
    return n >= 1 && n <= FBitCount && (FBitmap[(n - 1) >> 5] >> ((n - 1) & 31) & 1u) != 0;
  }
  void SetBit(uint32_t n) {
    if (n >= 1 && n <= FBitCount) FBitmap[(n - 1) >> 5] |= 1u << ((n - 1) & 31);
  }
  void ClearBit(uint32_t n) {
    if (n >= 1 && n <= FBitCount) FBitmap[(n - 1) >> 5] &= ~(1u << ((n - 1) & 31));
  }
  uint32_t TotalBitsSet() const;
  bool Empty() const;

  bool NextBitSet(uint32_t& n) const { return Next(n, false); }
  bool PriorBitSet(uint32_t& n) const { return Prior(n, false); }
  bool NextBitClear(uint32_t& n) const { return Next(n, true); }
  bool PriorBitClear(uint32_t& n) const { return Prior(n, true); }
  // Up to `max` set numbers upward (downward) from n: n becomes the last
  // one reached, found how many were reached; true when any was.
  bool NextBitsSet(uint32_t& n, uint32_t& found, uint32_t max) const;
  bool PriorBitsSet(uint32_t& n, uint32_t& found, uint32_t max) const;

  // Set operations over the numbers both sets can hold; the source's
  // numbers past this set's BitCount are ignored, and for AndBits this
  // set's numbers past the source's BitCount are cleared.
  void AndBits(const TKuraBitmap& source);
  void OrBits(const TKuraBitmap& source);
  void XorBits(const TKuraBitmap& source);
  void NotBits();
  void ClearBits();
  void SetBits();
  void Assign(const TKuraBitmap& source) { *this = source; }

  // The raw words (WordCount of them), for the sparse bitmap's leaves.
  const uint32_t* Words() const { return FBitmap.data(); }
  uint32_t* Words() { return FBitmap.data(); }

 private:
  bool Next(uint32_t& n, bool clear) const;
  bool Prior(uint32_t& n, bool clear) const;
  uint32_t Word(uint32_t index, bool clear) const;
  void ClearEdge();

  std::vector<uint32_t> FBitmap;
  uint32_t FWordCount = 0;
  uint32_t FBitCount = 0;
};

}  // namespace kura
