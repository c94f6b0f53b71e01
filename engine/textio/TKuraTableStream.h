// TKuraTableStream: a table's field descriptors and records as one byte
// buffer in memory (little-endian):
//
//   | offset | size | contents                                         |
//   |--------|------|--------------------------------------------------|
//   | 0      | 16   | MD5 digest of the engine signature               |
//   | 16     | 8    | stream version, signed: 45000                    |
//   | 24     | 2    | field count n (at most 1024)                     |
//   | 26     | ...  | n descriptors: DataType (1), DataSize (2; 1 below |
//   |        |      | version 40200), DataDecimals (1), name length L  |
//   |        |      | (1), L bytes of name                             |
//   | then   | ...  | records up to the end of the buffer              |
//
// Record: in modes 1 and 2 first a header: record number (4), record ID
// (4), record hash (16; version 41800 and later), status (1). Then per field
// a presence byte (1 value, 0 NULL) and, after a 1, for a blob a 4-byte
// length and the contents, for any other field DataSize bytes in the record
// encoding.
//
//   | mode | saved                              | loaded                        |
//   |------|------------------------------------|-------------------------------|
//   | 0    | the visible records, current order | appended as new records       |
//   | 1    | the same, with headers (number =   | appended keeping record ID,   |
//   |      | physical record number)            | hash and the source number    |
//   | 2    | the changed slots of a cached-     | each change applied to the    |
//   |      | updates table, physical order      | table the cache came from     |
//   |      | (number = the source record number |                               |
//   |      | the slot remembers, 0 for new)     |                               |
//
// Mode 2 loading, by the header's number and status: 0 and deleted (new in
// the cache, deleted again) writes nothing; 0 otherwise appends; n and
// deleted deletes record n; n otherwise updates record n with the stream's
// values. Record n must still be as it was cached (its hash), else 8708.
// A failing change is offered to the cache-error handler (when set) with
// the operation type; on 8708 the sink is refreshed first. Its response:
// erFail lets the error go on, erAbort ends the load with EKuraAbort (the
// changes applied so far stay), erRetry applies the same change again.
//
// Loading checks the whole head before the first record is written:
// signature, version, field count and descriptors, each stream field
// matched by name to a table field (9985 when the table lacks it). A
// field whose type or size differs is converted by the engine's value
// conversion. Damaged record data is 11312 with the message of what was
// wrong; the records written before stay.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/error/EKuraEngineError.h"
#include "engine/format/KuraFormatVersion.h"
#include "engine/manager/IKuraEngineHooks.h"
#include "engine/textio/IKuraRecordSink.h"
#include "engine/textio/IKuraRecordSource.h"

namespace kura {

// A change of stream mode 2 that failed, as the cache-error handler sees it.
struct TKuraCacheError {
  int32_t RecordNumber = 0;            // the record the change names, 0 for an insert
  std::span<const uint8_t> Record;     // the cached record
  std::span<const uint8_t> OldRecord;  // that record in the table now (empty: none)
  const EKuraEngineError& Error;
  TKuraCacheOperation Operation = coInsert;
  bool Retrying = false;  // the change failed before and is being tried again
};
using TKuraCacheErrorHandler = std::function<TKuraErrorResponse(const TKuraCacheError&)>;

class TKuraTableStream {
 public:
  static constexpr int64_t Version = 45000;
  static constexpr uint16_t MaxFields = 1024;

  explicit TKuraTableStream(const TKuraEngineSignature& signature) : FSignature(signature) {}

  void SetOnProgress(std::function<void(int)> handler, uint16_t step) {
    FOnProgress = std::move(handler);
    FProgressPercent = step;
  }

  // Called for a failing change in mode 2 (none: the error goes on).
  void SetOnCacheError(TKuraCacheErrorHandler handler) { FOnCacheError = std::move(handler); }

  std::vector<uint8_t> SaveToStream(IKuraRecordSource& source, int mode);
  // The number of records written (appended, or in mode 2 changes applied).
  int64_t LoadFromStream(IKuraRecordSink& sink, std::span<const uint8_t> stream, int mode);

  // Hands a failing change to the handler; erFail without one.
  TKuraErrorResponse CacheError(int32_t recordNumber, std::span<const uint8_t> record,
                                std::span<const uint8_t> oldRecord, const EKuraEngineError& error,
                                TKuraCacheOperation operation, bool retrying);

 private:
  bool ApplyChange(IKuraRecordSink& sink, const TKuraStreamChange& change);

  const TKuraEngineSignature& FSignature;
  std::function<void(int)> FOnProgress;
  uint16_t FProgressPercent = 10;
  TKuraCacheErrorHandler FOnCacheError;
};

}  // namespace kura
