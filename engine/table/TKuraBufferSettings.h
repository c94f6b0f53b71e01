// TKuraBufferSettings: the block-cache limits of a table's three files, in
// bytes and blocks, as the engine settings give them after clamping.
#pragma once

#include <cstdint>

namespace kura {

struct TKuraBufferSettings {
  uint64_t MaxDataBufferSize = 32768;
  uint32_t MaxDataBufferCount = 8192;
  uint64_t MaxIndexBufferSize = 65536;
  uint32_t MaxIndexBufferCount = 8192;
  uint64_t MaxBlobBufferSize = 32768;
  uint32_t MaxBlobBufferCount = 8192;
};

}  // namespace kura
