// Fuzz target: blob chains read from arbitrary block bytes.
//
// Input: two control bytes, then the bytes of the blob file's block area.
//   byte 0 & 3   block size: 0 64, 1 128, 2 512, 3 64
//   byte 0 & 4   the table is encrypted (password "pw"): the block bytes
//                are deciphered into whatever they become
//   byte 1       the header's first free block (modulo the block count + 1)
// The block area is cut to whole blocks, at most 256; the header counts
// exactly those blocks.
//
// Every block is then tried as the first block of a chain (read with the
// signature it carries, chain length), the free chain is counted, and a
// blob is written over block 1 and read back. Engine errors are the
// expected answer to bad chains; a crash, a hang, a sanitizer report, any
// other exception or a written blob that does not read back is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/blobs/TKuraBlobFile.h"
#include "engine/crypto/TKuraMD5.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/os/TKuraMemoryOS.h"

namespace {

using namespace kura;

constexpr uint32_t kMaxBlocks = 256;
constexpr uint32_t kMaxTried = 64;

template <typename Action>
void Tolerate(Action action) {
  try {
    action();
  } catch (const EKuraEngineError&) {
  }
}

void TryEveryChain(TKuraBlobFile& file, uint32_t blocks) {
  for (uint32_t n = 1; n <= std::min(blocks, kMaxTried); ++n) {
    int32_t signature = 0;
    Tolerate([&] {
      TKuraBlock* block = file.GetBlock(n);
      signature = block->Signature();
      file.PutBlock(block);
    });
    std::vector<uint8_t> stored;
    Tolerate([&] { file.ReadChain(int32_t(n), signature, stored); });
    Tolerate([&] { file.ChainLength(int32_t(n)); });
  }
  Tolerate([&] { file.CountFreeBlocks(); });
}

// Oracle: what WriteChain accepted, ReadChain returns.
void WriteThenRead(TKuraBlobFile& file, const uint8_t* data, size_t size) {
  const std::vector<uint8_t> contents(data, data + std::min<size_t>(size, 3000));
  int32_t first = 0;
  try {
    first = file.WriteChain(file.PhysicalBlocksUsed() > 0 ? 1 : 0, 4711, contents);
  } catch (const EKuraEngineError&) {
    return;
  }
  std::vector<uint8_t> back;
  if (!file.ReadChain(first, 4711, back) || back != contents) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const int32_t kSizes[] = {64, 128, 512, 64};
  const int32_t blockSize = kSizes[data[0] & 3];
  const bool encrypted = (data[0] & 4) != 0;
  const uint32_t blocks = std::min<uint32_t>(uint32_t((size - 2) / size_t(blockSize)), kMaxBlocks);
  const TMD5Digest key = KuraMD5Text("pw");
  const TKuraTableCipher cipher(key);

  TKuraMemoryOS memory;
  TKuraFileRegistry registry(&memory);
  TKuraBlobFile file("fuzz", blockSize, registry);
  file.SetFileName("/fuzz/t.blb");
  file.SetExclusive(true);
  file.CreateBlobFile(encrypted ? &cipher : nullptr);
  if (blocks > 0) file.WriteAt(512, data + 2, int64_t(blocks) * blockSize);
  file.FileHeader().Header().NextEndingBlock = int32_t(blocks) + 1;
  file.FileHeader().Header().NextFreeBlock = int32_t(data[1] % (blocks + 1));
  file.FreeBuffers();

  TryEveryChain(file, blocks);
  WriteThenRead(file, data + 2, size - 2);
  TryEveryChain(file, file.PhysicalBlocksUsed());
  Tolerate([&] { file.FlushBlobFile(); });
  file.CloseFile();
  return 0;
}
