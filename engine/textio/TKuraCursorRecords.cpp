/*
 * Adapts one cursor to both the record source and the record sink interfaces. Appends write blob
 * contents into the record's blob buffers first, then append the record, and cancel all blob
 * buffers if either step throws. For stream mode 2, ApplyChange sends a change with source record
 * number 0 to AppendChange. Any other change is first positioned on its physical slot through a
 * bookmark, then deleted or updated. BeginChanges and EndChanges save and restore the cursor's
 * index and range around that work.
 */
#include "engine/textio/TKuraCursorRecords.h"

#include <algorithm>

#include "engine/error/TKuraErrorState.h"
#include "engine/records/TKuraRecord.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {
namespace {

// Writes the source record number, record ID and hash into the image's header bytes at their
// record offsets.
void PutIdentity(std::span<uint8_t> record, const TKuraRecordIdentity& identity) {
  KuraPutInt(record.data() + TKuraRecord::NumberOffset, dtInteger, identity.SourceRecordNumber);
  KuraPutInt(record.data() + TKuraRecord::IDOffset, dtInteger, identity.RecordID);
  std::copy(identity.Hash.begin(), identity.Hash.end(), record.begin() + TKuraRecord::HashOffset);
}

}  // namespace

bool TKuraCursorRecords::GetNextRecord(std::vector<uint8_t>& record, uint32_t& recordNumber) {
  // The buffer is resized and zeroed before each read. Any nonzero result from the cursor ends the
  // pass.
  record.assign(FCursor.RecordSize(), 0);
  if (FCursor.GetNextRecord(record) != 0) return false;
  recordNumber = FCursor.PhysicalRecordNumber();
  return true;
}

std::vector<uint8_t> TKuraCursorRecords::GetBlob(std::span<uint8_t> record, uint32_t, size_t pos) {
  return FCursor.ReadBlob(pos, record);
}

std::vector<uint8_t> TKuraCursorRecords::InitRecord() {
  std::vector<uint8_t> record = FCursor.NewRecordBuffer();
  FCursor.InitRecord(record);
  return record;
}

void TKuraCursorRecords::PutBlobs(std::span<uint8_t> record,
                                  std::span<const TKuraBlobValue> blobs) {
  for (const TKuraBlobValue& blob : blobs) {
    FCursor.OpenBlob(blob.FieldPos, record, 2);
    FCursor.PutBlob(blob.FieldPos, record, 0, blob.Contents);
  }
}

void TKuraCursorRecords::AppendRecord(std::span<uint8_t> record,
                                      std::span<const TKuraBlobValue> blobs,
                                      const std::optional<TKuraRecordIdentity>& identity) {
  try {
    PutBlobs(record, blobs);
    if (identity) PutIdentity(record, *identity);
    // Whether an identity is present decides both the third and the last flag: without one the
    // record gets a new ID and hash, with one it keeps those written by PutIdentity.
    FCursor.AppendRecord(record, false, !identity.has_value(), false, false, identity.has_value());
  } catch (...) {
    FCursor.CancelAllBlobs(record);
    throw;
  }
}

// Advances the slot before reading, so callers pass 0 first and then the last slot returned. Every
// slot whose status is not KuraRecordLive is returned, deleted ones included.
bool TKuraCursorRecords::GetNextChangedSlot(uint32_t& slot, std::vector<uint8_t>& record) {
  const uint32_t used = FCursor.TableManager().DataFile().PhysicalRecordsUsed();
  while (slot < used) {
    FCursor.SetCurrentRecord(++slot);
    if (FCursor.CurrentRecord()[TKuraRecord::StatusOffset] == KuraRecordLive) continue;
    record = FCursor.CurrentRecord();
    return true;
  }
  return false;
}

void TKuraCursorRecords::BeginChanges() {
  FSavedIndexPos = FCursor.IndexPos();
  FSavedRange.reset();
  // A range is saved only when one is in effect, so EndChanges never sets a range the cursor did
  // not have.
  if (FCursor.RangeInEffect()) FSavedRange = FCursor.Range();
  FCursor.SetIndexPos(TKuraCursor::PhysicalOrder);
}

