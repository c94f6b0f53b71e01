/*
 * Writes a table's records into a byte stream and loads such a stream back into a table. The
 * stream holds a 16-byte signature digest, an 8-byte version, a 2-byte field count and one
 * descriptor per field, then records until the end, all integers little-endian. Mode 0 stores only
 * values, mode 1 adds a header with number, ID, hash and status, and mode 2 carries changed cache
 * slots that are applied as changes. On loading, stream fields are matched to table fields by name
 * and converted when their type or size differs. Mode 2 changes go through ApplyChange, which can
 * ask FOnCacheError whether to retry, abort or fail.
 */
#include "engine/textio/TKuraTableStream.h"

#include <cstring>
#include <optional>
#include <string>

#include "engine/cursor/EKuraAbort.h"
#include "engine/error/EKuraEngineError.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/file/TKuraFileRegistry.h"
#include "engine/records/TKuraRecord.h"
#include "engine/textio/TKuraTextProgress.h"
#include "engine/types/KuraValueCodec.h"
#include "engine/types/KuraValueConversion.h"

namespace kura {
namespace {

constexpr size_t kPrefixSize = 25;  // status, slot number, record ID, hash

// TablePos counts table fields from 1; 0 means no match yet.
struct TDescriptor {
  uint8_t DataType = 0;
  uint16_t DataSize = 0;
  uint8_t Decimals = 0;
  std::string Name;
  size_t TablePos = 0;
};

class TWriter {
 public:
  // Writes the lowest `size` bytes, low byte first: Int(0x0102, 2) writes 02 01.
  void Int(int64_t value, int size) {
    for (int i = 0; i < size; ++i) Bytes.push_back(uint8_t(uint64_t(value) >> (8 * i)));
  }
  void Raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    Bytes.insert(Bytes.end(), p, p + size);
  }
  std::vector<uint8_t> Bytes;
};

// Bounds-checked reading; a short read raises 11312 with the caller's text.
class TReader {
 public:
  TReader(std::span<const uint8_t> stream, std::string tableName)
      : FStream(stream), FTableName(std::move(tableName)) {}
  [[noreturn]] void Fail(const std::string& message) const {
    KuraRaise(KURA_LOADSTREAMERROR, {.TableName = FTableName, .Message = message});
  }
  // The pointer points into the caller's stream and is valid only as long as that storage.
  const uint8_t* Take(size_t size, const char* message) {
    if (size > Left()) Fail(message);
    const uint8_t* at = FStream.data() + FPos;
    FPos += size;
    return at;
  }
  int64_t Int(int size, const char* message) {
    const uint8_t* p = Take(size_t(size), message);
    uint64_t value = 0;
    // Rebuilds the little-endian value, then sign-extends it: FF FF with size 2 is 0xFFFF, its top
    // bit is set, so the result is -1. Callers mask when they need the value unsigned.
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | p[i];
    if (size < 8 && (value >> (8 * size - 1)) != 0) value |= ~uint64_t(0) << (8 * size);
    return int64_t(value);
  }
  size_t Left() const { return FStream.size() - FPos; }
  size_t Pos() const { return FPos; }

 private:
  std::span<const uint8_t> FStream;
  std::string FTableName;
  size_t FPos = 0;
};

[[noreturn]] void Refuse(const std::string& tableName, uint16_t code, const std::string& message) {
  KuraRaise(code, {.TableName = tableName, .Message = message});
}

// Mode 2 needs slots to save or the ability to apply changes on load.
void CheckMode(int mode, bool changesPossible, const std::string& tableName, uint16_t code) {
  if (mode != 0 && mode != 1 && mode != 2) Refuse(tableName, code, "Stream mode not supported");
  if (mode == 2 && !changesPossible) Refuse(tableName, code, "Stream mode not supported");
}

void WriteHead(TWriter& out, const TKuraEngineSignature& signature,
               const TKuraRecordFields& fields) {
  // This order (digest, version, count, then per field type, size, decimals, name length and name)
  // is what ReadHead expects.
  out.Raw(signature.Digest.data(), 16);
  out.Int(TKuraTableStream::Version, 8);
  out.Int(int64_t(fields.FieldCount()), 2);
  for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
    const TKuraFieldDefinition& field = fields.Field(pos);
    out.Int(field.DataType, 1);
    out.Int(field.DataSize, 2);
    out.Int(field.DataDecimals, 1);
    // The name length takes one byte.
    out.Int(int64_t(field.FieldName.size()), 1);
    out.Raw(field.FieldName.data(), field.FieldName.size());
  }
}

