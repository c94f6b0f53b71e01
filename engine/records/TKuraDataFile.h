// TKuraDataFile: a table's data file: the data header and field definitions
// (TKuraDataFileHeader) followed by one fixed-length record slot per
// physical record number, cached as TKuraRecord blocks.
//
//   | offset                                 | contents                    |
//   |----------------------------------------|-----------------------------|
//   | 0                                      | data header, 512 bytes      |
//   | 512                                    | FieldCount x 768 definitions|
//   | 512 + 768 x FieldCount + (n - 1) x RL  | slot n (RL = RecordLength)  |
//
// Slots (see TKuraRecord for the prefix):
//   - Allocation takes NextFreeRecord when it is not 0, else appends slot
//     NextEndingRecord. The chain head is trusted only when that slot really
//     is free (status 1); otherwise the chain is dropped and the slot is
//     appended, so a header left behind by a crash never hands out a live
//     record's slot.
//   - Freeing sets status 1, bytes 1-4 to the old chain head (0 = end) and
//     makes the slot the head: last in, first out. The rest of the slot stays
//     so that repair can recover it and its blob chains can be reused.
//   - Record IDs: LastRecordID + 1, after 2147483647 comes 1; afterwards
//     LastRecordID is the larger of itself and the record's ID.
//   - Auto-increment fields (integer, subtype 29): a null value gets
//     LastAutoIncID + 1 (same wrap); afterwards LastAutoIncID becomes the
//     record's value when it stood at 2147483647, else the larger of the two.
//   - Modify and delete compare the hash of the caller's copy with the slot
//     on disk: a different hash or a freed slot is 8708.
//
// Durability (FlushTable with sync): dirty slots are written and synced
// before the header that counts them is written and synced. A crash
// therefore leaves either the old header (which never counts slots that
// were not written) or the new one over slots that are already on disk.
// Without sync both are only handed to the operating system: they survive
// the process, and reach the disk when the operating system writes them.
//
// Counter setters mark the header dirty only when the value changes.
//
// Not thread-safe: the owning table manager serialises all access and holds
// the table's write lock around every change.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/file/TKuraBufferedFile.h"
#include "engine/format/TKuraDataFileHeader.h"
#include "engine/format/TKuraEngineFileHeaderIO.h"
#include "engine/records/TKuraRecord.h"
#include "engine/records/TKuraRecordFields.h"
#include "engine/records/TKuraPrefetchRun.h"
#include "engine/records/TKuraScanRun.h"

namespace kura {

class TKuraDataFile : public TKuraBufferedFile {
 public:
  static constexpr int32_t MaxCounter = 2147483647;

  explicit TKuraDataFile(std::string tableName, TKuraFileRegistry& registry = KuraFileRegistry(),
                         TKuraTableManager* tableManager = nullptr);
  ~TKuraDataFile() override;

  // Creates the file with these fields (null password: a plain table) and
  // writes its header and definitions.
  void CreateTable(std::vector<TKuraFieldDefinition> fields,
                   std::shared_ptr<const TKuraPassword> password = nullptr,
                   const TKuraEngineSignature& signature = {});
  void OpenTable(TKuraPasswordList* passwords = nullptr,
                 const TKuraEngineSignature& signature = {});
  // Writes dirty slots, syncs, then writes definitions and header (when
  // dirty or forced) and syncs again; without `sync` the same writes and
  // no sync.
  void FlushTable(bool forceHeader = false, bool sync = true);
  void CloseFile() override;

  TKuraDataFileHeader& FileHeader() { return FFileHeader; }
  const TKuraRecordFields& Fields() const { return *FFields; }
  const std::string& TableName() const { return FTableName; }
  const TKuraTableCipher* Cipher() const { return FFileHeader.Cipher(); }

  // --- Buffered file shape ---
  std::unique_ptr<TKuraBuffer> CreateBuffer() override;
  [[noreturn]] void RaiseBufferCorrupt() override;
  uint32_t IOBlockSize() const override { return RecordSize(); }
  uint32_t BufferSize() const override { return RecordSize(); }
  int64_t HeaderSize() const override { return FFileHeader.HeaderSize(); }
  uint32_t IOBlocksUsed() const override { return PhysicalRecordsUsed(); }
  void IncIOBlocksUsed() override;
  void ReadHeader() override { FFileHeader.ReadHeader(); }
  void WriteHeader() override { FFileHeader.WriteHeader(false); }
  void CheckFileLimit() override;
  uint32_t GetMaxBufferCount() override;
  uint32_t GetReadAheadBufferCount() override;
  // Slots read in one call when a read asks for read-ahead (the cursor's
  // choice; SetReadAheadCount stands in for it).
  uint32_t GetReadAheadCount(TKuraCursor*) override { return FReadAheadCount; }
  // A plain slot's cached bytes are its disk image (TKuraRecord).
  bool DirectReads() const override { return Cipher() == nullptr; }
  void SetReadAheadCount(uint32_t value) { FReadAheadCount = value; }
  // Reads the slots among `numbers` that are not cached ahead of their
  // use, one read each (numbers outside the used slots are passed over):
  // into a run past the cache that ReadRecord serves them from
  // (TKuraPrefetchRun) where the slots are their disk images, else into
  // the cache. At a cursor's miss the first read makes the change check
  // and the others read under its lock; a change found raises
  // EKuraForeignChange, as GetRecord does.
  void Prefetch(std::span<const uint32_t> numbers);
  // Whether ReadRecord serves slot n without a read (cached, or in the
  // prefetched run).
  bool IsReadAhead(uint32_t n) const { return IsCached(n) || FPrefetchRun.Serves(*this, n); }
  int32_t LastUpdateStamp() const override { return Header().UpdateStamp; }
  uint32_t MRUBuffers() const override { return 4; }
  uint32_t BufferExpand() const override { return 64; }
  // The data-buffer settings (defaults 32768 bytes, 8192 slots).
  void SetBufferSettings(uint64_t maxBufferSize, uint32_t maxBufferCount);

