// TKuraDataHeader: the 512-byte header at offset 0 of a table's data file.
// It is never encrypted, so a table's description, version and encryption
// flag can be read without its password.
//
//   | Offset | Size | Member            | Meaning                                  |
//   |--------|------|-------------------|------------------------------------------|
//   | 0      | 4    | UpdateStamp       | signed; +1 on every header write         |
//   | 4      | 4    | (zero)            |                                          |
//   | 8      | 1    | VersionNum        | 6                                        |
//   | 9      | 16   | FileSignature     | MD5 of the engine signature text         |
//   | 25     | 4    | NextFreeRecord    | first slot of the free chain, 0 = none   |
//   | 29     | 4    | NextEndingRecord  | slots in the file + 1                    |
//   | 33     | 4    | LastRecordID      | last record ID given out                 |
//   | 37     | 4    | LastAutoIncID     | last auto-increment value given out      |
//   | 41     | 4    | RecordCount       | live records                             |
//   | 45     | 2    | RecordLength      | bytes per slot, multiple of 8, <= 65534  |
//   | 47     | 2    | FieldCount        | 1..1024                                  |
//   | 49     | 2    | BlobFieldCount    | fields of type 3, <= 256                 |
//   | 51     | 4    | BlobBlockSize     | 64..65536                                |
//   | 55     | 4    | LastBlobSignature | last blob signature given out            |
//   | 59     | 4    | IndexPageSize     | 1024..16384                              |
//   | 63     | 8    | LastUpdated       | float: TDateTime of last write - 693594  |
//   | 71     | 101  | Description       | short string, up to 100 bytes            |
//   | 172    | 1    | Encrypted         | Boolean                                  |
//   | 173    | 16   | Digest            | password check value; zero if plain      |
//   | 189    | 4    | LocaleID          | 0 = byte order, else a locale identifier |
//   | 193    | 2    | UserMajorVersion  | free for the application                 |
//   | 195    | 2    | UserMinorVersion  | free for the application                 |
//   | 197    | 1    | IsDirty           | written as it stands, ignored when read  |
//   | 198    | 314  | (zero)            |                                          |
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/crypto/TKuraMD5.h"

namespace kura {

struct TKuraDataHeader {
  static constexpr size_t Size = 512;
  static constexpr size_t DescriptionWidth = 101;

  int32_t UpdateStamp = 0;
  uint8_t VersionNum = 0;
  TMD5Digest FileSignature{};
  int32_t NextFreeRecord = 0;
  int32_t NextEndingRecord = 0;
  int32_t LastRecordID = 0;
  int32_t LastAutoIncID = 0;
  int32_t RecordCount = 0;
  uint16_t RecordLength = 0;
  uint16_t FieldCount = 0;
  uint16_t BlobFieldCount = 0;
  int32_t BlobBlockSize = 0;
  int32_t LastBlobSignature = 0;
  int32_t IndexPageSize = 0;
  double LastUpdated = 0;
  std::string Description;
  bool Encrypted = false;
  TMD5Digest Digest{};
  uint32_t LocaleID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  bool IsDirty = false;

  // Writes the 512 bytes. A description longer than 100 bytes is shortened
  // at a character boundary (it is free text, not a name).
  void Encode(std::span<uint8_t, Size> out) const;
  // Reads the 512 bytes; false when the description's length byte is out of
  // range. IsDirty is always false afterwards.
  bool Decode(std::span<const uint8_t, Size> in);
};

}  // namespace kura
