/*
 * Stores a table's records in fixed-size slots behind a buffered file, with a header that holds
 * the field definitions and the table counters. Reads try the prefetch run, then the scan run,
 * then a pinned cache buffer (TPinnedRecord). Deleted slots can form a free chain rooted in the
 * header's NextFreeRecord and linked through each free slot's next number; AllocateSlot reuses the
 * chain head or appends. Counter setters only mark the header dirty, and FlushTable writes buffers
 * before definitions and header.
 */
#include "engine/records/TKuraDataFile.h"

#include <algorithm>
#include <stdexcept>

#include "engine/error/KuraErrorCodes.h"
#include "engine/error/TKuraErrorState.h"
#include "engine/file/EKuraForeignChange.h"
#include "engine/types/KuraDataTypes.h"
#include "engine/types/KuraValueCodec.h"

namespace kura {

namespace {

// Keeps a slot pinned for the length of a scope.
class TPinnedRecord {
 public:
  TPinnedRecord(TKuraDataFile& file, TKuraRecord* record) : FFile(file), FRecord(record) {}
  // Every GetRecord result is handed back through PutRecord, also when the scope is left by an
  // exception.
  ~TPinnedRecord() { FFile.PutRecord(FRecord); }
  TPinnedRecord(const TPinnedRecord&) = delete;
  TPinnedRecord& operator=(const TPinnedRecord&) = delete;
  TKuraRecord* operator->() const { return FRecord; }
  TKuraRecord& operator*() const { return *FRecord; }

