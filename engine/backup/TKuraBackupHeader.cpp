/*
 * Writes the backup header fields in a fixed order and reads them back with checks, raising
 * KURA_BADSIGNATURE naming the backup when the signature, version or table count is out of range.
 */
#include "engine/backup/TKuraBackupHeader.h"

#include <cstring>

#include "engine/error/TKuraErrorState.h"
#include "engine/types/KuraUtf8.h"

namespace kura {

void KuraBackupWriteShortText(TKuraEngineFile& file, const std::string& text) {
  file.WriteString(std::string(KuraUtf8Cut(text, 255)));
}

void KuraBackupWriteInt(TKuraEngineFile& file, int64_t value, int size) {
  uint8_t bytes[8];
  // Only the low `size` bytes are kept, so -1 with size 4 is written as FF FF FF FF.
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(uint64_t(value) >> (8 * i));
  file.Write(bytes, size);
}

int64_t KuraBackupReadInt(TKuraEngineFile& file, int size) {
  uint8_t bytes[8] = {};
  file.Read(bytes, size);
  uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  // Sign-extends from the top stored bit. FF FF FF FF read with size 4 gives 0xFFFFFFFF with bit
  // 31 set, so the upper 32 bits are filled in and the result is -1.
  if (size < 8 && (value >> (8 * size - 1)) != 0) value |= ~uint64_t(0) << (8 * size);
  return static_cast<int64_t>(value);
}

void TKuraBackupHeader::Write(TKuraEngineFile& file) const {
  file.Write(Signature.data(), int64_t(Signature.size()));
  KuraBackupWriteInt(file, FormatVersion, 8);
  file.Write(&Created, 8);
  KuraBackupWriteShortText(file, Description);
  KuraBackupWriteInt(file, int64_t(TableNames.size()), 4);
  for (const std::string& name : TableNames) KuraBackupWriteShortText(file, name);
}

void TKuraBackupHeader::Read(TKuraEngineFile& file, const TKuraEngineSignature& signature,
                             const std::string& backupName) {
  auto invalid = [&] { KuraRaise(KURA_BADSIGNATURE, {.TableName = backupName}); };
  if (file.Read(Signature.data(), 16, true) != 16 || !signature.Accepts(Signature)) invalid();
  FormatVersion = KuraBackupReadInt(file, 8);
  if (FormatVersion < 1 || FormatVersion > Version) invalid();
  file.Read(&Created, 8);
  Description = file.ReadString();
  int64_t count = KuraBackupReadInt(file, 4);
  // Checked before the loop, so a damaged count never drives thousands of reads.
  if (count < 0 || count > int64_t(MaxTables)) invalid();
  TableNames.clear();
  for (int64_t i = 0; i < count; ++i) TableNames.push_back(file.ReadString());
}

}  // namespace kura
