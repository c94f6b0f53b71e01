// TKuraMemoryFile: a file held in process memory, for in-memory tables and
// temporary result tables. It behaves like a disk file, including
// byte-range locks (the base class's in-process lock list); Flush does
// nothing.
//
// Storage: FFileBuffers, chunks of KuraMemoryChunkSize (65536) bytes,
// allocated zero-filled. FFileBufferSize (allocated bytes) is always
// chunks x 65536; a write first grows the chunk list to cover its end, and
// transfers are split at chunk boundaries. Shrinking releases the chunks
// past the new end and zeroes the tail of the last one, so that growing the
// file again reads zeros, never old contents.
#pragma once

#include <array>
#include <memory>

#include "engine/file/TKuraFile.h"

namespace kura {

inline constexpr int64_t KuraMemoryChunkSize = 65536;

class TKuraMemoryFile : public TKuraFile {
 public:
  explicit TKuraMemoryFile(std::string fileName) : TKuraFile(std::move(fileName)) {}

  int32_t CreateNew() override;
  int64_t ReadAt(int64_t position, void* buffer, int64_t numBytes) override;
  int64_t WriteAt(int64_t position, const void* buffer, int64_t numBytes) override;
  int32_t SetSize(int64_t size) override;

  int64_t FileBufferSize() const { return FFileBufferSize; }

 private:
  using TChunk = std::array<unsigned char, KuraMemoryChunkSize>;

  // Sets the allocated size to `size` rounded up to whole chunks; false when
  // memory ran out.
  bool ResizeFileBuffer(int64_t size);

  std::vector<std::unique_ptr<TChunk>> FFileBuffers;
  int64_t FFileBufferSize = 0;
};

}  // namespace kura
