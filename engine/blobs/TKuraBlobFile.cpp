#include "engine/blobs/TKuraBlobFile.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/types/KuraValueCodec.h"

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
  const bool blocks = FlushBuffers();
  const bool runs = std::exchange(FRunsWritten, false);
  if ((blocks || runs) && sync) Flush();  // blocks durable before the header counts them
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

// What the blocks of an appended run carry besides their data: the block
// before the run (0 when the run starts the chain) and, for a chain's first
// block, the signature and stored length.
struct TKuraBlobFile::TRunHead {
  int32_t Prev = 0;
  int32_t Signature = 0;
  int32_t TotalLength = 0;
  bool Ends = false;  // the piece being written holds the run's last block
};

// A run can be appended past the cache: long enough, nothing held back for
// a transaction, no free block to take first, no cached block in the way.
bool TKuraBlobFile::CanAppend(uint32_t count) const {
  return count >= RunBlocks && !BufferAll() && FFileHeader.Header().NextFreeBlock == 0 &&
         UncachedRun(PhysicalBlocksUsed() + 1, count) == count;
}

int32_t TKuraBlobFile::WriteChain(int32_t firstBlock, int32_t signature,
                                  std::span<const uint8_t> stored) {
  if (stored.size() > size_t(std::numeric_limits<int32_t>::max())) {
    KuraRaise(KURA_INVALIDBLOBLEN, {.TableName = FTableName});
  }
  if (firstBlock == 0 && stored.empty()) return 0;
  const auto total = int32_t(stored.size());
  if (firstBlock == 0 && CanAppend(BlocksFor(stored.size()))) {
    const auto first = int32_t(PhysicalBlocksUsed() + 1);
    AppendRun(0, signature, total, stored);
    return first;
  }
  TPinned block(*this, firstBlock == 0 ? AllocateBlock() : nullptr);
  if (firstBlock != 0) {
    CheckBlockNumber(firstBlock);
    block.Reset(GetBlock(uint32_t(firstBlock)));
    if (block->PrevNumber() != 0) RaiseBufferCorrupt();
  }
  const auto first = int32_t(block->Number());
  block->SetSignature(signature);
  block->SetTotalLength(total);
  const uint32_t area = BlobBlockBufferSize();
  size_t done = 0;
  do {
    const auto piece = uint32_t(std::min<size_t>(area, stored.size() - done));
    block->PutBlockData(0, piece, stored.data() + done);
    if (piece < area) block->TruncateBlockData(piece);
    done += piece;
    if (done == stored.size()) break;
    if (block->NextNumber() == 0 && CanAppend(BlocksFor(stored.size() - done))) {
      const auto next = int32_t(PhysicalBlocksUsed() + 1);
      AppendRun(int32_t(block->Number()), 0, 0, stored.subspan(done));
      block->SetNextNumber(next);
      break;
    }
    block.Reset(NextForWrite(*block));
  } while (true);
  return first;
}

// Appends `bytes` as blocks PhysicalBlocksUsed() + 1 on, each naming its
// neighbours, in transfers of at most RunBytes; the header counts them
// once all are written.
void TKuraBlobFile::AppendRun(int32_t prev, int32_t signature, int32_t totalLength,
                              std::span<const uint8_t> bytes) {
  const uint32_t count = BlocksFor(bytes.size());
  const uint32_t first = PhysicalBlocksUsed() + 1;
  if (HeaderSize() + (int64_t(first) - 1 + count) * IOBlockSize() > KuraMaxFileSize) {
    KuraRaise(KURA_TABLEFULL, {.TableName = FileName()});
  }
  const uint32_t perWrite = std::max<uint32_t>(RunBytes / IOBlockSize(), 1);
  const uint32_t area = BlobBlockBufferSize();
  TRunHead head{prev, signature, totalLength};
  for (uint32_t done = 0; done < count; done += perWrite) {
    const uint32_t n = std::min(perWrite, count - done);
    const size_t from = size_t(done) * area;
    head.Ends = done + n == count;
    WriteRunPiece(first + done, n, head,
                  bytes.subspan(from, std::min(bytes.size() - from, size_t(n) * area)));
    head = {int32_t(first + done + n - 1), 0, 0, false};
  }
  for (uint32_t i = 0; i < count; ++i) IncIOBlocksUsed();
  FRunsWritten = true;
  MarkTableWritten();
}

