/*
 * Reads the field values of one cached change by name. A case-insensitive scan finds the field.
 * Cached values come from the change's record image and blob list, while table values come from
 * the old record image, with blobs read from the table. NULL, a missing image and an empty blob
 * all read as an invalid QVariant.
 */
#include "data/components/TKuraCachedRecord.h"

#include <QByteArray>
#include <QString>

#include "data/components/TKuraFieldValues.h"
#include "data/framework/DatabaseError.h"
#include "engine/cursor/TKuraCursor.h"
#include "engine/records/TKuraRecord.h"
#include "engine/types/KuraDataTypes.h"

namespace kura {

namespace {

// QByteArray copies the bytes, so the returned value does not point into the span.
QVariant BytesValue(std::span<const uint8_t> bytes) {
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace

TKuraCachedRecord::TKuraCachedRecord(TKuraCursor& table, TKuraUpdateKind kind, int32_t recordNumber,
                                     std::span<const uint8_t> record,
                                     std::span<const TKuraBlobValue> blobs,
                                     std::span<const uint8_t> oldRecord)
    : FTable(table),
      FKind(kind),
      FRecordNumber(recordNumber),
      FRecord(record),
      FBlobs(blobs),
      FOldRecord(oldRecord) {
  // A free slot holds no record any more.
  if (!FOldRecord.empty() && FOldRecord[TKuraRecord::StatusOffset] == KuraRecordFree) {
    FOldRecord = {};
  }
}

size_t TKuraCachedRecord::FieldPos(QStringView fieldName) const {
  const TKuraRecordFields& fields = FTable.Fields();
  // Positions run from 1 to FieldCount inclusive. The first case-insensitive match wins.
  for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
    const QString name = QString::fromStdString(fields.Field(pos).FieldName);
    if (name.compare(fieldName, Qt::CaseInsensitive) == 0) return pos;
  }
  // This is reached only when no field matches, and it raises the field-not-found error instead of
  // returning.
  DatabaseErrorFmt(SMsg::FieldNotFound, fieldName.toString());
}

// A cached blob holds contents only when the stream carried some; an empty
// or NULL blob has none.
QVariant TKuraCachedRecord::Value(QStringView fieldName) const {
  const size_t pos = FieldPos(fieldName);
  const TKuraRecordFields& fields = FTable.Fields();
  // A blob's cached value comes only from FBlobs, never from the record image.
  if (fields.Field(pos).DataType == dtBlob) {
    for (const TKuraBlobValue& blob : FBlobs) {
      if (blob.FieldPos == pos && !blob.Contents.empty()) return BytesValue(blob.Contents);
    }
    return {};
  }
  // An empty record image gives NULL for every non-blob field.
  if (FRecord.empty() || fields.IsNull(FRecord, pos)) return {};
  return TKuraFieldValues::ToNative(fields.GetField(FRecord, pos));
}

QVariant TKuraCachedRecord::OldValue(QStringView fieldName) const {
  const size_t pos = FieldPos(fieldName);
  if (FOldRecord.empty()) return {};
  const TKuraRecordFields& fields = FTable.Fields();
  if (fields.Field(pos).DataType == dtBlob) {
    // Each call reads the old blob from the table again through the old record image.
    const std::vector<uint8_t> bytes = FTable.ReadBlob(pos, FOldRecord);
    return bytes.empty() ? QVariant() : BytesValue(bytes);
  }
  if (fields.IsNull(FOldRecord, pos)) return {};
  return TKuraFieldValues::ToNative(fields.GetField(FOldRecord, pos));
}

}  // namespace kura
