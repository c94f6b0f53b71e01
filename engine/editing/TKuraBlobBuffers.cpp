/*
 * Keeps a cursor's open blobs as numbered in-memory buffers and ties each to the record image by
 * storing its handle, negated, where the field's first-block number would be: a positive reference
 * names a chain in the blob file, zero no chain, a negative one an open buffer. Opening loads the
 * chain into a buffer and puts the handle in, and reads and writes act on the buffer. Freeing or
 * cancelling puts the chain reference back and closes the buffer. Posting runs signatures, chain
 * writes, block numbers into the record and the closing of unused buffers, in that order. FHandles
 * maps handles to buffers, and FOwned, at handle - 1, owns them.
 */
#include "engine/editing/TKuraBlobBuffers.h"

#include <algorithm>
#include <stdexcept>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/records/TKuraRecord.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

namespace {

// A blob is held in memory and its size travels as a signed 32-bit length.
constexpr uint64_t kMaxBlobSize = 2147483647;

// Throws invalid_argument for a table with no blob file, before FRecordBlobs is built from it.
TKuraBlobFile& RequireBlobFile(TKuraTableManager& table) {
  if (table.BlobFile() == nullptr) {
    throw std::invalid_argument("blob buffers need a table with blob fields");
  }
  return *table.BlobFile();
}

// The record's number field, read as an integer; zero or less maps to 0, the number of a record
// not posted.
uint32_t RecordNumberOf(std::span<const uint8_t> record) {
  const int64_t n = KuraGetInt(record.data() + TKuraRecord::NumberOffset, dtInteger);
  return n > 0 ? uint32_t(n) : 0;
}

}  // namespace

TKuraBlobBuffers::TKuraBlobBuffers(TKuraTableManager& table)
    : FTable(table), FRecordBlobs(table.DataFile(), RequireBlobFile(table)) {
  // Only key fields of the text index slot with a positive number are kept; IsTextIndexed checks
  // against this list.
  const TKuraIndexDefinition& text =
      table.IndexFile().GetIndexDefinition(TKuraIndexDefinition::TextIndexSlot);
  for (size_t i = 0; i < text.KeyFieldCount; ++i) {
    if (text.KeyFields[i] > 0) FTextFields.push_back(size_t(text.KeyFields[i]));
  }
}

TKuraBlobBuffers::~TKuraBlobBuffers() = default;

const std::string& TKuraBlobBuffers::ErrorTableName() const {
  return FTable.ErrorTableName();
}

void TKuraBlobBuffers::Raise(uint16_t code) const {
  KuraRaise(code, {.DatabaseName = FTable.Database().ProperDatabaseName(),
                   .TableName = ErrorTableName()});
}

bool TKuraBlobBuffers::IsTextIndexed(size_t field) const {
  return std::find(FTextFields.begin(), FTextFields.end(), field) != FTextFields.end();
}

// --- Handles in record images ---

uint32_t TKuraBlobBuffers::HandleOf(size_t field, std::span<const uint8_t> record) const {
  const int32_t first = Fields().GetBlobReference(record, field).FirstBlock;
  // Zero or positive is a chain or no chain, not a handle; a handle h is stored as -h, so first =
  // -5 gives handle 5.
  if (first >= 0) return 0;
  // A handle is the field's only when its buffer was opened for that field
  // (an image pieced together from others may carry a stranger's handle).
  const auto handle = uint32_t(-int64_t(first));
  return FHandles.Valid(handle) && FHandles.Get(handle)->FieldPos() == field ? handle : 0;
}

TKuraBlobBuffer* TKuraBlobBuffers::BufferOf(size_t field, std::span<const uint8_t> record) const {
  const uint32_t handle = HandleOf(field, record);
  return handle == 0 ? nullptr : FHandles.Get(handle);
}

TKuraBlobBuffer& TKuraBlobBuffers::OpenBuffer(size_t field, std::span<const uint8_t> record) const {
  TKuraBlobBuffer* buffer = BufferOf(field, record);
  if (buffer == nullptr) Raise(KURA_INVALIDBLOBHANDLE);
  return *buffer;
}

