// TKuraTableVerifier: VERIFY TABLE and REPAIR TABLE on an open table (the
// caller opens it exclusively). Verification changes nothing; repair mends
// what it can. Log lines, in order:
//
//   "Verification of table <name> started at <time>" / "Repair of table ..."
//   "Verifying headers" / "Repairing headers"         data, index, blob header
//   "Verifying record, index, and BLOB data" / "Repairing ..."
//       every physical slot is read; a live record whose stored hash does
//       not match its data: "Checksum for physical record # <n> does not
//       match, the data is most likely corrupted"; a record count in the
//       header that differs from the live slots is set right
//   "Verifying index data" / "Repairing index data"
//       every tree is checked (TKuraTreeChecker) and must hold one key per
//       live record; otherwise "Indexes do not match record data and are
//       invalid", and repair logs "Rebuilding indexes": every tree dropped
//       and rebuilt from the records; a record whose keys cannot all be
//       added (a duplicate in a unique index) has its keys taken out again
//       and is deleted: "... error fixed but physical record deleted"
//
// The full-text index (slot 31) is not verified here yet.
#pragma once

#include <cstdint>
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

 private:
  void Log(const std::string& line) const;
  const char* Verb(const char* verify, const char* repair) const;
  void CheckHeaders();
  void CheckRecords();
  void CheckIndexes();
  bool IndexesMatch();
  void RebuildIndexes();
  bool InsertKeys(uint32_t recordNumber, const std::vector<uint8_t>& record);

  TKuraTableManager& FTable;
  TKuraRepairLog::TWriter FWriter;
  TKuraRepairLog FLog;
  bool FVerifyOnly;
  bool FSound = true;
  int64_t FLiveRecords = 0;
};

}  // namespace kura
