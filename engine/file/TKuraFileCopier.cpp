/*
 * Copies bytes between two file handles in PieceSize steps, using the reusable FPlain and FPacked
 * buffers. Writing the compressed form puts the 17-byte header once, then each piece packed with
 * compress2 behind a four-byte little-endian length. Reading it back checks the header, then
 * ReadPiece takes one length-prefixed piece at a time and inflates it into FPlain until input ends
 * cleanly. Plain copies go through Transfer. Progress goes through Report, with a final 100 call
 * only on success.
 */
#include "engine/file/TKuraFileCopier.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/error/TKuraErrorState.h"

namespace kura {

namespace {

// MD5 digest of "KURA_COMP".
constexpr unsigned char kCompressedSignature[16] = {0xb7, 0x68, 0x35, 0xd1, 0xbb, 0xb2, 0x04, 0xe6,
                                                    0xcd, 0x25, 0xb4, 0x46, 0x3e, 0xa2, 0x4c, 0xc5};
// Negated once here so they can be returned beside the negated results passed through from the
// file objects.
constexpr int32_t kReadError = -static_cast<int32_t>(KURA_READERR);
constexpr int32_t kWriteError = -static_cast<int32_t>(KURA_WRITEERR);
constexpr int32_t kCompressError = -static_cast<int32_t>(KURA_COMPRESS);
constexpr int32_t kUncompressError = -static_cast<int32_t>(KURA_UNCOMPRESS);

// A short write without an error code still fails, as the engine's write error.
int32_t WriteAll(TKuraFile& dest, int32_t handle, const void* bytes, int64_t size) {
  int64_t done = dest.Write(handle, bytes, size);
  if (done < 0) return static_cast<int32_t>(done);
  return done == size ? 0 : kWriteError;
}

}  // namespace

void TKuraFileCopier::Report(int64_t done, int64_t total) {
  if (!FProgress.OnCopyFile) return;
  // With an unknown or empty total the percentage is 100, which is never reported here; done 32768
  // of 65536 gives 50.
  int percent = total <= 0 ? 100 : static_cast<int>(done * 100 / total);
  // Reports only when the percentage rose by at least ProgressPercent (minimum 1) since the last
  // report, and never at 100; with step 10, 9 is skipped and 10 reported.
  if (percent - FLastPercent >= std::max(FProgress.ProgressPercent, 1) && percent < 100) {
    FLastPercent = percent;
    FProgress.OnCopyFile(FFileName, percent);
  }
}

int32_t TKuraFileCopier::WritePiece(TKuraFile& dest, int32_t destHandle, int64_t size, int level) {
  // compressBound is zlib's worst case for size bytes; four bytes in front hold the length, and
  // compress2 shrinks packed to the real size.
  uLongf packed = compressBound(static_cast<uLong>(size));
  FPacked.resize(packed + 4);
  if (compress2(FPacked.data() + 4, &packed, FPlain.data(), static_cast<uLong>(size), level) !=
      Z_OK) {
    return kCompressError;
  }
  auto count = static_cast<uint32_t>(packed);
  // The length is stored lowest byte first, so the form does not depend on the machine's byte
  // order.
  for (int i = 0; i < 4; ++i) FPacked[i] = static_cast<unsigned char>(count >> (8 * i));
  return WriteAll(dest, destHandle, FPacked.data(), static_cast<int64_t>(packed) + 4);
}

int32_t TKuraFileCopier::CopyToHandle(TKuraFile& source, int32_t sourceHandle, TKuraFile& dest,
                                      int32_t destHandle, int64_t count, int compressionLevel) {
  // Levels above 9 are refused before anything is written; 0 or below copies plain, with no
  // header.
  if (compressionLevel > 9) return kCompressError;
  if (compressionLevel > 0) {
    unsigned char header[17];
    std::memcpy(header, kCompressedSignature, 16);
    header[16] = static_cast<unsigned char>(compressionLevel);
    if (int32_t rc = WriteAll(dest, destHandle, header, 17)) return rc;
  }
  return Transfer(&source, sourceHandle, &dest, destHandle, count, compressionLevel);
}

// Plain source to plain or compressed destination, piece by piece.
int32_t TKuraFileCopier::Transfer(TKuraFile* source, int32_t sourceHandle, TKuraFile* dest,
                                  int32_t destHandle, int64_t count, int compressionLevel) {
  int64_t total = count;
  // A negative count means up to the end: seeking 0 from the current place yields the position,
  // and the total is what lies beyond it, or 0 past the end.
  if (total < 0) {
    int64_t size = source->GetFileSize();
    int64_t position = source->Seek(sourceHandle, 0, 1);
    if (size < 0 || position < 0) return static_cast<int32_t>(size < 0 ? size : position);
    total = std::max<int64_t>(size - position, 0);
  }
  FPlain.resize(PieceSize);
  for (int64_t done = 0; done < total;) {
    int64_t want = std::min(PieceSize, total - done);
    int64_t got = source->Read(sourceHandle, FPlain.data(), want);
    if (got < 0) return static_cast<int32_t>(got);
    // The total was fixed beforehand, so a short read is a read error rather than a partial copy.
    if (got != want) return kReadError;
    // Each piece is compressed alone, so a reader can inflate it with a PieceSize output buffer.
    int32_t rc = compressionLevel > 0 ? WritePiece(*dest, destHandle, got, compressionLevel)
                                      : WriteAll(*dest, destHandle, FPlain.data(), got);
    if (rc != 0) return rc;
    done += got;
    Report(done, total);
  }
  if (FProgress.OnCopyFile) FProgress.OnCopyFile(FFileName, 100);
  return 0;
}

int32_t TKuraFileCopier::ReadHeader(TKuraFile& source, int32_t sourceHandle) {
  unsigned char header[17];
  int64_t got = source.Read(sourceHandle, header, 17);
  if (got < 0) return static_cast<int32_t>(got);
  // A level byte outside 1..9 marks the header as damaged; the level is not needed for inflating.
  if (got != 17 || std::memcmp(header, kCompressedSignature, 16) != 0 || header[16] < 1 ||
      header[16] > 9) {
    return kUncompressError;
  }
  return 0;
}

int64_t TKuraFileCopier::ReadPiece(TKuraFile& source, int32_t sourceHandle) {
  unsigned char countBytes[4];
  int64_t got = source.Read(sourceHandle, countBytes, 4);
  // No bytes where a length should start is a clean end, returned as 0; a read error passes
  // through; one to three bytes is a cut piece.
  if (got <= 0) return got;
  if (got != 4) return kUncompressError;
  uint32_t count = 0;
  for (int i = 0; i < 4; ++i) count |= static_cast<uint32_t>(countBytes[i]) << (8 * i);
  // WritePiece never produces a length of 0 or above the bound for a full piece, so such a length
  // is rejected before anything is allocated.
  if (count == 0 || count > compressBound(static_cast<uLong>(PieceSize))) return kUncompressError;
  FPacked.resize(count);
  got = source.Read(sourceHandle, FPacked.data(), count);
  if (got < 0) return got;
  if (got != count) return kUncompressError;
  FPlain.resize(PieceSize);
  uLongf plain = static_cast<uLongf>(PieceSize);
  // Output is capped at PieceSize; a piece expanding further makes uncompress fail and counts as
  // damage.
  if (uncompress(FPlain.data(), &plain, FPacked.data(), count) != Z_OK || plain == 0) {
    return kUncompressError;
  }
  return static_cast<int64_t>(plain);
}

int32_t TKuraFileCopier::CopyFromHandle(TKuraFile& source, int32_t sourceHandle, TKuraFile& dest,
                                        int32_t destHandle, int64_t count, int compressionLevel) {
  if (compressionLevel <= 0) {
    return Transfer(&source, sourceHandle, &dest, destHandle, count, 0);
  }
  if (int32_t rc = ReadHeader(source, sourceHandle)) return rc;
  // With count below 0 this runs until ReadPiece reports the end; otherwise until exactly count
  // plain bytes were written.
  for (int64_t done = 0; count < 0 || done < count;) {
    int64_t plain = ReadPiece(source, sourceHandle);
    if (plain < 0) return static_cast<int32_t>(plain);
    if (plain == 0) {
      if (count < 0) break;
      return kUncompressError;  // the copy ends before the promised count
    }
    // A piece reaching past the count fails instead of being cut, so count must end on a piece
    // boundary.
    if (count >= 0 && plain > count - done) return kUncompressError;
    if (int32_t rc = WriteAll(dest, destHandle, FPlain.data(), plain)) return rc;
    done += plain;
    // Progress is reported only for a known positive count.
    if (count > 0) Report(done, count);
  }
  if (FProgress.OnCopyFile) FProgress.OnCopyFile(FFileName, 100);
  return 0;
}

int32_t TKuraFileCopier::SkipFromHandle(TKuraFile& source, int32_t sourceHandle, int64_t count,
                                        int compressionLevel) {
  if (compressionLevel <= 0) {
    // Plain data is skipped by seeking forward; a negative count seeks 0 and leaves the position
    // as it was.
    int64_t rc = source.Seek(sourceHandle, std::max<int64_t>(count, 0), 1);
    return rc < 0 ? static_cast<int32_t>(rc) : 0;
  }
  if (int32_t rc = ReadHeader(source, sourceHandle)) return rc;
  // Each piece is inflated only to learn its plain length; nothing is written.
  for (int64_t done = 0; count < 0 || done < count;) {
    int64_t plain = ReadPiece(source, sourceHandle);
    if (plain < 0) return static_cast<int32_t>(plain);
    if (plain == 0) return count < 0 ? 0 : kUncompressError;
    done += plain;
    if (count >= 0 && done > count) return kUncompressError;
  }
  return 0;
}

}  // namespace kura
