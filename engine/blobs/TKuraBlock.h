// TKuraBlock: one block of a blob file as a cached block. The 18-byte block
// header is split off into fields when the block is read; the cached bytes
// (Data(), BufferSize() = BlobBlockSize - 18) are the data area only.
//
//   | Offset | Size | Field       | Meaning                                    |
//   |--------|------|-------------|--------------------------------------------|
//   | 0      | 4    | PrevNumber  | previous block of the chain, 0 for the first|
//   | 4      | 4    | NextNumber  | next block, 0 = end of the chain            |
//   | 8      | 2    | Length      | data bytes used in this block              |
//   | 10     | 4    | Signature   | first block: the blob's signature, else 0  |
//   | 14     | 4    | TotalLength | first block: stored length of the blob     |
//   | 18     | ...  | data        | the blob's bytes in chain order            |
//
// In an encrypted table the whole block (header and data) is enciphered as
// one buffer. Read keeps every header value as found, even a lying one: the
// chain walker (TKuraBlobFile) judges them, since a cache fill must not
// throw halfway.
#pragma once

#include <cstdint>

#include "engine/file/TKuraBuffer.h"

namespace kura {

class TKuraBlobFile;

class TKuraBlock : public TKuraBuffer {
 public:
  static constexpr uint32_t HeaderBytes = 18;

  explicit TKuraBlock(TKuraBlobFile& file);

  void Copy(const TKuraBuffer& source) override;
  void Initialize() override;
  void Read(const unsigned char* diskImage) override;
  void Write(unsigned char* diskImage) const override;

  int32_t PrevNumber() const { return FPrevNumber; }
  void SetPrevNumber(int32_t value);
  int32_t NextNumber() const { return FNextNumber; }
  void SetNextNumber(int32_t value);
  uint16_t Length() const { return FLength; }
  void SetLength(uint32_t value);
  int32_t Signature() const { return FSignature; }
  void SetSignature(int32_t value);
  int32_t TotalLength() const { return FTotalLength; }
  void SetTotalLength(int32_t value);

  // Copies `length` data bytes from `offset` into `out`; 10029 when the
  // range leaves the data area.
  void GetBlockData(uint32_t offset, uint32_t length, uint8_t* out) const;
  // Stores `length` bytes at `offset`; Length becomes offset + length.
  void PutBlockData(uint32_t offset, uint32_t length, const uint8_t* bytes);
  // Length becomes `offset`; the data after it is zeroed.
  void TruncateBlockData(uint32_t offset);

 private:
  void CheckRange(uint32_t offset, uint32_t length) const;

  TKuraBlobFile& FBlobFile;
  int32_t FPrevNumber = 0;
  int32_t FNextNumber = 0;
  uint16_t FLength = 0;
  int32_t FSignature = 0;
  int32_t FTotalLength = 0;
};

}  // namespace kura