// One transfer of `count` blocks from `first` holding `bytes`.
void TKuraBlobFile::WriteRunPiece(uint32_t first, uint32_t count, const TRunHead& head,
                                  std::span<const uint8_t> bytes) {
  const uint32_t area = BlobBlockBufferSize();
  const uint32_t io = IOBlockSize();
  FRunHeaders.resize(size_t(count) * TKuraBlock::HeaderBytes);
  if (FCipher != nullptr) FRunBuffer.resize(size_t(count) * io);
  if (FZeros.size() < area) FZeros.assign(area, 0);
  FSlices.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t number = first + i;
    const size_t from = size_t(i) * area;
    const auto piece = uint32_t(std::min<size_t>(area, bytes.size() - from));
    const bool end = head.Ends && i + 1 == count;
    uint8_t* h = FRunHeaders.data() + size_t(i) * TKuraBlock::HeaderBytes;
    KuraPutInt(h, dtInteger, i == 0 ? head.Prev : int32_t(number - 1));
    KuraPutInt(h + 4, dtInteger, end ? 0 : int32_t(number + 1));
    KuraPutInt(h + 8, dtWord, piece);
    KuraPutInt(h + 10, dtInteger, i == 0 ? head.Signature : 0);
    KuraPutInt(h + 14, dtInteger, i == 0 ? head.TotalLength : 0);
    if (FCipher != nullptr) {
      uint8_t* image = FRunBuffer.data() + size_t(i) * io;
      std::memcpy(image, h, TKuraBlock::HeaderBytes);
      std::memcpy(image + TKuraBlock::HeaderBytes, bytes.data() + from, piece);
      std::memset(image + TKuraBlock::HeaderBytes + piece, 0, area - piece);
      FCipher->Encrypt(image, io);
      continue;
    }
    FSlices.push_back({h, TKuraBlock::HeaderBytes});
    FSlices.push_back({bytes.data() + from, piece});
    if (piece < area) FSlices.push_back({FZeros.data(), area - piece});
  }
  if (FCipher != nullptr) FSlices.assign(1, {FRunBuffer.data(), size_t(count) * io});
  LockFile();
  try {
    WriteGatherAt(BlockPosition(first), FSlices.data(), FSlices.size());
  } catch (...) {
    UnlockFile();
    throw;
  }
  UnlockFile();
}

bool TKuraBlobFile::ReadChain(int32_t firstBlock, int32_t signature, std::vector<uint8_t>& stored) {
  stored.clear();
  return ReadChain(firstBlock, signature, [&stored](size_t size) {
    stored.resize(size);
    return stored.data();
  });
}

bool TKuraBlobFile::ReadChain(int32_t firstBlock, int32_t signature, const TKuraBlobSink& sink) {
  if (firstBlock == 0) return true;
  CheckBlockNumber(firstBlock);
  TPinned first(*this, GetBlock(uint32_t(firstBlock), FFirstReadAhead));
  if (first->Signature() != signature) return false;
  const int32_t total = first->TotalLength();
  if (first->PrevNumber() != 0 || total < 0 || BlocksFor(uint64_t(total)) > PhysicalBlocksUsed()) {
    RaiseBufferCorrupt();
  }
  if (total > 0) GatherChain(*first, sink(size_t(total)));
  return true;
}

// Where a chain walk stands: the block taken last, the block it names
// next, the bytes gathered of Total into Out.
struct TKuraBlobFile::TWalk {
  int32_t Current = 0;
  int32_t Next = 0;
  size_t Done = 0;
  size_t Total = 0;
  uint8_t* Out = nullptr;
};

// Copies a block's share of the blob; a block shorter than its share, or
// the chain's end, before Total bytes is 8711.
void TKuraBlobFile::Take(TWalk& walk, uint32_t number, uint32_t length, const uint8_t* data,
                         int32_t next) {
  const uint32_t area = BlobBlockBufferSize();
  if (length > area) RaiseBufferCorrupt();
  const size_t want = std::min<size_t>(area, walk.Total - walk.Done);
  const size_t have = std::min<size_t>(length, want);
  if (have > 0) std::memcpy(walk.Out + walk.Done, data, have);
  walk.Done += have;
  walk.Current = int32_t(number);
  walk.Next = next;
  if (walk.Done < walk.Total && (have < want || next == 0)) {
    KuraRaise(KURA_ENDOFBLOB, {.TableName = FTableName});
  }
}