void TKuraBlobBuffers::PutHandle(std::span<uint8_t> record, size_t field, uint32_t handle) const {
  const TKuraBlobBuffer& buffer = *FHandles.Get(handle);
  // The handle goes in negated with the buffer's signature; the data flag follows the buffer's
  // size, so an emptied blob reads as holding no data.
  Fields().PutBlobReference(record, field, {-int32_t(handle), buffer.Signature()},
                            buffer.Size() > 0);
}

void TKuraBlobBuffers::RestoreReference(std::span<uint8_t> record, const TKuraBlobBuffer& buffer,
                                        bool hasData) const {
  // Puts the chain's first block back in place of the handle.
  Fields().PutBlobReference(record, buffer.FieldPos(), {buffer.BlockNumber(), buffer.Signature()},
                            hasData);
}

void TKuraBlobBuffers::Close(uint32_t handle) {
  FHandles.Remove(handle);
  // Handle h's buffer is owned at FOwned[h - 1]; resetting it frees the buffer once FHandles no
  // longer names it.
  FOwned[handle - 1].reset();
}

// --- Opening and closing ---

uint32_t TKuraBlobBuffers::OpenBlob(size_t field, std::span<uint8_t> record, uint8_t mode,
                                    bool systemBlob) {
  // Already open for this record: one more use on the same buffer, possibly widened to read-write,
  // and no reload.
  if (Fields().GetBlobReference(record, field).FirstBlock < 0) {
    TKuraBlobBuffer* buffer = BufferOf(field, record);
    if (buffer == nullptr) Raise(KURA_INVALIDBLOBOFFSET);
    buffer->IncUseCount();
    buffer->Reopen(mode, systemBlob);
    return buffer->Size();
  }
  const uint32_t recordNumber = RecordNumberOf(record);
  std::vector<uint8_t> contents = FRecordBlobs.LoadBlob(record, recordNumber, field);
  const TKuraBlobReference ref = Fields().GetBlobReference(record, field);  // may be renewed
  auto buffer = std::make_unique<TKuraBlobBuffer>(
      field, ref.FirstBlock, ref.Signature, recordNumber, mode, systemBlob, std::move(contents));
  // Text-indexed fields keep the contents as read alongside the live ones.
  if (IsTextIndexed(field)) buffer->SaveBuffer();
  const uint32_t handle = FHandles.Add(buffer.get());
  FOwned[handle - 1] = std::move(buffer);
  // From here on the record image names the buffer, not the chain.
  PutHandle(record, field, handle);
  return FOwned[handle - 1]->Size();
}

void TKuraBlobBuffers::FreeBlob(size_t field, std::span<uint8_t> record, bool /*systemBlob*/) {
  const uint32_t handle = HandleOf(field, record);
  if (handle == 0) Raise(KURA_INVALIDBLOBHANDLE);
  TKuraBlobBuffer& buffer = *FHandles.Get(handle);
  // A buffer still in use, or holding changes not yet posted, stays open with its handle in the
  // record.
  if (buffer.DecUseCount() > 0 || buffer.IsDirty()) return;
  RestoreReference(record, buffer, buffer.Size() > 0);
  Close(handle);
}

void TKuraBlobBuffers::CancelAllBlobs(std::span<uint8_t> record) {
  for (size_t field : Fields().BlobFields()) {
    const uint32_t handle = HandleOf(field, record);
    if (handle == 0) continue;
    const TKuraBlobBuffer& buffer = *FHandles.Get(handle);
    // The reference and data flag go back as they were read, so unposted changes are dropped.
    RestoreReference(record, buffer, buffer.OldSize() > 0);
    Close(handle);
  }
}

// Closes engine-opened buffers without touching any record image.
void TKuraBlobBuffers::CloseEngineBlobs() {
  for (uint32_t handle = 1; handle <= FHandles.Allocated(); ++handle) {
    if (FHandles.Valid(handle) && FHandles.Get(handle)->EngineAllocated()) Close(handle);
  }
}

void TKuraBlobBuffers::FreeAllBlobs() {
  for (uint32_t handle = 1; handle <= FHandles.Allocated(); ++handle) {
    if (FHandles.Valid(handle)) Close(handle);
  }
}

// Each blob is opened read-write as an engine blob and cut to 0 bytes; the truncation marks it
// dirty, so the next post frees its chain in WriteOne.
void TKuraBlobBuffers::DeleteAllBlobs(std::span<uint8_t> record) {
  for (size_t field : Fields().BlobFields()) {
    OpenBlob(field, record, KuraBlobReadWrite, true);
    TruncateBlob(field, record, 0);
  }
}

