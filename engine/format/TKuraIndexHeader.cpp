// Byte layout of the index file header; see TKuraIndexHeader.h.
#include "engine/format/TKuraIndexHeader.h"

#include <algorithm>

#include "engine/format/KuraFormatBytes.h"

namespace kura {

void TKuraIndexHeader::Encode(std::span<uint8_t, Size> out) const {
  // Zero-filled first so the unused bytes 4..7 and 291..511 stay zero; root page i goes at 34 + 4i
  // and its data root at 162 + 4i, so slot 31's at 158 and 286.
  std::fill(out.begin(), out.end(), uint8_t(0));
  KuraPutLE(out, 0, 4, uint32_t(UpdateStamp));
  KuraPutLE(out, 8, 1, VersionNum);
  KuraPutBytes(out, 9, FileSignature);
  KuraPutLE(out, 25, 4, uint32_t(NextFreePage));
  KuraPutLE(out, 29, 4, uint32_t(NextEndingPage));
  KuraPutLE(out, 33, 1, IndexCount);
  for (size_t i = 0; i < SlotCount; ++i) {
    KuraPutLE(out, 34 + 4 * i, 4, uint32_t(RootPages[i]));
    KuraPutLE(out, 162 + 4 * i, 4, uint32_t(DataRootPages[i]));
  }
  KuraPutBool(out, 290, IsDirty);
}

void TKuraIndexHeader::Decode(std::span<const uint8_t, Size> in) {
  UpdateStamp = KuraGetI32(in, 0);
  VersionNum = KuraGetU8(in, 8);
  KuraGetBytes(in, 9, FileSignature);
  NextFreePage = KuraGetI32(in, 25);
  NextEndingPage = KuraGetI32(in, 29);
  IndexCount = KuraGetU8(in, 33);
  for (size_t i = 0; i < SlotCount; ++i) {
    RootPages[i] = KuraGetI32(in, 34 + 4 * i);
    DataRootPages[i] = KuraGetI32(in, 162 + 4 * i);
  }
  // The stored IsDirty byte at 290 is never read.
  IsDirty = false;
}

}  // namespace kura
