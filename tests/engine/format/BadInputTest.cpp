// Files named like a table that are not (empty, truncated, zero-filled,
// random, of another version or signature, or encrypted with another
// password): opening raises the specific engine error, and writes nothing:
// no write reaches the OS layer and the files' bytes and times are unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "SampleTable.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/KuraErrorCodes.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraPosixOS.h"
#include "engine/os/TKuraScopedOS.h"
#include "tests/support/TempDir.h"

namespace kura {
namespace {

namespace fs = std::filesystem;
using TBytes = std::vector<uint8_t>;
using TDamage = std::function<void(TBytes&)>;

// Selects which of the sample table's three files a case damages.
enum class TWhich { Data, Index, Blob };

// Code is the engine error code the open must raise for this damage.
struct TCase {
  const char* What;
  TWhich File;
  TDamage Damage;
  uint16_t Code;
};

// Never grows a file: Truncate(512) applied to a 300-byte file leaves all 300 bytes.
TDamage Truncate(size_t size) {
  return [size](TBytes& b) { b.resize(std::min(size, b.size())); };
}
// at() throws std::out_of_range when the offset lies past the end of a shorter file, so such a
// case stops with an exception instead of writing past the buffer.
TDamage SetByte(size_t at, uint8_t value) {
  return [at, value](TBytes& b) { b.at(at) = value; };
}
// Stores the value little-endian: 1025 is 0x0401, so the byte at at gets 0x01 and the byte at at +
// 1 gets 0x04.
TDamage SetU16(size_t at, uint16_t value) {
  return [at, value](TBytes& b) {
    b.at(at) = uint8_t(value);
    b.at(at + 1) = uint8_t(value >> 8);
  };
}
// Keeps the file's length and zeroes every byte.
TDamage ZeroFill() {
  return [](TBytes& b) { std::fill(b.begin(), b.end(), 0); };
}
// The generator is seeded inside the lambda, so each call writes the same bytes for a given seed
// and every run damages the file identically.
TDamage Random(uint32_t seed) {
  return [seed](TBytes& b) {
    std::mt19937 random(seed);
    for (uint8_t& byte : b) byte = uint8_t(random());
  };
}

std::string PathOf(const test::TSamplePaths& paths, TWhich which) {
  return which == TWhich::Data ? paths.Data : which == TWhich::Index ? paths.Index : paths.Blob;
}

// Truncations below 512 bytes expect a bad signature, while a file cut at exactly 512 expects a
// corrupt header; lowered version bytes expect KURA_OLDVERSION, raised ones a bad signature.
const TCase kCases[] = {
    {"empty data file", TWhich::Data, Truncate(0), KURA_BADSIGNATURE},
    {"data file of 9 bytes", TWhich::Data, Truncate(9), KURA_BADSIGNATURE},
    {"data file of 100 bytes", TWhich::Data, Truncate(100), KURA_BADSIGNATURE},
    {"data file of 511 bytes", TWhich::Data, Truncate(511), KURA_BADSIGNATURE},
    {"data header without definitions", TWhich::Data, Truncate(512), KURA_HEADERCORRUPT},
    {"definitions cut short", TWhich::Data, Truncate(512 + 2 * 768 + 5), KURA_HEADERCORRUPT},
    {"zero-filled data file", TWhich::Data, ZeroFill(), KURA_BADSIGNATURE},
    {"random data file", TWhich::Data, Random(1), KURA_BADSIGNATURE},
    {"data version 5", TWhich::Data, SetByte(8, 5), KURA_OLDVERSION},
    {"data version 0", TWhich::Data, SetByte(8, 0), KURA_OLDVERSION},
    {"data version 9", TWhich::Data, SetByte(8, 9), KURA_BADSIGNATURE},
    {"data signature", TWhich::Data, SetByte(20, 0x55), KURA_BADSIGNATURE},
    {"no fields", TWhich::Data, SetU16(47, 0), KURA_HEADERCORRUPT},
    {"1025 fields", TWhich::Data, SetU16(47, 1025), KURA_HEADERCORRUPT},
    {"65535 fields", TWhich::Data, SetU16(47, 65535), KURA_HEADERCORRUPT},
    {"4 fields in a file of 3", TWhich::Data, SetU16(47, 4), KURA_HEADERCORRUPT},
    {"record length 0", TWhich::Data, SetU16(45, 0), KURA_HEADERCORRUPT},
    {"record length 57", TWhich::Data, SetU16(45, 57), KURA_HEADERCORRUPT},
    {"description length 255", TWhich::Data, SetByte(71, 255), KURA_HEADERCORRUPT},
    {"field name length 90", TWhich::Data, SetByte(512 + 768 + 2, 90), KURA_HEADERCORRUPT},
    {"empty index file", TWhich::Index, Truncate(0), KURA_BADSIGNATURE},
    {"index file of 300 bytes", TWhich::Index, Truncate(300), KURA_BADSIGNATURE},
    {"index file of 511 bytes", TWhich::Index, Truncate(511), KURA_BADSIGNATURE},
    {"index header without definitions", TWhich::Index, Truncate(512), KURA_HEADERCORRUPT},
    {"index definitions cut short", TWhich::Index, Truncate(25087), KURA_HEADERCORRUPT},
    {"zero-filled index file", TWhich::Index, ZeroFill(), KURA_BADSIGNATURE},
    {"random index file", TWhich::Index, Random(2), KURA_BADSIGNATURE},
    {"index version 5", TWhich::Index, SetByte(8, 5), KURA_OLDVERSION},
    {"index version 7", TWhich::Index, SetByte(8, 7), KURA_BADSIGNATURE},
    {"31 secondary indexes", TWhich::Index, SetByte(33, 31), KURA_HEADERCORRUPT},
    {"index name length 200", TWhich::Index, SetByte(512 + 768, 200), KURA_HEADERCORRUPT},
    {"empty blob file", TWhich::Blob, Truncate(0), KURA_BADSIGNATURE},
    {"blob file of 511 bytes", TWhich::Blob, Truncate(511), KURA_BADSIGNATURE},
    {"random blob file", TWhich::Blob, Random(3), KURA_BADSIGNATURE},
    {"blob version 9", TWhich::Blob, SetByte(8, 9), KURA_BADSIGNATURE},
};

// What ExpectUnchanged compares: the full contents and the last write time.
struct TFileState {
  TBytes Bytes;
  fs::file_time_type Time;
};

// Pins each file's time in the past so that any write would show.
std::vector<TFileState> Snapshot(const test::TSamplePaths& paths) {
  // States are pushed in the order Data, Index, Blob, which ExpectUnchanged relies on when it
  // indexes them.
  std::vector<TFileState> states;
  for (const std::string& path : {paths.Data, paths.Index, paths.Blob}) {
    // The time is read back after being set instead of taken from the computed value, so any
    // rounding the file system applies is already in the snapshot.
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(24));
    states.push_back({test::ReadFileBytes(path), fs::last_write_time(path)});
  }
  return states;
}

void ExpectUnchanged(const test::TSamplePaths& paths, const std::vector<TFileState>& before,
                     const char* what) {
  const std::string files[] = {paths.Data, paths.Index, paths.Blob};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(test::ReadFileBytes(files[i]), before[i].Bytes) << what << ": " << files[i];
    EXPECT_EQ(fs::last_write_time(files[i]), before[i].Time) << what << ": " << files[i];
  }
}

