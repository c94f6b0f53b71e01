// Format versions and the open checks; see KuraFormatVersion.h.
#include "engine/format/KuraFormatVersion.h"

#include "engine/error/TKuraErrorState.h"

namespace kura {

bool KuraValidVersion(uint8_t versionByte) {
  return versionByte < 7;
}

std::string KuraVersionToStr(uint8_t versionByte) {
  static constexpr const char* kTexts[] = {"1.00", "1.02", "1.04", "1.08", "2.00", "3.00", "4.00"};
  // The table is indexed only after KuraValidVersion confirms 0..6, so version bytes of 7 and
  // above yield "" rather than an index past the end of the table.
  return KuraValidVersion(versionByte) ? kTexts[versionByte] : "";
}

bool TKuraEngineSignature::Accepts(const TMD5Digest& fileSignature) const {
  // The default digest is computed once, on the first call, and is accepted alongside the engine's
  // own digest.
  static const TMD5Digest kDefault = KuraMD5Text(kKuraDefaultSignature);
  return fileSignature == Digest || fileSignature == kDefault;
}

void KuraCheckVersionAndSignature(uint8_t versionNum, const TMD5Digest& fileSignature,
                                  const TKuraEngineSignature& signature,
                                  const std::string& tableName) {
  const bool known = signature.Accepts(fileSignature);
  if (known && versionNum == kKuraFormatVersion) return;
  // A known signature with an older valid version reports 12035 ahead of the general 12036 below.
  // This also covers a known signature whose version byte is 7 or more, which falls through to
  // 12036.
  if (known && KuraValidVersion(versionNum)) KuraRaise(KURA_OLDVERSION, {.TableName = tableName});
  KuraRaise(KURA_BADSIGNATURE, {.TableName = tableName});
}

}  // namespace kura
