// TKuraIndexHeader: the 512-byte header at offset 0 of a table's index file.
// In an encrypted table the 512 bytes are enciphered as one buffer.
//
//   | Offset | Size | Member         | Meaning                                    |
//   |--------|------|----------------|--------------------------------------------|
//   | 0      | 4    | UpdateStamp    | +1 on every header write                   |
//   | 4      | 4    | (zero)         |                                            |
//   | 8      | 1    | VersionNum     | 6                                          |
//   | 9      | 16   | FileSignature  | as in the data header                      |
//   | 25     | 4    | NextFreePage   | first page of the free chain, 0 = none     |
//   | 29     | 4    | NextEndingPage | pages in the file + 1                      |
//   | 33     | 1    | IndexCount     | secondary indexes, 0..30                   |
//   | 34     | 128  | RootPages      | 32 x 4: root page of index slot i          |
//   | 162    | 128  | DataRootPages  | 32 x 4: only slot 31 (full-text params)    |
//   | 290    | 1    | IsDirty        | written as it stands, ignored when read    |
//   | 291    | 221  | (zero)         |                                            |
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/crypto/TKuraMD5.h"

namespace kura {

struct TKuraIndexHeader {
  static constexpr size_t Size = 512;
  static constexpr size_t SlotCount = 32;

  int32_t UpdateStamp = 0;
  uint8_t VersionNum = 0;
  TMD5Digest FileSignature{};
  int32_t NextFreePage = 0;
  int32_t NextEndingPage = 0;
  uint8_t IndexCount = 0;
  std::array<int32_t, SlotCount> RootPages{};
  std::array<int32_t, SlotCount> DataRootPages{};
  bool IsDirty = false;

  void Encode(std::span<uint8_t, Size> out) const;
  // IsDirty is always false afterwards.
  void Decode(std::span<const uint8_t, Size> in);
};

}  // namespace kura
