// TableRecords: a record source and sink over a plain table (its data and
// blob files), standing in for a cursor: every live slot in physical
// order, new records appended with their blobs.
#pragma once

#include <optional>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/records/TKuraRecord.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/textio/IKuraRecordSink.h"
#include "engine/textio/IKuraRecordSource.h"
#include "engine/types/KuraValueCodec.h"

namespace kura::test {

// Reads the table slot by slot in physical order, with no index, and writes new records straight
// into the data file.
class TableRecords : public IKuraRecordSource, public IKuraRecordSink {
 public:
  explicit TableRecords(TKuraTableManager& table) : FTable(table), FName(table.TableName()) {}

  const std::string& ErrorTableName() const override { return FName; }
  const TKuraRecordFields& Fields() const override { return FTable.DataFile().Fields(); }

  int64_t RecordsToDo() override { return FTable.DataFile().GetRecordCount(); }
  void SetToBegin() override { FNext = 1; }
  // Walks physical slots from FNext and returns the first whose status byte is KuraRecordLive,
  // along with its slot number; deleted slots are skipped, and FNext moves on before the check so
  // no slot is read twice; returns false once past PhysicalRecordsUsed.
  bool GetNextRecord(std::vector<uint8_t>& record, uint32_t& recordNumber) override {
    TKuraDataFile& data = FTable.DataFile();
    record = data.CreateRecord();
    while (FNext <= data.PhysicalRecordsUsed()) {
      recordNumber = FNext++;
      data.ReadRecord(recordNumber, record);
      if (record[TKuraRecord::StatusOffset] == KuraRecordLive) return true;
    }
    return false;
  }
  std::vector<uint8_t> GetBlob(std::span<uint8_t> record, uint32_t recordNumber,
                               size_t pos) override {
    // Dereferences the blob file, so it serves only tables that have one.
    return TKuraRecordBlobs(FTable.DataFile(), *FTable.BlobFile())
        .LoadBlob(record, recordNumber, pos);
  }

  // Defaults: the template record, zero (all NULL) unless a test sets one.
  std::vector<uint8_t> InitRecord() override {
    return FTemplate.empty() ? FTable.DataFile().CreateRecord() : FTemplate;
  }
  void AppendRecord(std::span<uint8_t> record, std::span<const TKuraBlobValue> blobs,
                    const std::optional<TKuraRecordIdentity>& identity) override {
    // A supplied identity puts its record ID into the record, and InsertRecord is told whether one
    // was supplied.
    if (identity) KuraPutInt(record.data() + TKuraRecord::IDOffset, dtInteger, identity->RecordID);
    // Each blob is written through the record before the record itself is inserted; a table
    // without a blob file drops them.
    if (FTable.BlobFile() != nullptr) {
      TKuraRecordBlobs writer(FTable.DataFile(), *FTable.BlobFile());
      for (const TKuraBlobValue& blob : blobs)
        writer.WriteBlob(record, blob.FieldPos, blob.Contents);
    }
    FTable.DataFile().InsertRecord(record, identity.has_value());
  }
  void ForceRefresh() override {
    FTable.FlushBuffers(true, false);
    // Counts flushes so a test can check how often the loader asked for one.
    ++Refreshes;
  }

  void SetTemplate(std::vector<uint8_t> record) { FTemplate = std::move(record); }
  int Refreshes = 0;

 private:
  TKuraTableManager& FTable;
  std::string FName;
  // 1-based number of the next physical slot to read; SetToBegin resets it.
  uint32_t FNext = 1;
  std::vector<uint8_t> FTemplate;
};

}  // namespace kura::test
