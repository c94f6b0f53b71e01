// TKuraBufferedFile: an engine file seen as a header followed by numbered
// fixed-size blocks, with a per-file block cache. The data, index and blob
// files derive from it.
//
// File layout:
//
//   | offset                               | contents                      |
//   |--------------------------------------|-------------------------------|
//   | 0                                    | header, HeaderSize() bytes    |
//   | HeaderSize() + (n - 1) x IOBlockSize | block n (n = 1, 2, ...)       |
//
// How a derived file uses it:
//   - Header: ReadHeader()/WriteHeader() (pure here) read and write the
//     header bytes themselves with the positioned TKuraEngineFile::ReadAt
//     and WriteAt at offset 0 (they hold the file section for the transfer
//     and raise 9217/9218 naming the file). IOBlocksUsed() and
//     IncIOBlocksUsed() keep the block count in the derived header.
//   - Blocks: only through the cache. GetBuffer(..., n, ...) returns block
//     n pinned; change its bytes (Data()), call SetDirty(), and release it
//     with PutBuffer. Asking for block IOBlocksUsed() + 1 appends a new,
//     zeroed block (nothing is read). FlushBuffers writes the queued dirty
//     blocks; the derived file then writes its header. The cache never
//     writes the header and never syncs: Flush() (fdatasync) is the caller's
//     decision.
//   - Shape: IOBlockSize (on-disk bytes per block), BufferSize (bytes of a
//     cached block), CreateBuffer (the block class, which converts between
//     the two in Read/Write), RaiseBufferCorrupt and CheckFileLimit (the
//     file's own errors), MRUBuffers, BufferExpand, GetMaxBufferCount,
//     GetReadAheadBufferCount, GetReadAheadCount.
//   - Table-manager hooks: DetectForeignChange (another process changed
//     the table: drop the caches, GetBuffer returns false; by default the
//     installed IKuraMissWatch answers, which holds the table read lock
//     for the read), AcceptShortRead (the table's end may not be on disk
//     yet), MarkTableWritten.
//
// FreeBuffers while blocks are pinned (a change found at a miss in the
// middle of a walk): the pinned blocks leave the cache but stay alive
// until their last PutBuffer, so no caller is left holding freed memory.
//
// The cache: every cached block is in FBuffers (in number order, see
// TKuraBlockIndex), in FBufferHash (by number) and in the recency list
// (FFirstBuffer = most recently used). A lookup scans the first MRUBuffers()
// entries of the recency list, then looks the number up in the hash; the
// ordered list only answers questions of order. A miss reads one block, or
// with read-ahead up to GetReadAheadCount() consecutive blocks in one call.
// When the cache holds its capacity, the least recently used clean unpinned
// block is reused; exclusive files flush first when there is none (unless
// FBufferAll); shared files never write to make room and keep
// GetReadAheadBufferCount() blocks free; with no victim the capacity grows
// by BufferExpand(). Under FBufferAll (a transaction: nothing may be
// written) a clean block still gives way, since the file holds its bytes,
// but only the BufferAllSearch least recently used blocks are looked at: a
// cache of dirty blocks grows without a walk over all of them per new block.
// Any of them may go, wherever its number lies (leaving the ordered list
// moves at most half a chunk of entries).
//
// The recency list is kept in arrays indexed by the blocks' pool slots
// (FNextSlot, FPrevSlot, FSlotNumbers) rather than in the block objects:
// moving a block to the head then touches a few words of one small array
// instead of two other, cold block objects.
//
// Direct reads (DirectReads(): data files without a cipher): a miss takes
// the blocks of its run out of the cache first (new ones, or clean
// unpinned ones to refresh), pinned so that taking the next one cannot
// reuse them, and then reads the run into them with one scatter read. A
// dirty or pinned block of the run keeps its bytes; its part of the read
// goes to the read area. A read that fails drops the blocks it was to
// fill. Nothing is written between the read and the filled blocks, so the
// read area needs no patching then. A strided read (GetStridedBuffer) is
// the same with a gap between its blocks: every gap's bytes, like those of
// a dirty or pinned block, land in the read area and are dropped.
//
// Growing runs (direct reads only, outside FBufferAll): a miss that
// continues the run read last in the same direction (its block lies just
// past that run's end, within GetReadAheadCount() blocks) reads a run twice
// as long, up to the blocks the cache can give without growing: its
// capacity less the dirty and pinned blocks. Any other miss starts again
// at GetReadAheadCount(). So a long sequential scan reads (and checks for
// other processes' writes) once per cache-full of blocks, while the cache,
// and with it the scan's memory, keeps the size its settings give it.
//
// Write safety: a block is marked clean only after the write that carried
// it succeeded. A failed write raises 9218 and leaves every block that was
// not written dirty and queued, so the next FlushBuffers retries it.
// A flush that happens while a multi-block read is being distributed (to
// make room for its blocks) copies what it wrote into the read area too,
// so the read cannot bring back older bytes. A block whose Read fails
// leaves the cache, and the wanted block is never left pinned by an error.
//
// Threads: a buffered file belongs to one table manager, whose callers
// serialise all access to it; only the transfers take the shared file
// object's section.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/file/IKuraMissWatch.h"
#include "engine/file/TKuraBlockHash.h"
#include "engine/file/TKuraBlockIndex.h"
#include "engine/file/TKuraBuffer.h"
#include "engine/file/TKuraEngineFile.h"

