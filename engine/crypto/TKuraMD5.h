// TKuraMD5: the MD5 message digest (RFC 1321), computed by the engine itself.
//
// The engine uses MD5 for three things, all 16-byte values of type TMD5Digest:
//   - file signatures: the digest of the engine signature text ("KURA_SIG");
//   - passwords: the digest of the password text is both the cipher key and,
//     enciphered, the password check value in the data header;
//   - record hashes (the pseudo-field RecordHash).
//
// Usage: either the one-shot KuraMD5(bytes) / KuraMD5Text(text), or an
// incremental TKuraMD5 object: Update() any number of times, then Final().
// Final() may be called once; the object is then spent (Reset() reuses it).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kura {

using TMD5Digest = std::array<uint8_t, 16>;

class TKuraMD5 {
 public:
  TKuraMD5() { Reset(); }

  void Reset();
  void Update(std::span<const uint8_t> data);
  void Update(std::string_view text);
  TMD5Digest Final();

 private:
  void Transform(const uint8_t* block);

  std::array<uint32_t, 4> FState{};
  uint64_t FByteCount = 0;
  std::array<uint8_t, 64> FPending{};
};

TMD5Digest KuraMD5(std::span<const uint8_t> data);
TMD5Digest KuraMD5Text(std::string_view text);
// Lower-case hexadecimal text of a digest (32 characters), for logs and tests.
std::string KuraDigestToHex(const TMD5Digest& digest);

}  // namespace kura
