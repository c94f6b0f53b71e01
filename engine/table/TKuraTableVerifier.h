// TKuraTableVerifier: VERIFY TABLE and REPAIR TABLE on an open table (the
// caller opens it exclusively). Verification changes nothing; repair mends
// what it can. Log lines, in order:
//
//   "Verification of table <name> started at <time>" / "Repair of table ..."
//   "Verifying headers" / "Repairing headers"         data, index, blob header
//   "Verifying record, index, and BLOB data" / "Repairing ..."
//       every physical slot is read; a live record whose stored hash does
//       not match its data: "Checksum for physical record # <n> does not
//       match, the data is most likely corrupted" (reported, kept: its data
//       is all there is); a record ID that is not above 0 or that an
//       earlier record has: "Invalid record ID for physical record # <n>",
//       replaced by a new one; a highest record ID above the header's last
//       one raises the header's; a blob field whose chain cannot be read
//       whole (a bad block number, a broken or looping chain, another
//       blob's signature, a length the chain does not hold): "Invalid BLOB
//       reference in field <f> for physical record # <n>", the reference is
//       cleared and the record kept with that blob null (its blocks are
//       left to the next OPTIMIZE); a record count in the header that
//       differs from the live slots is set right
//   "Verifying index data" / "Repairing index data"
//       every tree is checked (TKuraTreeChecker) and must hold one key per
//       live record, each entry the key its record gives now, the full-text tree one key per
//       distinct word of each record's full-text fields; unreadable full-text parameters:
//       "Full-text index parameters are invalid", replaced by the defaults
//       (which forces the rebuild); otherwise, or when a rebuild is forced, "Indexes do not match
//       record data and are invalid", and repair logs "Rebuilding indexes": every tree dropped and
//       rebuilt from the records; a record whose keys cannot all be added (a duplicate in a unique
//       index) has its keys taken out again and is deleted: "... error fixed but physical record
//       deleted"
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "engine/format/TKuraRepairLog.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

class TKuraTableVerifier {
 public:
  TKuraTableVerifier(TKuraTableManager& table, TKuraRepairLog::TWriter writer, bool verifyOnly);

  // Returns whether the table was found sound.
  bool Run();
  // Repair rebuilds the indexes even when they match (FORCEINDEXREBUILD).
  void SetForceIndexRebuild(bool value) { FForceIndexRebuild = value; }

 private:
  void Log(const std::string& line) const;
  const char* Verb(const char* verify, const char* repair) const;
  void CheckHeaders();
  void CheckRecords();
  void CheckRecordID(uint32_t recordNumber, std::vector<uint8_t>& record);
  void CheckBlobs(uint32_t recordNumber, std::vector<uint8_t>& record);
  bool BlobReadable(const TKuraBlobReference& reference);
  void RenumberRecords();
  void WriteSlot(uint32_t recordNumber, const std::vector<uint8_t>& record);
  void CheckTextParams();
  void CheckIndexes();
  bool IndexesMatch();
  bool EntriesMatch(size_t slot);
  int64_t ExpectedTextKeys();
  void RebuildIndexes();

  TKuraTableManager& FTable;
  TKuraRepairLog::TWriter FWriter;
  TKuraRepairLog FLog;
  bool FVerifyOnly;
  bool FSound = true;
  bool FForceIndexRebuild = false;
  int64_t FLiveRecords = 0;
  std::set<int32_t> FRecordIDs;
  int32_t FHighestRecordID = 0;
  std::vector<uint32_t> FRenumber;
};

}  // namespace kura
