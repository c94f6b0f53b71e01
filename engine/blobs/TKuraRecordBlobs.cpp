/*
 * Keeps a record image's blob references in step with the blob file while records are inserted,
 * modified, deleted and read. Every write goes through WriteBlob: it takes a fresh signature,
 * compresses when the field asks for it, and writes over the chain the reference names. It then
 * puts the new reference into the caller's image, which the data file writes afterwards. Loads go
 * through TryLoad, and after a signature mismatch RefreshReference rereads the slot once. Modify
 * and delete get the slot from CheckedSlot before any blob is written.
 */
#include "engine/blobs/TKuraRecordBlobs.h"

#include <algorithm>
#include <cstring>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

TKuraRecordBlobs::TKuraRecordBlobs(TKuraDataFile& dataFile, TKuraBlobFile& blobFile)
    : FDataFile(dataFile), FBlobFile(blobFile), FCompressor(dataFile.TableName()) {}

// A negative FirstBlock is refused before anything is written. WriteChain rewrites in place from
// the reference's first block and returns the first block the reference keeps. Empty contents are
// never compressed, so an empty blob stores zero bytes and its null indicator is cleared.
void TKuraRecordBlobs::WriteBlob(std::span<uint8_t> record, size_t pos,
                                 std::span<const uint8_t> contents) {
  const TKuraFieldDefinition& def = Fields().Field(pos);
  TKuraBlobReference ref = Fields().GetBlobReference(record, pos);
  if (ref.FirstBlock < 0) KuraRaise(KURA_MEMOCORRUPT, {.TableName = FDataFile.TableName()});
  // A new signature on every write is what lets a reader still holding the old reference notice
  // that the chain has changed under it.
  ref.Signature = FDataFile.GetNextBlobSignature();
  std::vector<uint8_t> compressed;
  std::span<const uint8_t> stored = contents;
  if (def.Compression > 0 && !contents.empty()) {
    compressed = FCompressor.Compress(contents, def.Compression);
    stored = compressed;
  }
  ref.FirstBlock = FBlobFile.WriteChain(ref.FirstBlock, ref.Signature, stored);
  Fields().PutBlobReference(record, pos, ref, !contents.empty());
}

bool TKuraRecordBlobs::TryLoad(const TKuraBlobReference& ref, const TKuraBlobSink& sink) {
  if (ref.FirstBlock < 0) KuraRaise(KURA_MEMOCORRUPT, {.TableName = FDataFile.TableName()});
  return FBlobFile.ReadChain(ref.FirstBlock, ref.Signature, sink);
}

// After a signature mismatch: the slot's current reference replaces the
// record's when the slot still holds the same record (8708 otherwise).
// False when the blob is empty now.
bool TKuraRecordBlobs::RefreshReference(std::span<uint8_t> record, uint32_t recordNum, size_t pos) {
  // Record number 0 has no slot to re-read, so a stale reference here can only raise
  // KURA_KEYORRECDELETED.
  if (recordNum == 0) KuraRaise(KURA_KEYORRECDELETED, {.TableName = FDataFile.TableName()});
  std::vector<uint8_t> slot = FDataFile.CreateRecord();
  FDataFile.ReadRecord(recordNum, slot);
  const auto id = [](std::span<const uint8_t> r) {
    return static_cast<int32_t>(KuraGetInt(r.data() + TKuraRecord::IDOffset, dtInteger));
  };
  // A freed slot, or a different record ID, means the record this image came from is gone. The IDs
  // are read as 32-bit integers at IDOffset of both images.
  if (slot[TKuraRecord::StatusOffset] == KuraRecordFree || id(slot) != id(record)) {
    KuraRaise(KURA_KEYORRECDELETED, {.TableName = FDataFile.TableName()});
  }
  const TKuraBlobReference current = Fields().GetBlobReference(slot, pos);
  // The reference and the null indicator both come from the slot, so a blob emptied elsewhere
  // reads back as null and the caller gets false.
  Fields().PutBlobReference(record, pos, current, !Fields().IsNull(slot, pos));
  return !Fields().IsNull(slot, pos);
}

std::vector<uint8_t> TKuraRecordBlobs::LoadBlob(std::span<uint8_t> record, uint32_t recordNum,
                                                size_t pos) {
  std::vector<uint8_t> contents;
  // The sink resizes contents to the size it is asked for and hands back its buffer. An empty blob
  // never calls it, so contents stays empty.
  LoadBlob(record, recordNum, pos, [&contents](size_t size) {
    contents.resize(size);
    return contents.data();
  });
  return contents;
}

