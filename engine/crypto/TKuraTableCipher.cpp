// The table cipher: built-in Blowfish-CBC or the engine's cipher events.
#include "engine/crypto/TKuraTableCipher.h"

namespace kura {

TKuraTableCipher::TKuraTableCipher(std::span<const uint8_t> key,
                                   std::shared_ptr<const TKuraCipherEvents> events) {
  // A null or partly assigned event set takes the Blowfish branch. FEvents then stays null, and
  // Encrypt and Decrypt branch on that.
  if (events && events->Assigned()) {
    FEvents = std::move(events);
    // FEventContext is filled once here from the key. Every later reset and block call works on
    // this same context.
    FEvents->OnCryptoInit(key, FEventContext);
  } else {
    FContext = TKuraBlowfish::CryptoInit(key);
  }
}

void TKuraTableCipher::Encrypt(uint8_t* buffer, size_t size) const {
  if (FEvents) {
    RunEvents(true, buffer, size);
  } else {
    TKuraBlowfish::Encrypt(FContext, buffer, size);
  }
}

void TKuraTableCipher::Decrypt(uint8_t* buffer, size_t size) const {
  if (FEvents) {
    RunEvents(false, buffer, size);
  } else {
    TKuraBlowfish::Decrypt(FContext, buffer, size);
  }
}

void TKuraTableCipher::RunEvents(bool encrypt, uint8_t* buffer, size_t size) const {
  // The lock covers the whole buffer, from reset to last block, because all calls share
  // FEventContext. Two threads interleaving here would mix their chains.
  std::lock_guard<std::mutex> lock(FEventSection);
  FEvents->OnCryptoReset(FEventContext);
  const auto& blockEvent = encrypt ? FEvents->OnEncryptBlock : FEvents->OnDecryptBlock;
  // Writing pos + BlockSize <= size avoids the wrap that size - BlockSize would give for size < 8.
  // With size 20, the blocks at 0 and 8 are processed and bytes 16 to 19 stay plain.
  for (size_t pos = 0; pos + TKuraBlowfish::BlockSize <= size; pos += TKuraBlowfish::BlockSize) {
    blockEvent(FEventContext, buffer + pos);
  }
}

}  // namespace kura
