/*
 * Sits between the cache stream and the table. Each change is classified and shown to
 * OnUpdateRecord together with the table's current slot image. It is then written through the
 * cursor records or the UpdateObject, depending on the answer. With neither a handler nor an
 * UpdateObject, changes go straight to the cursor. The last change is kept so that RecordOf can
 * attach its blobs to an error.
 */
#include "data/components/TKuraCachedUpdateSink.h"

#include "data/components/TKuraUpdateObject.h"
#include "engine/cursor/EKuraAbort.h"
#include "engine/records/TKuraRecord.h"

namespace kura {

namespace {

TKuraCacheOperation OperationOf(const TKuraStreamChange& change) {
  // Source record 0 marks a row new to the cache. Otherwise, a free status in the cached image
  // means the row was deleted.
  if (change.Identity.SourceRecordNumber == 0) return coInsert;
  return change.Status == KuraRecordFree ? coDelete : coUpdate;
}

}  // namespace

// The handler is held by reference, so the dataset's event object must outlive the sink.
TKuraCachedUpdateSink::TKuraCachedUpdateSink(TKuraCursor& table, TKuraDataSet& dataSet,
                                             const TKuraUpdateRecordEvent& onUpdateRecord,
                                             TKuraUpdateObject* updateObject)
    : FTable(table),
      FRecords(table),
      FDataSet(dataSet),
      FOnUpdateRecord(onUpdateRecord),
      FUpdateObject(updateObject) {}

TKuraUpdateKind TKuraCachedUpdateSink::KindOf(TKuraCacheOperation operation) {
  switch (operation) {
    case coInsert:
      return TKuraUpdateKind::ukInsert;
    case coDelete:
      return TKuraUpdateKind::ukDelete;
    case coUpdate:
      break;
  }
  return TKuraUpdateKind::ukModify;
}

TKuraCachedRecord TKuraCachedUpdateSink::RecordOf(const TKuraCacheError& error) const {
  std::span<const TKuraBlobValue> blobs;
  // Before the first change, FCurrent is null and the error record carries no blobs.
  if (FCurrent != nullptr) blobs = FCurrent->Blobs;
  return TKuraCachedRecord(FTable, KindOf(error.Operation), error.RecordNumber, error.Record, blobs,
                           error.OldRecord);
}

// The change stays remembered until the next one: the stream reports a
// failure of this change after ApplyChange has raised.
void TKuraCachedUpdateSink::ApplyChange(const TKuraStreamChange& change) {
  FCurrent = &change;
  if (!FOnUpdateRecord && FUpdateObject == nullptr) {
    FRecords.ApplyChange(change);
    return;
  }
  const int32_t n = change.Identity.SourceRecordNumber;
  // The slot is read before the handler runs, so the handler sees the table's record as it is now.
  // Inserts have no slot to read.
  const std::vector<uint8_t> old = n == 0 ? std::vector<uint8_t>{} : SlotImage(uint32_t(n));
  const TKuraCachedRecord record(FTable, KindOf(OperationOf(change)), n, change.Record,
                                 change.Blobs, old);
  // Starting at uaApply means that, with no handler, the UpdateObject alone decides how the change
  // is written.
  TKuraUpdateAction action = TKuraUpdateAction::uaApply;
  if (FOnUpdateRecord) FOnUpdateRecord(FDataSet, record.UpdateKind(), record, action);
  switch (action) {
    case TKuraUpdateAction::uaApply:
      if (FUpdateObject != nullptr) {
        FUpdateObject->Apply(FDataSet, record.UpdateKind(), record);
      } else {
        FRecords.ApplyChange(change);
      }
      return;
    case TKuraUpdateAction::uaAbort:
      // The exception leaves ApplyChange and ends the apply.
      throw EKuraAbort();
    case TKuraUpdateAction::uaApplied:
    case TKuraUpdateAction::uaSkip:
      return;
  }
}

}  // namespace kura
