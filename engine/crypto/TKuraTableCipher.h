// TKuraTableCipher: the cipher of one encrypted table, keyed with the MD5
// digest of the table's password.
//
// By default this is the built-in Blowfish-CBC cipher (TKuraBlowfish). When
// the engine's cipher events are all assigned (TKuraCipherEvents) they
// replace it: OnCryptoInit builds an opaque context from the key, and every
// buffer is processed as OnCryptoReset followed by OnEncryptBlock or
// OnDecryptBlock on each whole 8-byte block in order. The buffer rule is the
// same for both: each buffer starts from a reset chain and a trailing
// remainder of fewer than 8 bytes stays plain.
//
// Threads: the built-in cipher keeps its chain in a local value, so Encrypt
// and Decrypt may run on several threads at once. The event cipher's context
// is mutable and is guarded by FEventSection.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "engine/crypto/TKuraBlowfish.h"

namespace kura {

struct TKuraCipherEvents {
  using TContext = std::vector<uint8_t>;
  std::function<void(std::span<const uint8_t> key, TContext& context)> OnCryptoInit;
  std::function<void(TContext& context, uint8_t* block)> OnEncryptBlock;
  std::function<void(TContext& context, uint8_t* block)> OnDecryptBlock;
  std::function<void(TContext& context)> OnCryptoReset;

  // True when all four are assigned; a partly assigned set is not used.
  bool Assigned() const {
    return OnCryptoInit && OnEncryptBlock && OnDecryptBlock && OnCryptoReset;
  }
};

class TKuraTableCipher {
 public:
  explicit TKuraTableCipher(std::span<const uint8_t> key,
                            std::shared_ptr<const TKuraCipherEvents> events = nullptr);
  TKuraTableCipher(const TKuraTableCipher&) = delete;
  TKuraTableCipher& operator=(const TKuraTableCipher&) = delete;

  void Encrypt(uint8_t* buffer, size_t size) const;
  void Decrypt(uint8_t* buffer, size_t size) const;
  void Encrypt(std::span<uint8_t> buffer) const { Encrypt(buffer.data(), buffer.size()); }
  void Decrypt(std::span<uint8_t> buffer) const { Decrypt(buffer.data(), buffer.size()); }
  bool UsesEvents() const { return FEvents != nullptr; }

 private:
  void RunEvents(bool encrypt, uint8_t* buffer, size_t size) const;

  TKuraCryptoContext FContext{};
  std::shared_ptr<const TKuraCipherEvents> FEvents;
  mutable TKuraCipherEvents::TContext FEventContext;
  mutable std::mutex FEventSection;
};

}  // namespace kura
