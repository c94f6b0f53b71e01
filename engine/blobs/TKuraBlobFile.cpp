#include "engine/blobs/TKuraBlobFile.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"

namespace kura {

// Keeps a block pinned for the length of a scope.
class TKuraBlobFile::TPinned {
 public:
  TPinned(TKuraBlobFile& file, TKuraBlock* block) : FFile(file), FBlock(block) {}
  ~TPinned() {
    if (FBlock) FFile.PutBlock(FBlock);
  }
  TPinned(const TPinned&) = delete;
  TPinned& operator=(const TPinned&) = delete;
  // Releases the current block and pins `next` instead.
  void Reset(TKuraBlock* next) {
    if (FBlock) FFile.PutBlock(FBlock);
    FBlock = next;
  }
  // Hands the pinned block to the caller, who releases it.
  TKuraBlock* Release() { return std::exchange(FBlock, nullptr); }
  TKuraBlock* operator->() const { return FBlock; }
  TKuraBlock& operator*() const { return *FBlock; }

 private:
  TKuraBlobFile& FFile;
  TKuraBlock* FBlock;
};

TKuraBlobFile::TKuraBlobFile(std::string tableName, int32_t blobBlockSize,
                             TKuraFileRegistry& registry, TKuraTableManager* tableManager)
    : TKuraBufferedFile(tableManager, registry),
      FTableName(std::move(tableName)),
      FBlockSize(blobBlockSize),
      FHeaderIO(*this),
      FFileHeader(FHeaderIO, FTableName) {
  if (blobBlockSize < MinBlockSize || blobBlockSize > MaxBlockSize) {
    KuraRaise(KURA_HEADERCORRUPT, {.TableName = FTableName});
  }
  FScratch.resize(size_t(blobBlockSize));
}

TKuraBlobFile::~TKuraBlobFile() = default;

// --- Lifecycle ---

void TKuraBlobFile::CreateBlobFile(const TKuraTableCipher* cipher,
                                   const TKuraEngineSignature& signature) {
  CreateFile();
  FCipher = cipher;
  FFileHeader.SetCipher(cipher);
  FFileHeader.CreateHeader(signature);
  FreeBuffers();
  InitializeBuffers();
  FlushBlobFile(true);
}

void TKuraBlobFile::OpenBlobFile(const TKuraTableCipher* cipher,
                                 const TKuraEngineSignature& signature) {
  OpenFile();
  FCipher = cipher;
  FFileHeader.Open(signature, cipher);
  const int64_t blocksInFile = (GetSize() - HeaderSize()) / FBlockSize;
  const TKuraBlobHeader& header = FFileHeader.Header();
  if (header.NextEndingBlock < 1 || header.NextEndingBlock - 1 > blocksInFile ||
      header.NextFreeBlock < 0 || header.NextFreeBlock >= header.NextEndingBlock) {
    KuraRaise(KURA_HEADERCORRUPT, {.TableName = FTableName});
  }
  FreeBuffers();
  InitializeBuffers();
}

void TKuraBlobFile::FlushBlobFile(bool forceHeader, bool sync) {
  if (FlushBuffers() && sync) Flush();  // blocks durable before the header counts them
  if (FFileHeader.WriteHeader(forceHeader) && sync) Flush();
}

// --- Shape ---

std::unique_ptr<TKuraBuffer> TKuraBlobFile::CreateBuffer() {
  return std::make_unique<TKuraBlock>(*this);
}

void TKuraBlobFile::RaiseBufferCorrupt() {
  KuraRaise(KURA_MEMOCORRUPT, {.TableName = FTableName});
}

void TKuraBlobFile::IncIOBlocksUsed() {
  ++FFileHeader.Header().NextEndingBlock;
  FFileHeader.Header().IsDirty = true;
}

uint32_t TKuraBlobFile::GetMaxBufferCount() {
  return MaxBufferCountFor(FMaxBufferSize, FMaxBufferCount);
}

void TKuraBlobFile::SetBufferSettings(uint64_t maxBufferSize, uint32_t maxBufferCount) {
  FMaxBufferSize = maxBufferSize;
  FMaxBufferCount = maxBufferCount;
  AdjustBuffers();
}

// --- Blocks ---

uint32_t TKuraBlobFile::PhysicalBlocksUsed() const {
  const int32_t ending = FFileHeader.Header().NextEndingBlock;
  return ending > 0 ? uint32_t(ending - 1) : 0;
}

uint32_t TKuraBlobFile::GetNextFreeBlockNumber() const {
  const int32_t next = FFileHeader.Header().NextFreeBlock;
  return next != 0 ? uint32_t(next) : PhysicalBlocksUsed() + 1;
}

void TKuraBlobFile::SetNextFreeBlockNumber(int32_t value) {
  TKuraBlobHeader& header = FFileHeader.Header();
  if (header.NextFreeBlock == value) return;
  header.NextFreeBlock = value;
  header.IsDirty = true;
}

void TKuraBlobFile::CheckBlockNumber(int64_t blockNum) const {
  if (blockNum <= 0 || blockNum > int64_t(PhysicalBlocksUsed())) {
    KuraRaise(KURA_MEMOCORRUPT, {.TableName = FTableName});
  }
}

uint32_t TKuraBlobFile::BlocksFor(uint64_t bytes) const {
  const uint64_t area = BlobBlockBufferSize();
  return uint32_t(std::min<uint64_t>((bytes + area - 1) / area, 0xFFFFFFFFu));
}

TKuraBlock* TKuraBlobFile::GetBlock(uint32_t blockNum, uint32_t readAhead) {
  FReadAhead = std::max<uint32_t>(readAhead, 1);
  // A foreign change drops the caches and may re-read the header: the block
  // is checked again and asked for once more.
  TKuraBuffer* buffer = nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (blockNum != PhysicalBlocksUsed() + 1) CheckBlockNumber(blockNum);
    if (GetBuffer(nullptr, 0, blockNum, readAhead > 1, KuraForward, buffer)) {
      return static_cast<TKuraBlock*>(buffer);
    }
  }
  KuraRaise(KURA_MEMOCORRUPT, {.TableName = FTableName});
}

