// KuraHeaderBlock: the fixed-size header block at offset 0 of an index or
// blob file, moved between a header struct and the file as one buffer.
//
// Order of the steps, the same in both files:
//   read    bytes at 0  ->  decipher (encrypted table)  ->  Decode
//   write   Encode  ->  encipher (encrypted table)  ->  bytes at 0
// The cipher is null for a plain table. THeader has a static Size and
// Encode/Decode over spans of exactly Size bytes.
//
// KuraReadOpeningHeader (the first header read of an open, any of the
// three files): a file too short for its header is no table file
// (12036 bad signature). The read itself finds that out (9217, fewer
// bytes than asked), so the size is asked only then, not before every
// open's read; the answer is the one a size check before the read gave.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/crypto/TKuraTableCipher.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/format/TKuraHeaderIO.h"

namespace kura {

template <class THeader>
void KuraReadHeaderBlock(TKuraHeaderIO& io, const TKuraTableCipher* cipher, THeader& header) {
  std::array<uint8_t, THeader::Size> bytes;
  io.ReadAt(0, bytes);
  if (cipher) cipher->Decrypt(bytes);
  header.Decode(bytes);
}

template <class THeader>
void KuraWriteHeaderBlock(TKuraHeaderIO& io, const TKuraTableCipher* cipher,
                          const THeader& header) {
  std::array<uint8_t, THeader::Size> bytes;
  header.Encode(bytes);
  if (cipher) cipher->Encrypt(bytes);
  io.WriteAt(0, bytes);
}

template <class TRead>
void KuraReadOpeningHeader(TKuraHeaderIO& io, int64_t headerSize, const std::string& tableName,
                           TRead read) {
  try {
    read();
  } catch (const EKuraEngineError& e) {
    if (e.ErrorCode() == KURA_READERR && io.GetSize() < headerSize) {
      KuraRaise(KURA_BADSIGNATURE, {.TableName = tableName});
    }
    throw;
  }
}

}  // namespace kura
