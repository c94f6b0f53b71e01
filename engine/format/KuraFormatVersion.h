// KuraFormatVersion: the table file format versions and the version and
// signature checks every table file passes when it is opened.
//
//   VersionNum  0     1     2     3     4     5     6
//   text        1.00  1.02  1.04  1.08  2.00  3.00  4.00
//
// Only 6 is opened. 0..5 are valid older versions (to be upgraded); 7 and
// above are not table files.
//
// Open check (KuraCheckVersionAndSignature), in this order:
//   1. VersionNum 6 and a known signature: the file passes.
//   2. a known signature with VersionNum 0..5: 12035 (wrong version);
//   3. anything else: 12036 (not a table file).
// A known signature is the digest of the engine's current signature text or
// of the default "KURA_SIG". The signature is looked at before an old version
// is reported, so that a zero-filled or foreign file (whose version byte may
// well read 0..5) is never taken for an old table and sent to the upgrade.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/crypto/TKuraMD5.h"

namespace kura {

inline constexpr uint8_t kKuraFormatVersion = 6;
inline constexpr std::string_view kKuraDefaultSignature = "KURA_SIG";

// True below 7.
bool KuraValidVersion(uint8_t versionByte);
// "1.00" .. "4.00"; "" for an invalid version.
std::string KuraVersionToStr(uint8_t versionByte);

// The engine signature: its text and MD5 digest.
struct TKuraEngineSignature {
  std::string Text{kKuraDefaultSignature};
  TMD5Digest Digest = KuraMD5Text(kKuraDefaultSignature);

  static TKuraEngineSignature FromText(std::string_view text) {
    return {std::string(text), KuraMD5Text(text)};
  }
  // The digest of the current signature or of the default one.
  bool Accepts(const TMD5Digest& fileSignature) const;
};

// Raises 12035 or 12036 naming `tableName` as described above.
void KuraCheckVersionAndSignature(uint8_t versionNum, const TMD5Digest& fileSignature,
                                  const TKuraEngineSignature& signature,
                                  const std::string& tableName);

}  // namespace kura
