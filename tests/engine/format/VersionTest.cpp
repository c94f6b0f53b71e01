// Format versions and the version and signature check at open.
#include <gtest/gtest.h>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/format/KuraFormatVersion.h"

namespace kura {
namespace {

// Versions 0 to 6 are valid and map to fixed texts. Version 7 and above is invalid and has an
// empty text.
TEST(FormatVersion, ValidVersionsAndTheirTexts) {
  const std::pair<uint8_t, const char*> cases[] = {
      {0, "1.00"}, {1, "1.02"}, {2, "1.04"}, {3, "1.08"}, {4, "2.00"},
      {5, "3.00"}, {6, "4.00"}, {7, ""},     {255, ""},
  };
  for (const auto& [version, text] : cases) {
    EXPECT_EQ(KuraValidVersion(version), version < 7) << int(version);
    EXPECT_EQ(KuraVersionToStr(version), text) << int(version);
  }
}

// Returns the code of the EKuraEngineError that the check throws, or 0 if it does not throw. It
// also checks that the error names the table passed in.
uint16_t CheckCode(uint8_t version, const TMD5Digest& fileSignature,
                   const TKuraEngineSignature& engine) {
  try {
    KuraCheckVersionAndSignature(version, fileSignature, engine, "t");
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(e.ErrorTableName(), "t");
    return e.ErrorCode();
  }
  return 0;
}

// The default engine accepts files stamped with the digest of "KURA_SIG". A custom engine also
// accepts such files, but a file stamped with a custom digest opens only in the matching engine.
// Versions above the current one are reported as a bad signature rather than as old.
TEST(FormatVersion, VersionAndSignatureCheck) {
  const TKuraEngineSignature standard;
  const TKuraEngineSignature custom = TKuraEngineSignature::FromText("MY_SIG");
  const TMD5Digest standardDigest = KuraMD5Text("KURA_SIG");
  const TMD5Digest customDigest = KuraMD5Text("MY_SIG");
  struct TCase {
    const char* What;
    uint8_t Version;
    TMD5Digest File;
    // This refers to `standard` or `custom`, which outlive the cases array.
    const TKuraEngineSignature& Engine;
    uint16_t Code;
  };
  const TCase cases[] = {
      {"current", 6, standardDigest, standard, 0},
      {"older version", 5, standardDigest, standard, KURA_OLDVERSION},
      {"oldest version", 0, standardDigest, standard, KURA_OLDVERSION},
      {"newer version", 9, standardDigest, standard, KURA_BADSIGNATURE},
      {"version 7", 7, standardDigest, standard, KURA_BADSIGNATURE},
      {"foreign signature", 6, KuraMD5Text("OTHER"), standard, KURA_BADSIGNATURE},
      // A zero-filled file reads as version 0: not an old table.
      {"zero-filled", 0, TMD5Digest{}, standard, KURA_BADSIGNATURE},
      {"custom file, custom engine", 6, customDigest, custom, 0},
      {"custom file, default engine", 6, customDigest, standard, KURA_BADSIGNATURE},
      {"default file, custom engine", 6, standardDigest, custom, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(CheckCode(c.Version, c.File, c.Engine), c.Code) << c.What;
  }
}

}  // namespace
}  // namespace kura
