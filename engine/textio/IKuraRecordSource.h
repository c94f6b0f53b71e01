// IKuraRecordSource: the records an export or a stream save reads: the
// records a cursor shows, in its current order, inside its range and
// through its filters. The cursor implements it; so can a plain table.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/records/TKuraRecordFields.h"

namespace kura {

class IKuraRecordSource {
 public:
  virtual ~IKuraRecordSource() = default;

  // The table's name in error messages.
  virtual const std::string& ErrorTableName() const = 0;
  virtual const TKuraRecordFields& Fields() const = 0;
  // How many records a full pass reads (for progress; an estimate is fine).
  virtual int64_t RecordsToDo() = 0;
  virtual void SetToBegin() = 0;
  // The next record's image (RecordLength bytes) and its physical record
  // number; false at the end.
  virtual bool GetNextRecord(std::vector<uint8_t>& record, uint32_t& recordNumber) = 0;
  // The contents of blob field `pos` of the record last read.
  virtual std::vector<uint8_t> GetBlob(std::span<uint8_t> record, uint32_t recordNumber,
                                       size_t pos) = 0;

  // The changes of a cached-updates table (stream mode 2): the next slot
  // after `slot` (0 to begin) up to the physical records used whose status
  // is not 0, in physical order, deleted ones included; `slot` becomes its
  // number and `record` its image (bytes 1-4: the source record number the
  // slot remembers). False at the end. A source without slots has none.
  virtual bool GetNextChangedSlot(uint32_t& /*slot*/, std::vector<uint8_t>& /*record*/) {
    return false;
  }
  virtual bool HasSlots() const { return false; }
  // After the changed slots were read: the source's own state back.
  virtual void EndChangedSlots() {}
};

}  // namespace kura
