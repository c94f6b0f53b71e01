// TKuraFileCopier: copies bytes between file objects in 64 KB steps, plain
// or in the compressed file-copy form, reporting progress.
//
// Compressed form (compression level 1..9):
//
//   | offset | size | contents                                          |
//   |--------|------|---------------------------------------------------|
//   | 0      | 16   | MD5 digest of the text "KURA_COMP"                |
//   | 16     | 1    | compression level                                 |
//   | 17     | ...  | per 64 KB piece of the source (the last shorter): |
//   |        | 4    |   byte count n of the compressed piece (LE)       |
//   |        | n    |   the piece, zlib stream format                   |
//
// Reading the form back checks the digest, the level and each count (no
// piece may be larger than zlib's bound for 65536 bytes, nor expand beyond
// 65536 bytes): damaged input is 15002 KURA_UNCOMPRESS, never a crash.
//
// Progress: OnCopyFile(name, percent) whenever the percentage grew by at
// least ProgressPercent since the last report, and once with 100 at the end.
//
// Returns 0 or a negated engine code, like the file objects.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/file/TKuraFile.h"

namespace kura {

struct TKuraCopyProgress {
  std::function<void(const std::string& fileName, int percent)> OnCopyFile;
  int ProgressPercent = 10;
};

class TKuraFileCopier {
 public:
  static constexpr int64_t PieceSize = 65536;

  TKuraFileCopier(std::string fileName, const TKuraCopyProgress& progress)
      : FFileName(std::move(fileName)), FProgress(progress) {}

  // Copies `count` bytes (count < 0: up to the end) from the source
  // handle's position to the destination handle's position; with level > 0
  // the destination receives the compressed form.
  int32_t CopyToHandle(TKuraFile& source, int32_t sourceHandle, TKuraFile& dest, int32_t destHandle,
                       int64_t count, int compressionLevel);
  // Reads `count` plain bytes (count < 0: everything) from the source, which
  // is in the compressed form when level > 0, and writes them to the
  // destination.
  int32_t CopyFromHandle(TKuraFile& source, int32_t sourceHandle, TKuraFile& dest,
                         int32_t destHandle, int64_t count, int compressionLevel);
  // Moves the source past what CopyFromHandle would read.
  int32_t SkipFromHandle(TKuraFile& source, int32_t sourceHandle, int64_t count,
                         int compressionLevel);

 private:
  // Reads the next compressed piece into FPlain; 0 at the end, the plain
  // byte count, or a negated code.
  int64_t ReadPiece(TKuraFile& source, int32_t sourceHandle);
  int32_t ReadHeader(TKuraFile& source, int32_t sourceHandle);
  int32_t WritePiece(TKuraFile& dest, int32_t destHandle, int64_t size, int level);
  int32_t Transfer(TKuraFile* source, int32_t sourceHandle, TKuraFile* dest, int32_t destHandle,
                   int64_t count, int compressionLevel);
  void Report(int64_t done, int64_t total);

  std::string FFileName;
  TKuraCopyProgress FProgress;
  int FLastPercent = 0;
  std::vector<unsigned char> FPlain;
  std::vector<unsigned char> FPacked;
};

}  // namespace kura
