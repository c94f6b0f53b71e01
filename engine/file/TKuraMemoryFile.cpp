/*
 * Keeps the file's bytes in a list of fixed-size chunks guarded by FFileSection; reads and writes
 * work out the chunk and the offset from the position and copy piece by piece across chunk
 * boundaries. Writes and SetSize grow the list through ResizeFileBuffer, and the logical size
 * FFileSize can lie below the allocated FFileBufferSize.
 */
#include "engine/file/TKuraMemoryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/error/TKuraErrorState.h"

namespace kura {

namespace {

// Same ceiling as the engine's maximum file size.
constexpr int64_t kMaxMemoryFileSize = 128'000'000'000;

// Turns an errno value, through KuraErrors().OSError, into the negated engine code that every
// failing method returns.
int32_t Failed(int osError) {
  return -static_cast<int32_t>(KuraErrors().OSError(osError));
}

}  // namespace

bool TKuraMemoryFile::ResizeFileBuffer(int64_t size) {
  // Rounds up to whole chunks: 70000 bytes need 2 chunks, 0 bytes none.
  size_t chunks = static_cast<size_t>((size + KuraMemoryChunkSize - 1) / KuraMemoryChunkSize);
  try {
    while (FFileBuffers.size() < chunks) FFileBuffers.push_back(std::make_unique<TChunk>());
  } catch (const std::bad_alloc&) {
    // Chunks added before the allocation failed stay, and the allocated size counts them, so
    // FFileBufferSize still matches the list.
    FFileBufferSize = static_cast<int64_t>(FFileBuffers.size()) * KuraMemoryChunkSize;
    return false;
  }
  // Shrinks the list when fewer chunks are needed; any growth has already happened above, so this
  // step never allocates.
  FFileBuffers.resize(chunks);
  FFileBufferSize = static_cast<int64_t>(chunks) * KuraMemoryChunkSize;
  return true;
}

int32_t TKuraMemoryFile::CreateNew() {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  // Releases every chunk, so the emptied file keeps none of its earlier contents.
  ResizeFileBuffer(0);
  FFileSize = 0;
  return NewHandle();
}

int64_t TKuraMemoryFile::ReadAt(int64_t position, void* buffer, int64_t numBytes) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  if (position < 0 || numBytes < 0) return Failed(EINVAL);
  // Reading at or past the end is not an error but yields 0 bytes; a read that crosses the end is
  // cut short there.
  if (position >= FFileSize) return 0;
  int64_t total = std::min(numBytes, FFileSize - position);
  auto* out = static_cast<unsigned char*>(buffer);
  for (int64_t done = 0; done < total;) {
    int64_t at = position + done;
    int64_t inChunk = at % KuraMemoryChunkSize;
    // Example: position 65530 and 10 bytes copy 6 bytes from the end of chunk 0, then 4 from the
    // start of chunk 1.
    int64_t piece = std::min(total - done, KuraMemoryChunkSize - inChunk);
    std::memcpy(out + done, FFileBuffers[at / KuraMemoryChunkSize]->data() + inChunk, piece);
    done += piece;
  }
  return total;
}

int64_t TKuraMemoryFile::WriteAt(int64_t position, const void* buffer, int64_t numBytes) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  if (position < 0 || numBytes < 0) return Failed(EINVAL);
  // Tested as a subtraction so that position + numBytes cannot overflow.
  if (position > kMaxMemoryFileSize - numBytes) return Failed(EFBIG);
  // On failure nothing is copied and FFileSize is unchanged.
  if (position + numBytes > FFileBufferSize && !ResizeFileBuffer(position + numBytes)) {
    return Failed(ENOMEM);
  }
  const auto* in = static_cast<const unsigned char*>(buffer);
  for (int64_t done = 0; done < numBytes;) {
    int64_t at = position + done;
    int64_t inChunk = at % KuraMemoryChunkSize;
    int64_t piece = std::min(numBytes - done, KuraMemoryChunkSize - inChunk);
    std::memcpy(FFileBuffers[at / KuraMemoryChunkSize]->data() + inChunk, in + done, piece);
    done += piece;
  }
  FFileSize = std::max(FFileSize, position + numBytes);
  return numBytes;
}

int32_t TKuraMemoryFile::SetSize(int64_t size) {
  std::lock_guard<std::recursive_mutex> guard(FFileSection);
  if (size < 0 || size > kMaxMemoryFileSize) return Failed(EINVAL);
  if (size < FFileSize) {
    ResizeFileBuffer(size);
    // Zeroing the tail keeps a later growth from reading old bytes: for size 70000, bytes 4464
    // onward of chunk 1 are cleared. A size on a chunk boundary, including 0, leaves no partial
    // chunk, so nothing is cleared.
    int64_t tail = size % KuraMemoryChunkSize;
    if (tail != 0) std::memset(FFileBuffers.back()->data() + tail, 0, KuraMemoryChunkSize - tail);
  } else if (!ResizeFileBuffer(size)) {
    return Failed(ENOMEM);
  }
  FFileSize = size;
  return 0;
}

}  // namespace kura
