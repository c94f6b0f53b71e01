#include "engine/file/TKuraBufferedFile.h"

#include <algorithm>
#include <cstring>

#include "engine/error/TKuraErrorState.h"

namespace kura {

namespace {

// Ends the miss watch's read at the end of a miss, however it ends.
struct TMissScope {
  IKuraMissWatch* Watch;
  ~TMissScope() {
    if (Watch != nullptr) Watch->EndMissRead();
  }
};

// Holds a file object's section for one transfer.
class TFileSectionGuard {
 public:
  explicit TFileSectionGuard(TKuraEngineFile& file) : FFile(file) { FFile.LockFile(); }
  ~TFileSectionGuard() { FFile.UnlockFile(); }
  TFileSectionGuard(const TFileSectionGuard&) = delete;
  TFileSectionGuard& operator=(const TFileSectionGuard&) = delete;

 private:
  TKuraEngineFile& FFile;
};

}  // namespace

TKuraBufferedFile::TKuraBufferedFile(TKuraTableManager* tableManager, TKuraFileRegistry& registry)
    : TKuraEngineFile(registry), FTableManager(tableManager) {}

TKuraBufferedFile::~TKuraBufferedFile() = default;

void TKuraBufferedFile::CheckFileLimit() {
  int64_t end = HeaderSize() + (static_cast<int64_t>(IOBlocksUsed()) + 1) * IOBlockSize();
  if (end > KuraMaxFileSize) KuraRaise(KURA_TABLEFULL, {.TableName = FileName()});
}

uint32_t TKuraBufferedFile::GetMaxBufferCount() {
  return MaxBufferCountFor(32768, 8192);
}

uint32_t TKuraBufferedFile::MaxBufferCountFor(uint64_t maxBufferSize,
                                              uint32_t maxBufferCount) const {
  uint64_t count = BufferSize() == 0 ? 1 : maxBufferSize / BufferSize();
  count = std::min<uint64_t>(count, maxBufferCount);
  return static_cast<uint32_t>(std::max<uint64_t>(count, 1));
}

void TKuraBufferedFile::InitializeBuffers() {
  FCacheHits = FCacheMisses = FReads = FWrites = 0;
  FTotalReads = 0;
  FCapacity = std::max<size_t>(GetMaxBufferCount(), FBuffers.Size());
  FReadAheadBuffers = GetReadAheadBufferCount();
}

int64_t TKuraBufferedFile::BlockPosition(uint32_t bufferNum) const {
  return HeaderSize() + (static_cast<int64_t>(bufferNum) - 1) * IOBlockSize();
}

int64_t TKuraBufferedFile::GetFileSize() const {
  return HeaderSize() + static_cast<int64_t>(IOBlocksUsed()) * IOBlockSize();
}

// --- recency list and ordered list ---

void TKuraBufferedFile::Unlink(TKuraBuffer* buffer) {
  uint32_t slot = buffer->FSlot;
  uint32_t prev = FPrevSlot[slot], next = FNextSlot[slot];
  (prev != kNoSlot ? FNextSlot[prev] : FFirstBuffer) = next;
  (next != kNoSlot ? FPrevSlot[next] : FLastBuffer) = prev;
  FPrevSlot[slot] = FNextSlot[slot] = kNoSlot;
}

void TKuraBufferedFile::LinkAtHead(TKuraBuffer* buffer) {
  uint32_t slot = buffer->FSlot;
  FNextSlot[slot] = FFirstBuffer;
  FPrevSlot[slot] = kNoSlot;
  if (FFirstBuffer != kNoSlot) FPrevSlot[FFirstBuffer] = slot;
  FFirstBuffer = slot;
  if (FLastBuffer == kNoSlot) FLastBuffer = slot;
}

// Slot-only, so that a hit found by the hash lookup never waits for
// its block object here.
void TKuraBufferedFile::MoveToHead(uint32_t slot) {
  if (slot == FFirstBuffer) return;
  uint32_t prev = FPrevSlot[slot], next = FNextSlot[slot];
  (prev != kNoSlot ? FNextSlot[prev] : FFirstBuffer) = next;
  (next != kNoSlot ? FPrevSlot[next] : FLastBuffer) = prev;
  FNextSlot[slot] = FFirstBuffer;
  FPrevSlot[slot] = kNoSlot;
  FPrevSlot[FFirstBuffer] = slot;
  FFirstBuffer = slot;
}

void TKuraBufferedFile::SetNumber(TKuraBuffer* buffer, uint32_t bufferNum) {
  buffer->FNumber = bufferNum;
  FSlotNumbers[buffer->FSlot] = bufferNum;
}

void TKuraBufferedFile::InsertSorted(TKuraBuffer* buffer) {
  FBuffers.Insert(buffer->Number(), buffer);
  FBufferHash.Insert(buffer->Number(), buffer->FSlot);
}

// The cached block of that number without touching its recency, or nullptr.
TKuraBuffer* TKuraBufferedFile::CachedBlock(uint32_t bufferNum) const {
  const uint32_t slot = FBufferHash.Find(bufferNum);
  return slot == TKuraBlockHash::NoSlot ? nullptr : FPool[slot].get();
}

// Only the block itself leaves (a block object not yet numbered into the
// lists shares no entry with the one that is).
void TKuraBufferedFile::RemoveSorted(TKuraBuffer* buffer) {
  if (CachedBlock(buffer->Number()) != buffer) return;
  FBuffers.Erase(buffer->Number());
  FBufferHash.Erase(buffer->Number());
}

// Recently used blocks first (a short scan), then the hash lookup; a
// hit becomes the most recently used.
TKuraBuffer* TKuraBufferedFile::FindCached(uint32_t bufferNum) {
  TKuraBuffer* b = nullptr;
  uint32_t slot = FFirstBuffer;
  for (uint32_t i = 0, n = MRUBuffers(); slot != kNoSlot && i < n; ++i, slot = FNextSlot[slot]) {
    if (FSlotNumbers[slot] == bufferNum) {
      b = FPool[slot].get();
      break;
    }
  }
  if (b == nullptr) {
    slot = FBufferHash.Find(bufferNum);
    if (slot == TKuraBlockHash::NoSlot) return nullptr;
    b = FPool[slot].get();
    // Start both loads now; the recency list work below overlaps them.
    __builtin_prefetch(FSlotBytes[slot]);
    __builtin_prefetch(b);
    MoveToHead(slot);
    return b;
  }
  MoveToHead(b->FSlot);
  return b;
}

// --- block objects ---

TKuraBuffer* TKuraBufferedFile::NewBlock(uint32_t) {
  std::unique_ptr<TKuraBuffer> block = CreateBuffer();
  uint32_t slot;
  if (!FFreeSlots.empty()) {
    slot = FFreeSlots.back();
    FFreeSlots.pop_back();
    FPool[slot] = std::move(block);
  } else {
    slot = static_cast<uint32_t>(FPool.size());
    FPool.push_back(std::move(block));
    FNextSlot.push_back(kNoSlot);
    FPrevSlot.push_back(kNoSlot);
    FSlotNumbers.push_back(0);
    FSlotBytes.push_back(nullptr);
  }
  TKuraBuffer* b = FPool[slot].get();
  b->FSlot = slot;
  FSlotBytes[slot] = b->Data();
  SetNumber(b, 0);
  LinkAtHead(b);
  return b;
}

TKuraBuffer* TKuraBufferedFile::FindVictim(size_t limit) const {
  for (uint32_t slot = FLastBuffer; slot != kNoSlot && limit > 0; slot = FPrevSlot[slot]) {
    const TKuraBuffer* b = FPool[slot].get();
    if (!b->FIsDirty && b->FUseCount == 0) return FPool[slot].get();
    --limit;
  }
  return nullptr;
}

// A block object for a new number, at the head of the recency list and out
// of the ordered list; its bytes are left as they are.
TKuraBuffer* TKuraBufferedFile::ObtainBuffer() {
  if (FCapacity == 0) InitializeBuffers();
  if (FBuffers.Size() < FCapacity) return NewBlock(0);
  TKuraBuffer* victim = nullptr;
  if (FBufferAll) {
    if (FWriteBuffers.size() + FReadAheadBuffers < FBuffers.Size()) {
      victim = FindVictim(BufferAllSearch);
    }
  } else if (Exclusive()) {
    victim = FindVictim();
    if (victim == nullptr) {
      FlushBuffers();
      victim = FindVictim();
    }
  } else if (FWriteBuffers.size() + FReadAheadBuffers < FBuffers.Size()) {
    victim = FindVictim();
  }
  if (victim == nullptr) {
    FCapacity += std::max<uint32_t>(BufferExpand(), 1);
    return NewBlock(0);
  }
  RemoveSorted(victim);
  Unlink(victim);
  LinkAtHead(victim);
  victim->FIsDirty = victim->FWriteFlag = false;
  return victim;
}

void TKuraBufferedFile::ReleaseBlock(TKuraBuffer* buffer) {
  ++FChanges;
  RemoveSorted(buffer);
  Unlink(buffer);
  std::erase_if(FWriteBuffers, [buffer](TKuraBuffer* b) { return b == buffer; });
  FFreeSlots.push_back(buffer->FSlot);
  FPool[buffer->FSlot].reset();
}

// --- GetBuffer / PutBuffer ---

bool TKuraBufferedFile::GetBuffer(TKuraCursor* cursor, int32_t, uint32_t bufferNum, bool readAhead,
                                  int direction, TKuraBuffer*& bufferToGet) {
  bufferToGet = nullptr;
  if (bufferNum == 0) RaiseBufferCorrupt();
  if (FCapacity == 0) InitializeBuffers();
  if (bufferNum == IOBlocksUsed() + 1) {
    CheckFileLimit();
    TKuraBuffer* b = CachedBlock(bufferNum);  // a left-over of a shrunk file
    if (b != nullptr) ReleaseBlock(b);
    b = ObtainBuffer();
    SetNumber(b, bufferNum);
    b->Initialize();
    IncIOBlocksUsed();
    InsertSorted(b);
    b->FIsDirty = true;  // the file must grow even if the caller writes nothing
    ++b->FUseCount;
    ++FCacheHits;
    bufferToGet = b;
    return true;
  }
  if ((bufferToGet = PinCached(bufferNum)) != nullptr) return true;
  if (DetectForeignChange()) return false;
  TMissScope miss{FMissWatch.get()};
  uint32_t count = ReadCount(bufferNum, readAhead, direction, cursor);
  uint32_t first = direction == KuraBackward ? bufferNum - count + 1 : bufferNum;
  FRunCount = 0;  // a read that fails continues no run
  bufferToGet = ReadBlocks(first, count, bufferNum);
  if (count > 1) {
    FRunFirst = first;
    FRunCount = count;
    FRunDirection = direction;
  }
  ++FCacheMisses;
  return true;
}

bool TKuraBufferedFile::GetStridedBuffer(uint32_t bufferNum, uint32_t stride, uint32_t count,
                                         TKuraBuffer*& bufferToGet) {
  const uint32_t used = IOBlocksUsed();
  if (stride < 2 || count < 2 || bufferNum == 0 || bufferNum > used || !DirectReads() ||
      BufferSize() != IOBlockSize()) {
    return GetBuffer(nullptr, 0, bufferNum, false, KuraDirectionNone, bufferToGet);
  }
  bufferToGet = nullptr;
  if (FCapacity == 0) InitializeBuffers();
  if ((bufferToGet = PinCached(bufferNum)) != nullptr) return true;
  if (DetectForeignChange()) return false;
  TMissScope miss{FMissWatch.get()};
  uint64_t blocks = std::min<uint64_t>(count, (used - bufferNum) / stride + 1);
  blocks = std::min<uint64_t>(blocks, std::max<size_t>(FCapacity / 2, 1));
  bufferToGet = ReadBlocksStrided(bufferNum, stride, static_cast<uint32_t>(blocks));
  ++FCacheMisses;
  return true;
}

// A cached block pinned (a hit), or nullptr.
TKuraBuffer* TKuraBufferedFile::PinCached(uint32_t bufferNum) {
  TKuraBuffer* b = FindCached(bufferNum);
  if (b == nullptr) return nullptr;
  ++b->FUseCount;
  ++FCacheHits;
  return b;
}

uint32_t TKuraBufferedFile::ReadCount(uint32_t bufferNum, bool readAhead, int direction,
                                      TKuraCursor* cursor) {
  if (!readAhead || direction == KuraDirectionNone) return 1;
  uint64_t count = std::max<uint32_t>(GetReadAheadCount(cursor), 1);
  count = GrownRun(bufferNum, direction, count);
  FRunLength = static_cast<uint32_t>(count);  // before a neighbour or the end cuts it
  count = std::min<uint64_t>(count, std::max<size_t>(FCapacity, 1));
  if (direction == KuraBackward) return static_cast<uint32_t>(std::min<uint64_t>(count, bufferNum));
  uint32_t used = IOBlocksUsed();
  count = std::min<uint64_t>(count, used >= bufferNum ? used - bufferNum + 1 : 1);
  const uint32_t next = FBuffers.LowestAtOrAbove(bufferNum + 1);
  if (next != 0) count = std::min<uint64_t>(count, next - bufferNum);
  return static_cast<uint32_t>(std::max<uint64_t>(count, 1));
}

// The length of a run that continues the last one (see the header), else
// `base`.
uint64_t TKuraBufferedFile::GrownRun(uint32_t bufferNum, int direction, uint64_t base) const {
  if (FRunCount == 0 || FRunDirection != direction || FBufferAll || !DirectReads() ||
      BufferSize() != IOBlockSize()) {
    return base;
  }
  const uint64_t end = uint64_t(FRunFirst) + FRunCount;  // one past the run
  const bool continues = direction == KuraForward
                             ? bufferNum >= end && bufferNum - end < base
                             : bufferNum < FRunFirst && FRunFirst - bufferNum <= base;
  if (!continues) return base;
  const uint64_t grown = std::min<uint64_t>(uint64_t(FRunLength) * 2, FreeableBlocks());
  return std::max(grown, base);
}

// Blocks the cache can hand to a run without growing: its capacity less
// the blocks that cannot be reused (dirty or pinned).
size_t TKuraBufferedFile::FreeableBlocks() const {
  size_t kept = 0;
  for (const std::unique_ptr<TKuraBuffer>& b : FPool) {
    if (b != nullptr && (b->FIsDirty || b->FUseCount > 0)) ++kept;
  }
  return FCapacity > kept ? FCapacity - kept : 0;
}

uint32_t TKuraBufferedFile::UncachedRun(uint32_t first, uint32_t count) const {
  const uint32_t next = FBuffers.LowestAtOrAbove(first);
  if (next == first) return 0;
  if (next != 0) count = static_cast<uint32_t>(std::min<uint64_t>(count, next - first));
  return count;
}

bool TKuraBufferedFile::ReadUncached(uint32_t first, uint32_t count, unsigned char* into) {
  if (first == 0 || count == 0 || !CanReadUncached() ||
      uint64_t(first) + count - 1 > IOBlocksUsed() || UncachedRun(first, count) != count) {
    RaiseBufferCorrupt();
  }
  if (FCapacity == 0) InitializeBuffers();
  if (DetectForeignChange()) return false;
  TMissScope miss{FMissWatch.get()};
  const int64_t size = static_cast<int64_t>(count) * IOBlockSize();
  int64_t got = 0;
  {
    TFileSectionGuard section(*this);
    got = ReadAt(BlockPosition(first), into, size, true);
  }
  if (got < size) {
    if (!AcceptShortRead()) KuraRaise(KURA_READERR, {.TableName = FileName()});
    std::memset(into + got, 0, static_cast<size_t>(size - got));
  }
  ++FCacheMisses;
  ++FReads;
  FTotalReads += static_cast<uint64_t>(got);
  return true;
}

void TKuraBufferedFile::PutBuffer(TKuraBuffer* bufferToRelease) {
  if (bufferToRelease == nullptr || bufferToRelease->FUseCount == 0) RaiseBufferCorrupt();
  --bufferToRelease->FUseCount;
  if (bufferToRelease->FSlot == kNoSlot) {  // dropped from the cache while pinned
    if (bufferToRelease->FUseCount == 0) {
      std::erase_if(FOrphans, [&](const auto& b) { return b.get() == bufferToRelease; });
    }
    return;
  }
  if (bufferToRelease->FIsDirty) ++FChanges;
  if (bufferToRelease->FIsDirty && !bufferToRelease->FWriteFlag) {
    bufferToRelease->FWriteFlag = true;
    FWriteBuffers.push_back(bufferToRelease);
  }
}

// --- reading ---

// One read of `count` blocks from `first` into the read area, then the
// blocks into the cache; returns block `wanted`, pinned.
TKuraBuffer* TKuraBufferedFile::ReadBlocks(uint32_t first, uint32_t count, uint32_t wanted) {
  if (DirectReads() && BufferSize() == IOBlockSize()) return ReadBlocksDirect(first, count, wanted);
  int64_t size = static_cast<int64_t>(count) * IOBlockSize();
  if (FReadBuffer.size() < static_cast<size_t>(size)) FReadBuffer.resize(size);
  struct TReadScope {
    TKuraBufferedFile& F;
    ~TReadScope() { F.FReadSize = F.FReadFilePos = 0; }
  } scope{*this};
  FReadFilePos = BlockPosition(first);
  FReadSize = size;
  int64_t got = 0;
  {
    TFileSectionGuard section(*this);
    got = ReadAt(FReadFilePos, FReadBuffer.data(), size, true);
  }
  if (got < size) {
    if (!AcceptShortRead()) KuraRaise(KURA_READERR, {.TableName = FileName()});
    std::memset(FReadBuffer.data() + got, 0, static_cast<size_t>(size - got));
  }
  ++FReads;
  FTotalReads += static_cast<uint64_t>(got);
  TKuraBuffer* result = nullptr;
  FillFromReadArea(first, count, wanted, result);
  return result;
}

// A target for each block of the run, every block it fills pinned.
// The bytes of the blocks that keep theirs are dropped, so they all go to
// one block-sized sink at the start of the read area: the area grows (and
// is zero-filled) by one block, not by the run, the first time a file
// reads (each table open).
void TKuraBufferedFile::TargetBlocks(uint32_t first, uint32_t count) {
  for (uint32_t number = first; number < first + count; ++number) {
    TargetBlock(number, FReadBuffer.data());
  }
}

// A clean unpinned or new block is filled (and pinned); a dirty or pinned
// one keeps its bytes, its part of the read goes to `sink`.
void TKuraBufferedFile::TargetBlock(uint32_t number, unsigned char* sink) {
  const uint32_t ioSize = IOBlockSize();
  TKuraBuffer* b = CachedBlock(number);
  if (b != nullptr && (b->FIsDirty || b->FUseCount > 0)) {
    FTargets.push_back({sink, ioSize});
    FTargetBlocks.push_back(nullptr);
    return;
  }
  if (b == nullptr) {
    b = ObtainBuffer();
    SetNumber(b, number);
    InsertSorted(b);
  }
  ++b->FUseCount;
  FTargets.push_back({b->Data(), ioSize});
  FTargetBlocks.push_back(b);
}

// One scatter read of `size` bytes at `position` into the targets; what a
// short read (at the table's end) left out is zeroed. A read is short only
// when it ends before the last block it fills: the file may end before
// bytes that go to the sink (a strided read's last slots may be appended
// inside a transaction, cached and not yet in the file). Returns the bytes
// read.
int64_t TKuraBufferedFile::ReadTargets(int64_t position, int64_t size) {
  int64_t got = 0;
  {
    TFileSectionGuard section(*this);
    got = ReadScatterAt(position, FTargets.data(), FTargets.size());
  }
  if (got < size && got < FilledEnd(size) && !AcceptShortRead()) {
    KuraRaise(KURA_READERR, {.TableName = FileName()});
  }
  int64_t start = 0;
  for (const TKuraIOTarget& target : FTargets) {
    const int64_t length = static_cast<int64_t>(target.Size);
    if (got < start + length) {
      const int64_t from = std::max<int64_t>(got - start, 0);
      std::memset(static_cast<unsigned char*>(target.Data) + from, 0,
                  static_cast<size_t>(length - from));
    }
    start += length;
  }
  ++FReads;
  FTotalReads += static_cast<uint64_t>(got);
  return got;
}

// The end, in bytes from the read's start, of the last target that fills
// a block (`size` when the last target does).
int64_t TKuraBufferedFile::FilledEnd(int64_t size) const {
  int64_t end = size;
  for (size_t i = FTargets.size(); i > 0 && FTargetBlocks[i - 1] == nullptr; --i) {
    end -= static_cast<int64_t>(FTargets[i - 1].Size);
  }
  return end;
}

// Unpins the targeted blocks; with `release` they also leave the cache
// (their bytes were not read).
void TKuraBufferedFile::DropTargets(bool release) {
  for (TKuraBuffer* b : FTargetBlocks) {
    if (b == nullptr) continue;
    --b->FUseCount;
    if (release && b->FUseCount == 0) ReleaseBlock(b);
  }
  FTargets.clear();
  FTargetBlocks.clear();
}

TKuraBuffer* TKuraBufferedFile::ReadBlocksDirect(uint32_t first, uint32_t count, uint32_t wanted) {
  const int64_t size = static_cast<int64_t>(count) * IOBlockSize();
  if (FReadBuffer.size() < IOBlockSize()) FReadBuffer.resize(IOBlockSize());
  try {
    TargetBlocks(first, count);
    ReadTargets(BlockPosition(first), size);
  } catch (...) {
    DropTargets(true);
    throw;
  }
  TKuraBuffer* result = FTargetBlocks[wanted - first];
  if (result != nullptr) ++result->FUseCount;  // the caller's pin
  DropTargets(false);
  if (result == nullptr) RaiseBufferCorrupt();  // a miss never finds its block cached
  return result;
}

// Blocks first, first + stride, ... (count of them) in one read; each gap
// and each block that keeps its bytes reads into the read area, which is
// only ever a sink here. Returns block `first`, pinned.
TKuraBuffer* TKuraBufferedFile::ReadBlocksStrided(uint32_t first, uint32_t stride, uint32_t count) {
  const uint32_t ioSize = IOBlockSize();
  const size_t gap = static_cast<size_t>(stride - 1) * ioSize;
  if (FReadBuffer.size() < std::max<size_t>(gap, ioSize))
    FReadBuffer.resize(std::max<size_t>(gap, ioSize));
  const int64_t size = (static_cast<int64_t>(count - 1) * stride + 1) * ioSize;
  TKuraBuffer* result = nullptr;
  try {
    for (uint32_t k = 0; k < count; ++k) {
      if (k > 0) {
        FTargets.push_back({FReadBuffer.data(), gap});
        FTargetBlocks.push_back(nullptr);
      }
      TargetBlock(first + k * stride, FReadBuffer.data());
    }
    ReadTargets(BlockPosition(first), size);
  } catch (...) {
    DropTargets(true);
    throw;
  }
  result = FTargetBlocks.front();
  if (result != nullptr) ++result->FUseCount;  // the caller's pin
  DropTargets(false);
  if (result == nullptr) RaiseBufferCorrupt();  // a miss never finds its block cached
  return result;
}

// The wanted block first (pinned at once, so that filling the others can
// never evict it), then its neighbours. A neighbour already cached is
// refreshed only when it is clean and unpinned: newer bytes in memory win.
// If anything fails, the wanted block is unpinned again before the error
// goes on.
void TKuraBufferedFile::FillFromReadArea(uint32_t first, uint32_t count, uint32_t wanted,
                                         TKuraBuffer*& result) {
  result = FillBlock(first, wanted);
  ++result->FUseCount;
  try {
    for (uint32_t number = first; number < first + count; ++number) {
      if (number != wanted) FillBlock(first, number);
    }
  } catch (...) {
    --result->FUseCount;
    result = nullptr;
    throw;
  }
}

// Block `number` from the read area (which starts with block `first`). A
// block whose Read fails leaves the cache: its bytes are not trustworthy.
TKuraBuffer* TKuraBufferedFile::FillBlock(uint32_t first, uint32_t number) {
  const unsigned char* image =
      FReadBuffer.data() + static_cast<size_t>(number - first) * IOBlockSize();
  TKuraBuffer* b = CachedBlock(number);
  if (b != nullptr && (b->FIsDirty || b->FUseCount > 0)) return b;
  if (b == nullptr) {
    b = ObtainBuffer();
    SetNumber(b, number);
    InsertSorted(b);
  }
  try {
    b->Read(image);
  } catch (...) {
    ReleaseBlock(b);
    throw;
  }
  return b;
}

// A block written while a read covering it is in progress puts its bytes
// into the read area too, so that the read cannot bring back the old ones.
void TKuraBufferedFile::PatchReadArea(uint32_t first, const unsigned char* bytes, size_t length) {
  if (FReadSize == 0) return;
  int64_t from = std::max(BlockPosition(first), FReadFilePos);
  int64_t to =
      std::min(BlockPosition(first) + static_cast<int64_t>(length), FReadFilePos + FReadSize);
  if (from >= to) return;
  std::memcpy(FReadBuffer.data() + (from - FReadFilePos), bytes + (from - BlockPosition(first)),
              static_cast<size_t>(to - from));
}

// --- writing ---

// Exclusive files write every released dirty block in number order; shared
// files the queue in release order, where a pinned block is a fault.
std::vector<TKuraBuffer*> TKuraBufferedFile::TakeWriteQueue() {
  std::vector<TKuraBuffer*> queue;
  if (Exclusive()) {
    FBuffers.ForEach([&queue](uint32_t, TKuraBuffer* b) {
      if (b->FIsDirty && b->FUseCount == 0) queue.push_back(b);
    });
    std::erase_if(FWriteBuffers, [](TKuraBuffer* b) { return b->FUseCount == 0; });
    for (TKuraBuffer* b : queue) b->FWriteFlag = true;
    return queue;
  }
  for (TKuraBuffer* b : FWriteBuffers) {
    if (b->FUseCount > 0) RaiseBufferCorrupt();
  }
  queue.swap(FWriteBuffers);
  return queue;
}

// Write runs over gaps (files with direct reads): queued blocks a few
// blocks apart go out in one write together with the blocks between them,
// whose bytes are read from the file itself just before. Writing a file's
// own bytes back cannot change them, whatever the cache holds for those
// blocks, so only the queued blocks change, as with separate writes; a
// crash half-way leaves the gaps as they were. Nobody else writes the file
// in between: every flush of a shared table runs under its write lock, and
// an exclusive table has no other writer. Bridging pays when it saves at
// least two writes for the one read it costs.
namespace {

constexpr size_t kBridgeGapBytes = 4096;     // bytes between two queued blocks
constexpr size_t kBridgeSpanBytes = 262144;  // a bridged run from first to last block
constexpr size_t kBridgeMinPieces = 3;       // runs of consecutive blocks joined

// The end of the write run from queue[begin]: consecutive blocks, and with
// `bridge` also blocks across small gaps (then `pieces` counts the runs of
// consecutive blocks joined).
size_t RunEnd(const std::vector<TKuraBuffer*>& queue, size_t begin, bool bridge, uint32_t ioSize,
              size_t& pieces) {
  pieces = 1;
  size_t end = begin + 1;
  const uint32_t first = queue[begin]->Number();
  for (; end < queue.size(); ++end) {
    const uint32_t prior = queue[end - 1]->Number(), next = queue[end]->Number();
    if (next == prior + 1) continue;
    if (!bridge || next < prior || queue[end]->DiskImage() == nullptr ||
        size_t(next - prior - 1) * ioSize > kBridgeGapBytes ||
        size_t(next - first + 1) * ioSize > kBridgeSpanBytes) {
      break;
    }
    ++pieces;
  }
  return end;
}

}  // namespace

bool TKuraBufferedFile::HasDirtyBuffers() const {
  if (!FWriteBuffers.empty()) return true;
  bool dirty = false;
  FBuffers.ForEach([&dirty](uint32_t, TKuraBuffer* b) { dirty = dirty || b->FIsDirty; });
  return dirty;
}

bool TKuraBufferedFile::FlushBuffers() {
  std::vector<TKuraBuffer*> queue = TakeWriteQueue();
  if (queue.empty()) return false;
  const bool bridge = DirectReads() && BufferSize() == IOBlockSize();
  size_t begin = 0;
  try {
    while (begin < queue.size()) {
      size_t pieces = 1;
      size_t end = RunEnd(queue, begin, bridge && queue[begin]->DiskImage() != nullptr,
                          IOBlockSize(), pieces);
      if (pieces < kBridgeMinPieces) end = RunEnd(queue, begin, false, IOBlockSize(), pieces);
      WriteRun(queue, begin, end);
      begin = end;
    }
  } catch (...) {
    // Nothing from `begin` on reached the file: keep it dirty and queued.
    FWriteBuffers.insert(FWriteBuffers.begin(), queue.begin() + static_cast<std::ptrdiff_t>(begin),
                         queue.end());
    if (begin > 0) MarkTableWritten();
    throw;
  }
  MarkTableWritten();
  return true;
}

// One write of the blocks queue[begin, end) (consecutive numbers, or with
// gaps of unqueued blocks, see RunEnd); they are marked clean only once it
// succeeded. Blocks that are their own disk image go out straight from
// memory (a gather write), others through the write area. A run with gaps
// whose bytes cannot be read goes out as its consecutive pieces.
void TKuraBufferedFile::WriteRun(const std::vector<TKuraBuffer*>& queue, size_t begin, size_t end) {
  uint32_t ioSize = IOBlockSize();
  const uint32_t first = queue[begin]->FNumber;
  const size_t span = size_t(queue[end - 1]->FNumber - first + 1);
  if (span != end - begin) {
    // The gaps' bytes, read from the file; a failed or short read (or a
    // block without its disk image) sends the consecutive pieces instead.
    const int64_t size = static_cast<int64_t>(span) * ioSize;
    if (FWriteBuffer.size() < static_cast<size_t>(size)) FWriteBuffer.resize(size);
    int64_t got = -1;
    try {
      TFileSectionGuard section(*this);
      got = ReadAt(BlockPosition(first), FWriteBuffer.data(), size, true);
    } catch (const EKuraEngineError&) {
    }
    const bool images = std::all_of(queue.begin() + static_cast<std::ptrdiff_t>(begin),
                                    queue.begin() + static_cast<std::ptrdiff_t>(end),
                                    [](const TKuraBuffer* b) { return b->DiskImage() != nullptr; });
    if (got != size || !images) {
      for (size_t piece = begin; piece < end;) {
        size_t pieces = 1;
        const size_t next = RunEnd(queue, piece, false, ioSize, pieces);
        WriteRun(queue, piece, next);
        piece = next;
      }
      return;
    }
  }
  size_t length = (end - begin) * static_cast<size_t>(ioSize);
  FSlices.clear();
  for (size_t i = begin; i < end; ++i) {
    const unsigned char* image = queue[i]->DiskImage();
    if (image == nullptr) break;
    const uint32_t gap = i > begin ? queue[i]->FNumber - queue[i - 1]->FNumber - 1 : 0;
    if (gap > 0) {
      const size_t at = size_t(queue[i - 1]->FNumber - first + 1) * ioSize;
      FSlices.push_back({FWriteBuffer.data() + at, size_t(gap) * ioSize});
    }
    FSlices.push_back({image, ioSize});
  }
  bool direct = FSlices.size() >= end - begin;
  if (!direct) {
    if (FWriteBuffer.size() < length) FWriteBuffer.resize(length);
    for (size_t i = begin; i < end; ++i)
      queue[i]->Write(FWriteBuffer.data() + (i - begin) * ioSize);
    FSlices.assign(1, {FWriteBuffer.data(), length});
  }
  {
    TFileSectionGuard section(*this);
    WriteGatherAt(BlockPosition(first), FSlices.data(), FSlices.size());
  }
  ++FWrites;
  ++FChanges;
  for (size_t i = begin; i < end; ++i) {
    const void* image = direct ? queue[i]->DiskImage() : FWriteBuffer.data() + (i - begin) * ioSize;
    PatchReadArea(queue[i]->FNumber, static_cast<const unsigned char*>(image), ioSize);
    queue[i]->FIsDirty = queue[i]->FWriteFlag = false;
  }
}

// --- housekeeping ---

void TKuraBufferedFile::FreeBuffers() {
  ++FDrops;
  ++FChanges;
  for (std::unique_ptr<TKuraBuffer>& b : FPool) {
    if (b == nullptr || b->FUseCount == 0) continue;
    b->FSlot = kNoSlot;
    b->FIsDirty = b->FWriteFlag = false;
    FOrphans.push_back(std::move(b));
  }
  FBuffers.Clear();
  FBufferHash.Clear();
  FSlotBytes.clear();
  FWriteBuffers.clear();
  FFirstBuffer = FLastBuffer = kNoSlot;
  FPool.clear();
  FNextSlot.clear();
  FPrevSlot.clear();
  FSlotNumbers.clear();
  FFreeSlots.clear();
}

void TKuraBufferedFile::AdjustBuffers() {
  size_t maximum = GetMaxBufferCount();
  while (FBuffers.Size() > maximum) {
    TKuraBuffer* victim = FindVictim();
    if (victim == nullptr && Exclusive() && FlushBuffers()) victim = FindVictim();
    if (victim == nullptr) break;
    ReleaseBlock(victim);
  }
  FCapacity = std::max(FBuffers.Size(), maximum);
  FReadAheadBuffers = GetReadAheadBufferCount();
}

void TKuraBufferedFile::TruncateAfterHeader() {
  FreeBuffers();
  Truncate(HeaderSize());
}

void TKuraBufferedFile::CloseFile() {
  FreeBuffers();
  TKuraEngineFile::CloseFile();
}

}  // namespace kura