  // --- Header counters ---
  uint32_t GetNextFreeRecordNumber() const;
  void SetNextFreeRecordNumber(int32_t value);
  int32_t GetLastRecordID() const { return Header().LastRecordID; }
  void SetLastRecordID(int32_t value);
  int32_t GetNextRecordID();
  int32_t GetLastAutoIncID() const { return Header().LastAutoIncID; }
  void SetLastAutoIncID(int32_t value);
  int32_t GetRecordCount() const { return Header().RecordCount; }
  void SetRecordCount(int32_t value);
  void IncRecordCount() { SetRecordCount(GetRecordCount() + 1); }
  void DecRecordCount() { SetRecordCount(GetRecordCount() - 1); }
  int32_t GetLastBlobSignature() const { return Header().LastBlobSignature; }
  void SetLastBlobSignature(int32_t value);
  int32_t GetNextBlobSignature();
  uint32_t PhysicalRecordsUsed() const;
  uint16_t RecordSize() const { return Header().RecordLength; }

  // --- Slots ---
  // Slot n pinned (8962 when n is 0 or past the slots in use; n =
  // NextEndingRecord appends). Release with PutRecord.
  TKuraRecord* GetRecord(uint32_t recordNum, bool readAhead = false,
                         int direction = KuraDirectionNone);
  void PutRecord(TKuraRecord* record) { PutBuffer(record); }
  // A zeroed record image of RecordLength bytes.
  std::vector<uint8_t> CreateRecord() const { return std::vector<uint8_t>(RecordSize(), 0); }
  // Copies slot n into `record` (RecordLength bytes), whatever its status;
  // `readAhead` reads the neighbouring slots in `direction` (the following
  // ones unless KuraBackward) in the same call on a miss.
  void ReadRecord(uint32_t recordNum, std::span<uint8_t> record, bool readAhead = false,
                  int direction = KuraForward);
  // While on, ReadRecord's forward read-ahead reads come from runs of
  // slots read past the cache (TKuraScanRun) wherever the slots are not
  // cached; for a scan that reads every slot once. Off drops the run.
  void SetScanRuns(bool value);
  bool ScanRuns() const { return FScanRuns; }
  // The same for reads that step `stride` slots at a time: a miss also
  // reads slots n + k x stride (0 < k < count) in the same call, and only
  // those (TKuraBufferedFile::GetStridedBuffer).
  void ReadRecordStrided(uint32_t recordNum, std::span<uint8_t> record, uint32_t stride,
                         uint32_t count);
  // Writes a new record into the next free slot and returns the slot. Fills
  // the prefix (status, number, ID unless keepRecordID, hash) and null
  // auto-increment fields of `record` in place.
  uint32_t InsertRecord(std::span<uint8_t> record, bool keepRecordID = false);
  // Rewrites live slot n; `hashWhenRead` is the hash of the caller's copy.
  void ModifyRecord(uint32_t recordNum, std::span<uint8_t> record, const TMD5Digest& hashWhenRead);
  // Writes a fully prepared image into the next free slot (the one
  // GetNextFreeRecordNumber names when it is free) and returns the slot.
  uint32_t InsertPrepared(std::span<const uint8_t> image);
  // Rewrites slot n with a fully prepared image after the lost-update check.
  void WritePrepared(uint32_t recordNum, std::span<const uint8_t> image,
                     const TMD5Digest& hashWhenRead);
  // Frees slot n; with chainSlot it goes onto the free chain, otherwise
  // it keeps bytes 1-4 and is never handed out again (cached updates).
  void DeleteRecord(uint32_t recordNum, const TMD5Digest& hashWhenRead, bool chainSlot = true);
  // Number of slots on the free chain (stops at a loop or a bad link).
  uint32_t CountFreeRecords();

 private:
  const TKuraDataHeader& Header() const { return FFileHeader.Header(); }
  TKuraDataHeader& MutableHeader() { return FFileHeader.Header(); }
  void SetCounter(int32_t& counter, int32_t value);
  void BuildFields();
  uint32_t AllocateSlot();
  void AssignAutoIncrements(std::span<uint8_t> record);
  void NoteAutoIncrements(std::span<const uint8_t> record);
  void CheckUnchanged(const TKuraRecord& slot, const TMD5Digest& hashWhenRead) const;

  std::string FTableName;
  TKuraEngineFileHeaderIO FHeaderIO;
  TKuraDataFileHeader FFileHeader;
  std::unique_ptr<TKuraRecordFields> FFields;
  uint64_t FMaxBufferSize = 32768;
  uint32_t FMaxBufferCount = 8192;
  uint32_t FReadAheadCount = 16;
  bool FScanRuns = false;
  TKuraScanRun FScanRun;
  TKuraPrefetchRun FPrefetchRun;
};

}  // namespace kura
