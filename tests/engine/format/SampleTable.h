// A small table written and opened through the header layer, for the format
// tests: fields Name VARCHAR(10), Count INTEGER, Notes BLOB; primary index
// on Count, secondary index "ByName" on Name; two record slots and one blob
// block holding SecretText (enciphered when the table has a password).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/format/TKuraBlobFileHeader.h"
#include "engine/format/TKuraDataFileHeader.h"
#include "engine/format/TKuraIndexFileHeader.h"
#include "engine/format/TKuraOSHeaderIO.h"

namespace kura::test {

inline constexpr const char* SecretText = "Kyoto-Secret-4711";

struct TSamplePaths {
  std::string Data, Index, Blob;
  explicit TSamplePaths(const std::string& base)
      : Data(base + ".dat"), Index(base + ".idx"), Blob(base + ".blb") {}
};

std::vector<TKuraFieldDefinition> SampleFields();
TKuraIndexDefinition SamplePrimary();
TKuraIndexDefinition SampleByName();

// Writes the three files of the sample table at `base` (path without
// extension). An empty password makes a plain table.
void WriteSampleTable(const std::string& base, const std::string& password = "",
                      const TKuraEngineSignature& signature = {});

// The three files opened in order (data, index, blob), as a table would.
struct TOpenedSample {
  std::unique_ptr<TKuraOSHeaderIO> DataIO, IndexIO, BlobIO;
  std::unique_ptr<TKuraDataFileHeader> Data;
  std::unique_ptr<TKuraIndexFileHeader> Index;
  std::unique_ptr<TKuraBlobFileHeader> Blob;
};
TOpenedSample OpenSampleTable(const std::string& base, TKuraPasswordList* passwords = nullptr,
                              const TKuraEngineSignature& signature = {});

std::vector<uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace kura::test
