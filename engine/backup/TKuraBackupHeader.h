// TKuraBackupHeader: the head of a database backup file, written and read
// sequentially (little-endian; a short text is one length byte and at most
// 255 bytes of UTF-8, cut at a character boundary when longer):
//
//   | order | size        | contents                                       |
//   |-------|-------------|------------------------------------------------|
//   | 1     | 16          | MD5 digest of the engine signature text        |
//   | 2     | 8           | version, fixed point with 4 decimals: 45000    |
//   | 3     | 8           | creation time, TDateTime (local time)          |
//   | 4     | short text  | description                                    |
//   | 5     | 4           | table count T                                  |
//   | 6     | T x short   | table names, without folder or data extension  |
//
// Reading checks the signature (the current engine signature or the
// default one), the version (1 .. 45000) and the table count (0 .. 4095,
// the most tables a lock file can name): anything else is 12036 naming the
// backup file, so a foreign or damaged file never drives the reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/file/TKuraEngineFile.h"
#include "engine/format/KuraFormatVersion.h"
#include "engine/types/KuraDateTime.h"

namespace kura {

struct TKuraBackupHeader {
  static constexpr int64_t Version = 45000;
  static constexpr uint32_t MaxTables = 4095;

  TMD5Digest Signature{};
  int64_t FormatVersion = Version;
  TDateTime Created = 0;
  std::string Description;
  std::vector<std::string> TableNames;

  void Write(TKuraEngineFile& file) const;
  // Raises 12036 naming `backupName` for a file that is not a backup.
  void Read(TKuraEngineFile& file, const TKuraEngineSignature& signature,
            const std::string& backupName);
};

// Sequential little-endian pieces of a backup file. A short text longer
// than 255 bytes is cut at a character boundary.
void KuraBackupWriteShortText(TKuraEngineFile& file, const std::string& text);
void KuraBackupWriteInt(TKuraEngineFile& file, int64_t value, int size);
int64_t KuraBackupReadInt(TKuraEngineFile& file, int size);

}  // namespace kura
