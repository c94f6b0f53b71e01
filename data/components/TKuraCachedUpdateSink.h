// TKuraCachedUpdateSink: the table end of a dataset's apply. It passes
// the cache's changes to the table's cursor (TKuraCursorRecords), first
// offering each one to the dataset's OnUpdateRecord handler and handing
// those the handler leaves at uaApply to the UpdateObject when the dataset
// has one (KuraCachedUpdateTypes.h says what each answer does; uaAbort
// ends the load with EKuraAbort).
//
// It also remembers the change being written, so a cache error about it
// can be shown to OnCachedUpdateError as a TKuraCachedRecord with its
// cached blobs (the engine's error report carries the record image only).
#pragma once

#include "data/components/KuraCachedUpdateTypes.h"
#include "data/components/TKuraCachedRecord.h"
#include "engine/textio/TKuraCursorRecords.h"
#include "engine/textio/TKuraTableStream.h"

namespace kura {

class TKuraUpdateObject;

class TKuraCachedUpdateSink : public IKuraRecordSink {
 public:
  TKuraCachedUpdateSink(TKuraCursor& table, TKuraDataSet& dataSet,
                        const TKuraUpdateRecordEvent& onUpdateRecord,
                        TKuraUpdateObject* updateObject);

  static TKuraUpdateKind KindOf(TKuraCacheOperation operation);
  // The failing change as a record for the error handler.
  TKuraCachedRecord RecordOf(const TKuraCacheError& error) const;

  const std::string& ErrorTableName() const override { return FRecords.ErrorTableName(); }
  const TKuraRecordFields& Fields() const override { return FRecords.Fields(); }
  std::vector<uint8_t> InitRecord() override { return FRecords.InitRecord(); }
  void AppendRecord(std::span<uint8_t> record, std::span<const TKuraBlobValue> blobs,
                    const std::optional<TKuraRecordIdentity>& identity) override {
    FRecords.AppendRecord(record, blobs, identity);
  }
  void ForceRefresh() override { FRecords.ForceRefresh(); }
  bool CanApplyChanges() const override { return true; }
  void BeginChanges() override { FRecords.BeginChanges(); }
  void EndChanges() override { FRecords.EndChanges(); }
  void ApplyChange(const TKuraStreamChange& change) override;
  std::vector<uint8_t> SlotImage(uint32_t n) override { return FRecords.SlotImage(n); }

 private:
  TKuraCursor& FTable;
  TKuraCursorRecords FRecords;
  TKuraDataSet& FDataSet;
  const TKuraUpdateRecordEvent& FOnUpdateRecord;
  TKuraUpdateObject* FUpdateObject;
  const TKuraStreamChange* FCurrent = nullptr;
};

}  // namespace kura