// --- Reading and writing ---

size_t TKuraBlobBuffers::GetBlob(size_t field, std::span<const uint8_t> record, uint64_t offset,
                                 std::span<uint8_t> out) const {
  return OpenBuffer(field, record).Read(offset, out);
}

uint32_t TKuraBlobBuffers::GetBlobSize(size_t field, std::span<const uint8_t> record) const {
  return OpenBuffer(field, record).Size();
}

void TKuraBlobBuffers::PutBlob(size_t field, std::span<uint8_t> record, uint64_t offset,
                               std::span<const uint8_t> bytes) {
  TKuraBlobBuffer& buffer = OpenBuffer(field, record);
  // A write to a read-only buffer is ignored without an error.
  if (!buffer.Writable()) return;
  // Written as a subtraction so offset + size cannot overflow: offset kMaxBlobSize - 10 with 11
  // bytes is refused.
  if (offset > kMaxBlobSize || bytes.size() > kMaxBlobSize - offset) Raise(KURA_INVALIDBLOBLEN);
  buffer.Write(offset, bytes);
  // Refreshes the reference so its data flag matches the new size.
  PutHandle(record, field, HandleOf(field, record));
}

void TKuraBlobBuffers::TruncateBlob(size_t field, std::span<uint8_t> record, uint64_t newSize) {
  TKuraBlobBuffer& buffer = OpenBuffer(field, record);
  if (!buffer.Writable()) return;
  if (newSize > kMaxBlobSize) Raise(KURA_INVALIDBLOBLEN);
  buffer.Truncate(newSize);
  PutHandle(record, field, HandleOf(field, record));
}

// --- Posting ---

void TKuraBlobBuffers::CopyBlobBlocks(std::span<const uint8_t> source, std::span<uint8_t> dest) {
  for (size_t field : Fields().BlobFields()) {
    const TKuraBlobReference from = Fields().GetBlobReference(source, field);
    // Only fields with a chain in the source matter; a source handle or no chain is skipped.
    if (from.FirstBlock <= 0) continue;
    const TKuraBlobReference to = Fields().GetBlobReference(dest, field);
    if (to.FirstBlock < 0) {
      TKuraBlobBuffer* buffer = BufferOf(field, dest);
      // An open destination buffer with no chain yet takes the source's first block, which
      // WriteOne then passes to WriteChain.
      if (buffer != nullptr && buffer->BlockNumber() == 0) buffer->SetBlockNumber(from.FirstBlock);
    } else if (to.FirstBlock == 0) {
      // A destination with no chain gets the source's chain, keeping its own signature and null
      // state; one with its own chain is left alone.
      Fields().PutBlobReference(dest, field, {from.FirstBlock, to.Signature},
                                !Fields().IsNull(dest, field));
    }
  }
}

void TKuraBlobBuffers::CreateBlobCopies(std::span<uint8_t> record) {
  const uint32_t source = RecordNumberOf(record);
  for (size_t field : Fields().BlobFields()) {
    const TKuraBlobReference ref = Fields().GetBlobReference(record, field);
    if (ref.FirstBlock < 0) continue;  // an open buffer is written anyway
    std::vector<uint8_t> contents;
    // A null field loads nothing, so its reference is just cleared and no buffer is made.
    if (!Fields().IsNull(record, field)) contents = FRecordBlobs.LoadBlob(record, source, field);
    Fields().PutBlobReference(record, field, {}, false);  // the other record's chain stays its own
    if (contents.empty()) continue;
    auto buffer = std::make_unique<TKuraBlobBuffer>(field, 0, 0, 0, KuraBlobReadWrite, true,
                                                    std::move(contents));
    // Block 0 and record 0 make the post write a new chain for the copy; dirty makes WriteBlobs
    // pick it up.
    buffer->MarkDirty();
    const uint32_t handle = FHandles.Add(buffer.get());
    FOwned[handle - 1] = std::move(buffer);
    PutHandle(record, field, handle);
  }
}

