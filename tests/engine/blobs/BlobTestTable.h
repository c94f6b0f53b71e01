// A table with blob fields for the blob tests: data and blob file on one
// in-memory operating system, opened, flushed and reopened together.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>
#include "tests/support/EngineErrorCode.h"

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/os/TKuraFaultOS.h"
#include "engine/os/TKuraMemoryOS.h"

namespace kura::test {

// Bytes that compress somewhat, different for each seed.
inline std::vector<uint8_t> Payload(size_t size, uint32_t seed = 1) {
  // The same size and seed always give the same bytes, which the tests rely on when comparing a
  // load with a fresh Payload call; every seventh byte (index 0, 7, 14, ...) is the top byte of a
  // linear congruential sequence, and the rest cycle through 'a' to 'w' by index.
  std::vector<uint8_t> bytes(size);
  // Multiplying the seed first spreads nearby seeds apart before the sequence starts.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    bytes[i] = (i % 7 == 0) ? uint8_t(x >> 24) : uint8_t('a' + (i % 23));
  }
  return bytes;
}

// Fields: I INTEGER, Memo (memo, compression `memoLevel`), Pic (graphic).
class TBlobTable {
 public:
  // Field positions are 1 for I, 2 for Memo and 3 for Pic, the positions Insert, Load and SetMemo
  // use; Data is created before Blobs because the blob file takes the data file's cipher, so a
  // password covers the blocks too.
  explicit TBlobTable(uint8_t memoLevel = 0, int32_t blockSize = 512,
                      std::shared_ptr<const TKuraPassword> password = nullptr)
      : FBlockSize(blockSize) {
    TKuraFieldDefinition i, memo, pic;
    i.FieldName = "I";
    i.DataType = dtInteger;
    memo.FieldName = "Memo";
    memo.DataType = dtBlob;
    memo.SubType = sbMemo;
    memo.Compression = memoLevel;
    pic.FieldName = "Pic";
    pic.DataType = dtBlob;
    pic.SubType = sbGraphic;
    Data = std::make_unique<TKuraDataFile>("t", Registry);
    Data->SetFileName(kData);
    Data->SetExclusive(true);
    Data->CreateTable({i, memo, pic}, password);
    Blobs = std::make_unique<TKuraBlobFile>("t", blockSize, Registry);
    Blobs->SetFileName(kBlob);
    Blobs->SetExclusive(true);
    Blobs->CreateBlobFile(Data->Cipher());
    // Records holds both files by reference, so it must be reset before either one is replaced.
    Records = std::make_unique<TKuraRecordBlobs>(*Data, *Blobs);
  }

  void Reopen(TKuraPasswordList* passwords = nullptr) {
    // Flushing must come first, since Close drops cached blocks unwritten.
    Records->Flush();
    Close();
    Open(passwords);
  }
  // Power lost: whatever was not synced is gone; then opened again.
  void CrashAndReopen() {
    // The files close first, dropping their caches; the crash then discards every write that was
    // not synced, and recording of unsynced writes stops before reopening.
    Close();
    Faults.SimulateCrash();
    Faults.RecordUnsynced(false);
    Open();
  }
  // Closing drops cached blocks unwritten.
  void Close() {
    Records.reset();
    Blobs->CloseFile();
    Data->CloseFile();
  }
  void Open(TKuraPasswordList* passwords = nullptr) {
    // Rebuilds both files with the block size given at construction; the passwords matter when the
    // table was created with one.
    Data = std::make_unique<TKuraDataFile>("t", Registry);
    Data->SetFileName(kData);
    Data->SetExclusive(true);
    Data->OpenTable(passwords);
    Blobs = std::make_unique<TKuraBlobFile>("t", FBlockSize, Registry);
    Blobs->SetFileName(kBlob);
    Blobs->SetExclusive(true);
    Blobs->OpenBlobFile(Data->Cipher());
    Records = std::make_unique<TKuraRecordBlobs>(*Data, *Blobs);
  }

  // Returns the slot the record went to; Pic defaults to an empty span.
  uint32_t Insert(int32_t value, std::span<const uint8_t> memo, std::span<const uint8_t> pic = {}) {
    std::vector<uint8_t> record = Data->CreateRecord();
    Data->Fields().PutField(record, 1, TKuraValue::Integer(value));
    const TKuraBlobValue blobs[] = {{2, memo}, {3, pic}};
    return Records->InsertRecord(record, blobs);
  }
  std::vector<uint8_t> Read(uint32_t n) {
    std::vector<uint8_t> record = Data->CreateRecord();
    Data->ReadRecord(n, record);
    return record;
  }
  std::vector<uint8_t> Load(uint32_t n, size_t pos = 2) {
    std::vector<uint8_t> record = Read(n);
    return Records->LoadBlob(record, n, pos);
  }
  void SetMemo(uint32_t n, std::span<const uint8_t> memo) {
    std::vector<uint8_t> record = Read(n);
    // Only the memo at position 2 is passed as a new value.
    const TKuraBlobValue blobs[] = {{2, memo}};
    Records->ModifyRecord(n, record, blobs);
  }
  void Delete(uint32_t n) { Records->DeleteRecord(n, Read(n)); }
  TKuraBlobReference Ref(uint32_t n, size_t pos = 2) {
    return Data->Fields().GetBlobReference(Read(n), pos);
  }
  // Overwrites 4 bytes of block n's on-disk header at `offset`, bypassing
  // the cache (which is dropped).
  void Patch(uint32_t block, uint32_t offset, int32_t value, int bytes = 4) {
    // Flushing and dropping the buffers first keeps a cached copy from hiding or overwriting the
    // patched bytes.
    Blobs->FlushBlobFile();
    Blobs->FreeBuffers();
    uint8_t raw[4];
    // Lays the value out little-endian, and only the low `bytes` bytes reach the file: value
    // 0x0102 with bytes 2 writes 02 then 01.
    for (int i = 0; i < 4; ++i) raw[i] = uint8_t(uint32_t(value) >> (8 * i));
    // Blocks are numbered from 1 and start after a 512-byte region, each FBlockSize long: block 3
    // at size 128 starts at 512 + 256.
    Blobs->WriteAt(512 + int64_t(block - 1) * FBlockSize + offset, raw, bytes);
  }

  static constexpr const char* kData = "/db/t.dat";
  static constexpr const char* kBlob = "/db/t.blb";
  TKuraMemoryOS Memory;
  // Members are built in declaration order, Memory, then the fault layer over it, then the
  // registry using that layer, so every file goes through Faults; Records, declared last, is
  // destroyed first.
  TKuraFaultOS Faults{Memory};  // passes everything through until told otherwise
  TKuraFileRegistry Registry{&Faults};
  std::unique_ptr<TKuraDataFile> Data;
  std::unique_ptr<TKuraBlobFile> Blobs;
  std::unique_ptr<TKuraRecordBlobs> Records;

 private:
  // Kept so that Open rebuilds the blob file with the block size it was created with.
  int32_t FBlockSize;
};

}  // namespace kura::test