// One record: the header (modes 1 and 2; `number` is the physical number in
// mode 1, the remembered source number in mode 2), then the values. The
// blobs of a slot deleted in a cache are not read: applying a delete needs
// only the record's hash.
void WriteRecord(TWriter& out, IKuraRecordSource& source, std::vector<uint8_t>& record,
                 uint32_t recordNumber, int mode, int32_t number) {
  const TKuraRecordFields& fields = source.Fields();
  const uint8_t status = record[TKuraRecord::StatusOffset];
  if (mode != 0) {
    // Header order: number (4), record ID (4), hash (16), status (1); ReadRecord reads it in the
    // same order.
    out.Int(number, 4);
    out.Raw(record.data() + TKuraRecord::IDOffset, 4);
    out.Raw(record.data() + TKuraRecord::HashOffset, 16);
    out.Int(status, 1);
  }
  for (size_t pos = 1; pos <= fields.FieldCount(); ++pos) {
    const TKuraFieldDefinition& field = fields.Field(pos);
    const bool blob = field.DataType == dtBlob;
    // A null field, and a blob of a freed slot, is stored as a single 0 byte.
    const bool present = !fields.IsNull(record, pos) && !(blob && status == KuraRecordFree);
    out.Int(present ? 1 : 0, 1);
    if (!present) continue;
    if (blob) {
      const std::vector<uint8_t> contents = source.GetBlob(record, recordNumber, pos);
      out.Int(int64_t(contents.size()), 4);
      out.Raw(contents.data(), contents.size());
    } else {
      // Copies the DataSize bytes after the field's leading byte; PutValue puts a leading 1 back
      // before it decodes them.
      out.Raw(record.data() + field.Offset + 1, field.DataSize);
    }
  }
}

// Calls EndChangedSlots / EndChanges on every path.
template <class T>
class TEndGuard {
 public:
  TEndGuard(T& object, void (T::*end)()) : FObject(object), FEnd(end) {}
  // Exceptions from the end call are swallowed here, so an error already in flight is the one that
  // propagates.
  ~TEndGuard() {
    try {
      (FObject.*FEnd)();
    } catch (...) {  // a destructor must not throw; the first error is the one reported
    }
  }
  TEndGuard(const TEndGuard&) = delete;
  TEndGuard& operator=(const TEndGuard&) = delete;

 private:
  T& FObject;
  void (T::*FEnd)();
};

}  // namespace

std::vector<uint8_t> TKuraTableStream::SaveToStream(IKuraRecordSource& source, int mode) {
  // The mode is checked before anything is written.
  CheckMode(mode, source.HasSlots(), source.ErrorTableName(), KURA_SAVESTREAMERROR);
  TWriter out;
  WriteHead(out, FSignature, source.Fields());
  TKuraTextProgress progress(FOnProgress, FProgressPercent, source.RecordsToDo());
  std::vector<uint8_t> record;
  uint32_t recordNumber = 0;
  int64_t done = 0;
  if (mode == 2) {
    // The guard ends the changed-slot walk even when WriteRecord or the progress update throws.
    TEndGuard<IKuraRecordSource> end(source, &IKuraRecordSource::EndChangedSlots);
    while (source.GetNextChangedSlot(recordNumber, record)) {
      // Mode 2 writes the source number stored in the record at NumberOffset, not the slot number.
      const auto remembered =
          int32_t(KuraGetInt(record.data() + TKuraRecord::NumberOffset, dtInteger));
      WriteRecord(out, source, record, recordNumber, mode, remembered);
      progress.Update(++done);
    }
  } else {
    source.SetToBegin();
    while (source.GetNextRecord(record, recordNumber)) {
      WriteRecord(out, source, record, recordNumber, mode, int32_t(recordNumber));
      progress.Update(++done);
    }
  }
  progress.Finish();
  return std::move(out.Bytes);
}

