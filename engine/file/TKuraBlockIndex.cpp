#include "engine/file/TKuraBlockIndex.h"

#include <algorithm>
#include <cstring>

namespace kura {

uint32_t TKuraBlockIndex::TChunk::LowerBound(uint32_t number) const {
  const uint32_t* first = Numbers.data() + Begin;
  return uint32_t(std::lower_bound(first, Numbers.data() + End, number) - Numbers.data());
}

// Moves the shorter side of the window by one to open `pos`, unless that
// side has no room: then the other side moves.
void TKuraBlockIndex::TChunk::InsertAt(uint32_t pos, uint32_t number, TKuraBuffer* buffer) {
  uint32_t* numbers = Numbers.data();
  TKuraBuffer** buffers = Buffers.data();
  const bool moveHead = Begin > 0 && (End == kChunk || pos - Begin < End - pos);
  if (moveHead) {
    std::memmove(numbers + Begin - 1, numbers + Begin, (pos - Begin) * sizeof(uint32_t));
    std::memmove(buffers + Begin - 1, buffers + Begin, (pos - Begin) * sizeof(TKuraBuffer*));
    --Begin;
    --pos;
  } else {
    std::memmove(numbers + pos + 1, numbers + pos, (End - pos) * sizeof(uint32_t));
    std::memmove(buffers + pos + 1, buffers + pos, (End - pos) * sizeof(TKuraBuffer*));
    ++End;
  }
  numbers[pos] = number;
  buffers[pos] = buffer;
}

void TKuraBlockIndex::TChunk::EraseAt(uint32_t pos) {
  uint32_t* numbers = Numbers.data();
  TKuraBuffer** buffers = Buffers.data();
  if (pos - Begin < End - pos - 1) {
    std::memmove(numbers + Begin + 1, numbers + Begin, (pos - Begin) * sizeof(uint32_t));
    std::memmove(buffers + Begin + 1, buffers + Begin, (pos - Begin) * sizeof(TKuraBuffer*));
    ++Begin;
  } else {
    std::memmove(numbers + pos, numbers + pos + 1, (End - pos - 1) * sizeof(uint32_t));
    std::memmove(buffers + pos, buffers + pos + 1, (End - pos - 1) * sizeof(TKuraBuffer*));
    --End;
  }
}

// Puts the window in the middle of the array (after a split).
void TKuraBlockIndex::TChunk::Center() {
  const uint32_t count = Count();
  const uint32_t begin = (kChunk - count) / 2;
  std::memmove(&Numbers[begin], &Numbers[Begin], count * sizeof(uint32_t));
  std::memmove(&Buffers[begin], &Buffers[Begin], count * sizeof(TKuraBuffer*));
  Begin = begin;
  End = begin + count;
}

// A scan asks past the top all the time (the next block of a run, appends):
// answered without the search.
size_t TKuraBlockIndex::ChunkFor(uint32_t number) const {
  if (FLast.empty() || number > FLast.back()) return FLast.size();
  return size_t(std::lower_bound(FLast.begin(), FLast.end(), number) - FLast.begin());
}

TKuraBuffer* TKuraBlockIndex::Find(uint32_t number) const {
  const size_t c = ChunkFor(number);
  if (c == FChunks.size()) return nullptr;
  const TChunk& chunk = *FChunks[c];
  const uint32_t pos = chunk.LowerBound(number);
  return pos < chunk.End && chunk.Numbers[pos] == number ? chunk.Buffers[pos] : nullptr;
}

uint32_t TKuraBlockIndex::LowestAtOrAbove(uint32_t number) const {
  const size_t c = ChunkFor(number);
  if (c == FChunks.size()) return 0;
  return FChunks[c]->Numbers[FChunks[c]->LowerBound(number)];
}

// An empty chunk at position c, its window opening at `start`.
void TKuraBlockIndex::NewChunk(size_t c, uint32_t start) {
  auto chunk = std::make_unique<TChunk>();
  chunk->Begin = chunk->End = start;
  FChunks.insert(FChunks.begin() + std::ptrdiff_t(c), std::move(chunk));
  FLast.insert(FLast.begin() + std::ptrdiff_t(c), 0);
}

// Chunk c's upper half moves to a new chunk right after it.
void TKuraBlockIndex::Split(size_t c) {
  NewChunk(c + 1, kChunk / 2);
  TChunk& low = *FChunks[c];
  TChunk& high = *FChunks[c + 1];
  const uint32_t half = low.Count() / 2;
  const uint32_t from = low.End - half;
  high.Begin = (kChunk - half) / 2;
  high.End = high.Begin + half;
  std::memcpy(&high.Numbers[high.Begin], &low.Numbers[from], half * sizeof(uint32_t));
  std::memcpy(&high.Buffers[high.Begin], &low.Buffers[from], half * sizeof(TKuraBuffer*));
  low.End = from;
  low.Center();
  FLast[c] = low.Numbers[low.End - 1];
  FLast[c + 1] = high.Numbers[high.End - 1];
}

void TKuraBlockIndex::Insert(uint32_t number, TKuraBuffer* buffer) {
  size_t c = ChunkFor(number);
  if (c == FChunks.size()) {
    // Past the last number: the last chunk takes it, or a new one whose
    // window grows upward from the bottom of its array, so that appends
    // (a growing file) never move entries.
    if (c == 0 || FChunks[c - 1]->Count() == kChunk) {
      NewChunk(c, 0);
    } else {
      --c;
    }
  } else if (FChunks[c]->Count() == kChunk) {
    if (c == 0 && number < FChunks[0]->Numbers[FChunks[0]->Begin]) {
      NewChunk(0, kChunk);  // likewise downward for a walk to the front
    } else {
      Split(c);
      if (number > FLast[c]) ++c;
    }
  }
  TChunk& chunk = *FChunks[c];
  chunk.InsertAt(chunk.LowerBound(number), number, buffer);
  FLast[c] = chunk.Numbers[chunk.End - 1];
  ++FSize;
}

bool TKuraBlockIndex::Erase(uint32_t number) {
  const size_t c = ChunkFor(number);
  if (c == FChunks.size()) return false;
  TChunk& chunk = *FChunks[c];
  const uint32_t pos = chunk.LowerBound(number);
  if (pos == chunk.End || chunk.Numbers[pos] != number) return false;
  chunk.EraseAt(pos);
  --FSize;
  if (chunk.Count() == 0) {
    FChunks.erase(FChunks.begin() + std::ptrdiff_t(c));
    FLast.erase(FLast.begin() + std::ptrdiff_t(c));
  } else {
    FLast[c] = chunk.Numbers[chunk.End - 1];
  }
  return true;
}

void TKuraBlockIndex::Clear() {
  FChunks.clear();
  FLast.clear();
  FSize = 0;
}

}  // namespace kura
