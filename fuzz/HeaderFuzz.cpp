// Fuzz target: table file headers and definitions as read at open.
//
// Input: one mode byte, then the bytes of one table file.
//   mode & 3   0 data file, 1 index file, 2 blob file (3 counts as data)
//   mode & 4   pad the file with zeros up to its header area, so that short
//              seeds reach the definition checks
//   mode & 8   open as a table encrypted with the password "pw" (the data
//              file finds it in the session list; index and blob files get
//              its cipher)
// The file is opened from an in-memory OS layer and, when it opens, checked
// and repaired (see RepairThenCompare). Engine errors are the expected
// answer to bad input; any other exception, crash, sanitizer report or a
// repair that disagrees with the checks is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/error/EKuraEngineError.h"
#include "engine/format/TKuraBlobFileHeader.h"
#include "engine/format/TKuraDataFileHeader.h"
#include "engine/format/TKuraIndexFileHeader.h"
#include "engine/format/TKuraOSHeaderIO.h"
#include "engine/os/TKuraMemoryOS.h"
#include "engine/os/TKuraScopedOS.h"

namespace {

using namespace kura;

constexpr const char* kPath = "/fuzz/t.dat";

// The fields the index checks run against: Name VARCHAR(10), Count
// INTEGER, Notes MEMO (as in the seed corpus).
std::vector<TKuraFieldDefinition> Fields() {
  std::vector<TKuraFieldDefinition> fields(3);
  fields[0].FieldName = "Name";
  fields[0].DataType = 1;
  fields[0].Length = 10;
  fields[1].FieldName = "Count";
  fields[1].DataType = 6;
  fields[2].FieldName = "Notes";
  fields[2].DataType = 3;
  fields[2].SubType = 22;
  return fields;
}

// Oracle: after a repair, a verify-only repair finds nothing exactly when
// the header checks pass.
template <typename Check, typename Repair>
void RepairThenCompare(Check check, Repair repair) {
  TKuraRepairLog fix(nullptr, false);
  repair(fix);
  TKuraRepairLog verify(nullptr, true);
  const bool valid = repair(verify);
  bool passes = true;
  try {
    check();
  } catch (const EKuraEngineError&) {
    passes = false;
  }
  if (valid != passes) std::abort();
}

void OpenData(TKuraHeaderIO& io, TKuraPasswordList& passwords) {
  TKuraDataFileHeader data(io, "t");
  data.Open({}, &passwords);
  for (size_t pos = 1; pos <= data.FieldCount(); ++pos) data.GetFieldDefinitionByPos(pos);
  RepairThenCompare([&] { data.CheckHeader(); },
                    [&](TKuraRepairLog& log) { return data.RepairHeader(log); });
}

void OpenIndex(TKuraHeaderIO& io, const TKuraTableCipher* cipher) {
  static const std::vector<TKuraFieldDefinition> fields = [] {
    TKuraMemoryOS os;
    TKuraScopedOS scope(os);
    auto io = TKuraOSHeaderIO::Create("/fuzz/fields.dat");
    TKuraDataFileHeader data(*io, "fields");
    data.SetFieldDefinitions(Fields());
    return data.FieldDefinitions();
  }();
  TKuraIndexFileHeader index(io, "t");
  index.Open({}, cipher);
  RepairThenCompare([&] { index.CheckHeader(fields, 4096); },
                    [&](TKuraRepairLog& log) { return index.RepairHeader(fields, 4096, log); });
}

void OpenBlob(TKuraHeaderIO& io, const TKuraTableCipher* cipher) {
  TKuraBlobFileHeader blob(io, "t");
  blob.Open({}, cipher);
  RepairThenCompare([&] { blob.CheckHeader(512); },
                    [&](TKuraRepairLog& log) { return blob.RepairHeader(512, log); });
}

size_t HeaderAreaOf(int kind) {
  if (kind == 1) return size_t(TKuraIndexFileHeader::HeaderSize);
  if (kind == 2) return size_t(TKuraBlobFileHeader::HeaderSize);
  return 512 + 3 * 768;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const uint8_t mode = data[0];
  const int kind = mode & 3;
  std::vector<uint8_t> file(data + 1, data + size);
  if ((mode & 4) && file.size() < HeaderAreaOf(kind)) file.resize(HeaderAreaOf(kind), 0);

  static const auto password = std::make_shared<const TKuraPassword>("pw");
  TKuraPasswordList passwords;
  if (mode & 8) passwords.AddPassword("pw");
  const TKuraTableCipher* cipher = (mode & 8) ? &password->Cipher() : nullptr;

  TKuraMemoryOS os;
  TKuraScopedOS scope(os);
  try {
    auto io = TKuraOSHeaderIO::Create(kPath);
    if (!file.empty()) io->WriteAt(0, file);
    if (kind == 1) {
      OpenIndex(*io, cipher);
    } else if (kind == 2) {
      OpenBlob(*io, cipher);
    } else {
      OpenData(*io, passwords);
    }
  } catch (const EKuraEngineError&) {
    // The expected answer to a bad file.
  }
  return 0;
}
