// TKuraBackupSeal: the end of a backup file, added behind the last table
// entry so that damage anywhere in the file is found before a restore
// replaces anything:
//
//   | size | contents                                              |
//   |------|-------------------------------------------------------|
//   | 16   | MD5 digest of the text "KURA_BACKUP_SEAL" (the mark)   |
//   | 16   | MD5 digest of every byte of the file before the seal  |
//
// A reader of the entries stops after the last one and never reaches the
// seal, so sealed files keep the layout every backup reader expects. A file
// without the mark (written without a seal) is read as it is; then only its
// structure is checked, and its entries must end exactly at its end.
#pragma once

#include <cstdint>
#include <string>

#include "engine/crypto/TKuraMD5.h"
#include "engine/file/TKuraEngineFile.h"

namespace kura {

class TKuraBackupSeal {
 public:
  static constexpr int64_t Size = 32;

  // Appends the seal over everything the file holds now.
  static void Append(TKuraEngineFile& file);
  // Looks for the seal and checks the digest (12036 naming `backupName`
  // when it differs). Returns the end of the entries: the seal's position,
  // or the file size when there is no seal.
  static int64_t Check(TKuraEngineFile& file, const std::string& backupName);

 private:
  static TMD5Digest Digest(TKuraEngineFile& file, int64_t length);
};

}  // namespace kura
