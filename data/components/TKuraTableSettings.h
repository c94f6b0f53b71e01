// TKuraTableSettings: the table-wide settings a table component creates or
// restructures a table with, and reads back from an existing one.
//
//   | member               | engine                                        |
//   |----------------------|-----------------------------------------------|
//   | LocaleID             | 0 byte order, else a locale identifier        |
//   | User*Version         | the application's own version numbers         |
//   | Encrypted, Password  | an encrypted table needs a password           |
//   | Description          | free text                                     |
//   | IndexPageSize        | 1024..16384 bytes, rounded up to a multiple of 8 |
//   | BlobBlockSize        | 64..65536 bytes, rounded up likewise          |
//   | LastAutoIncValue     | the counter's start; -1 leaves it at 0        |
//   | TextIndexFields      | the full-text fields, names joined by ';'     |
//   | TextIndexStopWords   | words never indexed                           |
//   | TextIndexSpaceChars  | characters that separate words                |
//   | TextIndexIncludeChars| characters kept inside words                  |
//
// The three full-text word-list settings are passed to the engine only
// when at least one is given; the engine's defaults stand for those left
// empty. The character sets hold single-byte characters (0..255).
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

namespace kura {

struct TKuraTableSettings {
  uint32_t LocaleID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  bool Encrypted = false;
  QString Password;
  QString Description;
  int32_t IndexPageSize = 4096;
  int32_t BlobBlockSize = 512;
  int32_t LastAutoIncValue = -1;
  QString TextIndexFields;
  QStringList TextIndexStopWords;
  QString TextIndexSpaceChars;
  QString TextIndexIncludeChars;

  bool operator==(const TKuraTableSettings&) const = default;
};

}  // namespace kura
