/*
 * Holds one blob's bytes in a vector and edits them in place. Reads copy out what lies below the
 * size, writes and truncation grow or cut the vector and set the dirty flag, and Reopen only ever
 * widens the mode.
 */
#include "engine/editing/TKuraBlobBuffer.h"

#include <algorithm>

namespace kura {

// FOldSize is declared before FBuffer, so it takes contents.size() before the vector is moved
// away.
TKuraBlobBuffer::TKuraBlobBuffer(size_t fieldPos, int32_t blockNumber, int32_t signature,
                                 uint32_t recordNumber, uint8_t openMode, bool engineAllocated,
                                 std::vector<uint8_t> contents)
    : FFieldPos(fieldPos),
      FBlockNumber(blockNumber),
      FSignature(signature),
      FRecordNumber(recordNumber),
      FOpenMode(openMode),
      FEngineAllocated(engineAllocated),
      FOldSize(uint32_t(contents.size())),
      FBuffer(std::move(contents)) {}

size_t TKuraBlobBuffer::Read(uint64_t offset, std::span<uint8_t> out) const {
  if (offset >= FBuffer.size()) return 0;
  const size_t count = std::min<uint64_t>(out.size(), FBuffer.size() - offset);
  std::copy_n(FBuffer.begin() + ptrdiff_t(offset), count, out.begin());
  return count;
}

bool TKuraBlobBuffer::Write(uint64_t offset, std::span<const uint8_t> bytes) {
  if (!Writable()) return false;
  const uint64_t end = offset + bytes.size();
  if (offset == FBuffer.size()) {
    FBuffer.insert(FBuffer.end(), bytes.begin(), bytes.end());  // no zero fill first
  } else {
    // Past the end, e.g. size 5, offset 8 and 3 bytes: resized to 11 with bytes 5 to 7 zero, then
    // copied.
    if (end > FBuffer.size()) FBuffer.resize(end, 0);
    std::copy(bytes.begin(), bytes.end(), FBuffer.begin() + ptrdiff_t(offset));
  }
  FIsDirty = true;
  return true;
}

bool TKuraBlobBuffer::Truncate(uint64_t newSize) {
  if (!Writable()) return false;
  FBuffer.resize(newSize, 0);
  FIsDirty = true;
  return true;
}

void TKuraBlobBuffer::Reopen(uint8_t openMode, bool engineAllocated) {
  if (openMode == KuraBlobReadWrite) FOpenMode = KuraBlobReadWrite;
  // Only a read-write open by the application clears the engine flag; nothing sets it again.
  if (!engineAllocated && openMode == KuraBlobReadWrite) FEngineAllocated = false;
}

}  // namespace kura
