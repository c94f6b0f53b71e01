// Table passwords and their check values.
#include "engine/crypto/TKuraPassword.h"

#include "engine/error/TKuraErrorState.h"

namespace kura {

// FDigest is computed from FText after the move, and FCipher is keyed with FDigest. This only
// works because the fields are declared in the order FText, FDigest, FCipher; reordering them
// would key the cipher from an unset digest.
TKuraPassword::TKuraPassword(std::string text, std::shared_ptr<const TKuraCipherEvents> events)
    : FText(std::move(text)), FDigest(KuraMD5Text(FText)), FCipher(FDigest, std::move(events)) {}

TMD5Digest TKuraPassword::CheckValue() const {
  TMD5Digest value = FDigest;
  FCipher.Encrypt(value.data(), value.size());
  return value;
}

// Fits undoes CheckValue: deciphering with this password's cipher gives its own digest back only
// when the same password made the check value.
bool TKuraPassword::Fits(const TMD5Digest& checkValue) const {
  TMD5Digest plain = checkValue;
  FCipher.Decrypt(plain.data(), plain.size());
  return plain == FDigest;
}

void TKuraPassword::CheckPasswordText(std::string_view text, const std::string& tableName) {
  bool blank = true;
  size_t characters = 0;
  // A byte at or below ' ' leaves blank set, so "\t \n" fails. A byte of the form 10xxxxxx is not
  // counted, so a two-byte "é" counts as one character.
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ') blank = false;
    if ((byte & 0xC0) != 0x80) ++characters;  // not a continuation byte
  }
  if (blank || characters > MaxPasswordLength) {
    KuraRaise(KURA_INVALIDPASSWORD, {.TableName = tableName});
  }
}

}  // namespace kura
