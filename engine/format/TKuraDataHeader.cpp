// Byte layout of the data file header; see TKuraDataHeader.h.
#include "engine/format/TKuraDataHeader.h"

#include <algorithm>
#include <optional>

#include "engine/format/KuraFormatBytes.h"

namespace kura {

// All bytes are zeroed first, so the reserved ranges 4..7 and 198..511 go out as zero whatever the
// buffer held before. Signed members are written through unsigned casts; for example, an
// UpdateStamp of -1 becomes FF FF FF FF and Decode's signed read gives -1 back.
void TKuraDataHeader::Encode(std::span<uint8_t, Size> out) const {
  std::fill(out.begin(), out.end(), uint8_t(0));
  KuraPutLE(out, 0, 4, uint32_t(UpdateStamp));
  KuraPutLE(out, 8, 1, VersionNum);
  KuraPutBytes(out, 9, FileSignature);
  KuraPutLE(out, 25, 4, uint32_t(NextFreeRecord));
  KuraPutLE(out, 29, 4, uint32_t(NextEndingRecord));
  KuraPutLE(out, 33, 4, uint32_t(LastRecordID));
  KuraPutLE(out, 37, 4, uint32_t(LastAutoIncID));
  KuraPutLE(out, 41, 4, uint32_t(RecordCount));
  KuraPutLE(out, 45, 2, RecordLength);
  KuraPutLE(out, 47, 2, FieldCount);
  KuraPutLE(out, 49, 2, BlobFieldCount);
  KuraPutLE(out, 51, 4, uint32_t(BlobBlockSize));
  KuraPutLE(out, 55, 4, uint32_t(LastBlobSignature));
  KuraPutLE(out, 59, 4, uint32_t(IndexPageSize));
  KuraPutF64(out, 63, LastUpdated);
  // The description slot is a 101-byte short string whose first byte holds the length. This leaves
  // room for at most 100 text bytes, so the description is fitted to DescriptionWidth - 1.
  KuraPutShortString(out, 71, DescriptionWidth, KuraFitUtf8(Description, DescriptionWidth - 1));
  KuraPutBool(out, 172, Encrypted);
  KuraPutBytes(out, 173, Digest);
  KuraPutLE(out, 189, 4, LocaleID);
  KuraPutLE(out, 193, 2, UserMajorVersion);
  KuraPutLE(out, 195, 2, UserMinorVersion);
  // The flag is stored only as a record of the in-memory state; Decode never reads it back.
  KuraPutBool(out, 197, IsDirty);
}

bool TKuraDataHeader::Decode(std::span<const uint8_t, Size> in) {
  // The description is parsed before any member is assigned. A bad length byte therefore returns
  // false with the whole header unchanged, not half overwritten.
  std::optional<std::string> description = KuraGetShortString(in, 71, DescriptionWidth);
  if (!description) return false;
  UpdateStamp = KuraGetI32(in, 0);
  VersionNum = KuraGetU8(in, 8);
  KuraGetBytes(in, 9, FileSignature);
  NextFreeRecord = KuraGetI32(in, 25);
  NextEndingRecord = KuraGetI32(in, 29);
  LastRecordID = KuraGetI32(in, 33);
  LastAutoIncID = KuraGetI32(in, 37);
  RecordCount = KuraGetI32(in, 41);
  RecordLength = KuraGetU16(in, 45);
  FieldCount = KuraGetU16(in, 47);
  BlobFieldCount = KuraGetU16(in, 49);
  BlobBlockSize = KuraGetI32(in, 51);
  LastBlobSignature = KuraGetI32(in, 55);
  IndexPageSize = KuraGetI32(in, 59);
  LastUpdated = KuraGetF64(in, 63);
  Description = std::move(*description);
  Encrypted = KuraGetBool(in, 172);
  KuraGetBytes(in, 173, Digest);
  LocaleID = KuraGetU32(in, 189);
  UserMajorVersion = KuraGetU16(in, 193);
  UserMinorVersion = KuraGetU16(in, 195);
  // A freshly decoded header matches the file, so it is clean whatever byte 197 says.
  IsDirty = false;
  return true;
}

}  // namespace kura
