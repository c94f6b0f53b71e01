/*
 * Keeps one cached slot as plain bytes and moves it to and from its disk image. Read deciphers
 * after copying in; Write enciphers only the outgoing copy, so the cached bytes stay plain. The
 * prefix accessors read and write the fixed fields at the slot's start through the integer codec.
 */
#include "engine/records/TKuraRecord.h"

#include <cstring>

#include "engine/file/TKuraBufferedFile.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

TKuraRecord::TKuraRecord(TKuraBufferedFile& file, uint32_t recordLength,
                         const TKuraTableCipher* cipher)
    : TKuraBuffer(file, recordLength), FCipher(cipher) {}

void TKuraRecord::Read(const unsigned char* diskImage) {
  std::memcpy(FBuffer.data(), diskImage, FBufferSize);
  if (FCipher) FCipher->Decrypt(FBuffer.data(), FBufferSize);
}

void TKuraRecord::Write(unsigned char* diskImage) const {
  std::memcpy(diskImage, FBuffer.data(), FBufferSize);
  if (FCipher) FCipher->Encrypt(diskImage, FBufferSize);
}

const unsigned char* TKuraRecord::DiskImage() const {
  // With a cipher the cached bytes are not the disk image, so null makes the cache go through
  // Write.
  return FCipher ? nullptr : FBuffer.data();
}

int32_t TKuraRecord::GetInt(uint32_t offset) const {
  return static_cast<int32_t>(KuraGetInt(FBuffer.data() + offset, dtInteger));
}

void TKuraRecord::PutInt(uint32_t offset, int32_t value) {
  KuraPutInt(FBuffer.data() + offset, dtInteger, value);
}

void TKuraRecord::SetStatus(uint8_t value) {
  FBuffer[StatusOffset] = value;
  SetDirty();
}

int32_t TKuraRecord::NextFreeNumber() const {
  // Gives 0 for a slot that is not free, because bytes 1-4 then hold its own number rather than a
  // chain link.
  return Status() == KuraRecordFree ? GetInt(NumberOffset) : 0;
}

void TKuraRecord::SetNextFreeNumber(int32_t value) {
  PutInt(NumberOffset, value);
  SetDirty();
}

int32_t TKuraRecord::OriginalNumber() const {
  return GetInt(NumberOffset);
}

void TKuraRecord::SetOriginalNumber(int32_t value) {
  // Unlike the other setters this does not mark the slot dirty.
  PutInt(NumberOffset, value);
}

int32_t TKuraRecord::ID() const {
  return GetInt(IDOffset);
}

void TKuraRecord::SetID(int32_t value) {
  PutInt(IDOffset, value);
  SetDirty();
}

TMD5Digest TKuraRecord::Hash() const {
  TMD5Digest digest;
  std::memcpy(digest.data(), FBuffer.data() + HashOffset, digest.size());
  return digest;
}

void TKuraRecord::SetHash(const TMD5Digest& value) {
  std::memcpy(FBuffer.data() + HashOffset, value.data(), value.size());
  SetDirty();
}

}  // namespace kura
