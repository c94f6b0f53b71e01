// TKuraBlobBuffers: the open blobs of one cursor, numbered by handle
// (1..256), and the blob steps of a post.
//
// Record images: a blob field's 8 value bytes are its reference (first
// block, signature; TKuraRecordFields). While a buffer is open for the
// field, the first-block word holds the buffer's negated handle instead and
// the null flag follows the buffer's size. Field positions here are
// physical (1-based); a cursor that numbers fields logically maps first.
// A handle counts only in the field its buffer was opened for.
//
//   OpenBlob      a field holding a handle reuses that buffer (use count
//                 + 1; a read-write open by the application makes an
//                 engine-opened buffer the application's). A negative
//                 value that is no open handle: 9998. Otherwise the blob
//                 is loaded (TKuraRecordBlobs::LoadBlob: signature check,
//                 re-read of the slot, 8963 / 8708) and a new buffer is
//                 registered (257th: std::runtime_error "Handle objects
//                 container capacity (256) exceeded"); text-indexed fields
//                 keep a copy of the bytes as read. Returns the size.
//   GetBlob, GetBlobSize, PutBlob, TruncateBlob
//                 need a field holding an open handle, else 10030. Put and
//                 Truncate change only read-write buffers; they update the
//                 field's null flag (null at size 0).
//   FreeBlob      one use less; at zero a clean buffer is closed and the
//                 field gets its reference back. A dirty buffer stays until
//                 the post or cancel.
//   CancelAllBlobs(record)  closes every buffer open in `record`,
//                 discarding changes; the fields get their references back.
//   CloseEngineBlobs()      closes the buffers the engine opened itself.
//   FreeAllBlobs()          closes every buffer (record images untouched).
//   DeleteAllBlobs(record)  opens every blob field of `record` read-write
//                 (engine) and truncates it to 0.
//   CopyBlobBlocks(source, dest)  for every blob field of `dest` that has
//                 no chain yet (first block 0, or an open buffer whose
//                 block number is 0) the chain of `source` (a reused slot)
//                 is adopted; nothing else changes.
//   CreateBlobCopies(record)      blob fields that refer to another
//                 record's chains (a copied image) are loaded into dirty
//                 engine buffers without a chain, so the post writes copies.
//   UpdateBlobSignatures(record)  every dirty buffer open in `record` gets
//                 next(last blob signature).
//   WriteBlobs(recordNumber)      writes every dirty read-write buffer into
//                 the blob file for slot `recordNumber` (all must belong to
//                 one record, either that slot or a record not posted yet
//                 (number 0), else 8963 and nothing is written); size 0 frees
//                 the chain (block number 0; TKuraRecordBlobs, which
//                 deletes records, keeps an emptied chain with its slot
//                 instead), otherwise the bytes (zlib at
//                 the field's level) go over the buffer's chain. Buffers
//                 without a signature of this post get one. Buffers become
//                 clean. Returns whether anything was written (the blob
//                 header must be flushed).
//   UpdateBlobBlocks(record)      the fields holding handles get the
//                 buffers' block numbers and signatures back, null flag
//                 from the size; the buffers stay open.
//   PostBlobs(record, recordNumber) = UpdateBlobSignatures, WriteBlobs,
//                 UpdateBlobBlocks, then closes the engine's buffers and
//                 those the application has freed already (kept only
//                 because they were dirty); returns WriteBlobs'.
//
// Sizes: a blob may not grow beyond 2147483647 bytes (10029). The
// `systemBlob` flag of FreeBlob is accepted for symmetry; uses are counted
// alike.
//
// Errors name ErrorTableName. Not thread-safe (the cursor's).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/editing/TKuraBlobBuffer.h"
#include "engine/manager/TKuraHandleObjects.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

class TKuraBlobBuffers {
 public:
  static constexpr uint32_t Capacity = 256;

  // `table` must be open, have blob fields, and outlive this object.
  explicit TKuraBlobBuffers(TKuraTableManager& table);
  ~TKuraBlobBuffers();

  uint32_t OpenBlob(size_t field, std::span<uint8_t> record, uint8_t mode, bool systemBlob = false);
  size_t GetBlob(size_t field, std::span<const uint8_t> record, uint64_t offset,
                 std::span<uint8_t> out) const;
  void PutBlob(size_t field, std::span<uint8_t> record, uint64_t offset,
               std::span<const uint8_t> bytes);
  void TruncateBlob(size_t field, std::span<uint8_t> record, uint64_t newSize);
  uint32_t GetBlobSize(size_t field, std::span<const uint8_t> record) const;
  void FreeBlob(size_t field, std::span<uint8_t> record, bool systemBlob = false);

  void CancelAllBlobs(std::span<uint8_t> record);
  void CloseEngineBlobs();
  void FreeAllBlobs();
  void DeleteAllBlobs(std::span<uint8_t> record);

  void CopyBlobBlocks(std::span<const uint8_t> source, std::span<uint8_t> dest);
  void CreateBlobCopies(std::span<uint8_t> record);
  void UpdateBlobSignatures(std::span<const uint8_t> record);
  bool WriteBlobs(uint32_t recordNumber);
  void UpdateBlobBlocks(std::span<uint8_t> record) const;
  bool PostBlobs(std::span<uint8_t> record, uint32_t recordNumber);

  // The buffer open in `field` of `record`, null when none.
  TKuraBlobBuffer* BufferOf(size_t field, std::span<const uint8_t> record) const;
  bool ValidBlobHandle(uint32_t handle) const { return FHandles.Valid(handle); }
  size_t OpenCount() const { return FHandles.Count(); }
  bool IsTextIndexed(size_t field) const;
  const std::string& ErrorTableName() const;

 private:
  const TKuraRecordFields& Fields() const { return FTable.DataFile().Fields(); }
  uint32_t HandleOf(size_t field, std::span<const uint8_t> record) const;
  TKuraBlobBuffer& OpenBuffer(size_t field, std::span<const uint8_t> record) const;
  void PutHandle(std::span<uint8_t> record, size_t field, uint32_t handle) const;
  void RestoreReference(std::span<uint8_t> record, const TKuraBlobBuffer& buffer,
                        bool hasData) const;
  void Close(uint32_t handle);
  void WriteOne(TKuraBlobBuffer& buffer);
  [[noreturn]] void Raise(uint16_t code) const;

  TKuraTableManager& FTable;
  TKuraRecordBlobs FRecordBlobs;
  TKuraHandleObjects<TKuraBlobBuffer> FHandles{Capacity};
  std::array<std::unique_ptr<TKuraBlobBuffer>, Capacity> FOwned;
  std::vector<size_t> FTextFields;
};

}  // namespace kura