namespace {

std::vector<TDescriptor> ReadHead(TReader& in, const TKuraEngineSignature& signature,
                                  IKuraRecordSink& sink, int64_t& version) {
  TMD5Digest digest{};
  std::memcpy(digest.data(), in.Take(16, "Invalid signature in stream data"), 16);
  if (!signature.Accepts(digest)) in.Fail("Invalid signature in stream data");
  version = in.Int(8, "Invalid engine version number in stream data");
  // The mask reads the count as unsigned; without it, a count of 0x8001 would be negative after
  // sign extension.
  const int64_t count = in.Int(2, "Invalid field count in stream data") & 0xFFFF;
  if (count > TKuraTableStream::MaxFields) in.Fail("Invalid field count in stream data");
  const char* bad = "Invalid field definitions in stream data";
  std::vector<TDescriptor> descriptors(static_cast<size_t>(count));
  for (TDescriptor& d : descriptors) {
    d.DataType = uint8_t(in.Int(1, bad));
    // Streams older than version 40200 store DataSize in one byte.
    d.DataSize = uint16_t(in.Int(version < 40200 ? 1 : 2, bad));
    d.Decimals = uint8_t(in.Int(1, bad));
    const size_t length = size_t(in.Int(1, bad) & 0xFF);
    d.Name.assign(reinterpret_cast<const char*>(in.Take(length, bad)), length);
  }
  const TKuraRecordFields& fields = sink.Fields();
  for (TDescriptor& d : descriptors) {
    // The first table field whose name compares equal wins. A stream field with no match raises
    // KURA_OUTOFRANGE with its name, before any record is read.
    for (size_t pos = 1; pos <= fields.FieldCount() && d.TablePos == 0; ++pos) {
      if (KuraCompareNames(fields.Field(pos).FieldName, d.Name) == 0) d.TablePos = pos;
    }
    if (d.TablePos == 0) {
      KuraRaise(KURA_OUTOFRANGE, {.TableName = sink.ErrorTableName(), .FieldName = d.Name});
    }
  }
  return descriptors;
}

// One stored value of a stream field into the record, converted when the
// stream's type or size differs from the table field's.
void PutValue(TReader& in, const TDescriptor& d, const TKuraRecordFields& fields,
              std::span<uint8_t> record) {
  const TKuraFieldDefinition& field = fields.Field(d.TablePos);
  const char* bad = "Invalid data value in stream data";
  // A stored blob cannot go into a non-blob table field.
  if (d.DataType == dtBlob) in.Fail(bad);
  // The value is rebuilt behind a leading 1, the layout WriteRecord took it from, so it can be
  // decoded like a record field.
  std::vector<uint8_t> stored(size_t(d.DataSize) + 1);
  stored[0] = 1;
  std::memcpy(stored.data() + 1, in.Take(d.DataSize, bad), d.DataSize);
  // The table field's subtype is used only when the stored type is the same; otherwise none.
  const uint8_t subType = d.DataType == field.DataType ? field.SubType : uint8_t(sbNone);
  TKuraValue value = KuraDecodeField(stored.data(), d.DataType, subType, d.DataSize, d.Decimals);
  // A conversion that fails raises "Invalid data value in stream data".
  if (d.DataType != field.DataType || d.DataSize != field.DataSize) {
    TKuraValue converted;
    const TKuraTargetType target{field.DataType, field.SubType, field.DataSize, field.Decimals};
    if (!KuraConvertValue(value, target, converted)) in.Fail(bad);
    value = std::move(converted);
  }
  fields.PutField(record, d.TablePos, value, true);
}

// One record of the stream, decoded over the sink's defaults.
struct TDecoded {
  TKuraRecordIdentity Identity;
  uint8_t Status = 0;
  std::vector<uint8_t> Record;
  std::vector<size_t> Fields;
  std::vector<std::vector<uint8_t>> Contents;
  std::vector<TKuraBlobValue> Blobs;
};

void ReadRecord(TReader& in, IKuraRecordSink& sink, const std::vector<TDescriptor>& descriptors,
                int mode, int64_t version, TDecoded& out) {
  if (mode != 0) {
    const char* bad = "Invalid data value in stream data";
    out.Identity.SourceRecordNumber = int32_t(in.Int(4, bad));
    out.Identity.RecordID = int32_t(in.Int(4, bad));
    // Streams from version 41800 carry the hash; older ones have it computed at the end.
    if (version >= 41800) std::memcpy(out.Identity.Hash.data(), in.Take(16, bad), 16);
    out.Status = uint8_t(in.Int(1, bad));
  }
  const TKuraRecordFields& fields = sink.Fields();
  // Each record starts from the sink's defaults, so table fields missing from the stream keep
  // those.
  out.Record = sink.InitRecord();
  out.Fields.clear();
  out.Contents.clear();
  out.Blobs.clear();
  for (const TDescriptor& d : descriptors) {
    const bool present = in.Int(1, "Invalid NULL byte in stream data") != 0;
    const TKuraFieldDefinition& field = fields.Field(d.TablePos);
    out.Fields.push_back(d.TablePos);
    if (!present) {
      fields.PutNull(out.Record, d.TablePos);
    } else if (field.DataType == dtBlob) {
      if (d.DataType != dtBlob) in.Fail("Invalid data value in stream data");
      const int64_t size = in.Int(4, "Invalid BLOB field size in stream data") & 0xFFFFFFFF;
      const uint8_t* bytes = in.Take(size_t(size), "Invalid BLOB data value in stream data");
      out.Contents.emplace_back(bytes, bytes + size);
      out.Blobs.push_back({d.TablePos, {}});
    } else {
      PutValue(in, d, fields, out.Record);
    }
  }
  // Blobs and Contents are filled together, so index i of one belongs to index i of the other.
  for (size_t i = 0; i < out.Blobs.size(); ++i) out.Blobs[i].Contents = out.Contents[i];
  // The hash is computed only after every value has been put, from the decoded record.
  if (mode != 0 && version < 41800) out.Identity.Hash = fields.RecordHash(out.Record);
}

}  // namespace

