// TKuraRecordBlobs: the blob fields of records: writing, loading and
// verifying a record's blobs, and the record operations that must take
// them along (insert into a reused slot, modify, delete).
//
// Record reference: first block number and blob signature (8 value bytes of
// the field, TKuraRecordFields); the null indicator is 1 exactly when the
// blob's length is above 0.
//
// Writing a blob: a new signature from the data header's LastBlobSignature
// (after 2147483647 comes 1); the contents compressed (zlib) when the
// field's Compression is 1..9; written over the chain the reference names
// (TKuraBlobFile::WriteChain); the reference and null indicator updated in
// the caller's record image. An empty blob keeps its chain with
// TotalLength 0.
//
// Loading a blob: a null field is empty. Otherwise the first block's
// signature must be the reference's. When it is not, the record was changed
// by someone else since it was read: the slot is read again, and if it is
// still live with the same record ID its reference replaces the caller's
// and loading is retried once (a second mismatch is 8963); otherwise 8708.
//
// Chains belong to slots: deleting a record truncates its blobs to length
// 0 and leaves the chains with the freed slot; inserting a record into a
// reused slot starts from that slot's chains, so new blobs overwrite the
// old blocks and allocate only when longer. Record operations never put
// blocks on the free chain.
//
// Order of a post: the record's hash is checked against the slot before
// any blob is written, so a refused change leaves no half-written blobs.
//
// Not thread-safe: the owning table manager serialises all access.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "engine/blobs/TKuraBlobCompressor.h"
#include "engine/blobs/TKuraBlobFile.h"
#include "engine/records/TKuraDataFile.h"

namespace kura {

// One blob value to post: field position (1-based) and contents.
struct TKuraBlobValue {
  size_t FieldPos = 0;
  std::span<const uint8_t> Contents;
};

class TKuraRecordBlobs {
 public:
  TKuraRecordBlobs(TKuraDataFile& dataFile, TKuraBlobFile& blobFile);

  TKuraBlobCompressor& Compressor() { return FCompressor; }

  // Writes `contents` as the blob of field `pos` and updates `record`'s
  // reference (the record itself is not written).
  void WriteBlob(std::span<uint8_t> record, size_t pos, std::span<const uint8_t> contents);
  // The contents of blob field `pos` of `record`, read from slot recordNum.
  // May replace the record's reference (see above); with recordNum 0 there
  // is no slot to re-read, and a stale reference raises 8708.
  std::vector<uint8_t> LoadBlob(std::span<uint8_t> record, uint32_t recordNum, size_t pos);
  // The same into the room `sink` gives (called once with the blob's size,
  // not at all for an empty blob); returns the size.
  size_t LoadBlob(std::span<uint8_t> record, uint32_t recordNum, size_t pos,
                  const TKuraBlobSink& sink);

  // A new record with these blobs; returns its slot.
  uint32_t InsertRecord(std::span<uint8_t> record, std::span<const TKuraBlobValue> blobs);
  // Rewrites slot recordNum with these blobs changed over their own chains.
  void ModifyRecord(uint32_t recordNum, std::span<uint8_t> record,
                    std::span<const TKuraBlobValue> blobs);
  // Truncates the record's blobs and frees its slot.
  void DeleteRecord(uint32_t recordNum, std::span<const uint8_t> record);

  // Writes both files: blocks and slots before the headers that count them.
  void Flush(bool forceHeaders = false);

 private:
  TKuraRecordFields const& Fields() const { return FDataFile.Fields(); }
  std::vector<uint8_t> CheckedSlot(uint32_t recordNum, std::span<const uint8_t> record);
  void AdoptSlotChains(std::span<uint8_t> record);
  bool TryLoad(const TKuraBlobReference& ref, const TKuraBlobSink& sink);
  bool RefreshReference(std::span<uint8_t> record, uint32_t recordNum, size_t pos);

  TKuraDataFile& FDataFile;
  TKuraBlobFile& FBlobFile;
  TKuraBlobCompressor FCompressor;
};

}  // namespace kura
