// TKuraRecord: one record slot of a data file as a cached block.
//
// Slot layout (RecordLength bytes, a multiple of 8):
//
//   | Offset | Size | Meaning                                                  |
//   |--------|------|----------------------------------------------------------|
//   | 0      | 1    | status: 0 live, 1 free, 3 held by cached updates          |
//   | 1      | 4    | live: own slot number; free: next free slot (0 = end)    |
//   | 5      | 4    | record ID, signed, > 0                                   |
//   | 9      | 16   | record hash (MD5)                                        |
//   | 25     | ...  | fields: null-indicator byte + DataSize bytes each        |
//
// In an encrypted table the whole slot is enciphered as one buffer; the
// cached bytes are always plain. A plain slot's disk image is its bytes, so
// the cache writes it without copying.
//
// Setting Status, NextFreeNumber, ID or Hash marks the slot dirty; setting
// OriginalNumber does not (the caller sets it while filling a slot that is
// dirty anyway).
#pragma once

#include <cstdint>

#include "engine/crypto/TKuraMD5.h"
#include "engine/crypto/TKuraTableCipher.h"
#include "engine/file/TKuraBuffer.h"

namespace kura {

enum TKuraRecordStatus : uint8_t {
  KuraRecordLive = 0,
  KuraRecordFree = 1,
  KuraRecordCached = 3,
};

class TKuraRecord : public TKuraBuffer {
 public:
  static constexpr uint32_t StatusOffset = 0;
  static constexpr uint32_t NumberOffset = 1;
  static constexpr uint32_t IDOffset = 5;
  static constexpr uint32_t HashOffset = 9;
  static constexpr uint32_t FieldsOffset = 25;

  // `cipher` (may be null) must outlive the record.
  TKuraRecord(TKuraBufferedFile& file, uint32_t recordLength, const TKuraTableCipher* cipher);

  void Read(const unsigned char* diskImage) override;
  void Write(unsigned char* diskImage) const override;
  const unsigned char* DiskImage() const override;

  uint8_t Status() const { return FBuffer[StatusOffset]; }
  void SetStatus(uint8_t value);
  // Bytes 1-4 when the slot is free, otherwise 0.
  int32_t NextFreeNumber() const;
  void SetNextFreeNumber(int32_t value);
  int32_t OriginalNumber() const;
  void SetOriginalNumber(int32_t value);
  int32_t ID() const;
  void SetID(int32_t value);
  TMD5Digest Hash() const;
  void SetHash(const TMD5Digest& value);

 private:
  int32_t GetInt(uint32_t offset) const;
  void PutInt(uint32_t offset, int32_t value);

  const TKuraTableCipher* FCipher;
};

}  // namespace kura
