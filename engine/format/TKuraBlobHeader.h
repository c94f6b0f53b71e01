// TKuraBlobHeader: the 512-byte header at offset 0 of a table's blob file.
// In an encrypted table the 512 bytes are enciphered as one buffer.
//
//   | Offset | Size | Member          | Meaning                                 |
//   |--------|------|-----------------|-----------------------------------------|
//   | 0      | 4    | UpdateStamp     | +1 on every header write                |
//   | 4      | 4    | (zero)          |                                         |
//   | 8      | 1    | VersionNum      | 6                                       |
//   | 9      | 16   | FileSignature   | as in the data header                   |
//   | 25     | 4    | NextFreeBlock   | first block of the free chain, 0 = none |
//   | 29     | 4    | NextEndingBlock | blocks in the file + 1                  |
//   | 33     | 1    | IsDirty         | written as it stands, ignored when read |
//   | 34     | 478  | (zero)          |                                         |
#pragma once

#include <cstdint>
#include <span>

#include "engine/crypto/TKuraMD5.h"

namespace kura {

struct TKuraBlobHeader {
  static constexpr size_t Size = 512;

  int32_t UpdateStamp = 0;
  uint8_t VersionNum = 0;
  TMD5Digest FileSignature{};
  int32_t NextFreeBlock = 0;
  int32_t NextEndingBlock = 0;
  bool IsDirty = false;

  void Encode(std::span<uint8_t, Size> out) const;
  // IsDirty is always false afterwards.
  void Decode(std::span<const uint8_t, Size> in);
};

}  // namespace kura
