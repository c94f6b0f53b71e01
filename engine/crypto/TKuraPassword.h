// TKuraPassword: one table password as the engine keeps it: the text, its MD5
// digest and the cipher keyed with that digest.
//
// Password check value (the data header's `Digest`): the MD5 digest of the
// password, enciphered with the password's own cipher (16 bytes, two CBC
// blocks from a reset chain). A password fits a table when deciphering the
// table's check value with the password's cipher gives the password's digest.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "engine/crypto/TKuraMD5.h"
#include "engine/crypto/TKuraTableCipher.h"

namespace kura {

class TKuraPassword {
 public:
  static constexpr size_t MaxPasswordLength = 128;  // characters

  explicit TKuraPassword(std::string text,
                         std::shared_ptr<const TKuraCipherEvents> events = nullptr);

  const std::string& Text() const { return FText; }
  const TMD5Digest& Digest() const { return FDigest; }
  const TKuraTableCipher& Cipher() const { return FCipher; }

  // The check value stored in the data header of a table with this password.
  TMD5Digest CheckValue() const;
  // Whether this password opens a table whose header holds `checkValue`.
  bool Fits(const TMD5Digest& checkValue) const;

  // Raises 10015 naming `tableName` when `text` is blank (empty or only
  // spaces and control characters) or longer than MaxPasswordLength
  // characters (UTF-8 code points).
  static void CheckPasswordText(std::string_view text, const std::string& tableName);

 private:
  std::string FText;
  TMD5Digest FDigest;
  TKuraTableCipher FCipher;
};

}  // namespace kura
