// TKuraRecordLockSet: a set of physical record numbers (the record locks
// one table manager holds, or holds back until its transaction ends).
//
// A transaction that appends or changes 100,000s of records adds each
// number once and looks numbers up all the time, so the set is a bitmap in
// pages of kPageBits numbers, allocated when first used:
//
//   | FPages[p]            | numbers p x kPageBits .. (p + 1) x kPageBits - 1 |
//   | FPages[p]->Words[w]  | bit b: number p x kPageBits + w x 64 + b          |
//
// Adding, removing and testing a number cost the same anywhere in the
// table, in any order. The page table grows to the highest number added
// (one pointer per kPageBits numbers: 2 MB at the engine's limit of
// 1,000,000,000 records); pages stay until Clear.
//
// ForEachRun hands out the numbers in ascending order as runs of adjacent
// numbers, so that a caller can release a run with one call.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kura {

class TKuraRecordLockSet {
 public:
  static constexpr uint32_t kPageBits = 4096;

  bool Contains(uint32_t number) const;
  // False when the number was there already.
  bool Insert(uint32_t number);
  // False when the number was not there.
  bool Erase(uint32_t number);
  // Moves every number of `other` (which shares none with this set) here.
  void Merge(TKuraRecordLockSet& other);
  size_t Size() const { return FSize; }
  bool Empty() const { return FSize == 0; }
  void Clear();

  // fn(first, last) for each maximal run of adjacent numbers, ascending.
  template <class TFn>
  void ForEachRun(TFn&& fn) const {
    uint32_t first = 0, last = 0;
    bool open = false;
    for (size_t p = 0; FSize != 0 && p < FPages.size(); ++p) {
      if (!FPages[p]) continue;
      for (size_t w = 0; w < kWords; ++w) {
        for (uint64_t bits = FPages[p]->Words[w]; bits != 0; bits &= bits - 1) {
          const uint32_t n = uint32_t(p * kPageBits + w * 64 + size_t(std::countr_zero(bits)));
          if (open && n == last + 1) {
            last = n;
            continue;
          }
          if (open) fn(first, last);
          first = last = n;
          open = true;
        }
      }
    }
    if (open) fn(first, last);
  }

 private:
  static constexpr size_t kWords = kPageBits / 64;
  struct TPage {
    std::array<uint64_t, kWords> Words{};
  };

  std::vector<std::unique_ptr<TPage>> FPages;
  size_t FSize = 0;
};

}  // namespace kura
