// KuraHeaderBlock: the fixed-size header block at offset 0 of an index or
// blob file, moved between a header struct and the file as one buffer.
//
// Order of the steps, the same in both files:
//   read    bytes at 0  ->  decipher (encrypted table)  ->  Decode
//   write   Encode  ->  encipher (encrypted table)  ->  bytes at 0
// The cipher is null for a plain table. THeader has a static Size and
// Encode/Decode over spans of exactly Size bytes.
#pragma once

#include <array>
#include <cstdint>

#include "engine/crypto/TKuraTableCipher.h"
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

}  // namespace kura
