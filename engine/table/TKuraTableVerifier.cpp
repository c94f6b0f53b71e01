/*
 * Checks an open table and, when not verify-only, repairs it in three passes that Run calls in a
 * fixed order: headers, then every physical record slot, then the index trees against the records.
 * Each finding goes to FLog.Report, and a repair is applied only when Report returns true; FSound
 * separately records findings that make the table unsound. The record pass fills FLiveRecords,
 * FRecordIDs, FHighestRecordID and FRenumber, and the index pass relies on FLiveRecords. So
 * CheckRecords must run before CheckIndexes, and RenumberRecords only after every slot has been
 * read.
 */
#include "engine/table/TKuraTableVerifier.h"

#include <cstring>
#include <ctime>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/index/TKuraTextIndexer.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/records/TKuraRecord.h"
#include "engine/table/TKuraIndexRebuilder.h"
#include "engine/table/TKuraTableRebuilder.h"

namespace kura {

namespace {

// Copies the digest stored at HashOffset out of a record image. No size check is made, so the
// image must be a full record buffer such as CreateRecord returns.
TMD5Digest StoredHash(const std::vector<uint8_t>& record) {
  TMD5Digest hash{};
  std::copy_n(record.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
  return hash;
}

// Reads the stored record ID in host byte order.
int32_t StoredID(const std::vector<uint8_t>& record) {
  int32_t id = 0;
  std::memcpy(&id, record.data() + TKuraRecord::IDOffset, sizeof id);
  return id;
}

// Bytes 64..67 of a full-text key: the record ID, big-endian, top bit
// inverted (TKuraTextIndexer).
int32_t TextKeyRecordID(const std::vector<uint8_t>& key) {
  // A key shorter than 68 bytes yields 0, so it can only match a record whose stored ID is 0.
  if (key.size() < 68) return 0;
  const uint32_t raw = uint32_t(key[64]) << 24 | uint32_t(key[65]) << 16 | uint32_t(key[66]) << 8 |
                       uint32_t(key[67]);
  // Flipping the top bit back restores the signed ID. For example, raw 0x80000005 gives 5 and raw
  // 0x7FFFFFFF gives -1.
  return int32_t(raw ^ 0x80000000u);
}

}  // namespace

// FLog writes through the same writer as Log, so report lines and progress lines interleave in
// call order.
TKuraTableVerifier::TKuraTableVerifier(TKuraTableManager& table, TKuraRepairLog::TWriter writer,
                                       bool verifyOnly)
    : FTable(table), FWriter(writer), FLog(writer, verifyOnly), FVerifyOnly(verifyOnly) {}

void TKuraTableVerifier::Log(const std::string& line) const {
  if (FWriter) FWriter(line);
}

const char* TKuraTableVerifier::Verb(const char* verify, const char* repair) const {
  return FVerifyOnly ? verify : repair;
}

// Raises KURA_OSENOENT on a closed table. Repair also needs both the table and its database to be
// writable, while verification runs on read-only tables. The result is true only when no pass
// cleared FSound and the repair log is still valid.
bool TKuraTableVerifier::Run() {
  if (!FTable.IsOpen()) KuraRaise(KURA_OSENOENT, {.TableName = FTable.ErrorTableName()});
  if (!FVerifyOnly && (FTable.ReadOnly() || FTable.Database().ReadOnly())) {
    KuraRaise(KURA_OSEACCES, {.TableName = FTable.ErrorTableName()});
  }
  Log(TKuraTableRebuilder::StartedLine(Verb("Verification", "Repair"), FTable.TableName()));
  CheckHeaders();
  CheckRecords();
  CheckIndexes();
  if (!FVerifyOnly) FTable.FlushBuffers(true, true);
  return FSound && FLog.Valid();
}

void TKuraTableVerifier::CheckHeaders() {
  Log(Verb("Verifying headers", "Repairing headers"));
  TKuraDataFileHeader& data = FTable.DataFile().FileHeader();
  // The data header is repaired first because the index and blob headers are checked against its
  // field definitions, index page size and blob block size.
  data.RepairHeader(FLog);
  FTable.IndexFile().FileHeader().RepairHeader(data.FieldDefinitions(), data.IndexPageSize(), FLog);
  if (FTable.BlobFile() != nullptr) {
    FTable.BlobFile()->FileHeader().RepairHeader(data.BlobBlockSize(), FLog);
  }
}

void TKuraTableVerifier::CheckRecords() {
  Log(Verb("Verifying record, index, and BLOB data", "Repairing record, index, and BLOB data"));
  TKuraDataFile& file = FTable.DataFile();
  std::vector<uint8_t> record = file.CreateRecord();
  FLiveRecords = 0;
  // Physical slots are numbered from 1 through PhysicalRecordsUsed inclusive.
  for (uint32_t n = 1; n <= file.PhysicalRecordsUsed(); ++n) {
    file.ReadRecord(n, record, true);
    // Slots that are not live are neither counted nor checked.
    if (record[TKuraRecord::StatusOffset] != KuraRecordLive) continue;
    ++FLiveRecords;
    // A hash mismatch is only logged, never repaired, and clears FSound directly, so even a repair
    // run reports the table as unsound.
    if (file.Fields().RecordHash(record) != StoredHash(record)) {
      FSound = false;
      Log("Checksum for physical record # " + std::to_string(n) +
          " does not match, the data is most likely corrupted");
    }
    CheckRecordID(n, record);
    CheckBlobs(n, record);
  }
  // Renumbering waits until all slots are read, so FHighestRecordID covers every kept ID before
  // any new ID is issued.
  RenumberRecords();
  if (file.GetRecordCount() != FLiveRecords) {
    const bool fix =
        FLog.Report("Record count in the header is " + std::to_string(file.GetRecordCount()) +
                    ", records found " + std::to_string(FLiveRecords));
    if (fix) file.SetRecordCount(int32_t(FLiveRecords));
  }
}

// IDs are checked in physical order: the first record with an ID keeps it.
void TKuraTableVerifier::CheckRecordID(uint32_t recordNumber, std::vector<uint8_t>& record) {
  // For example, IDs 3, 0, 3 in slots 1 to 3: slot 1 keeps 3 and is recorded, while slot 2 (not
  // above 0) and slot 3 (a duplicate) are reported.
  const int32_t id = StoredID(record);
  if (id > 0 && FRecordIDs.insert(id).second) {
    FHighestRecordID = std::max(FHighestRecordID, id);
    return;
  }
  // A slot is queued for a new ID only when the report asks for the fix.
  if (FLog.Report("Invalid record ID for physical record # " + std::to_string(recordNumber))) {
    FRenumber.push_back(recordNumber);
  }
}

// New IDs come after the highest one in use, so none is given twice.
void TKuraTableVerifier::RenumberRecords() {
  TKuraDataFile& file = FTable.DataFile();
  // The header's last ID is only ever raised, never lowered. With last ID 5 and highest found 9 it
  // becomes 9, and GetNextRecordID then works on from there.
  if (FHighestRecordID > file.GetLastRecordID()) {
    const bool fix =
        FLog.Report("Last record ID in the header is " + std::to_string(file.GetLastRecordID()) +
                    ", highest record ID found " + std::to_string(FHighestRecordID));
    if (fix) file.SetLastRecordID(FHighestRecordID);
  }
  for (uint32_t n : FRenumber) {
    TKuraRecord* slot = file.GetRecord(n);
    slot->SetID(file.GetNextRecordID());
    file.PutRecord(slot);
  }
}

// Null blob fields are skipped. An unreadable reference is cleared in the local image, and the
// slot is written at most once, after all blob fields are checked.
void TKuraTableVerifier::CheckBlobs(uint32_t recordNumber, std::vector<uint8_t>& record) {
  const TKuraRecordFields& fields = FTable.DataFile().Fields();
  bool changed = false;
  for (size_t pos : fields.BlobFields()) {
    if (fields.IsNull(record, pos) || BlobReadable(fields.GetBlobReference(record, pos))) continue;
    const bool fix = FLog.Report("Invalid BLOB reference in field " + fields.Field(pos).FieldName +
                                 " for physical record # " + std::to_string(recordNumber));
    if (!fix) continue;
    fields.PutBlobReference(record, pos, {}, false);
    changed = true;
  }
  if (changed) WriteSlot(recordNumber, record);
}

bool TKuraTableVerifier::BlobReadable(const TKuraBlobReference& reference) {
  TKuraBlobFile* blobs = FTable.BlobFile();
  // Without a blob file, or with a first block of 0 or less, every non-null blob reference counts
  // as unreadable.
  if (blobs == nullptr || reference.FirstBlock <= 0) return false;
  std::vector<uint8_t> stored;
  // Engine errors from a broken chain become false, so the record is reported instead of aborting
  // the pass; any other exception still propagates.
  try {
    return blobs->ReadChain(reference.FirstBlock, reference.Signature, stored);
  } catch (const EKuraEngineError&) {
    return false;
  }
}

// The slot's bytes replaced as they are: prefix and hash stay.
void TKuraTableVerifier::WriteSlot(uint32_t recordNumber, const std::vector<uint8_t>& record) {
  // Copies the image into the data file's record buffer for that slot and marks it dirty so
  // PutRecord writes it back.
  TKuraDataFile& file = FTable.DataFile();
  TKuraRecord* slot = file.GetRecord(recordNumber);
  slot->CopyToBuffer(record.data());
  slot->SetDirty();
  file.PutRecord(slot);
}

// A matching index set is rebuilt only when a rebuild is forced and this is a repair run. A
// mismatch clears FSound and is rebuilt only in repair. CheckTextParams runs first because it can
// force the rebuild.
void TKuraTableVerifier::CheckIndexes() {
  Log(Verb("Verifying index data", "Repairing index data"));
  CheckTextParams();
  if (IndexesMatch()) {
    if (!FForceIndexRebuild || FVerifyOnly) return;
  } else {
    FSound = false;
    Log("Indexes do not match record data and are invalid");
    if (FVerifyOnly) return;
  }
  Log("Rebuilding indexes");
  RebuildIndexes();
}

void TKuraTableVerifier::CheckTextParams() {
  TKuraIndexFile& index = FTable.IndexFile();
  // A text root page of 0 means no full-text parameters are stored, so there is nothing to check.
  if (index.FileHeader().GetDataRootPageNumber(TKuraIndexFile::TextSlot) == 0) return;
  try {
    TKuraTextIndexer::ReadParams(index);
    return;
  } catch (const EKuraEngineError&) {
  }
  // Reached only when ReadParams raised an engine error.
  FSound = false;
  if (!FLog.Report("Full-text index parameters are invalid")) return;
  // The text root is reset and default parameters are written. The rebuild is forced because the
  // existing full-text tree no longer matches the new parameters.
  index.FileHeader().SetDataRootPageNumber(TKuraIndexFile::TextSlot, 0);
  TKuraTextIndexer::WriteParams(index, TKuraTextIndexParams::Defaults());
  FForceIndexRebuild = true;
}

bool TKuraTableVerifier::IndexesMatch() {
  TKuraIndexFile& index = FTable.IndexFile();
  TKuraTreeChecker checker(index);
  // Slots 0 through IndexCount inclusive are checked. Each tree must hold exactly FLiveRecords
  // entries, and the first failing tree ends the check.
  for (size_t slot = 0; slot <= index.IndexCount(); ++slot) {
    if (checker.CheckTree(slot) != FLiveRecords || !EntriesMatch(slot)) return false;
  }
  // The full-text tree is checked only when its definition has key fields. Its entry count is
  // compared with ExpectedTextKeys rather than with the live record count.
  if (index.GetIndexDefinition(TKuraIndexFile::TextSlot).KeyFieldCount > 0) {
    try {
      if (checker.CheckTree(TKuraIndexFile::TextSlot) != ExpectedTextKeys()) return false;
      if (!EntriesMatch(TKuraIndexFile::TextSlot)) return false;
    } catch (const EKuraEngineError&) {
      return false;  // parameters or blobs that cannot be read
    }
  }
  // The free chain is checked only after every tree matched. Sound reflects everything the checker
  // found across all its calls.
  checker.CheckFreeChain();
  return checker.Sound();
}

// Every entry names a live slot; an ordinary index's entries carry exactly
// the key their record gives, once per record (a crash between a slot and
// its keys leaves counts right but keys stale); full-text entries name
// their record's ID.
bool TKuraTableVerifier::EntriesMatch(size_t slot) {
  TKuraIndexFile& index = FTable.IndexFile();
  TKuraDataFile& file = FTable.DataFile();
  const bool text = slot == TKuraIndexFile::TextSlot;
  TKuraIndexTree tree(index, slot);
  std::vector<uint8_t> record = file.CreateRecord();
  std::vector<uint8_t> key;
  std::set<int32_t> seen;
  TKuraIndexPosition position;
  int32_t n = 0;
  for (bool more = tree.First(position); more; more = tree.Next(position)) {
    tree.ReadEntry(position, key, n);
    if (n < 1 || uint32_t(n) > file.PhysicalRecordsUsed()) return false;
    file.ReadRecord(uint32_t(n), record);
    if (record[TKuraRecord::StatusOffset] != KuraRecordLive) return false;
    if (text) {
      if (TextKeyRecordID(key) != StoredID(record)) return false;
      continue;
    }
    if (!seen.insert(n).second) return false;
    // The key is rebuilt from the record as it is now and must equal the stored key byte for byte.
    if (TKuraKeyBuilder(index.Layout(slot)).GetKeyValues(record) != key) return false;
  }
  return true;
}

// Sums, over live slots, the number of keys that TKuraIndexRebuilder's TextKeys produces for each
// record, the same class RebuildIndexes uses. A 64-bit total keeps large counts from overflowing.
int64_t TKuraTableVerifier::ExpectedTextKeys() {
  TKuraIndexRebuilder rebuilder(FTable);
  TKuraDataFile& file = FTable.DataFile();
  std::vector<uint8_t> record = file.CreateRecord();
  int64_t keys = 0;
  for (uint32_t n = 1; n <= file.PhysicalRecordsUsed(); ++n) {
    file.ReadRecord(n, record, true);
    if (record[TKuraRecord::StatusOffset] != KuraRecordLive) continue;
    keys += int64_t(rebuilder.TextKeys(n, record).size());
  }
  return keys;
}

void TKuraTableVerifier::RebuildIndexes() {
  TKuraIndexRebuilder rebuilder(FTable);
  // Each record the rebuilder drops after a key violation lowers FLiveRecords. After the rebuild,
  // the header's count is set from it. For example, 10 live records with 2 violations give a count
  // of 8.
  rebuilder.OnViolation = [this](uint32_t n, const EKuraEngineError&) {
    Log("Key violation for physical record # " + std::to_string(n) +
        ", error fixed but physical record deleted");
    --FLiveRecords;
    return true;
  };
  rebuilder.Rebuild();
  FTable.DataFile().SetRecordCount(int32_t(FLiveRecords));
}

}  // namespace kura
