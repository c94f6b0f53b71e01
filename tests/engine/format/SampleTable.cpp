/*
 * Builds a three-file sample table through the data, index and blob header classes and opens it
 * again for the format tests. WriteSampleTable sets the field definitions and an optional password
 * on the data header first. It then writes record slots and a blob block, and hands the data
 * header's cipher to the index and blob headers so one password covers all three files. The data
 * header is written last, after WriteContents has set its record counters. OpenSampleTable has to
 * open the data file before the others, because their Open calls take the cipher the data file
 * produced. The raw byte helpers let tests compare whole files.
 */
#include "SampleTable.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace kura::test {

namespace {

// Only name, type and length are set, and every other member keeps its default.
TKuraFieldDefinition Field(const char* name, uint8_t type, uint16_t length) {
  TKuraFieldDefinition field;
  field.FieldName = name;
  field.DataType = type;
  field.Length = length;
  return field;
}

// Record slots and a blob block holding SecretText, enciphered like the
// record and blob layers do.
void WriteContents(TKuraHeaderIO& data, TKuraDataFileHeader& header, TKuraHeaderIO& blob) {
  // The slot length is the record length the data header holds once the fields are set. The same
  // text is copied into every slot at a fixed offset.
  std::vector<uint8_t> slot(header.Header().RecordLength, 0);
  std::memcpy(slot.data() + 26, SecretText, std::strlen(SecretText));
  for (int n = 0; n < 2; ++n) {
    // A fresh copy per slot keeps `slot` in plain bytes for the next pass if Encrypt changes its
    // argument. There is no cipher on a table without a password.
    std::vector<uint8_t> image = slot;
    if (const TKuraTableCipher* cipher = header.Cipher()) cipher->Encrypt(image);
    // Slot n starts at HeaderSize + n * record length, so the second slot begins one record length
    // after the header.
    data.WriteAt(header.HeaderSize() + n * int64_t(image.size()), image);
  }
  // One past the two records written. These counters reach disk only with the data header write at
  // the end of WriteSampleTable.
  header.Header().NextEndingRecord = 3;
  header.Header().RecordCount = 2;
  std::vector<uint8_t> block(512, 0);
  std::memcpy(block.data() + 18, SecretText, std::strlen(SecretText));
  // The blob block is enciphered with the same cipher as the records and placed straight after the
  // blob header.
  if (const TKuraTableCipher* cipher = header.Cipher()) cipher->Encrypt(block);
  blob.WriteAt(TKuraBlobFileHeader::HeaderSize, block);
}

}  // namespace

std::vector<TKuraFieldDefinition> SampleFields() {
  // The position in this list is the field number, 1 to 3, that the index definitions refer to.
  return {Field("Name", 1, 10), Field("Count", 6, 0), Field("Notes", 3, 0)};
}

// The primary index is unique and keyed on field 2, Count.
TKuraIndexDefinition SamplePrimary() {
  TKuraIndexDefinition primary;
  primary.KeyUnique = true;
  primary.KeyFieldCount = 1;
  primary.KeyFields[0] = 2;
  primary.KeySize = 5;
  return primary;
}

// ByName is keyed on field 1, Name. Its 12-byte key is the size the page-size check in the index
// tests works from.
TKuraIndexDefinition SampleByName() {
  TKuraIndexDefinition byName;
  byName.IndexName = "ByName";
  byName.KeyFieldCount = 1;
  byName.KeyFields[0] = 1;
  byName.KeySize = 12;
  return byName;
}

void WriteSampleTable(const std::string& base, const std::string& password,
                      const TKuraEngineSignature& signature) {
  const TSamplePaths paths(base);
  auto dataIO = TKuraOSHeaderIO::Create(paths.Data);
  auto indexIO = TKuraOSHeaderIO::Create(paths.Index);
  auto blobIO = TKuraOSHeaderIO::Create(paths.Blob);
  TKuraDataFileHeader data(*dataIO, "sample");
  data.CreateHeader(signature);
  data.SetFieldDefinitions(SampleFields());
  data.Header().Description = "見本の表";
  // The password has to be set before anything reads data.Cipher(): the contents below and the
  // index and blob headers.
  if (!password.empty()) data.SetPassword(std::make_shared<TKuraPassword>(password));
  data.WriteDefinitions(true);
  WriteContents(*dataIO, data, *blobIO);
  TKuraIndexFileHeader index(*indexIO, "sample");
  index.CreateHeader(signature);
  index.SetCipher(data.Cipher());
  index.SetIndexDefinition(0, SamplePrimary());
  index.SetIndexDefinition(1, SampleByName());
  // Slots 0 and 1 are defined but the count is 1, so the count covers the secondary slot only.
  index.SetIndexCount(1);
  index.WriteDefinitions(true);
  index.WriteHeader(true);
  TKuraBlobFileHeader blob(*blobIO, "sample");
  blob.CreateHeader(signature);
  blob.SetCipher(data.Cipher());
  // One past the single block WriteContents put in the file.
  blob.Header().NextEndingBlock = 2;
  blob.WriteHeader(true);
  // Written last so that the record counters set by WriteContents are stored.
  data.WriteHeader(true);
}

TOpenedSample OpenSampleTable(const std::string& base, TKuraPasswordList* passwords,
                              const TKuraEngineSignature& signature) {
  const TSamplePaths paths(base);
  TOpenedSample table;
  table.DataIO = TKuraOSHeaderIO::Open(paths.Data);
  table.Data = std::make_unique<TKuraDataFileHeader>(*table.DataIO, "sample");
  table.Data->Open(signature, passwords);
  table.IndexIO = TKuraOSHeaderIO::Open(paths.Index);
  table.Index = std::make_unique<TKuraIndexFileHeader>(*table.IndexIO, "sample");
  // The index and blob headers take the cipher from the data header that was opened before them,
  // or none for a plain table.
  table.Index->Open(signature, table.Data->Cipher());
  table.BlobIO = TKuraOSHeaderIO::Open(paths.Blob);
  table.Blob = std::make_unique<TKuraBlobFileHeader>(*table.BlobIO, "sample");
  table.Blob->Open(signature, table.Data->Cipher());
  return table;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, since the two iterators are then equal.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  // The file is truncated first, so it ends up holding exactly `bytes`.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace kura::test
