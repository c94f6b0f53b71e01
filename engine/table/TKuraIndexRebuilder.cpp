/*
 * Rebuilds every index of an open table from its records. Rebuild first drops the trees of slots 0
 * through IndexCount and the full-text slot, then reads each physical slot in turn and adds the
 * keys of each record that is not free. InsertKeys gathers all keys of one record before inserting
 * any, and on failure removes the ones already inserted, so a record is either fully indexed or
 * not at all; only after that does OnViolation choose between deleting the record and rethrowing.
 * Full-text keys come from a TKuraTextIndexer that the constructor builds once from the index
 * file's stored parameters and collator.
 */
#include "engine/table/TKuraIndexRebuilder.h"

#include <cstring>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {

namespace {

// Copies the record's stored hash out of its image; the data file needs it to delete a record when
// no blob file is involved.
TMD5Digest StoredHash(std::span<const uint8_t> record) {
  TMD5Digest hash{};
  std::copy_n(record.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
  return hash;
}

// Reads the ID with memcpy, so the image offset needs no int32_t alignment.
int32_t RecordID(std::span<const uint8_t> record) {
  int32_t id = 0;
  std::memcpy(&id, record.data() + TKuraRecord::IDOffset, sizeof id);
  return id;
}

}  // namespace

TKuraIndexRebuilder::TKuraIndexRebuilder(TKuraTableManager& table) : FTable(table) {
  TKuraIndexFile& index = table.IndexFile();
  // Without full-text key fields FIndexer stays empty, and TextKeys then returns no keys.
  if (HasTextIndex()) {
    FIndexer =
        std::make_unique<TKuraTextIndexer>(TKuraTextIndexer::ReadParams(index), index.Collator());
  }
}

bool TKuraIndexRebuilder::HasTextIndex() const {
  return FTable.IndexFile().GetIndexDefinition(TKuraIndexFile::TextSlot).KeyFieldCount > 0;
}

void TKuraIndexRebuilder::Rebuild() {
  DropTrees();
  TKuraDataFile& file = FTable.DataFile();
  std::vector<uint8_t> record = file.CreateRecord();
  const uint32_t total = file.PhysicalRecordsUsed();
  // Physical numbers run from 1 to PhysicalRecordsUsed, and the one buffer is read again for each
  // slot.
  for (uint32_t n = 1; n <= total; ++n) {
    file.ReadRecord(n, record);
    if (record[TKuraRecord::StatusOffset] != KuraRecordFree) {
      try {
        InsertKeys(n, record);
      } catch (const EKuraEngineError& e) {
        // By now the failed record's keys are out again. A handler returning true has the record
        // deleted; otherwise the error propagates and the rebuild stops, with earlier records
        // already indexed.
        if (!OnViolation || !OnViolation(n, e)) throw;
        DeleteRecord(n, record);
      }
    }
    // Progress counts every slot, free ones too, so done reaches total on the last pass.
    if (OnProgress) OnProgress(n, total);
  }
}

// Every tree's pages go to the free chain; an unreadable tree is abandoned.
void TKuraIndexRebuilder::DropTrees() {
  TKuraIndexFile& index = FTable.IndexFile();
  std::vector<size_t> slots;
  // The bound is inclusive: slots 0 through IndexCount.
  for (size_t slot = 0; slot <= index.IndexCount(); ++slot) slots.push_back(slot);
  if (HasTextIndex()) slots.push_back(TKuraIndexFile::TextSlot);
  for (size_t slot : slots) {
    try {
      TKuraIndexTree(index, slot).DropTree();
    } catch (const EKuraEngineError&) {
      // A tree that cannot be walked is cut off by zeroing its root; its pages are not handed
      // back.
      index.SetRootPageNumber(slot, 0);
    }
  }
}

// All keys of the record, or none: a failure takes out what was added.
void TKuraIndexRebuilder::InsertKeys(uint32_t recordNumber, std::span<uint8_t> record) {
  TKuraIndexFile& index = FTable.IndexFile();
  std::vector<std::pair<size_t, std::vector<uint8_t>>> keys;
  for (size_t slot = 0; slot <= index.IndexCount(); ++slot) {
    keys.emplace_back(slot, TKuraKeyBuilder(index.Layout(slot)).GetKeyValues(record));
  }
  for (std::vector<uint8_t>& key : TextKeys(recordNumber, record)) {
    keys.emplace_back(TKuraIndexFile::TextSlot, std::move(key));
  }
  // added counts the keys inserted so far, so on a throw it marks exactly the prefix to take out;
  // a failure on the third key leaves added = 2 and removes the first two.
  size_t added = 0;
  try {
    for (; added < keys.size(); ++added) {
      // Index keys are stored against the physical record number.
      TKuraIndexTree(index, keys[added].first)
          .InsertKey(keys[added].second.data(), int32_t(recordNumber));
    }
  } catch (const EKuraEngineError&) {
    keys.resize(added);
    RemoveKeys(keys);
    throw;
  }
}

void TKuraIndexRebuilder::RemoveKeys(
    const std::vector<std::pair<size_t, std::vector<uint8_t>>>& keys) {
  for (const auto& [slot, key] : keys)
    TKuraIndexTree(FTable.IndexFile(), slot).DeleteKey(key.data());
}

void TKuraIndexRebuilder::DeleteRecord(uint32_t recordNumber, std::span<const uint8_t> record) {
  if (FTable.BlobFile() != nullptr) {
    TKuraRecordBlobs(FTable.DataFile(), *FTable.BlobFile()).DeleteRecord(recordNumber, record);
  } else {
    FTable.DataFile().DeleteRecord(recordNumber, StoredHash(record));
  }
}

std::vector<std::vector<uint8_t>> TKuraIndexRebuilder::TextKeys(uint32_t recordNumber,
                                                                std::span<uint8_t> record) {
  std::vector<std::vector<uint8_t>> keys;
  if (!FIndexer) return keys;
  const TKuraIndexDefinition& text =
      FTable.IndexFile().GetIndexDefinition(TKuraIndexFile::TextSlot);
  for (size_t i = 0; i < text.KeyFieldCount; ++i) {
    const int16_t field = text.KeyFields[i];
    const std::string words = FieldText(recordNumber, record, size_t(field));
    // Full-text keys carry the record ID read from the image, not the physical record number.
    for (std::vector<uint8_t>& key : FIndexer->Keys(field, words, RecordID(record))) {
      keys.push_back(std::move(key));
    }
  }
  return keys;
}

std::string TKuraIndexRebuilder::FieldText(uint32_t recordNumber, std::span<uint8_t> record,
                                           size_t pos) {
  const TKuraRecordFields& fields = FTable.DataFile().Fields();
  // Field numbers outside 1..FieldCount and null fields give empty text, so they yield no words.
  if (pos < 1 || pos > fields.FieldCount() || fields.IsNull(record, pos)) return {};
  if (fields.Field(pos).DataType != dtBlob) return std::string(fields.GetField(record, pos).Text());
  // A blob field needs the blob file; without one it contributes no text.
  if (FTable.BlobFile() == nullptr) return {};
  const std::vector<uint8_t> bytes =
      TKuraRecordBlobs(FTable.DataFile(), *FTable.BlobFile()).LoadBlob(record, recordNumber, pos);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace kura
