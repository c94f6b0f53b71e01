// KuraMD5Lanes: the MD5 digests of many messages of one length at once.
//
// MD5 is a chain of dependent 32-bit steps, so one message keeps a core's
// vector units idle. Messages of one length need the same steps on
// different words: lane j of each 32-bit vector word carries message j, and
// one pass of the 64 steps digests Lanes messages. The digests are those of
// KuraMD5 on each message alone, byte for byte (the padding and the length
// words are built per lane as TKuraMD5::Final builds them).
//
// Used where many records of one layout get their record hash at once (a
// block of result rows written in one go). On x86-64 the pass is compiled
// for the baseline, AVX2 and AVX-512 and the best the processor runs is
// chosen at the first call (a
// pass's sixteen lanes are one 512-bit vector per word, or two 256-bit
// ones, or four 128-bit ones); other targets use the portable form of the
// same code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kura {

// Messages per pass.
inline constexpr size_t KuraMD5LaneCount = 16;

// The digests of `count` messages of `length` bytes each: message i at
// messages + i * stride, its 16-byte digest written to digests + i * stride.
// No digest may overlap a message of a later pass (a record's hash bytes
// lie outside the bytes it hashes).
void KuraMD5Strided(const uint8_t* messages, uint8_t* digests, size_t stride, size_t length,
                    size_t count);

// The compiled forms of the passes. Each is the same code; tests digest
// with every form the processor runs, since a machine runs only its best.
enum class TKuraMD5Passes { Baseline, Avx2, Avx512 };
// The forms this processor runs, best first (Baseline always, last).
std::vector<TKuraMD5Passes> KuraMD5PassesAvailable();
// KuraMD5Strided with the given form; `passes` must be available.
void KuraMD5Strided(const uint8_t* messages, uint8_t* digests, size_t stride, size_t length,
                    size_t count, TKuraMD5Passes passes);

}  // namespace kura