TKuraBlock* TKuraBlobFile::AllocateBlock() {
  const uint32_t used = PhysicalBlocksUsed();
  const uint32_t head = GetNextFreeBlockNumber();
  if (head <= used) {
    TPinned block(*this, GetBlock(head));
    const bool looksFree =
        block->PrevNumber() == 0 && block->Signature() == 0 && block->TotalLength() == 0;
    const int32_t next = block->NextNumber();
    if (looksFree) {
      SetNextFreeBlockNumber(next > 0 && uint32_t(next) <= used && uint32_t(next) != head ? next
                                                                                          : 0);
      block->Initialize();
      block->SetDirty();
      return block.Release();
    }
  }
  SetNextFreeBlockNumber(0);  // a broken free chain is dropped, never followed
  return GetBlock(used + 1);
}

void TKuraBlobFile::FreeChain(int32_t firstBlock) {
  if (firstBlock == 0) return;
  const uint32_t length = ChainLength(firstBlock);  // validates before changing anything
  int32_t n = firstBlock;
  for (uint32_t i = 0; i < length; ++i) {
    TPinned block(*this, GetBlock(uint32_t(n)));
    const int32_t next = block->NextNumber();
    block->Initialize();
    block->SetNextNumber(FFileHeader.Header().NextFreeBlock);
    SetNextFreeBlockNumber(n);
    n = next;
  }
}

uint32_t TKuraBlobFile::CountFreeBlocks() {
  const uint32_t used = PhysicalBlocksUsed();
  uint32_t count = 0;
  int32_t n = FFileHeader.Header().NextFreeBlock;
  while (n > 0 && uint32_t(n) <= used && count < used) {
    TPinned block(*this, GetBlock(uint32_t(n)));
    ++count;
    n = block->NextNumber();
  }
  return count;
}

uint32_t TKuraBlobFile::ChainLength(int32_t firstBlock) {
  if (firstBlock == 0) return 0;
  CheckBlockNumber(firstBlock);
  TPinned block(*this, GetBlock(uint32_t(firstBlock)));
  if (block->PrevNumber() != 0) RaiseBufferCorrupt();
  uint32_t length = 1;
  int32_t current = firstBlock;
  while (block->NextNumber() != 0) {
    const int32_t next = block->NextNumber();
    CheckBlockNumber(next);
    if (++length > PhysicalBlocksUsed()) RaiseBufferCorrupt();
    block.Reset(GetBlock(uint32_t(next)));
    if (block->PrevNumber() != current || block->Signature() != 0) RaiseBufferCorrupt();
    current = next;
  }
  return length;
}

