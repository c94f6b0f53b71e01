// TKuraBlobFile: a table's blob file: the 512-byte blob header followed by
// blocks of BlobBlockSize bytes (64..65536), block n at
// 512 + (n - 1) x BlobBlockSize, cached as TKuraBlock.
//
// A blob of stored length L is a chain of blocks linked by NextNumber (and
// back by PrevNumber), each holding BlobBlockSize - 18 data bytes except
// the last; the first block carries the blob's signature and L
// (TotalLength). A chain may be longer than its blob needs: rewriting a blob
// follows its old chain, overwrites the blocks, allocates new ones only past
// the chain's end and leaves surplus blocks linked and unused.
//
// Free blocks form a chain from the header's NextFreeBlock through
// NextNumber; a free block's other header fields are zero. Allocation takes
// the head when it looks free and otherwise drops the chain and appends.
//
// Reading a chain trusts nothing on disk. Each step checks, and raises
// 8963 (blob blocks corrupt) when a check fails:
//   - block numbers are within 1..blocks in use;
//   - the first block has PrevNumber 0, TotalLength within what the file
//     could hold at all (so a lying length never sizes a huge buffer);
//   - every later block names the block before it as PrevNumber and has no
//     signature or total length: this catches loops (a block reached twice
//     names only one predecessor), links into free blocks and into other
//     chains;
//   - a block's Length does not exceed its data area.
// A chain that ends (NextNumber 0, or a block shorter than its share)
// before TotalLength bytes were gathered raises 8711.
// The walk visits at most ceil(TotalLength / (BlobBlockSize - 18)) blocks,
// so it ends on any input.
//
// Long runs of consecutive blocks bypass the block cache (a 10 MB blob is
// some 20,000 blocks of 512 bytes; the cache holds 64):
//   - reading: where a chain goes on to the next block number and none of
//     the run is cached (a cached block may be newer than the file), up to
//     RunBytes of blocks are read in one call into a scratch area, checked
//     exactly like cached blocks and copied straight to the caller;
//   - writing: the part of a chain that must be allocated, when the free
//     chain is empty and no transaction holds the writes back (BufferAll),
//     is appended at the file's end as runs of ready-made block images,
//     one gather write per RunBytes (headers from a small array, data
//     straight from the caller's bytes). The block before the run is
//     linked to it, and the header counts it, only after the run is
//     written: a failed write leaves nothing pointing at it.
// Short blobs and everything else go through the cache as before. The
// file format is the same either way.
//
// Durability (FlushBlobFile with sync): blocks are written and synced
// before the header that counts them; without sync nothing is synced. Runs
// written past the cache count as written blocks for that rule.
// HasChanges tells whether a flush has anything of this file to write: a
// table's flush forces the blob header only then, so a write that touched
// no blob does not rewrite and sync an unchanged blob header (the data
// header, always written with it, is what announces a change).
//
// Not thread-safe: the owning table manager serialises all access.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/blobs/TKuraBlock.h"
#include "engine/crypto/TKuraTableCipher.h"
#include "engine/file/TKuraBufferedFile.h"
#include "engine/format/TKuraBlobFileHeader.h"
#include "engine/format/TKuraEngineFileHeaderIO.h"

namespace kura {

// Room for a blob being read: called once with the blob's stored length,
// returns that many writable bytes (which the read fills completely).
using TKuraBlobSink = std::function<uint8_t*(size_t size)>;

class TKuraBlobFile : public TKuraBufferedFile {
 public:
  static constexpr int32_t MinBlockSize = 64;
  static constexpr int32_t MaxBlockSize = 65536;
  // Runs of at least this many blocks bypass the cache; one transfer moves
  // at most RunBytes of them.
  static constexpr uint32_t RunBlocks = 16;
  static constexpr uint32_t RunBytes = 256 * 1024;

  // 8961 when blobBlockSize is outside 64..65536.
  TKuraBlobFile(std::string tableName, int32_t blobBlockSize,
                TKuraFileRegistry& registry = KuraFileRegistry(),
                TKuraTableManager* tableManager = nullptr);
  ~TKuraBlobFile() override;

  // `cipher` (null for a plain table) must outlive the open file.
  void CreateBlobFile(const TKuraTableCipher* cipher, const TKuraEngineSignature& signature = {});
  void OpenBlobFile(const TKuraTableCipher* cipher, const TKuraEngineSignature& signature = {});
  void FlushBlobFile(bool forceHeader = false, bool sync = true);
  // A dirty header or block, or a run written past the cache, not yet flushed.
  bool HasChanges() const {
    return FFileHeader.Header().IsDirty || FRunsWritten || HasDirtyBuffers();
  }

  const std::string& TableName() const { return FTableName; }
  const TKuraTableCipher* Cipher() const { return FCipher; }
  TKuraBlobFileHeader& FileHeader() { return FFileHeader; }
  // IOBlockSize bytes the blocks decipher into while being read.
  unsigned char* CipherScratch() { return FScratch.data(); }

