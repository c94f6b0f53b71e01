/*
 * Computes an MD5 digest of a file's leading bytes in 64 KiB pieces. Append writes a fixed mark
 * and that digest after the file's current end. Check treats a file without the mark as unsealed,
 * and raises KURA_BADSIGNATURE when the stored digest differs from one recomputed over the bytes
 * before the seal.
 */
#include "engine/backup/TKuraBackupSeal.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/crypto/TKuraMD5.h"
#include "engine/error/TKuraErrorState.h"

namespace kura {
namespace {

// The mark's digest is computed once, on first use, and shared by Append and Check.
const TMD5Digest& Mark() {
  static const TMD5Digest mark = KuraMD5Text("KURA_BACKUP_SEAL");
  return mark;
}

}  // namespace

TMD5Digest TKuraBackupSeal::Digest(TKuraEngineFile& file, int64_t length) {
  TKuraMD5 md5;
  std::vector<uint8_t> piece(65536);
  // Reads in whole pieces and then one short piece. For example, a length of 150000 gives steps of
  // 65536, 65536 and 18928.
  for (int64_t done = 0; done < length;) {
    int64_t step = std::min<int64_t>(int64_t(piece.size()), length - done);
    file.ReadAt(done, piece.data(), step);
    md5.Update(std::span<const uint8_t>(piece.data(), size_t(step)));
    done += step;
  }
  return md5.Final();
}

void TKuraBackupSeal::Append(TKuraEngineFile& file) {
  const int64_t size = file.GetSize();
  const TMD5Digest digest = Digest(file, size);
  // The digest covers exactly the `size` bytes present before the seal, which is the same range
  // Check recomputes.
  file.Seek(size);
  file.Write(Mark().data(), 16);
  file.Write(digest.data(), 16);
}

int64_t TKuraBackupSeal::Check(TKuraEngineFile& file, const std::string& backupName) {
  const int64_t size = file.GetSize();
  // A file shorter than 32 bytes cannot hold a seal, so it is read as unsealed and its whole size
  // counts as content.
  if (size < Size) return size;
  uint8_t seal[Size];
  file.ReadAt(size - Size, seal, Size);
  if (std::memcmp(seal, Mark().data(), 16) != 0) return size;
  const TMD5Digest digest = Digest(file, size - Size);
  if (std::memcmp(seal + 16, digest.data(), 16) != 0) {
    KuraRaise(KURA_BADSIGNATURE, {.TableName = backupName});
  }
  return size - Size;
}

}  // namespace kura
