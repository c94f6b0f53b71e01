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
// Record: in mode 1 first a header: record number (4, the physical number
// in the source), record ID (4), record hash (16; version 41800 and later),
// status (1). Then per field a presence byte (1 value, 0 NULL) and, after
// a 1, for a blob a 4-byte length and the contents, for any other field
// DataSize bytes in the record encoding.
//
// Modes: 0 (the visible records, loaded as new records), 1 (with record
// headers; loading keeps record ID and hash and remembers the source
// number). Mode 2 (the changes of a cached-updates table) needs the
// cursor's record positioning and is refused here with 11312.
//
// Loading checks the whole head before the first record is written:
// signature, version, field count and descriptors, each stream field
// matched by name to a table field (9985 when the table lacks it). A
// field whose type or size differs is converted by the engine's value
// conversion. Damaged record data is 11312 with the message of what was
// wrong; the records appended before stay.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "engine/format/KuraFormatVersion.h"
#include "engine/textio/IKuraRecordSink.h"
#include "engine/textio/IKuraRecordSource.h"

namespace kura {

class TKuraTableStream {
 public:
  static constexpr int64_t Version = 45000;
  static constexpr uint16_t MaxFields = 1024;

  explicit TKuraTableStream(const TKuraEngineSignature& signature) : FSignature(signature) {}

  void SetOnProgress(std::function<void(int)> handler, uint16_t step) {
    FOnProgress = std::move(handler);
    FProgressPercent = step;
  }

  std::vector<uint8_t> SaveToStream(IKuraRecordSource& source, int mode);
  // The number of records appended.
  int64_t LoadFromStream(IKuraRecordSink& sink, std::span<const uint8_t> stream, int mode);

 private:
  const TKuraEngineSignature& FSignature;
  std::function<void(int)> FOnProgress;
  uint16_t FProgressPercent = 10;
};

}  // namespace kura
