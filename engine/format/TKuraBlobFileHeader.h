// TKuraBlobFileHeader: the header part of a table's blob file: the 512-byte
// blob header, read, checked and written through a TKuraHeaderIO.
//
// File layout: the header at 0 (one enciphered 512-byte buffer when the
// table is encrypted), then blocks, block n at 512 + (n - 1) x BlobBlockSize.
// The cipher is the data file's; null for a plain table.
//
// Opening (Open) writes nothing and checks: a file shorter than the header
// 12036; version and signature 12035 / 12036.
//
// Not thread-safe: the owning table manager serialises its callers.
#pragma once

#include <string>

#include "engine/crypto/TKuraTableCipher.h"
#include "engine/format/KuraFormatVersion.h"
#include "engine/format/TKuraBlobHeader.h"
#include "engine/format/TKuraHeaderIO.h"
#include "engine/format/TKuraRepairLog.h"

namespace kura {

class TKuraBlobFileHeader {
 public:
  static constexpr int64_t HeaderSize = TKuraBlobHeader::Size;

  TKuraBlobFileHeader(TKuraHeaderIO& io, std::string tableName)
      : FIO(io), FTableName(std::move(tableName)) {}

  void SetCipher(const TKuraTableCipher* cipher) { FCipher = cipher; }
  void CreateHeader(const TKuraEngineSignature& signature);
  void Open(const TKuraEngineSignature& signature, const TKuraTableCipher* cipher);

  void ReadHeader();
  bool WriteHeader(bool forceHeader);
  void UpdateHeaderStamp();
  void ClearHeader();
  bool CheckForChanges();
  // NextFreeBlock is 0 or a block in use, the blocks fill the file exactly
  // and NextEndingBlock counts them; raises 8961 otherwise.
  void CheckHeader(int32_t blobBlockSize);
  // The same checks, each finding logged; unless verify-only, mended (the
  // file cut to whole blocks, the block count and free pointer set) and the
  // header written. Returns whether the header was valid.
  bool RepairHeader(int32_t blobBlockSize, TKuraRepairLog& log);

  TKuraBlobHeader& Header() { return FHeader; }
  const TKuraBlobHeader& Header() const { return FHeader; }
  bool IsDirty() const { return FHeader.IsDirty; }
  bool WrittenTo() const { return FWrittenTo; }

 private:
  void ReadHeaderInto(TKuraBlobHeader& header);

  TKuraHeaderIO& FIO;
  std::string FTableName;
  const TKuraTableCipher* FCipher = nullptr;
  TKuraBlobHeader FHeader;
  bool FWrittenTo = false;
};

}  // namespace kura