// Returns 0 when the open succeeds; on an engine error it also checks that the error names the
// table "sample". Whether or not it throws, the fault layer must have counted no Write and no Sync
// call.
uint16_t OpenCode(const std::string& base, TKuraPasswordList* passwords, const TKuraFaultOS& fault,
                  const char* what) {
  uint16_t code = 0;
  try {
    test::OpenSampleTable(base, passwords);
  } catch (const EKuraEngineError& e) {
    code = e.ErrorCode();
    EXPECT_EQ(e.ErrorTableName(), "sample") << what;
  }
  EXPECT_EQ(fault.Calls(TKuraFaultOp::Write), 0u) << what;
  EXPECT_EQ(fault.Calls(TKuraFaultOp::Sync), 0u) << what;
  return code;
}

// Each case gets its own directory and a freshly written sample table, so damage never carries
// over. The fault layer is built only after the damage and the snapshot, so its counters cover
// nothing but the open.
TEST(BadTableFiles, EachFailsWithItsErrorAndWritesNothing) {
  for (const TCase& c : kCases) {
    test::TempDir dir;
    const std::string base = dir.File("s");
    const test::TSamplePaths paths(base);
    test::WriteSampleTable(base);
    TBytes bytes = test::ReadFileBytes(PathOf(paths, c.File));
    c.Damage(bytes);
    test::WriteFileBytes(PathOf(paths, c.File), bytes);
    const std::vector<TFileState> before = Snapshot(paths);

    TKuraPosixOS posix;
    TKuraFaultOS fault(posix);
    TKuraScopedOS scope(fault);
    EXPECT_EQ(OpenCode(base, nullptr, fault, c.What), c.Code) << c.What;
    ExpectUnchanged(paths, before, c.What);
  }
}

// The table is written encrypted under one password and opened with a list holding only another;
// the expected error is a rights error, and again nothing may be written.
TEST(BadTableFiles, EncryptedWithAnotherPassword) {
  test::TempDir dir;
  const std::string base = dir.File("s");
  const test::TSamplePaths paths(base);
  test::WriteSampleTable(base, "tsuki");
  const std::vector<TFileState> before = Snapshot(paths);
  TKuraPosixOS posix;
  TKuraFaultOS fault(posix);
  TKuraScopedOS scope(fault);
  TKuraPasswordList passwords;
  passwords.AddPassword("hoshi");
  EXPECT_EQ(OpenCode(base, &passwords, fault, "other password"), KURA_NOTSUFFTABLERIGHTS);
  ExpectUnchanged(paths, before, "other password");
}

// Opening a path that does not exist must throw with KURA_OSENOENT; reaching the next line means
// Open returned normally.
TEST(BadTableFiles, MissingFile) {
  test::TempDir dir;
  try {
    TKuraOSHeaderIO::Open(dir.File("none.dat"));
    ADD_FAILURE() << "opened a missing file";
  } catch (const EKuraEngineError& e) {
    EXPECT_EQ(e.ErrorCode(), KURA_OSENOENT);
  }
}

}  // namespace
}  // namespace kura