  // --- Buffered file shape ---
  std::unique_ptr<TKuraBuffer> CreateBuffer() override;
  [[noreturn]] void RaiseBufferCorrupt() override;
  uint32_t IOBlockSize() const override { return uint32_t(FBlockSize); }
  uint32_t BufferSize() const override { return BlobBlockBufferSize(); }
  int64_t HeaderSize() const override { return TKuraBlobFileHeader::HeaderSize; }
  uint32_t IOBlocksUsed() const override { return PhysicalBlocksUsed(); }
  void IncIOBlocksUsed() override;
  void ReadHeader() override { FFileHeader.ReadHeader(); }
  void WriteHeader() override { FFileHeader.WriteHeader(false); }
  uint32_t GetMaxBufferCount() override;
  uint32_t GetReadAheadCount(TKuraCursor*) override { return FReadAhead; }
  int32_t LastUpdateStamp() const override { return FFileHeader.Header().UpdateStamp; }
  uint32_t MRUBuffers() const override { return 4; }
  uint32_t BufferExpand() const override { return 32; }
  // Blocks read in one call with a chain's first block, whose length is not
  // known yet (default 16; the rest of a longer chain follows in one more).
  void SetFirstReadAhead(uint32_t value) { FFirstReadAhead = value; }
  // The blob-buffer settings (defaults 32768 bytes, 8192 blocks).
  void SetBufferSettings(uint64_t maxBufferSize, uint32_t maxBufferCount);

  // --- Blocks ---
  int32_t BlobBlockSize() const { return FBlockSize; }
  uint32_t BlobBlockBufferSize() const { return uint32_t(FBlockSize) - TKuraBlock::HeaderBytes; }
  uint32_t PhysicalBlocksUsed() const;
  uint32_t GetNextFreeBlockNumber() const;
  void SetNextFreeBlockNumber(int32_t value);
  // Block n pinned, reading `readAhead` blocks forward on a miss; 8963 when
  // n is 0 or past the blocks in use. Release with PutBlock.
  TKuraBlock* GetBlock(uint32_t blockNum, uint32_t readAhead = 1);
  void PutBlock(TKuraBlock* block) { PutBuffer(block); }
  // A fresh block (header zero) from the free chain or the file's end, pinned.
  TKuraBlock* AllocateBlock();
  // Returns every block of the chain starting at firstBlock to the free chain.
  void FreeChain(int32_t firstBlock);
  uint32_t CountFreeBlocks();
  // Blocks linked from firstBlock (whatever TotalLength says); 8963 on a
  // loop or a bad link.
  uint32_t ChainLength(int32_t firstBlock);

  // --- Chains ---
  // Writes `stored` with `signature` over the chain at firstBlock (0: none
  // yet; a first block is allocated unless `stored` is empty). Returns the
  // chain's first block (0 for an empty blob that never had one).
  int32_t WriteChain(int32_t firstBlock, int32_t signature, std::span<const uint8_t> stored);
  // Reads the blob at firstBlock into `stored`. False (nothing read) when
  // the first block's signature is not `signature`.
  bool ReadChain(int32_t firstBlock, int32_t signature, std::vector<uint8_t>& stored);
  // The same into the room `sink` gives (not called when nothing is read).
  bool ReadChain(int32_t firstBlock, int32_t signature, const TKuraBlobSink& sink);

 private:
  class TPinned;
  struct TWalk;
  struct TRunHead;
  void CheckBlockNumber(int64_t blockNum) const;
  uint32_t BlocksFor(uint64_t bytes) const;
  TKuraBlock* NextForWrite(TKuraBlock& current);
  void GatherChain(TKuraBlock& first, uint8_t* out);
  void Take(TWalk& walk, uint32_t number, uint32_t length, const uint8_t* data, int32_t next);
  void TakeImage(TWalk& walk, uint32_t number, uint8_t* image);
  uint32_t ReadRun(uint32_t count, TWalk& walk);
  bool ReadRaw(uint32_t first, uint32_t count);
  bool CanAppend(uint32_t count) const;
  void AppendRun(int32_t prev, int32_t signature, int32_t totalLength,
                 std::span<const uint8_t> bytes);
  void WriteRunPiece(uint32_t first, uint32_t count, const TRunHead& head,
                     std::span<const uint8_t> bytes);

  std::string FTableName;
  int32_t FBlockSize;
  TKuraEngineFileHeaderIO FHeaderIO;
  TKuraBlobFileHeader FFileHeader;
  const TKuraTableCipher* FCipher = nullptr;
  std::vector<unsigned char> FScratch;
  std::vector<uint8_t> FRunBuffer;    // block images of a run (read, or written enciphered)
  std::vector<uint8_t> FRunHeaders;   // headers of a run written from the caller's bytes
  std::vector<uint8_t> FZeros;        // the unused tail of a run's last block
  std::vector<TKuraIOSlice> FSlices;  // the gather list of a run
  bool FRunsWritten = false;          // runs written since the last flush
  uint32_t FReadAhead = 1;
  uint32_t FFirstReadAhead = 16;
  uint64_t FMaxBufferSize = 32768;
  uint32_t FMaxBufferCount = 8192;
};

}  // namespace kura
