// TKuraBlockIndex: the cached blocks of a buffered file in block-number
// order. Lookups by number go through the block hash; this list answers
// what needs order: the lowest cached block at or above a number (where a
// read-ahead run must stop, which blocks a run may take straight from the
// file) and the blocks in number order (the flush order of exclusive files).
//
// A big cache (a transaction keeps every block it changed) takes blocks in
// and out anywhere in the order: a strided pass inserts between the blocks
// of an earlier one, and a victim may lie anywhere. So the list is cut into
// chunks of at most kChunk entries, each a sorted window of a fixed array:
//
//   | FChunks[c]           | Numbers[Begin..End) ascending, Buffers alike |
//   | FLast[c]             | Numbers[End - 1] of chunk c (ascending in c) |
//
// A chunk is found by binary search over FLast, the entry by binary search
// inside the chunk. Inserting or erasing moves at most kChunk / 2 entries:
// the shorter side of the window moves (the window floats in its array),
// so the lowest and highest entries, which sequential work replaces all
// the time, come and go without moving any. A full chunk splits in two
// (at an end of the whole list it starts a new one instead, its window at
// the array's end it grows from, so appends move nothing and leave full
// chunks); an empty one leaves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace kura {

class TKuraBuffer;

class TKuraBlockIndex {
 public:
  size_t Size() const { return FSize; }
  bool Empty() const { return FSize == 0; }
  // The block with `number`, or nullptr.
  TKuraBuffer* Find(uint32_t number) const;
  // `number` must not be present.
  void Insert(uint32_t number, TKuraBuffer* buffer);
  // False when `number` is not present.
  bool Erase(uint32_t number);
  void Clear();
  // The lowest number at or above `number`, or 0 when there is none.
  uint32_t LowestAtOrAbove(uint32_t number) const;
  // Calls fn(number, buffer) for every entry in number order.
  template <class TFn>
  void ForEach(TFn&& fn) const {
    for (const auto& chunk : FChunks) {
      for (uint32_t i = chunk->Begin; i < chunk->End; ++i) fn(chunk->Numbers[i], chunk->Buffers[i]);
    }
  }

  static constexpr uint32_t kChunk = 256;

 private:
  struct TChunk {
    uint32_t Begin = kChunk / 2;
    uint32_t End = kChunk / 2;
    std::array<uint32_t, kChunk> Numbers;
    std::array<TKuraBuffer*, kChunk> Buffers;
    uint32_t Count() const { return End - Begin; }
    // Position (absolute) of the first entry >= number.
    uint32_t LowerBound(uint32_t number) const;
    void InsertAt(uint32_t pos, uint32_t number, TKuraBuffer* buffer);
    void EraseAt(uint32_t pos);
    void Center();
  };

  // The first chunk whose last number is >= number (FChunks.size(): none).
  size_t ChunkFor(uint32_t number) const;
  void Split(size_t c);
  void NewChunk(size_t c, uint32_t start);

  std::vector<std::unique_ptr<TChunk>> FChunks;
  std::vector<uint32_t> FLast;
  size_t FSize = 0;
};

}  // namespace kura
