#include "engine/table/TKuraTableVerifier.h"

#include <ctime>

#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/index/TKuraIndexTree.h"
#include "engine/index/TKuraKeyBuilder.h"
#include "engine/index/TKuraTreeChecker.h"
#include "engine/records/TKuraRecord.h"

namespace kura {

namespace {

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
  return text;
}

TMD5Digest StoredHash(const std::vector<uint8_t>& record) {
  TMD5Digest hash{};
  std::copy_n(record.begin() + TKuraRecord::HashOffset, hash.size(), hash.begin());
  return hash;
}

}  // namespace

TKuraTableVerifier::TKuraTableVerifier(TKuraTableManager& table, TKuraRepairLog::TWriter writer,
                                       bool verifyOnly)
    : FTable(table), FWriter(writer), FLog(writer, verifyOnly), FVerifyOnly(verifyOnly) {}

void TKuraTableVerifier::Log(const std::string& line) const {
  if (FWriter) FWriter(line);
}

const char* TKuraTableVerifier::Verb(const char* verify, const char* repair) const {
  return FVerifyOnly ? verify : repair;
}

bool TKuraTableVerifier::Run() {
  if (!FTable.IsOpen()) KuraRaise(KURA_OSENOENT, {.TableName = FTable.ErrorTableName()});
  if (!FVerifyOnly && FTable.ReadOnly()) {
    KuraRaise(KURA_OSEACCES, {.TableName = FTable.ErrorTableName()});
  }
  Log(std::string(Verb("Verification of table ", "Repair of table ")) + FTable.TableName() +
      " started at " + Now());
  CheckHeaders();
  CheckRecords();
  CheckIndexes();
  if (!FVerifyOnly) FTable.FlushBuffers(true, true);
  return FSound && FLog.Valid();
}

void TKuraTableVerifier::CheckHeaders() {
  Log(Verb("Verifying headers", "Repairing headers"));
  TKuraDataFileHeader& data = FTable.DataFile().FileHeader();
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
  for (uint32_t n = 1; n <= file.PhysicalRecordsUsed(); ++n) {
    file.ReadRecord(n, record);
    if (record[TKuraRecord::StatusOffset] != KuraRecordLive) continue;
    ++FLiveRecords;
    if (file.Fields().RecordHash(record) != StoredHash(record)) {
      FSound = false;
      Log("Checksum for physical record # " + std::to_string(n) +
          " does not match, the data is most likely corrupted");
    }
  }
  if (file.GetRecordCount() != FLiveRecords) {
    const bool fix =
        FLog.Report("Record count in the header is " + std::to_string(file.GetRecordCount()) +
                    ", records found " + std::to_string(FLiveRecords));
    if (fix) file.SetRecordCount(int32_t(FLiveRecords));
  }
}

void TKuraTableVerifier::CheckIndexes() {
  Log(Verb("Verifying index data", "Repairing index data"));
  if (IndexesMatch()) return;
  FSound = false;
  Log("Indexes do not match record data and are invalid");
  if (FVerifyOnly) return;
  Log("Rebuilding indexes");
  RebuildIndexes();
}

bool TKuraTableVerifier::IndexesMatch() {
  TKuraIndexFile& index = FTable.IndexFile();
  TKuraTreeChecker checker(index);
  for (size_t slot = 0; slot <= index.IndexCount(); ++slot) {
    if (checker.CheckTree(slot) != FLiveRecords) return false;
  }
  checker.CheckFreeChain();
  return checker.Sound();
}

// Every tree is dropped (pages to the free chain) and filled again in
// physical record order.
void TKuraTableVerifier::RebuildIndexes() {
  TKuraIndexFile& index = FTable.IndexFile();
  for (size_t slot = 0; slot <= index.IndexCount(); ++slot) {
    try {
      TKuraIndexTree(index, slot).DropTree();
    } catch (const EKuraEngineError&) {
      index.SetRootPageNumber(slot, 0);  // an unreadable tree is abandoned
    }
  }
  TKuraDataFile& file = FTable.DataFile();
  std::vector<uint8_t> record = file.CreateRecord();
  for (uint32_t n = 1; n <= file.PhysicalRecordsUsed(); ++n) {
    file.ReadRecord(n, record);
    if (record[TKuraRecord::StatusOffset] != KuraRecordLive || InsertKeys(n, record)) continue;
    file.DeleteRecord(n, StoredHash(record));
    Log("Key violation for physical record # " + std::to_string(n) +
        ", error fixed but physical record deleted");
  }
}

// Inserts the record's key into every tree; on a failure the keys already
// inserted are taken out again and false is returned.
bool TKuraTableVerifier::InsertKeys(uint32_t recordNumber, const std::vector<uint8_t>& record) {
  TKuraIndexFile& index = FTable.IndexFile();
  std::vector<std::vector<uint8_t>> inserted;
  for (size_t slot = 0; slot <= index.IndexCount(); ++slot) {
    std::vector<uint8_t> key = TKuraKeyBuilder(index.Layout(slot)).GetKeyValues(record);
    try {
      TKuraIndexTree(index, slot).InsertKey(key.data(), int32_t(recordNumber));
    } catch (const EKuraEngineError&) {
      for (size_t done = 0; done < inserted.size(); ++done) {
        TKuraIndexTree(index, done).DeleteKey(inserted[done].data());
      }
      return false;
    }
    inserted.push_back(std::move(key));
  }
  return true;
}

}  // namespace kura
