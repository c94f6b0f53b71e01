// TKuraBlobBuffer: one open blob of a cursor: the blob's bytes in memory
// (uncompressed), where they came from, and what has happened to them.
//
//   | Member           | Meaning                                           |
//   |------------------|---------------------------------------------------|
//   | FFieldPos        | the blob field (physical position, 1-based)       |
//   | FBlockNumber     | first block of the chain, 0 = no chain yet        |
//   | FSignature       | signature read from (later: written to) the record|
//   | FRecordNumber    | physical record number, 0 for a record not posted |
//   | FBuffer          | contents now (its size is the blob's size)        |
//   | FOldBuffer       | contents as read, kept only for text-indexed      |
//   |                  | fields (SaveBuffer)                               |
//   | FOldSize         | size as read                                      |
//   | FOpenMode        | KuraBlobReadWrite (2) = writable, else read-only  |
//   | FUseCount        | opens not yet matched by frees                    |
//   | FEngineAllocated | opened by the engine itself (a system blob)       |
//   | FIsDirty         | contents changed since read                       |
//
// Write and Truncate act only on a writable buffer (and report whether they
// did); they mark it dirty. Reading past the end yields nothing.
//
// Owned by TKuraBlobBuffers, which numbers it with its handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kura {

inline constexpr uint8_t KuraBlobReadOnly = 0;
inline constexpr uint8_t KuraBlobReadWrite = 2;

class TKuraBlobBuffer {
 public:
  TKuraBlobBuffer(size_t fieldPos, int32_t blockNumber, int32_t signature, uint32_t recordNumber,
                  uint8_t openMode, bool engineAllocated, std::vector<uint8_t> contents);

  size_t FieldPos() const { return FFieldPos; }
  int32_t BlockNumber() const { return FBlockNumber; }
  void SetBlockNumber(int32_t value) { FBlockNumber = value; }
  int32_t Signature() const { return FSignature; }
  void SetSignature(int32_t value) { FSignature = value; }
  // A signature given for the coming write (cleared by MarkClean).
  void AssignSignature(int32_t value) {
    FSignature = value;
    FSignatureAssigned = true;
  }
  bool SignatureAssigned() const { return FSignatureAssigned; }
  uint32_t RecordNumber() const { return FRecordNumber; }
  void SetRecordNumber(uint32_t value) { FRecordNumber = value; }
  uint8_t OpenMode() const { return FOpenMode; }
  bool Writable() const { return FOpenMode == KuraBlobReadWrite; }
  bool EngineAllocated() const { return FEngineAllocated; }
  bool IsDirty() const { return FIsDirty; }
  uint16_t UseCount() const { return FUseCount; }

  uint32_t Size() const { return uint32_t(FBuffer.size()); }
  uint32_t OldSize() const { return FOldSize; }
  const std::vector<uint8_t>& Contents() const { return FBuffer; }
  const std::vector<uint8_t>& OldContents() const { return FOldBuffer; }

  // min(out.size(), Size() - offset) bytes copied; 0 at or past the end.
  size_t Read(uint64_t offset, std::span<uint8_t> out) const;
  // Writes at `offset`, growing the blob (a gap is zero-filled).
  bool Write(uint64_t offset, std::span<const uint8_t> bytes);
  bool Truncate(uint64_t newSize);
  // Keeps a copy of the contents as read.
  void SaveBuffer() { FOldBuffer = FBuffer; }
  void MarkDirty() { FIsDirty = true; }
  // After a write: clean, and what is held now counts as read.
  void MarkClean() {
    FIsDirty = false;
    FSignatureAssigned = false;
    FOldSize = Size();
  }
  // Re-opening in read-write mode by the application makes an engine-opened
  // buffer the application's.
  void Reopen(uint8_t openMode, bool engineAllocated);
  void IncUseCount() { ++FUseCount; }
  // The uses left.
  uint16_t DecUseCount() { return FUseCount > 0 ? --FUseCount : 0; }

 private:
  size_t FFieldPos;
  int32_t FBlockNumber;
  int32_t FSignature;
  uint32_t FRecordNumber;
  uint8_t FOpenMode;
  bool FEngineAllocated;
  bool FIsDirty = false;
  bool FSignatureAssigned = false;
  uint16_t FUseCount = 1;
  uint32_t FOldSize;
  std::vector<uint8_t> FBuffer;
  std::vector<uint8_t> FOldBuffer;
};

}  // namespace kura
