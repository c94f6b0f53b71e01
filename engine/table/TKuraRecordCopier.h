// TKuraRecordCopier: the live records of one open table appended to
// another, field by field, for OPTIMIZE, ALTER, UPGRADE and COPY.
//
// Field map: for each field of the target (position 1..), the position of
// the source field it takes its value from, or 0 (the field stays null).
//
// Per field:
//   null source                  null
//   same type, subtype, size     the stored bytes as they are
//   blob to blob                 the contents read whole (decompressed)
//                                and written into a new chain of the target
//                                (compressed by the target field's level)
//   anything else                converted (KuraConvertValue); a memo
//                                converts to and from a string as text
// A value that does not convert, or a string that no longer fits, asks
// OnDataLost: true leaves the field null, false stops the copy (10000,
// naming the field).
//
// The record ID is kept when it is valid (above 0); the target's record
// hash is computed anew. Blob chains of the target are new; the source's
// unused blocks and free slots are left behind.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/table/TKuraMaintenanceEvents.h"
#include "engine/table/TKuraTableManager.h"
#include "engine/types/TKuraValue.h"

namespace kura {

class TKuraRecordCopier {
 public:
  TKuraRecordCopier(TKuraTableManager& source, TKuraTableManager& target,
                    std::vector<size_t> fieldMap, const TKuraMaintenanceEvents& events);

  // 1..n: every field to the field at the same position.
  static std::vector<size_t> SameFields(size_t count);
  // The live records in physical order, or in the key order of index
  // `slot` (0 primary). The index order holds every live record once even
  // when the index does not match the records: entries for free slots or
  // repeated slots are skipped, and live records the index lacks follow in
  // physical order, so that nothing is lost by trusting an index.
  static std::vector<uint32_t> PhysicalOrder(TKuraTableManager& table);
  static std::vector<uint32_t> IndexOrder(TKuraTableManager& table, size_t slot);

  // Appends the records (physical record numbers of the source); the
  // progress reports count them.
  void Copy(const std::vector<uint32_t>& order);
  // The source's last record ID and auto-increment value, when higher.
  void CarryCounters();

 private:
  void CopyRecord(uint32_t recordNumber);
  void CopyField(uint32_t recordNumber, size_t targetPos, size_t sourcePos);
  void CopyBlob(uint32_t recordNumber, size_t targetPos, size_t sourcePos);
  TKuraValue SourceValue(uint32_t recordNumber, size_t sourcePos);
  bool Convert(const TKuraValue& value, size_t targetPos, TKuraValue& out) const;
  void Lost(uint32_t recordNumber, size_t targetPos);

  TKuraTableManager& FSource;
  TKuraTableManager& FTarget;
  std::vector<size_t> FFieldMap;
  const TKuraMaintenanceEvents& FEvents;
  std::optional<TKuraRecordBlobs> FSourceBlobs;
  std::optional<TKuraRecordBlobs> FTargetBlobs;
  std::vector<uint8_t> FSourceRecord;
  std::vector<uint8_t> FTargetRecord;
};

}  // namespace kura
