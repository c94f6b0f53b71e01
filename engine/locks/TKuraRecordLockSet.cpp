/*
 * Holds a set of record numbers as a bitmap split into pages of kPageBits bits, each page
 * allocated on its first insert; number n is bit n % kPageBits of page n / kPageBits. FSize counts
 * the set bits, and Insert and Erase report whether they changed anything.
 */
#include "engine/locks/TKuraRecordLockSet.h"

namespace kura {

bool TKuraRecordLockSet::Contains(uint32_t number) const {
  const size_t p = number / kPageBits;
  if (p >= FPages.size() || !FPages[p]) return false;
  const uint32_t bit = number % kPageBits;
  return (FPages[p]->Words[bit / 64] >> (bit % 64)) & 1u;
}

bool TKuraRecordLockSet::Insert(uint32_t number) {
  const size_t p = number / kPageBits;
  if (p >= FPages.size()) FPages.resize(p + 1);
  if (!FPages[p]) FPages[p] = std::make_unique<TPage>();
  const uint32_t bit = number % kPageBits;
  uint64_t& word = FPages[p]->Words[bit / 64];
  const uint64_t mask = uint64_t(1) << (bit % 64);
  if (word & mask) return false;
  word |= mask;
  ++FSize;
  return true;
}

bool TKuraRecordLockSet::Erase(uint32_t number) {
  const size_t p = number / kPageBits;
  if (p >= FPages.size() || !FPages[p]) return false;
  const uint32_t bit = number % kPageBits;
  uint64_t& word = FPages[p]->Words[bit / 64];
  const uint64_t mask = uint64_t(1) << (bit % 64);
  if (!(word & mask)) return false;
  word &= ~mask;
  --FSize;
  return true;
}

void TKuraRecordLockSet::Merge(TKuraRecordLockSet& other) {
  other.ForEachRun([this](uint32_t first, uint32_t last) {
    // Runs are inclusive, and the loop stops on n == last so that a run ending at 4294967295
    // cannot wrap.
    for (uint32_t n = first;; ++n) {
      Insert(n);
      if (n == last) break;
    }
  });
  // other is emptied after every run has been copied, so its record numbers belong only to this
  // set.
  other.Clear();
}

void TKuraRecordLockSet::Clear() {
  FPages.clear();
  FSize = 0;
}

}  // namespace kura
