// TKuraCursorRecords: a cursor as the record source and sink of the text
// and stream operations.
//
//   source  SetToBegin, then GetNextRecord until it reports the end: the
//           records the cursor shows, in its current order, inside its
//           range and through its filters; blobs through ReadBlob.
//   sink    InitRecord for the defaults; each record's blobs written into
//           the record's blob buffers (OpenBlob in mode 2, PutBlob), then
//           AppendRecord with the record hash set, key checks and automatic
//           values, without filter refresh. A record that keeps its
//           identity (stream mode 1) brings its source record number (kept
//           in bytes 1-4), its hash and its record ID; the ID is kept when
//           the cursor was opened with SuppressRecordIDs.
//   end     ForceRefresh.
//
// Changes (stream mode 2):
//   source  every slot whose status is not 0, read slot by slot; the
//           cursor's current record image is read again afterwards.
//   sink    physical order without a range while the changes are applied
//           (index and range restored afterwards). A new record is appended
//           with a fresh hash; a deleted one is deleted, an updated one
//           changed after an edit start (record lock and hash check, 8708
//           when the record changed since it was cached) on the slot the
//           cache remembers; 8708 too when that slot holds no visible
//           record any more. An update starts from the record as it is and
//           takes the stream's values for the fields the stream carries
//           (blobs replaced, or emptied when NULL).
#pragma once

#include <optional>

#include "engine/cursor/TKuraCursor.h"
#include "engine/textio/IKuraRecordSink.h"
#include "engine/textio/IKuraRecordSource.h"

namespace kura {

class TKuraCursorRecords : public IKuraRecordSource, public IKuraRecordSink {
 public:
  explicit TKuraCursorRecords(TKuraCursor& cursor) : FCursor(cursor) {}

  const std::string& ErrorTableName() const override { return FCursor.TableName(); }
  const TKuraRecordFields& Fields() const override { return FCursor.Fields(); }

  int64_t RecordsToDo() override { return FCursor.GetRecordCount(); }
  void SetToBegin() override { FCursor.SetToBegin(); }
  bool GetNextRecord(std::vector<uint8_t>& record, uint32_t& recordNumber) override;
  std::vector<uint8_t> GetBlob(std::span<uint8_t> record, uint32_t recordNumber,
                               size_t pos) override;

  std::vector<uint8_t> InitRecord() override;
  void AppendRecord(std::span<uint8_t> record, std::span<const TKuraBlobValue> blobs,
                    const std::optional<TKuraRecordIdentity>& identity) override;
  void ForceRefresh() override { FCursor.ForceRefresh(); }

  bool HasSlots() const override { return true; }
  bool GetNextChangedSlot(uint32_t& slot, std::vector<uint8_t>& record) override;
  void EndChangedSlots() override { FCursor.RefreshCurrentRecord(); }

  bool CanApplyChanges() const override { return true; }
  void BeginChanges() override;
  void EndChanges() override;
  void ApplyChange(const TKuraStreamChange& change) override;
  std::vector<uint8_t> SlotImage(uint32_t n) override;

 private:
  void PositionOn(uint32_t n);
  void AppendChange(const TKuraStreamChange& change);
  void DeleteChange(const TKuraStreamChange& change);
  void UpdateChange(const TKuraStreamChange& change);
  void PutBlobs(std::span<uint8_t> record, std::span<const TKuraBlobValue> blobs);

  TKuraCursor& FCursor;
  uint8_t FSavedIndexPos = TKuraCursor::PhysicalOrder;
  std::optional<TKuraCursorRange> FSavedRange;
};

}  // namespace kura
