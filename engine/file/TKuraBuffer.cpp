/*
 * Implements the byte work of one cached block: copies to and from other blocks and caller memory,
 * clearing, comparing, and conversion to and from the file's on-disk image. Read and Write copy
 * min(BufferSize, IOBlockSize) bytes, so the block and its disk image may differ in length.
 */
#include "engine/file/TKuraBuffer.h"

#include <algorithm>
#include <cstring>

#include "engine/file/TKuraBufferedFile.h"

namespace kura {

TKuraBuffer::TKuraBuffer(TKuraBufferedFile& bufferedFile, uint32_t bufferSize)
    : FBufferedFile(bufferedFile), FBuffer(bufferSize), FBufferSize(bufferSize) {}

TKuraBuffer::~TKuraBuffer() = default;

void TKuraBuffer::Copy(const TKuraBuffer& source) {
  // Only the shorter length is copied; the destination keeps any bytes past it.
  std::memcpy(FBuffer.data(), source.FBuffer.data(), std::min(FBufferSize, source.FBufferSize));
}

void TKuraBuffer::CopyBuffer(void* bytes) const {
  std::memcpy(bytes, FBuffer.data(), FBufferSize);
}

void TKuraBuffer::CopyToBuffer(const void* bytes) {
  std::memcpy(FBuffer.data(), bytes, FBufferSize);
}

void TKuraBuffer::Initialize() {
  std::fill(FBuffer.begin(), FBuffer.end(), 0);
}

void TKuraBuffer::Read(const unsigned char* diskImage) {
  std::memcpy(FBuffer.data(), diskImage, std::min(FBufferSize, FBufferedFile.IOBlockSize()));
}

void TKuraBuffer::Write(unsigned char* diskImage) const {
  uint32_t ioSize = FBufferedFile.IOBlockSize();
  uint32_t size = std::min(FBufferSize, ioSize);
  std::memcpy(diskImage, FBuffer.data(), size);
  // Pads a longer disk image with zeros.
  if (size < ioSize) std::memset(diskImage + size, 0, ioSize - size);
}

bool TKuraBuffer::IsEqualTo(const TKuraBuffer& other) const {
  // Vector equality also compares lengths, so blocks of different sizes never match.
  return FBuffer == other.FBuffer;
}

bool TKuraBuffer::IsEqualToBuffer(const void* bytes) const {
  return std::memcmp(FBuffer.data(), bytes, FBufferSize) == 0;
}

}  // namespace kura