int64_t TKuraTableStream::LoadFromStream(IKuraRecordSink& sink, std::span<const uint8_t> stream,
                                         int mode) {
  CheckMode(mode, sink.CanApplyChanges(), sink.ErrorTableName(), KURA_LOADSTREAMERROR);
  TReader in(stream, sink.ErrorTableName());
  int64_t version = 0;
  const std::vector<TDescriptor> descriptors = ReadHead(in, FSignature, sink, version);
  // Progress is measured in stream bytes consumed, not in records.
  TKuraTextProgress progress(FOnProgress, FProgressPercent, int64_t(stream.size()));
  int64_t written = 0;
  std::optional<TEndGuard<IKuraRecordSink>> endChanges;
  // Changes begin only when at least one record follows; the guard ends them on every path.
  if (mode == 2 && in.Left() > 0) {
    sink.BeginChanges();
    endChanges.emplace(sink, &IKuraRecordSink::EndChanges);
  }
  TDecoded decoded;
  while (in.Left() > 0) {
    ReadRecord(in, sink, descriptors, mode, version, decoded);
    if (mode == 2) {
      written += ApplyChange(sink, {decoded.Identity, decoded.Status, decoded.Record,
                                    decoded.Fields, decoded.Blobs})
                     ? 1
                     : 0;
    } else {
      std::optional<TKuraRecordIdentity> identity;
      // Only mode 1 passes the stored identity; mode 0 appends without one.
      if (mode == 1) identity = decoded.Identity;
      sink.AppendRecord(decoded.Record, decoded.Blobs, identity);
      ++written;
    }
    progress.Update(int64_t(in.Pos()));
  }
  // Changes end before ForceRefresh, so the refresh sees them.
  endChanges.reset();
  if (mode != 1) sink.ForceRefresh();
  progress.Finish();
  return written;
}

// A mode-2 change, with the cache-error protocol around it. False when
// nothing was written (a record inserted and deleted again in the cache).
bool TKuraTableStream::ApplyChange(IKuraRecordSink& sink, const TKuraStreamChange& change) {
  const int32_t n = change.Identity.SourceRecordNumber;
  // Source number 0 means the record was inserted in the cache; inserted and then freed, it needs
  // no write.
  if (n == 0 && change.Status == KuraRecordFree) return false;
  const TKuraCacheOperation operation = n == 0                            ? coInsert
                                        : change.Status == KuraRecordFree ? coDelete
                                                                          : coUpdate;
  // Each pass after the first sets `retrying` true; the loop ends on success or on a throw.
  for (bool retrying = false;; retrying = true) {
    try {
      sink.ApplyChange(change);
      return true;
    } catch (const EKuraEngineError& error) {
      // Without a handler the original error propagates unchanged.
      if (!FOnCacheError) throw;
      if (error.ErrorCode() == KURA_KEYORRECDELETED) sink.ForceRefresh();
      // Update and delete pass the slot's current image; an insert has none.
      const std::vector<uint8_t> old =
          n == 0 ? std::vector<uint8_t>{} : sink.SlotImage(uint32_t(n));
      const TKuraErrorResponse response =
          CacheError(n, change.Record, old, error, operation, retrying);
      if (response == erAbort) throw EKuraAbort();
      // Any response other than erRetry or erAbort (erFail, for example) rethrows the engine
      // error.
      if (response != erRetry) throw;
    }
  }
}

TKuraErrorResponse TKuraTableStream::CacheError(int32_t recordNumber,
                                                std::span<const uint8_t> record,
                                                std::span<const uint8_t> oldRecord,
                                                const EKuraEngineError& error,
                                                TKuraCacheOperation operation, bool retrying) {
  // Without a handler the answer is erFail.
  if (!FOnCacheError) return erFail;
  return FOnCacheError(
      TKuraCacheError{recordNumber, record, oldRecord, error, operation, retrying});
}

}  // namespace kura