size_t TKuraRecordBlobs::LoadBlob(std::span<uint8_t> record, uint32_t recordNum, size_t pos,
                                  const TKuraBlobSink& sink) {
  // A null field returns 0 without reading the blob file or calling the sink.
  if (Fields().IsNull(record, pos)) return 0;
  const bool compressed = Fields().Field(pos).Compression > 0;
  std::vector<uint8_t> stored;
  size_t size = 0;
  // For a compressed field, the stored bytes land in a local buffer and the caller's sink is used
  // only after decompression. Either way, size records the stored length.
  const TKuraBlobSink room = [&](size_t n) {
    size = n;
    if (!compressed) return sink(n);
    stored.resize(n);
    return stored.data();
  };
  // The first failure is taken as a stale reference. The slot's reference is copied into record
  // and the read is tried once more. A blob that has since become empty returns 0, and a second
  // failure raises KURA_MEMOCORRUPT.
  if (!TryLoad(Fields().GetBlobReference(record, pos), room)) {
    if (!RefreshReference(record, recordNum, pos)) return 0;
    if (!TryLoad(Fields().GetBlobReference(record, pos), room)) {
      KuraRaise(KURA_MEMOCORRUPT, {.TableName = FDataFile.TableName()});
    }
  }
  // An uncompressed field's bytes are already in the sink. A compressed blob with no stored bytes
  // returns size, which is 0 in that case.
  if (!compressed || stored.empty()) return size;
  const std::vector<uint8_t> contents = FCompressor.Decompress(stored);
  // The sink is not called when decompression yields nothing, which matches the rule for an empty
  // blob.
  if (!contents.empty()) std::memcpy(sink(contents.size()), contents.data(), contents.size());
  return contents.size();
}

// The slot the next insert takes may be a freed one: its chains are reused.
void TKuraRecordBlobs::AdoptSlotChains(std::span<uint8_t> record) {
  // Only a number within the physical records can name a freed slot. A larger number means the
  // insert appends, and the record keeps its own references.
  const uint32_t n = FDataFile.GetNextFreeRecordNumber();
  if (n > FDataFile.PhysicalRecordsUsed()) return;
  std::vector<uint8_t> slot = FDataFile.CreateRecord();
  FDataFile.ReadRecord(n, slot);
  if (slot[TKuraRecord::StatusOffset] != KuraRecordFree) return;
  for (size_t pos : Fields().BlobFields()) {
    TKuraBlobReference ref = Fields().GetBlobReference(slot, pos);
    // A negative first block in the freed slot is replaced by a default-constructed reference
    // instead of being carried over.
    if (ref.FirstBlock < 0) ref = {};
    // The adopted chains are marked null until WriteBlob writes over them.
    Fields().PutBlobReference(record, pos, ref, false);
  }
}

uint32_t TKuraRecordBlobs::InsertRecord(std::span<uint8_t> record,
                                        std::span<const TKuraBlobValue> blobs) {
  // Adoption must come before the blobs are written, since WriteBlob writes over whatever chain
  // the record's reference names.
  AdoptSlotChains(record);
  for (const TKuraBlobValue& blob : blobs) WriteBlob(record, blob.FieldPos, blob.Contents);
  return FDataFile.InsertRecord(record);
}

// The slot as on disk, after checking that the caller's copy is current.
std::vector<uint8_t> TKuraRecordBlobs::CheckedSlot(uint32_t recordNum,
                                                   std::span<const uint8_t> record) {
  std::vector<uint8_t> slot = FDataFile.CreateRecord();
  FDataFile.ReadRecord(recordNum, slot);
  // The caller's image counts as current only when its bytes from HashOffset up to FieldsOffset
  // equal the slot's. A freed slot or any difference raises before a blob is touched.
  if (slot[TKuraRecord::StatusOffset] == KuraRecordFree ||
      !std::equal(slot.begin() + TKuraRecord::HashOffset, slot.begin() + TKuraRecord::FieldsOffset,
                  record.begin() + TKuraRecord::HashOffset)) {
    KuraRaise(KURA_KEYORRECDELETED, {.TableName = FDataFile.TableName()});
  }
  return slot;
}

void TKuraRecordBlobs::ModifyRecord(uint32_t recordNum, std::span<uint8_t> record,
                                    std::span<const TKuraBlobValue> blobs) {
  const std::vector<uint8_t> slot = CheckedSlot(recordNum, record);
  TMD5Digest hash;
  // The hash is taken from the slot image on disk, and it is what the data file's ModifyRecord
  // receives.
  std::copy_n(slot.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
  for (size_t pos : Fields().BlobFields()) {  // the chains on disk are the record's own
    Fields().PutBlobReference(record, pos, Fields().GetBlobReference(slot, pos),
                              !Fields().IsNull(slot, pos));
  }
  // Only the listed blobs are rewritten. The other blob fields keep the slot references copied
  // just above.
  for (const TKuraBlobValue& blob : blobs) WriteBlob(record, blob.FieldPos, blob.Contents);
  FDataFile.ModifyRecord(recordNum, record, hash);
}

void TKuraRecordBlobs::DeleteRecord(uint32_t recordNum, std::span<const uint8_t> record) {
  std::vector<uint8_t> slot = CheckedSlot(recordNum, record);
  TMD5Digest hash;
  std::copy_n(slot.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
  // Each blob field is written empty over its own chain, so the chains stay with the slot at
  // length 0 for a later insert to adopt.
  for (size_t pos : Fields().BlobFields()) WriteBlob(slot, pos, {});
  FDataFile.ModifyRecord(recordNum, slot, hash);  // the slot keeps the truncated references
  // The modify comes first, so the truncated references are written before the slot is freed.
  // DeleteRecord gets the same hash read before that modify.
  FDataFile.DeleteRecord(recordNum, hash);
}

void TKuraRecordBlobs::Flush(bool forceHeaders) {
  FBlobFile.FlushBlobFile(forceHeaders);
  FDataFile.FlushTable(forceHeaders);
}

}  // namespace kura
