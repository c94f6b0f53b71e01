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
  // Called once at the end of an import or a mode-0 load.
  virtual void ForceRefresh() {}
};

}  // namespace kura