namespace kura {

class TKuraTableManager;
class TKuraCursor;

// Engine limits the cache checks against.
inline constexpr int64_t KuraMaxFileSize = 128'000'000'000;
inline constexpr uint32_t KuraMaxRecordCount = 1'000'000'000;

enum TKuraReadDirection : int { KuraDirectionNone = 0, KuraForward = 1, KuraBackward = 2 };

class TKuraBufferedFile : public TKuraEngineFile {
 public:
  explicit TKuraBufferedFile(TKuraTableManager* tableManager = nullptr,
                             TKuraFileRegistry& registry = KuraFileRegistry());
  ~TKuraBufferedFile() override;

  // --- Shape, supplied by the derived file ---
  virtual std::unique_ptr<TKuraBuffer> CreateBuffer() = 0;
  [[noreturn]] virtual void RaiseBufferCorrupt() = 0;
  virtual uint32_t IOBlockSize() const = 0;
  virtual uint32_t BufferSize() const = 0;
  virtual int64_t HeaderSize() const = 0;
  virtual uint32_t IOBlocksUsed() const = 0;
  virtual void IncIOBlocksUsed() = 0;
  virtual void ReadHeader() = 0;
  virtual void WriteHeader() = 0;
  // Default: 9479 when one more block would pass KuraMaxFileSize.
  virtual void CheckFileLimit();
  // Default: MaxBufferCountFor(32768, 8192).
  virtual uint32_t GetMaxBufferCount();
  virtual uint32_t GetReadAheadBufferCount() { return 1; }
  virtual uint32_t GetReadAheadCount(TKuraCursor*) { return 1; }
  virtual int32_t LastUpdateStamp() const { return 0; }
  virtual uint32_t MRUBuffers() const { return 4; }
  // True when every block's cached bytes are its on-disk image (no block
  // header, no cipher): a miss then reads straight into the cache blocks.
  virtual bool DirectReads() const { return false; }
  virtual uint32_t BufferExpand() const { return 32; }

  // --- Table-manager hooks ---
  virtual bool DetectForeignChange() { return FMissWatch && FMissWatch->BeginMissRead(); }
  // The watch asked at every cache miss (shared by a table's files).
  void SetMissWatch(std::shared_ptr<IKuraMissWatch> watch) { FMissWatch = std::move(watch); }
  IKuraMissWatch* MissWatch() const { return FMissWatch.get(); }
  virtual bool AcceptShortRead() { return false; }
  virtual void MarkTableWritten() { FWrittenTo = true; }