// --- Chains ---

// The block after `current` for writing: its existing successor (checked)
// or a newly allocated and linked block.
TKuraBlock* TKuraBlobFile::NextForWrite(TKuraBlock& current) {
  const int32_t next = current.NextNumber();
  const auto number = int32_t(current.Number());
  if (next != 0) {
    CheckBlockNumber(next);
    TKuraBlock* block = GetBlock(uint32_t(next));
    if (block->PrevNumber() != number || block->Signature() != 0) {
      PutBlock(block);
      RaiseBufferCorrupt();
    }
    block->SetTotalLength(0);
    return block;
  }
  TKuraBlock* block = AllocateBlock();
  block->SetPrevNumber(number);
  current.SetNextNumber(int32_t(block->Number()));
  return block;
}

int32_t TKuraBlobFile::WriteChain(int32_t firstBlock, int32_t signature,
                                  std::span<const uint8_t> stored) {
  if (stored.size() > size_t(std::numeric_limits<int32_t>::max())) {
    KuraRaise(KURA_INVALIDBLOBLEN, {.TableName = FTableName});
  }
  if (firstBlock == 0 && stored.empty()) return 0;
  TPinned block(*this, firstBlock == 0 ? AllocateBlock() : nullptr);
  if (firstBlock != 0) {
    CheckBlockNumber(firstBlock);
    block.Reset(GetBlock(uint32_t(firstBlock)));
    if (block->PrevNumber() != 0) RaiseBufferCorrupt();
  }
  const auto first = int32_t(block->Number());
  block->SetSignature(signature);
  block->SetTotalLength(int32_t(stored.size()));
  const uint32_t area = BlobBlockBufferSize();
  size_t done = 0;
  do {
    const auto piece = uint32_t(std::min<size_t>(area, stored.size() - done));
    block->PutBlockData(0, piece, stored.data() + done);
    if (piece < area) block->TruncateBlockData(piece);
    done += piece;
    if (done < stored.size()) block.Reset(NextForWrite(*block));
  } while (done < stored.size());
  return first;
}

bool TKuraBlobFile::ReadChain(int32_t firstBlock, int32_t signature, std::vector<uint8_t>& stored) {
  stored.clear();
  if (firstBlock == 0) return true;
  CheckBlockNumber(firstBlock);
  TPinned first(*this, GetBlock(uint32_t(firstBlock), FFirstReadAhead));
  if (first->Signature() != signature) return false;
  const int32_t total = first->TotalLength();
  if (first->PrevNumber() != 0 || total < 0 || BlocksFor(uint64_t(total)) > PhysicalBlocksUsed()) {
    RaiseBufferCorrupt();
  }
  if (total > 0) GatherChain(*first, stored);
  return true;
}

void TKuraBlobFile::GatherChain(TKuraBlock& first, std::vector<uint8_t>& stored) {
  const auto total = size_t(first.TotalLength());
  const uint32_t area = BlobBlockBufferSize();
  stored.resize(total);
  TPinned block(*this, nullptr);
  TKuraBlock* current = &first;
  size_t done = 0;
  while (true) {
    if (current->Length() > area) RaiseBufferCorrupt();
    const size_t want = std::min<size_t>(area, total - done);
    const size_t have = std::min<size_t>(current->Length(), want);
    current->GetBlockData(0, uint32_t(have), stored.data() + done);
    done += have;
    if (done == total) return;
    const int32_t next = current->NextNumber();
    if (have < want || next == 0) KuraRaise(KURA_ENDOFBLOB, {.TableName = FTableName});
    CheckBlockNumber(next);
    const auto number = int32_t(current->Number());
    block.Reset(GetBlock(uint32_t(next), BlocksFor(total - done)));
    current = &*block;
    if (current->PrevNumber() != number || current->Signature() != 0 ||
        current->TotalLength() != 0) {
      RaiseBufferCorrupt();
    }
  }
}

}  // namespace kura
