/*
 * Converts between a blob block's on-disk image and its cached form. Read deciphers a copy of the
 * image in the blob file's scratch area and splits the 18-byte header into fields; Write packs the
 * fields back, appends the data area and enciphers the result. Setters and data writes mark the
 * block dirty so the cache writes it back.
 */
#include "engine/blobs/TKuraBlock.h"

#include <algorithm>
#include <cstring>

#include "engine/blobs/TKuraBlobFile.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

namespace {

int32_t GetI32(const unsigned char* at) {
  return static_cast<int32_t>(KuraGetInt(at, dtInteger));
}

}  // namespace

TKuraBlock::TKuraBlock(TKuraBlobFile& file)
    : TKuraBuffer(file, file.BlobBlockBufferSize()), FBlobFile(file) {}

void TKuraBlock::Copy(const TKuraBuffer& source) {
  TKuraBuffer::Copy(source);
  // The header fields are copied only when the source is also a block; any other buffer leaves
  // this block's header unchanged.
  if (const auto* block = dynamic_cast<const TKuraBlock*>(&source)) {
    FPrevNumber = block->FPrevNumber;
    FNextNumber = block->FNextNumber;
    FLength = block->FLength;
    FSignature = block->FSignature;
    FTotalLength = block->FTotalLength;
  }
}

void TKuraBlock::Initialize() {
  TKuraBuffer::Initialize();
  FPrevNumber = FNextNumber = FSignature = FTotalLength = 0;
  FLength = 0;
}

void TKuraBlock::Read(const unsigned char* diskImage) {
  const unsigned char* image = diskImage;
  // The image is deciphered in the file's scratch area, so the caller's disk image stays
  // untouched.
  if (const TKuraTableCipher* cipher = FBlobFile.Cipher()) {
    unsigned char* scratch = FBlobFile.CipherScratch();
    std::memcpy(scratch, diskImage, FBlobFile.IOBlockSize());
    cipher->Decrypt(scratch, FBlobFile.IOBlockSize());
    image = scratch;
  }
  FPrevNumber = GetI32(image);
  FNextNumber = GetI32(image + 4);
  FLength = static_cast<uint16_t>(KuraGetInt(image + 8, dtWord));
  FSignature = GetI32(image + 10);
  FTotalLength = GetI32(image + 14);
  std::memcpy(FBuffer.data(), image + HeaderBytes, FBufferSize);
}

void TKuraBlock::Write(unsigned char* diskImage) const {
  KuraPutInt(diskImage, dtInteger, FPrevNumber);
  KuraPutInt(diskImage + 4, dtInteger, FNextNumber);
  KuraPutInt(diskImage + 8, dtWord, FLength);
  KuraPutInt(diskImage + 10, dtInteger, FSignature);
  KuraPutInt(diskImage + 14, dtInteger, FTotalLength);
  std::memcpy(diskImage + HeaderBytes, FBuffer.data(), FBufferSize);
  // Enciphering comes last because header and data are enciphered together as one IOBlockSize
  // buffer.
  if (const TKuraTableCipher* cipher = FBlobFile.Cipher()) {
    cipher->Encrypt(diskImage, FBlobFile.IOBlockSize());
  }
}

void TKuraBlock::SetPrevNumber(int32_t value) {
  FPrevNumber = value;
  SetDirty();
}

void TKuraBlock::SetNextNumber(int32_t value) {
  FNextNumber = value;
  SetDirty();
}

void TKuraBlock::SetLength(uint32_t value) {
  // A Length past the data area raises 10029. For example, a BlobBlockSize of 512 allows at most
  // 494.
  CheckRange(0, value);
  FLength = static_cast<uint16_t>(value);
  SetDirty();
}

void TKuraBlock::SetSignature(int32_t value) {
  FSignature = value;
  SetDirty();
}

void TKuraBlock::SetTotalLength(int32_t value) {
  FTotalLength = value;
  SetDirty();
}

void TKuraBlock::CheckRange(uint32_t offset, uint32_t length) const {
  // Checking offset first lets `FBufferSize - offset` never wrap. With 494 bytes, offset 490 and
  // length 10 fail because 10 > 4.
  if (offset > FBufferSize || length > FBufferSize - offset) {
    KuraRaise(KURA_INVALIDBLOBLEN, {.TableName = FBlobFile.TableName()});
  }
}

void TKuraBlock::GetBlockData(uint32_t offset, uint32_t length, uint8_t* out) const {
  CheckRange(offset, length);
  if (length > 0) std::memcpy(out, FBuffer.data() + offset, length);
}

void TKuraBlock::PutBlockData(uint32_t offset, uint32_t length, const uint8_t* bytes) {
  CheckRange(offset, length);
  if (length > 0) std::memcpy(FBuffer.data() + offset, bytes, length);
  // Length becomes the end of this write even when that is before the old Length, so a shorter
  // write shrinks the block.
  FLength = static_cast<uint16_t>(offset + length);
  SetDirty();
}

void TKuraBlock::TruncateBlockData(uint32_t offset) {
  CheckRange(offset, 0);
  std::fill(FBuffer.begin() + offset, FBuffer.end(), 0);
  FLength = static_cast<uint16_t>(offset);
  SetDirty();
}

}  // namespace kura
