// The blob file's header; see TKuraBlobFileHeader.h.
#include "engine/format/TKuraBlobFileHeader.h"

#include <algorithm>

#include "engine/error/TKuraErrorState.h"
#include "engine/format/KuraHeaderBlock.h"

namespace kura {

void TKuraBlobFileHeader::CreateHeader(const TKuraEngineSignature& signature) {
  FHeader = TKuraBlobHeader{};
  FHeader.VersionNum = kKuraFormatVersion;
  FHeader.FileSignature = signature.Digest;
  // Block numbers start at 1, so a file with no blocks has NextEndingBlock 1.
  FHeader.NextEndingBlock = 1;
  FHeader.IsDirty = true;
}

void TKuraBlobFileHeader::ReadHeaderInto(TKuraBlobHeader& header) {
  KuraReadHeaderBlock(FIO, FCipher, header);
}

void TKuraBlobFileHeader::ReadHeader() {
  ReadHeaderInto(FHeader);
}

void TKuraBlobFileHeader::Open(const TKuraEngineSignature& signature,
                               const TKuraTableCipher* cipher) {
  // The cipher is stored before the read so that the opening read deciphers with it.
  FCipher = cipher;
  TKuraBlobHeader header;
  // The header is read into a local, so FHeader is left unchanged if the read or the version check
  // raises.
  KuraReadOpeningHeader(FIO, HeaderSize, FTableName, [&] { ReadHeaderInto(header); });
  KuraCheckVersionAndSignature(header.VersionNum, header.FileSignature, signature, FTableName);
  FHeader = header;
}

bool TKuraBlobFileHeader::WriteHeader(bool forceHeader) {
  if (!forceHeader && !FHeader.IsDirty) return false;
  // The stamp is raised on a copy. FHeader takes the new value only after the write returns, so a
  // failed write leaves the cached stamp as it was.
  TKuraBlobHeader next = FHeader;
  ++next.UpdateStamp;
  KuraWriteHeaderBlock(FIO, FCipher, next);
  FHeader = next;
  FHeader.IsDirty = false;
  FWrittenTo = true;
  return true;
}

void TKuraBlobFileHeader::UpdateHeaderStamp() {
  ++FHeader.UpdateStamp;
  FHeader.IsDirty = true;
}

void TKuraBlobFileHeader::ClearHeader() {
  // Cuts the file to the bare header, dropping every block. The header in the file is only marked
  // dirty here, not written.
  FIO.Truncate(HeaderSize);
  FHeader.VersionNum = kKuraFormatVersion;
  FHeader.UpdateStamp = 0;
  FHeader.NextEndingBlock = 1;
  FHeader.NextFreeBlock = 0;
  FHeader.IsDirty = true;
  FWrittenTo = true;
}

bool TKuraBlobFileHeader::CheckForChanges() {
  TKuraBlobHeader onDisk;
  ReadHeaderInto(onDisk);
  // Each header write adds one to the stamp on disk, so a mismatch means the file was written
  // after this object last read or wrote it.
  return onDisk.UpdateStamp != FHeader.UpdateStamp;
}

void TKuraBlobFileHeader::CheckHeader(int32_t blobBlockSize) {
  const int64_t area = FIO.GetSize() - HeaderSize;
  // An area of 0 counts as aligned with 0 blocks, so NextEndingBlock must then be 1. For example,
  // a file of 512 + 3 x 1024 bytes with block size 1024 holds 3 blocks, so NextEndingBlock must be
  // 4 and NextFreeBlock 0..3.
  const bool aligned = blobBlockSize > 0 && area >= 0 && area % blobBlockSize == 0;
  const int64_t blocks = aligned ? area / blobBlockSize : 0;
  if (!aligned || FHeader.NextEndingBlock != blocks + 1 || FHeader.NextFreeBlock < 0 ||
      FHeader.NextFreeBlock > blocks) {
    KuraRaise(KURA_HEADERCORRUPT, {.TableName = FTableName});
  }
}

bool TKuraBlobFileHeader::RepairHeader(int32_t blobBlockSize, TKuraRepairLog& log) {
  if (blobBlockSize <= 0) {
    log.Report("Invalid BLOB block size in table header", false);
    return false;
  }
  // The area is clamped at 0 so that a file shorter than the header counts as no blocks. Each mend
  // runs only when log.Report returns true.
  int64_t area = std::max<int64_t>(FIO.GetSize() - HeaderSize, 0);
  if (area % blobBlockSize != 0 &&
      log.Report("BLOB blocks not aligned on even block size boundaries")) {
    area -= area % blobBlockSize;
    FIO.Truncate(HeaderSize + area);
  }
  const int64_t blocks = area / blobBlockSize;
  if (FHeader.NextEndingBlock != blocks + 1 &&
      log.Report("Physical BLOB block count not correct")) {
    FHeader.NextEndingBlock = int32_t(blocks + 1);
  }
  if ((FHeader.NextFreeBlock < 0 || FHeader.NextFreeBlock > blocks) &&
      log.Report("Invalid free BLOB block pointer in header")) {
    FHeader.NextFreeBlock = 0;
  }
  // The write is forced because the mends above change fields without setting IsDirty.
  if (log.Fixed()) WriteHeader(true);
  return log.Valid();
}

}  // namespace kura