 private:
  TKuraDataFile& FFile;
  TKuraRecord* FRecord;
};

int32_t NextInCycle(int32_t value) {
  // Wraps to 1 at MaxCounter or on a negative value, so 0 gives 1 and 5 gives 6; the cycle never
  // yields 0.
  return value >= TKuraDataFile::MaxCounter || value < 0 ? 1 : value + 1;
}

}  // namespace

TKuraDataFile::TKuraDataFile(std::string tableName, TKuraFileRegistry& registry,
                             TKuraTableManager* tableManager)
    : TKuraBufferedFile(tableManager, registry),
      FTableName(std::move(tableName)),
      FHeaderIO(*this),
      FFileHeader(FHeaderIO, FTableName) {}

TKuraDataFile::~TKuraDataFile() = default;

// --- Lifecycle ---

void TKuraDataFile::CreateTable(std::vector<TKuraFieldDefinition> fields,
                                std::shared_ptr<const TKuraPassword> password,
                                const TKuraEngineSignature& signature) {
  // Header and definitions exist before BuildFields needs them; the forced flush writes the new
  // header even though nothing is counted yet.
  CreateFile();
  FFileHeader.CreateHeader(signature);
  FFileHeader.SetFieldDefinitions(std::move(fields));
  if (password) FFileHeader.SetPassword(std::move(password));
  BuildFields();
  FreeBuffers();
  InitializeBuffers();
  FlushTable(true);
}

void TKuraDataFile::OpenTable(TKuraPasswordList* passwords, const TKuraEngineSignature& signature) {
  OpenFile();
  FFileHeader.Open(signature, passwords);
  // The header must never count slots that are not in the file.
  const int64_t slotsInFile = (FFileHeader.SizeAtOpen() - HeaderSize()) / RecordSize();
  if (Header().NextEndingRecord < 1 || Header().NextEndingRecord - 1 > slotsInFile ||
      Header().NextFreeRecord < 0 || Header().NextFreeRecord >= Header().NextEndingRecord) {
    KuraRaise(KURA_HEADERCORRUPT, {.TableName = FTableName});
  }
  BuildFields();
  FreeBuffers();
  InitializeBuffers();
}

// Definitions read from disk are checked here: a field whose size or offset
// lies would make every field access read or write outside the slot.
void TKuraDataFile::BuildFields() {
  try {
    FFields =
        std::make_unique<TKuraRecordFields>(FFileHeader.FieldDefinitions(), Header().RecordLength);
  } catch (const std::out_of_range&) {
    // TKuraRecordFields reports a field outside the record length as out_of_range, which is turned
    // into a header error for this table.
    KuraRaise(KURA_HEADERCORRUPT, {.TableName = FTableName});
  }
}

void TKuraDataFile::FlushTable(bool forceHeader, bool sync) {
  // Slots are synced before a header that counts them is written; the second sync happens only
  // when definitions or header were actually written.
  if (FlushBuffers() && sync) Flush();  // slots durable before a header counts them
  const bool wroteDefinitions = FFileHeader.WriteDefinitions(false);
  const bool wroteHeader = FFileHeader.WriteHeader(forceHeader);
  if ((wroteDefinitions || wroteHeader) && sync) Flush();
}

void TKuraDataFile::CloseFile() {
  TKuraBufferedFile::CloseFile();
  // The prefetch run and field layout belong to the open file and are dropped once the base class
  // has closed it.
  FPrefetchRun.Clear();
  FFields.reset();
}

// --- Buffered file shape ---

std::unique_ptr<TKuraBuffer> TKuraDataFile::CreateBuffer() {
  return std::make_unique<TKuraRecord>(*this, RecordSize(), Cipher());
}

void TKuraDataFile::RaiseBufferCorrupt() {
  KuraRaise(KURA_FILECORRUPT, {.TableName = FTableName});
}

void TKuraDataFile::IncIOBlocksUsed() {
  // Grows the end of the file by one slot, so PhysicalRecordsUsed grows with it.
  ++MutableHeader().NextEndingRecord;
  MutableHeader().IsDirty = true;
}

void TKuraDataFile::CheckFileLimit() {
  // The engine's record limit is checked before the base class's own file limit.
  if (PhysicalRecordsUsed() >= KuraMaxRecordCount) {
    KuraRaise(KURA_TABLEFULL, {.TableName = FTableName});
  }
  TKuraBufferedFile::CheckFileLimit();
}

uint32_t TKuraDataFile::GetMaxBufferCount() {
  return MaxBufferCountFor(FMaxBufferSize, FMaxBufferCount);
}

uint32_t TKuraDataFile::GetReadAheadBufferCount() {
  // A quarter of the cache, at least one buffer: capacity 40 gives 10, capacity 3 gives 1.
  return std::max<uint32_t>(static_cast<uint32_t>(Capacity() / 4), 1);
}

void TKuraDataFile::SetBufferSettings(uint64_t maxBufferSize, uint32_t maxBufferCount) {
  FMaxBufferSize = maxBufferSize;
  FMaxBufferCount = maxBufferCount;
  AdjustBuffers();
}

// --- Counters ---

void TKuraDataFile::SetCounter(int32_t& counter, int32_t value) {
  // An unchanged value leaves the header clean, so it costs no header write at the next flush.
  if (counter == value) return;
  counter = value;
  MutableHeader().IsDirty = true;
}

uint32_t TKuraDataFile::GetNextFreeRecordNumber() const {
  // A NextFreeRecord of 0 means an empty chain, so the next slot is the one past the end.
  return Header().NextFreeRecord != 0 ? uint32_t(Header().NextFreeRecord)
                                      : uint32_t(Header().NextEndingRecord);
}

void TKuraDataFile::SetNextFreeRecordNumber(int32_t value) {
  SetCounter(MutableHeader().NextFreeRecord, value);
}

void TKuraDataFile::SetLastRecordID(int32_t value) {
  SetCounter(MutableHeader().LastRecordID, value);
}

int32_t TKuraDataFile::GetNextRecordID() {
  SetLastRecordID(NextInCycle(GetLastRecordID()));
  return GetLastRecordID();
}

void TKuraDataFile::SetLastAutoIncID(int32_t value) {
  SetCounter(MutableHeader().LastAutoIncID, value);
}

void TKuraDataFile::SetRecordCount(int32_t value) {
  SetCounter(MutableHeader().RecordCount, value);
}

void TKuraDataFile::SetLastBlobSignature(int32_t value) {
  SetCounter(MutableHeader().LastBlobSignature, value);
}

int32_t TKuraDataFile::GetNextBlobSignature() {
  SetLastBlobSignature(NextInCycle(GetLastBlobSignature()));
  return GetLastBlobSignature();
}

uint32_t TKuraDataFile::PhysicalRecordsUsed() const {
  // NextEndingRecord is one past the last slot: 11 means 10 slots in use.
  return Header().NextEndingRecord > 0 ? uint32_t(Header().NextEndingRecord - 1) : 0;
}

// --- Slots ---

// A foreign change found at the miss dropped the caches and re-read the
// headers: the record number may mean another record now, so the caller's
// operation starts again (EKuraForeignChange).
TKuraRecord* TKuraDataFile::GetRecord(uint32_t recordNum, bool readAhead, int direction) {
  // One past the end is allowed so that AllocateSlot can append a new slot.
  if (recordNum == 0 || recordNum > PhysicalRecordsUsed() + 1) RaiseBufferCorrupt();
  TKuraBuffer* buffer = nullptr;
  // A false result is the foreign change described above; the record number is no longer trusted.
  if (!GetBuffer(nullptr, 0, recordNum, readAhead, direction, buffer)) throw EKuraForeignChange();
  return static_cast<TKuraRecord*>(buffer);
}

void TKuraDataFile::ReadRecord(uint32_t recordNum, std::span<uint8_t> record, bool readAhead,
                               int direction) {
  if (recordNum > PhysicalRecordsUsed() || record.size() < RecordSize()) RaiseBufferCorrupt();
  // The prefetch run is tried first; the scan run serves only forward read-ahead reads while scan
  // runs are enabled.
  if (FPrefetchRun.Read(*this, recordNum, record)) return;
  if (FScanRuns && readAhead && direction == KuraForward &&
      FScanRun.Read(*this, recordNum, record)) {
    return;
  }
  TPinnedRecord slot(*this, GetRecord(recordNum, readAhead, direction));
  slot->CopyBuffer(record.data());
}

void TKuraDataFile::SetScanRuns(bool value) {
  FScanRuns = value;
  // Switching scan runs off drops the current run so that no stale bytes are served later.
  if (!value) FScanRun.Clear();
}

void TKuraDataFile::ReadRecordStrided(uint32_t recordNum, std::span<uint8_t> record,
                                      uint32_t stride, uint32_t count) {
  if (recordNum == 0 || recordNum > PhysicalRecordsUsed() || record.size() < RecordSize()) {
    RaiseBufferCorrupt();
  }
  if (FPrefetchRun.Read(*this, recordNum, record)) return;
  TKuraBuffer* buffer = nullptr;
  if (!GetStridedBuffer(recordNum, stride, count, buffer)) throw EKuraForeignChange();
  TPinnedRecord slot(*this, static_cast<TKuraRecord*>(buffer));
  slot->CopyBuffer(record.data());
}

void TKuraDataFile::Prefetch(std::span<const uint32_t> numbers) {
  // Without uncached reads, each valid record not yet cached is pinned once and released at once,
  // so it lands in the cache; 0, numbers past the end and cached records are skipped.
  if (CanReadUncached()) return FPrefetchRun.Fill(*this, numbers);
  for (uint32_t n : numbers) {
    if (n == 0 || n > PhysicalRecordsUsed() || IsCached(n)) continue;
    TPinnedRecord slot(*this, GetRecord(n));
  }
}

// The chain head is used only when it really is a free slot.
uint32_t TKuraDataFile::AllocateSlot() {
  const uint32_t used = PhysicalRecordsUsed();
  uint32_t n = GetNextFreeRecordNumber();
  // A head past the used slots (including the end marker returned for an empty chain) is never
  // read.
  if (n <= used) {
    TPinnedRecord head(*this, GetRecord(n));
    if (head->Status() == KuraRecordFree) {
      const int32_t next = head->NextFreeNumber();
      // The new head must lie in 1..used and differ from n, else the chain is cut to 0. E.g. used
      // 10, head 4 free with next 7: the head becomes 7 and 4 is returned; if slot 4 is live, the
      // head becomes 0 and 11 is returned.
      SetNextFreeRecordNumber(next > 0 && uint32_t(next) <= used && uint32_t(next) != n ? next : 0);
      return n;
    }
  }
  SetNextFreeRecordNumber(0);  // a broken chain is dropped, never followed
  return used + 1;
}

void TKuraDataFile::AssignAutoIncrements(std::span<uint8_t> record) {
  for (size_t pos = 1; pos <= Fields().FieldCount(); ++pos) {
    const TKuraFieldDefinition& def = Fields().Field(pos);
    // Only null auto-increment integers get a value; values supplied by the caller are kept.
    if (def.DataType != dtInteger || def.SubType != sbAutoInc || !Fields().IsNull(record, pos)) {
      continue;
    }
    const int32_t value = NextInCycle(GetLastAutoIncID());
    Fields().PutField(record, pos, TKuraValue::Integer(value));
    // Raising the last value after each field means a second auto-increment field in the same
    // record gets the following number.
    NoteAutoIncrements(record);
  }
}

void TKuraDataFile::NoteAutoIncrements(std::span<const uint8_t> record) {
  for (size_t pos = 1; pos <= Fields().FieldCount(); ++pos) {
    const TKuraFieldDefinition& def = Fields().Field(pos);
    if (def.DataType != dtInteger || def.SubType != sbAutoInc || Fields().IsNull(record, pos)) {
      continue;
    }
    const auto value = static_cast<int32_t>(Fields().GetField(record, pos).AsInt64());
    const int32_t last = GetLastAutoIncID();
    // Last 7 and a record value of 12 give 12, a value of 3 keeps 7; at MaxCounter the stored
    // value is taken as is, following the wrap.
    SetLastAutoIncID(last == MaxCounter ? value : std::max(last, value));
  }
}

uint32_t TKuraDataFile::InsertRecord(std::span<uint8_t> record, bool keepRecordID) {
  if (record.size() < RecordSize()) RaiseBufferCorrupt();
  // The slot is allocated and pinned before the caller's record is changed.
  const uint32_t n = AllocateSlot();
  TPinnedRecord slot(*this, GetRecord(n));
  AssignAutoIncrements(record);
  // Notes values that the caller supplied, so later assignments never fall below them.
  NoteAutoIncrements(record);
  int32_t id = static_cast<int32_t>(KuraGetInt(record.data() + TKuraRecord::IDOffset, dtInteger));
  // A caller's ID is kept only when asked and positive; otherwise the next one in the cycle is
  // taken.
  if (!keepRecordID || id <= 0) id = GetNextRecordID();
  SetLastRecordID(std::max(GetLastRecordID(), id));
  record[TKuraRecord::StatusOffset] = KuraRecordLive;
  KuraPutInt(record.data() + TKuraRecord::NumberOffset, dtInteger, int32_t(n));
  KuraPutInt(record.data() + TKuraRecord::IDOffset, dtInteger, id);
  // The hash is computed last, after status, number and ID have been written into the caller's
  // record, which is then the stored image.
  const TMD5Digest hash = Fields().RecordHash(record);
  std::copy(hash.begin(), hash.end(), record.begin() + TKuraRecord::HashOffset);
  slot->CopyToBuffer(record.data());
  slot->SetDirty();
  IncRecordCount();
  return n;
}

void TKuraDataFile::CheckUnchanged(const TKuraRecord& slot, const TMD5Digest& hashWhenRead) const {
  // A freed slot or a hash that differs from the one taken when the caller read the record means
  // another writer got there first.
  if (slot.Status() == KuraRecordFree || slot.Hash() != hashWhenRead) {
    KuraRaise(KURA_KEYORRECDELETED, {.TableName = FTableName});
  }
}

void TKuraDataFile::ModifyRecord(uint32_t recordNum, std::span<uint8_t> record,
                                 const TMD5Digest& hashWhenRead) {
  if (recordNum > PhysicalRecordsUsed() || record.size() < RecordSize()) RaiseBufferCorrupt();
  TPinnedRecord slot(*this, GetRecord(recordNum));
  CheckUnchanged(*slot, hashWhenRead);
  record[TKuraRecord::StatusOffset] = KuraRecordLive;
  KuraPutInt(record.data() + TKuraRecord::NumberOffset, dtInteger, int32_t(recordNum));
  // The slot keeps its existing ID; the caller's ID bytes are overwritten.
  KuraPutInt(record.data() + TKuraRecord::IDOffset, dtInteger, slot->ID());
  const TMD5Digest hash = Fields().RecordHash(record);
  std::copy(hash.begin(), hash.end(), record.begin() + TKuraRecord::HashOffset);
  slot->CopyToBuffer(record.data());
  slot->SetDirty();
}

uint32_t TKuraDataFile::InsertPrepared(std::span<const uint8_t> image) {
  if (image.size() < RecordSize()) RaiseBufferCorrupt();
  const uint32_t n = AllocateSlot();
  TPinnedRecord slot(*this, GetRecord(n));
  // The image is stored as given: no auto-increments, ID or hash are filled in here.
  slot->CopyToBuffer(image.data());
  slot->SetDirty();
  IncRecordCount();
  return n;
}

void TKuraDataFile::WritePrepared(uint32_t recordNum, std::span<const uint8_t> image,
                                  const TMD5Digest& hashWhenRead) {
  if (recordNum > PhysicalRecordsUsed() || image.size() < RecordSize()) RaiseBufferCorrupt();
  TPinnedRecord slot(*this, GetRecord(recordNum));
  // The same deleted-or-changed check as ModifyRecord, but the image is stored as given.
  CheckUnchanged(*slot, hashWhenRead);
  slot->CopyToBuffer(image.data());
  slot->SetDirty();
}

void TKuraDataFile::DeleteRecord(uint32_t recordNum, const TMD5Digest& hashWhenRead,
                                 bool chainSlot) {
  if (recordNum > PhysicalRecordsUsed()) RaiseBufferCorrupt();
  TPinnedRecord slot(*this, GetRecord(recordNum));
  CheckUnchanged(*slot, hashWhenRead);
  slot->SetStatus(KuraRecordFree);
  if (chainSlot) {
    // Pushes the slot onto the chain head; without chainSlot the slot is free but cannot be
    // reached from the chain.
    slot->SetNextFreeNumber(Header().NextFreeRecord);
    SetNextFreeRecordNumber(int32_t(recordNum));
  }
  DecRecordCount();
}

uint32_t TKuraDataFile::CountFreeRecords() {
  const uint32_t used = PhysicalRecordsUsed();
  uint32_t count = 0;
  int32_t n = Header().NextFreeRecord;
  // Stops at an out-of-range number, at a live slot or after used steps, so a cyclic chain still
  // ends. E.g. head 4 with 4 → 7 → 0 counts 2.
  while (n > 0 && uint32_t(n) <= used && count < used) {
    TPinnedRecord slot(*this, GetRecord(uint32_t(n)));
    if (slot->Status() != KuraRecordFree) break;
    ++count;
    n = slot->NextFreeNumber();
  }
  return count;
}

}  // namespace kura
