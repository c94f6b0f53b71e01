// Byte layout of the blob file header; see TKuraBlobHeader.h.
#include "engine/format/TKuraBlobHeader.h"

#include <algorithm>

#include "engine/format/KuraFormatBytes.h"

namespace kura {

void TKuraBlobHeader::Encode(std::span<uint8_t, Size> out) const {
  // Filling with zeros first leaves the reserved bytes 4..7 and 34..511 zero.
  std::fill(out.begin(), out.end(), uint8_t(0));
  // Signed counters are stored as their 32-bit two's-complement pattern and read back with
  // KuraGetI32.
  KuraPutLE(out, 0, 4, uint32_t(UpdateStamp));
  KuraPutLE(out, 8, 1, VersionNum);
  KuraPutBytes(out, 9, FileSignature);
  KuraPutLE(out, 25, 4, uint32_t(NextFreeBlock));
  KuraPutLE(out, 29, 4, uint32_t(NextEndingBlock));
  KuraPutBool(out, 33, IsDirty);
}

void TKuraBlobHeader::Decode(std::span<const uint8_t, Size> in) {
  UpdateStamp = KuraGetI32(in, 0);
  VersionNum = KuraGetU8(in, 8);
  KuraGetBytes(in, 9, FileSignature);
  NextFreeBlock = KuraGetI32(in, 25);
  NextEndingBlock = KuraGetI32(in, 29);
  // The IsDirty byte on disk is ignored; a freshly decoded header starts clean.
  IsDirty = false;
}

}  // namespace kura