void TKuraBlobBuffers::UpdateBlobSignatures(std::span<const uint8_t> record) {
  for (size_t field : Fields().BlobFields()) {
    TKuraBlobBuffer* buffer = BufferOf(field, record);
    // Signatures are given only to buffers the record names; other dirty buffers get one in
    // WriteOne.
    if (buffer != nullptr && buffer->IsDirty() && buffer->Writable()) {
      buffer->AssignSignature(FTable.DataFile().GetNextBlobSignature());
    }
  }
}

bool TKuraBlobBuffers::WriteBlobs(uint32_t recordNumber) {
  std::vector<TKuraBlobBuffer*> dirty;
  // All open buffers are scanned, not only those named by one record.
  for (TKuraBlobBuffer* buffer : FHandles.Objects()) {
    if (buffer->IsDirty() && buffer->Writable()) dirty.push_back(buffer);
  }
  if (dirty.empty()) return false;
  // A buffer of a record not yet posted has number 0; any other must be the
  // record being written, or its chain would be rewritten under another slot.
  const uint32_t owner = dirty.front()->RecordNumber();
  for (const TKuraBlobBuffer* buffer : dirty) {
    // For example, dirty buffers of records 0 and 7, or all of 7 while 9 is being written, raise
    // KURA_MEMOCORRUPT.
    if (buffer->RecordNumber() != owner || (owner != 0 && owner != recordNumber)) {
      Raise(KURA_MEMOCORRUPT);
    }
  }
  for (TKuraBlobBuffer* buffer : dirty) {
    WriteOne(*buffer);
    // The buffers now belong to the written record, so a later write of another record trips the
    // check above.
    buffer->SetRecordNumber(recordNumber);
  }
  return true;
}

void TKuraBlobBuffers::WriteOne(TKuraBlobBuffer& buffer) {
  if (!buffer.SignatureAssigned()) {
    buffer.AssignSignature(FTable.DataFile().GetNextBlobSignature());
  }
  TKuraBlobFile& file = *FTable.BlobFile();
  if (buffer.Size() == 0) {
    // An emptied blob gives back its chain and keeps no block.
    if (buffer.BlockNumber() > 0) file.FreeChain(buffer.BlockNumber());
    buffer.SetBlockNumber(0);
  } else {
    const uint8_t level = Fields().Field(buffer.FieldPos()).Compression;
    std::vector<uint8_t> compressed;
    std::span<const uint8_t> stored = buffer.Contents();
    // The field's compression level decides whether the stored bytes are compressed; 0 stores them
    // as they are.
    if (level > 0) {
      compressed = FRecordBlobs.Compressor().Compress(stored, level);
      stored = compressed;
    }
    // The existing first block is handed in and the returned one kept as the chain's start.
    buffer.SetBlockNumber(file.WriteChain(buffer.BlockNumber(), buffer.Signature(), stored));
  }
  buffer.MarkClean();
  // After the write the saved old contents become the written ones.
  if (IsTextIndexed(buffer.FieldPos())) buffer.SaveBuffer();
}

void TKuraBlobBuffers::UpdateBlobBlocks(std::span<uint8_t> record) const {
  for (size_t field : Fields().BlobFields()) {
    const TKuraBlobBuffer* buffer = BufferOf(field, record);
    // Puts chain references back in place of handles, now that WriteOne has set block numbers.
    if (buffer != nullptr) RestoreReference(record, *buffer, buffer->Size() > 0);
  }
}

bool TKuraBlobBuffers::PostBlobs(std::span<uint8_t> record, uint32_t recordNumber) {
  // With no buffer open no field can name one: nothing to sign, write,
  // put back or close (a row posted without blob writes).
  if (FHandles.Count() == 0) return false;
  // The order is fixed: signatures come before the chains written with them, and block numbers go
  // into the record only after WriteOne has set them.
  UpdateBlobSignatures(record);
  const bool written = WriteBlobs(recordNumber);
  UpdateBlobBlocks(record);
  for (uint32_t handle = 1; handle <= FHandles.Allocated(); ++handle) {
    if (!FHandles.Valid(handle)) continue;
    const TKuraBlobBuffer& buffer = *FHandles.Get(handle);
    // Engine-opened buffers and those the application has freed close; the rest stay open, though
    // the record no longer names them.
    if (buffer.EngineAllocated() || buffer.UseCount() == 0) Close(handle);
  }
  return written;
}

}  // namespace kura