  // --- The cache ---
  // Block `bufferNum` pinned in bufferToGet, true; false (and nullptr) when
  // DetectForeignChange dropped the caches: the caller restarts.
  // definitionPos is passed on for index pages; direction KuraForward or
  // KuraBackward with readAhead reads neighbouring blocks in the same call.
  bool GetBuffer(TKuraCursor* cursor, int32_t definitionPos, uint32_t bufferNum, bool readAhead,
                 int direction, TKuraBuffer*& bufferToGet);
  // GetBuffer for reads that step `stride` blocks at a time (every tenth
  // record, say): a miss also brings in blocks bufferNum + k x stride
  // (0 < k < count, not past the used blocks) with the same call, one
  // scatter read whose bytes between those blocks go to a scratch area, so
  // only the blocks asked for enter the cache. Files without direct reads,
  // and a stride below 2, read block bufferNum alone.
  bool GetStridedBuffer(uint32_t bufferNum, uint32_t stride, uint32_t count,
                        TKuraBuffer*& bufferToGet);
  // Unpins; a dirty block is queued for writing.
  void PutBuffer(TKuraBuffer* bufferToRelease);
  // How many blocks from `first` on (at most `count`) are not cached. A
  // caller that moves a long run of blocks straight between the file and
  // its own memory (blob chains) may do so for these only: a cached block
  // may be newer than the file.
  uint32_t UncachedRun(uint32_t first, uint32_t count) const;
  // Blocks first .. first + count - 1 straight into `into` (count x
  // IOBlockSize() bytes) with one read that leaves the cache alone: for a
  // reader that passes once over many blocks (a filter's scan of every
  // slot) and would otherwise take each block into the cache and push the
  // cache's blocks out. Only for blocks UncachedRun() reported (a cached
  // block may be newer than the file) of a file that CanReadUncached().
  // The read is a miss like any other: the miss hook runs first, and false
  // (nothing read) means it dropped the caches; the caller restarts.
  bool ReadUncached(uint32_t first, uint32_t count, unsigned char* into);
  bool CanReadUncached() const { return DirectReads() && BufferSize() == IOBlockSize(); }
  // Writes the queued blocks; true when anything was written.
  bool FlushBuffers();
  // Whether FlushBuffers would write anything: a dirty block is cached.
  bool HasDirtyBuffers() const;
  // Drops every cached block without writing.
  void FreeBuffers();
  // How often FreeBuffers ran: anything a caller remembers about cached
  // blocks (a path through them) is stale once this moved.
  uint64_t Drops() const { return FDrops; }
  // Moves whenever what the file holds for a block, or what the cache
  // holds that the file may not, can have changed: a dirty block released
  // (every write goes through one), a write to the file, a block or all
  // blocks dropped. Bytes a caller read past the cache (ReadUncached) are
  // the file's as long as this has not moved and the block is not cached.
  uint64_t Changes() const { return FChanges; }
  // Shrinks the cache to GetMaxBufferCount() after a settings change.
  void AdjustBuffers();
  // Resets the statistics, the capacity and the read-ahead reserve.
  virtual void InitializeBuffers();
  // Header plus the used blocks.
  int64_t GetFileSize() const;
  int64_t BlockPosition(uint32_t bufferNum) const;
  // Cuts the file right after the header (the file part of ClearHeader).
  void TruncateAfterHeader();
  // Drops the cached blocks without writing and closes the handle.
  void CloseFile() override;

  uint32_t CacheHits() const { return FCacheHits; }
  uint32_t CacheMisses() const { return FCacheMisses; }
  uint32_t Reads() const { return FReads; }
  uint32_t Writes() const { return FWrites; }
  uint64_t TotalReads() const { return FTotalReads; }
  size_t BufferCount() const { return FBuffers.Size(); }
  // True when block `bufferNum` is in the cache (its recency is left alone).
  bool IsCached(uint32_t bufferNum) const {
    return FBufferHash.Find(bufferNum) != TKuraBlockHash::NoSlot;
  }
  size_t Capacity() const { return FCapacity; }
  size_t QueuedCount() const { return FWriteBuffers.size(); }
  bool BufferAll() const { return FBufferAll; }
  void SetBufferAll(bool value) { FBufferAll = value; }
  bool WrittenTo() const { return FWrittenTo; }
  void SetWrittenTo(bool value) { FWrittenTo = value; }
  TKuraTableManager* TableManager() const { return FTableManager; }

 protected:
  // maxBufferSize / BufferSize(), at most maxBufferCount, at least 1.
  uint32_t MaxBufferCountFor(uint64_t maxBufferSize, uint32_t maxBufferCount) const;