void TKuraCursorRecords::EndChanges() {
  FCursor.SetIndexPos(FSavedIndexPos);
  if (FSavedRange) FCursor.SetRange(*FSavedRange);
  FSavedRange.reset();
}

std::vector<uint8_t> TKuraCursorRecords::SlotImage(uint32_t n) {
  // A slot number of 0 or beyond PhysicalRecordsUsed yields an empty image.
  if (n == 0 || n > FCursor.TableManager().DataFile().PhysicalRecordsUsed()) return {};
  std::vector<uint8_t> record = FCursor.NewRecordBuffer();
  FCursor.TableManager().DataFile().ReadRecord(n, record);
  return record;
}

// On physical record n, or 8708: the record the cache remembers is gone.
void TKuraCursorRecords::PositionOn(uint32_t n) {
  // The bookmark is the 4-byte integer record number. Landing on a different record counts the
  // same as not finding one.
  std::vector<uint8_t> bookmark(4);
  KuraPutInt(bookmark.data(), dtInteger, int32_t(n));
  if (!FCursor.SetToBookmark(bookmark) || FCursor.PhysicalRecordNumber() != n) {
    KuraRaise(KURA_KEYORRECDELETED, {.TableName = FCursor.TableName()});
  }
}

void TKuraCursorRecords::ApplyChange(const TKuraStreamChange& change) {
  if (change.Identity.SourceRecordNumber == 0) return AppendChange(change);
  PositionOn(uint32_t(change.Identity.SourceRecordNumber));
  if (change.Status == KuraRecordFree) return DeleteChange(change);
  UpdateChange(change);
}

// A record new to the cache: a new record ID, a hash of its own contents
// (the cache kept the hash from when it was first written there).
void TKuraCursorRecords::AppendChange(const TKuraStreamChange& change) {
  std::vector<uint8_t> record(change.Record.begin(), change.Record.end());
  try {
    PutBlobs(record, change.Blobs);
    FCursor.AppendRecord(record, false, true);
  } catch (...) {
    FCursor.CancelAllBlobs(record);
    throw;
  }
}

void TKuraCursorRecords::DeleteChange(const TKuraStreamChange& change) {
  std::vector<uint8_t> record(change.Record.begin(), change.Record.end());
  PutIdentity(record, change.Identity);
  FCursor.DeleteRecord(record, false);
}

void TKuraCursorRecords::UpdateChange(const TKuraStreamChange& change) {
  std::vector<uint8_t> record(change.Record.begin(), change.Record.end());
  PutIdentity(record, change.Identity);
  // The stream's values are applied on top of this fresh image. Only the carried fields are
  // replaced: DataSize + 1 bytes at each non-blob field's offset, and blob fields truncated to 0.
  // Then the carried blob contents are written, so a carried blob without contents stays empty.
  FCursor.GetCurrentRecord(record, true);  // the record as it is now, after the hash check
  try {
    const TKuraRecordFields& fields = FCursor.Fields();
    for (size_t pos : change.Fields) {
      const TKuraFieldDefinition& field = fields.Field(pos);
      if (field.DataType != dtBlob) {
        std::copy_n(change.Record.begin() + field.Offset, size_t(field.DataSize) + 1,
                    record.begin() + field.Offset);
        continue;
      }
      FCursor.OpenBlob(pos, record, 2);
      FCursor.TruncateBlob(pos, record, 0);
    }
    for (const TKuraBlobValue& blob : change.Blobs) {
      FCursor.PutBlob(blob.FieldPos, record, 0, blob.Contents);
    }
    FCursor.ModifyRecord(record, true, false);
  } catch (...) {
    // Both the blob buffers and the record edit are cancelled, so a failed update leaves nothing
    // pending on the cursor.
    FCursor.CancelAllBlobs(record);
    FCursor.CancelRecord();
    throw;
  }
}

}  // namespace kura
