// IKuraRecordSink: where an import or a stream load appends records: the
// cursor's AppendRecord with its defaults, validity checks, automatic values,
// key checks and locks. The cursor implements it; so can a plain table.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/blobs/TKuraRecordBlobs.h"
#include "engine/crypto/TKuraMD5.h"
#include "engine/records/TKuraRecordFields.h"

namespace kura {

// What a record keeps from its source when a stream is loaded in mode 1.
struct TKuraRecordIdentity {
  int32_t SourceRecordNumber = 0;
  int32_t RecordID = 0;
  TMD5Digest Hash{};
};

// One change of a cached-updates table, as stream mode 2 carries it.
struct TKuraStreamChange {
  TKuraRecordIdentity Identity;           // SourceRecordNumber 0: a record new to the cache
  uint8_t Status = 0;                     // 1 deleted in the cache, else changed or new
  std::span<const uint8_t> Record;        // defaults, then the stream's values
  std::span<const size_t> Fields;         // the table fields the stream carries
  std::span<const TKuraBlobValue> Blobs;  // carried blobs that hold contents
};

// What a change does to its table (the operation type of a cache error).
enum TKuraCacheOperation : uint8_t { coInsert = 0, coUpdate = 1, coDelete = 2 };

class IKuraRecordSink {
 public:
  virtual ~IKuraRecordSink() = default;

  virtual const std::string& ErrorTableName() const = 0;
  virtual const TKuraRecordFields& Fields() const = 0;
  // A record image with the table's defaults set (InitRecord).
  virtual std::vector<uint8_t> InitRecord() = 0;
  // Appends the record with these blob contents. Without `identity` the
  // record gets a new record ID and hash; with it, it keeps them.
  virtual void AppendRecord(std::span<uint8_t> record, std::span<const TKuraBlobValue> blobs,
                            const std::optional<TKuraRecordIdentity>& identity) = 0;
  // Called once at the end of an import or a mode-0 or mode-2 load, and
  // before a cache error 8708 is reported.
  virtual void ForceRefresh() {}

  // Stream mode 2, for sinks that can position on a physical record:
  // BeginChanges switches to physical order without a range, EndChanges
  // restores index and range (also after a failure). ApplyChange writes one
  // change (an insert, a delete or an update of the record the change
  // names, refused with 8708 when that record changed since it was cached)
  // and leaves nothing half-done when it raises. SlotImage is the record
  // now in slot n (empty when there is none), for cache error reports.
  virtual bool CanApplyChanges() const { return false; }
  virtual void BeginChanges() {}
  virtual void EndChanges() {}
  virtual void ApplyChange(const TKuraStreamChange& /*change*/) {}
  virtual std::vector<uint8_t> SlotImage(uint32_t /*n*/) { return {}; }
};

}  // namespace kura