void TKuraBlobFile::GatherChain(TKuraBlock& first, uint8_t* out) {
  TWalk walk{0, 0, 0, size_t(first.TotalLength()), out};
  Take(walk, first.Number(), first.Length(), first.Data(), first.NextNumber());
  TPinned block(*this, nullptr);
  while (walk.Done < walk.Total) {
    CheckBlockNumber(walk.Next);
    const uint32_t left = BlocksFor(walk.Total - walk.Done);
    if (left >= RunBlocks && walk.Next == walk.Current + 1) {
      const uint32_t onFile = PhysicalBlocksUsed() - uint32_t(walk.Next) + 1;
      const uint32_t run = UncachedRun(uint32_t(walk.Next), std::min(left, onFile));
      if (run >= RunBlocks && ReadRun(run, walk) > 0) continue;
    }
    block.Reset(GetBlock(uint32_t(walk.Next), left));
    if (block->PrevNumber() != walk.Current || block->Signature() != 0 ||
        block->TotalLength() != 0) {
      RaiseBufferCorrupt();
    }
    Take(walk, block->Number(), block->Length(), block->Data(), block->NextNumber());
  }
}

// Blocks walk.Next on, at most `count` of them (none cached, all in use),
// read past the cache while the chain runs on to the next number. Returns
// the blocks taken; 0 when another process changed the table (the caches
// were dropped and the cached walk takes over).
uint32_t TKuraBlobFile::ReadRun(uint32_t count, TWalk& walk) {
  const uint32_t io = IOBlockSize();
  const uint32_t perRead = std::max<uint32_t>(RunBytes / io, 1);
  // A chain that leaves the run early wastes at most the first, short read.
  uint32_t span = std::min(RunBlocks, perRead);
  uint32_t taken = 0;
  while (taken < count) {
    const auto first = uint32_t(walk.Next);
    const uint32_t n = std::min(span, count - taken);
    span = std::min(span * 2, perRead);
    if (!ReadRaw(first, n)) return taken;
    for (uint32_t i = 0; i < n; ++i) {
      TakeImage(walk, first + i, FRunBuffer.data() + size_t(i) * io);
      ++taken;
      if (walk.Done == walk.Total || walk.Next != int32_t(first + i + 1)) return taken;
    }
  }
  return taken;
}

// One read of `count` blocks from `first` into the run area, under the
// table's miss protocol. False when a foreign change dropped the caches.
bool TKuraBlobFile::ReadRaw(uint32_t first, uint32_t count) {
  if (DetectForeignChange()) return false;
  struct TMissScope {
    IKuraMissWatch* Watch;
    ~TMissScope() {
      if (Watch != nullptr) Watch->EndMissRead();
    }
  } miss{MissWatch()};
  const int64_t size = int64_t(count) * IOBlockSize();
  if (FRunBuffer.size() < size_t(size)) FRunBuffer.resize(size_t(size));
  LockFile();
  int64_t got = 0;
  try {
    got = ReadAt(BlockPosition(first), FRunBuffer.data(), size, true);
  } catch (...) {
    UnlockFile();
    throw;
  }
  UnlockFile();
  if (got < size) {
    if (!AcceptShortRead()) KuraRaise(KURA_READERR, {.TableName = FileName()});
    std::memset(FRunBuffer.data() + got, 0, size_t(size - got));
  }
  return true;
}

// A block of a run as read: deciphered in place, checked like a cached
// block (it must name the block before it, carry no signature or total
// length), its share taken.
void TKuraBlobFile::TakeImage(TWalk& walk, uint32_t number, uint8_t* image) {
  if (FCipher != nullptr) FCipher->Decrypt(image, IOBlockSize());
  const auto prev = int32_t(KuraGetInt(image, dtInteger));
  const auto next = int32_t(KuraGetInt(image + 4, dtInteger));
  const auto length = uint32_t(KuraGetInt(image + 8, dtWord));
  if (prev != walk.Current || KuraGetInt(image + 10, dtInteger) != 0 ||
      KuraGetInt(image + 14, dtInteger) != 0) {
    RaiseBufferCorrupt();
  }
  Take(walk, number, length, image + TKuraBlock::HeaderBytes, next);
}

}  // namespace kura
