// TKuraTableOptions: the table options of CREATE TABLE (and ALTER TABLE),
// with the values a table gets when an option is not written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sql/ddl/TKuraCreateIndex.h"

namespace kura {

struct TKuraTableOptions {
  std::optional<TKuraCreateIndex> TextIndex;
  std::vector<std::string> StopWords;
  std::string SpaceChars;
  std::string IncludeChars;
  bool TextParametersSet = false;  // STOP WORDS, SPACE CHARS or INCLUDE CHARS
  std::string Description;
  bool DescriptionSet = false;
  int32_t IndexPageSize = 4096;
  bool IndexPageSizeSet = false;
  int32_t BlobBlockSize = 512;
  bool BlobBlockSizeSet = false;
  uint32_t LocaleID = 0;
  bool LocaleIDSet = false;
  bool Encrypted = false;
  std::string Password;
  bool EncryptedSet = false;
  uint16_t UserMajorVersion = 1;
  bool UserMajorVersionSet = false;
  uint16_t UserMinorVersion = 0;
  bool UserMinorVersionSet = false;
  int64_t LastAutoInc = -1;  // -1: not given
  bool NoBackups = false;
};

}  // namespace kura
