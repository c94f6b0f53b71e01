// TKuraBitmap: see the header for the word layout and the invariant that
// bits past BitCount stay clear.
#include "engine/filter/TKuraBitmap.h"

#include <algorithm>
#include <bit>

#include "engine/filter/KuraBitSteps.h"

namespace kura {

namespace {

// Capacity grows in steps of 8 words, so growing one number at a time seldom reallocates.
constexpr uint32_t kCapacityStep = 8;  // words

uint32_t WordsFor(uint32_t bitCount) {
  // Widened to 64 bits so a count near UINT32_MAX cannot overflow; 33 bits need 2 words, 0 bits
  // none.
  return uint32_t((uint64_t(bitCount) + 31) / 32);
}

}  // namespace

void TKuraBitmap::SetBitCount(uint32_t bitCount) {
  const uint32_t words = WordsFor(bitCount);
  if (words > FBitmap.size()) {
    // The vector never shrinks; growth rounds up with zeros, so 9 words allocate 16.
    FBitmap.resize((words + kCapacityStep - 1) / kCapacityStep * kCapacityStep, 0);
  }
  // Shrinking: the cut words and the cut bits of the new last word go.
  std::fill(FBitmap.begin() + words, FBitmap.begin() + std::max(words, FWordCount), 0u);
  // Example: going from 100 bits to 40 zeroes words 2 and 3 above, and ClearEdge keeps only the
  // low 8 bits of word 1; when growing, the fill range is empty.
  FWordCount = words;
  FBitCount = bitCount;
  ClearEdge();
}

void TKuraBitmap::ClearEdge() {
  // Runs only when the last word is partial, which also means FWordCount is at least 1.
  if (FBitCount % 32 != 0) FBitmap[FWordCount - 1] &= (1u << (FBitCount % 32)) - 1;
}

uint32_t TKuraBitmap::TotalBitsSet() const {
  uint32_t total = 0;
  // Counts whole words, relying on the bits past BitCount being clear.
  for (uint32_t i = 0; i < FWordCount; ++i) total += uint32_t(std::popcount(FBitmap[i]));
  return total;
}

bool TKuraBitmap::Empty() const {
  for (uint32_t i = 0; i < FWordCount; ++i) {
    if (FBitmap[i] != 0) return false;
  }
  return true;
}

// Word `index` with the sought bits as ones: inverted when looking for
// clear numbers, and never a bit past BitCount.
uint32_t TKuraBitmap::Word(uint32_t index, bool clear) const {
  uint32_t word = clear ? ~FBitmap[index] : FBitmap[index];
  // Needed for clear searches, where inverting turns the unused high bits of the last word into
  // ones.
  if (index + 1 == FWordCount && FBitCount % 32 != 0) word &= (1u << (FBitCount % 32)) - 1;
  return word;
}

bool TKuraBitmap::Next(uint32_t& n, bool clear) const {
  // No number lies above BitCount.
  if (n >= FBitCount) return false;
  uint32_t index = n >> 5;  // number n + 1 is bit n of the whole set
  // The mask drops the numbers up to n: for n = 31 only bit 31 of word 0, number 32, remains.
  uint32_t word = Word(index, clear) & (~0u << (n & 31));
  while (word == 0) {
    if (++index >= FWordCount) return false;
    word = Word(index, clear);
  }
  n = index * 32 + uint32_t(std::countr_zero(word)) + 1;
  return true;
}

bool TKuraBitmap::Prior(uint32_t& n, bool clear) const {
  // Nothing lies below 1, and an empty set holds nothing.
  if (n <= 1 || FBitCount == 0) return false;
  const uint32_t last = std::min(n - 1, FBitCount);  // highest candidate number
  // Signed, so that stepping below word 0 ends the search.
  int64_t index = (last - 1) >> 5;
  const uint32_t bit = (last - 1) & 31;
  // Keeps bits 0 to bit: for n = 40 and BitCount 100, last is 39, the word is 1 and the mask 0x7F,
  // which covers numbers 33 to 39.
  uint32_t word = Word(uint32_t(index), clear) & (bit == 31 ? ~0u : (2u << bit) - 1);
  while (word == 0) {
    if (--index < 0) return false;
    word = Word(uint32_t(index), clear);
  }
  n = uint32_t(index) * 32 + uint32_t(31 - std::countl_zero(word)) + 1;
  return true;
}

bool TKuraBitmap::NextBitsSet(uint32_t& n, uint32_t& found, uint32_t max) const {
  return KuraStepBits(n, found, max, [this](uint32_t& m) { return NextBitSet(m); });
}

bool TKuraBitmap::PriorBitsSet(uint32_t& n, uint32_t& found, uint32_t max) const {
  return KuraStepBits(n, found, max, [this](uint32_t& m) { return PriorBitSet(m); });
}

void TKuraBitmap::AndBits(const TKuraBitmap& source) {
  const uint32_t common = std::min(FWordCount, source.FWordCount);
  for (uint32_t i = 0; i < common; ++i) FBitmap[i] &= source.FBitmap[i];
  // Words past the source's are cleared; the spare words beyond FWordCount are already clear.
  std::fill(FBitmap.begin() + common, FBitmap.begin() + FWordCount, 0u);
}

void TKuraBitmap::OrBits(const TKuraBitmap& source) {
  const uint32_t common = std::min(FWordCount, source.FWordCount);
  for (uint32_t i = 0; i < common; ++i) FBitmap[i] |= source.FBitmap[i];
  // A longer source may carry bits past this set's BitCount in the last common word, and ClearEdge
  // removes them.
  ClearEdge();
}

void TKuraBitmap::XorBits(const TKuraBitmap& source) {
  const uint32_t common = std::min(FWordCount, source.FWordCount);
  for (uint32_t i = 0; i < common; ++i) FBitmap[i] ^= source.FBitmap[i];
  // As in OrBits, a longer source can leave bits past BitCount that must be cleared.
  ClearEdge();
}

void TKuraBitmap::NotBits() {
  for (uint32_t i = 0; i < FWordCount; ++i) FBitmap[i] = ~FBitmap[i];
  // Only the words in use are inverted, so the spare capacity stays clear; ClearEdge clears the
  // inverted edge bits.
  ClearEdge();
}

void TKuraBitmap::ClearBits() {
  std::fill(FBitmap.begin(), FBitmap.begin() + FWordCount, 0u);
}

void TKuraBitmap::SetBits() {
  std::fill(FBitmap.begin(), FBitmap.begin() + FWordCount, ~0u);
  ClearEdge();
}

}  // namespace kura