 private:
  TKuraBuffer* FindCached(uint32_t bufferNum);
  TKuraBuffer* CachedBlock(uint32_t bufferNum) const;
  TKuraBuffer* NewBlock(uint32_t bufferNum);
  TKuraBuffer* ObtainBuffer();
  TKuraBuffer* FindVictim(size_t limit = SIZE_MAX) const;
  void Unlink(TKuraBuffer* buffer);
  void LinkAtHead(TKuraBuffer* buffer);
  void MoveToHead(uint32_t slot);
  void SetNumber(TKuraBuffer* buffer, uint32_t bufferNum);
  void InsertSorted(TKuraBuffer* buffer);
  void RemoveSorted(TKuraBuffer* buffer);
  void ReleaseBlock(TKuraBuffer* buffer);
  uint32_t ReadCount(uint32_t bufferNum, bool readAhead, int direction, TKuraCursor* cursor);
  uint64_t GrownRun(uint32_t bufferNum, int direction, uint64_t base) const;
  size_t FreeableBlocks() const;
  TKuraBuffer* ReadBlocks(uint32_t first, uint32_t count, uint32_t wanted);
  TKuraBuffer* ReadBlocksDirect(uint32_t first, uint32_t count, uint32_t wanted);
  TKuraBuffer* ReadBlocksStrided(uint32_t first, uint32_t stride, uint32_t count);
  TKuraBuffer* PinCached(uint32_t bufferNum);
  void TargetBlocks(uint32_t first, uint32_t count);
  void TargetBlock(uint32_t number, unsigned char* sink);
  int64_t ReadTargets(int64_t position, int64_t size);
  int64_t FilledEnd(int64_t size) const;
  void DropTargets(bool release);
  void FillFromReadArea(uint32_t first, uint32_t count, uint32_t wanted, TKuraBuffer*& result);
  TKuraBuffer* FillBlock(uint32_t first, uint32_t number);
  std::vector<TKuraBuffer*> TakeWriteQueue();
  void WriteRun(const std::vector<TKuraBuffer*>& queue, size_t begin, size_t end);
  void PatchReadArea(uint32_t first, const unsigned char* bytes, size_t length);

  TKuraTableManager* FTableManager;
  std::vector<unsigned char> FReadBuffer;
  int64_t FReadSize = 0;
  int64_t FReadFilePos = 0;
  std::vector<unsigned char> FWriteBuffer;
  std::vector<TKuraIOSlice> FSlices;  // the run being written
  // The run being read straight into the cache: a target per block, and
  // the block it fills (nullptr: a dirty or pinned block keeps its bytes,
  // its target is the read area).
  std::vector<TKuraIOTarget> FTargets;
  std::vector<TKuraBuffer*> FTargetBlocks;
  static constexpr uint32_t kNoSlot = 0xFFFFFFFF;
  // Blocks looked at for a clean victim under FBufferAll.
  static constexpr size_t BufferAllSearch = 32;
  uint32_t FFirstBuffer = kNoSlot;  // slots of the head and tail of the recency list
  uint32_t FLastBuffer = kNoSlot;
  std::vector<uint32_t> FNextSlot;
  std::vector<uint32_t> FPrevSlot;
  std::vector<uint32_t> FSlotNumbers;  // block number per slot, for the MRU scan
  std::vector<uint32_t> FFreeSlots;
  TKuraBlockIndex FBuffers;             // in number order; non-owning
  TKuraBlockHash FBufferHash;           // the same blocks by number, for hits
  std::vector<const void*> FSlotBytes;  // each slot's block bytes, for prefetching
  std::vector<TKuraBuffer*> FWriteBuffers;
  std::vector<std::unique_ptr<TKuraBuffer>> FPool;     // owns every block object, by slot
  std::vector<std::unique_ptr<TKuraBuffer>> FOrphans;  // pinned when the cache was dropped
  uint64_t FDrops = 0;
  uint64_t FChanges = 0;
  std::shared_ptr<IKuraMissWatch> FMissWatch;
  size_t FCapacity = 0;
  uint32_t FCacheHits = 0;
  uint32_t FCacheMisses = 0;
  uint32_t FReads = 0;
  uint32_t FWrites = 0;
  uint64_t FTotalReads = 0;
  uint32_t FReadAheadBuffers = 1;
  // The last run read ahead: its first block, length and direction, and
  // the length it was meant to have (a cached neighbour may cut it short).
  uint32_t FRunFirst = 0;
  uint32_t FRunCount = 0;
  uint32_t FRunLength = 0;
  int FRunDirection = KuraDirectionNone;
  bool FBufferAll = false;
  bool FWrittenTo = false;
};

}  // namespace kura
