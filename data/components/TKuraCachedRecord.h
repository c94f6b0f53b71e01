// TKuraCachedRecord: one change of a dataset's cache as its update and
// error handlers see it: what kind of change it is, the table's record it
// names (its physical number, 0 for a row new to the cache), the values
// the cache holds for it and the values of that record in the table now.
//
// Values are the framework's native forms (TKuraFieldValues); NULL is an
// invalid QVariant. A blob's cached value is its contents as cached; the
// table's values are read from the table when asked for. A deleted row's
// cached values are the row as it was when it was deleted. The record
// lives only for the handler call it is given to.
#pragma once

#include <QStringView>
#include <QVariant>
#include <cstdint>
#include <span>

#include "data/components/KuraCachedUpdateTypes.h"
#include "engine/blobs/TKuraRecordBlobs.h"

namespace kura {

class TKuraCursor;

class TKuraCachedRecord {
 public:
  TKuraCachedRecord(TKuraCursor& table, TKuraUpdateKind kind, int32_t recordNumber,
                    std::span<const uint8_t> record, std::span<const TKuraBlobValue> blobs,
                    std::span<const uint8_t> oldRecord);

  TKuraUpdateKind UpdateKind() const { return FKind; }
  int32_t RecordNumber() const { return FRecordNumber; }
  // Whether the table still holds the record the change names.
  bool HasOldRecord() const { return !FOldRecord.empty(); }
  // Raise the framework's field-not-found error for an unknown name.
  QVariant Value(QStringView fieldName) const;
  QVariant OldValue(QStringView fieldName) const;

 private:
  size_t FieldPos(QStringView fieldName) const;

  TKuraCursor& FTable;
  TKuraUpdateKind FKind;
  int32_t FRecordNumber;
  std::span<const uint8_t> FRecord;
  std::span<const TKuraBlobValue> FBlobs;
  std::span<const uint8_t> FOldRecord;
};

}  // namespace kura
