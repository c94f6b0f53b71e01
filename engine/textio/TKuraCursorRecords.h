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
//           identity (stream mode 1) brings its record ID and hash; the ID
//           is kept when the cursor was opened with SuppressRecordIDs.
//   end     ForceRefresh.
#pragma once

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

 private:
  TKuraCursor& FCursor;
};

}  // namespace kura
