#include "engine/textio/TKuraCursorRecords.h"

#include <algorithm>

#include "engine/records/TKuraRecord.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

bool TKuraCursorRecords::GetNextRecord(std::vector<uint8_t>& record, uint32_t& recordNumber) {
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

void TKuraCursorRecords::AppendRecord(std::span<uint8_t> record,
                                      std::span<const TKuraBlobValue> blobs,
                                      const std::optional<TKuraRecordIdentity>& identity) {
  try {
    for (const TKuraBlobValue& blob : blobs) {
      FCursor.OpenBlob(blob.FieldPos, record, 2);
      FCursor.PutBlob(blob.FieldPos, record, 0, blob.Contents);
    }
    if (identity) {
      KuraPutInt(record.data() + TKuraRecord::IDOffset, dtInteger, identity->RecordID);
      std::copy(identity->Hash.begin(), identity->Hash.end(),
                record.begin() + TKuraRecord::HashOffset);
    }
    FCursor.AppendRecord(record, false, !identity.has_value());
  } catch (...) {
    FCursor.CancelAllBlobs(record);
    throw;
  }
}

}  // namespace kura
