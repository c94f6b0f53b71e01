// TKuraTableUpgrader: UPGRADE TABLE: a table of an older format version
// (0..5) made a table of the current version 6.
//
// The older versions share the current file layout; they differ in the
// version byte of the three headers, in the record hash (not kept before
// version 6, so it is computed anew) and in the reserved pseudo-field names
// "RecordID" and "RecordHash", which older tables could use as field names.
//
// Order of work:
//   1. the data header is read raw: a missing file 11010; no known engine
//      signature 12036; version 6 or newer: refused, logged
//      "Table <name> is already at the highest table version of 4.00",
//      nothing changed (Upgrade returns false)
//   2. the three files are copied to the upgrade names (".dup", ".iup",
//      ".bup") and the copies' version bytes set to 6 (an encrypted table's
//      index and blob headers deciphered with its password and enciphered
//      again); the copies are opened as a table
//   3. a new table is built from them in the temporary location, reserved
//      field names renamed (name + "_1", + "_2" ... until unique), every
//      record copied with its blobs, record hashes computed anew, indexes
//      rebuilt (TKuraTableRebuilder::BuildTable)
//   4. the copies are deleted and the new files replace the old ones; the
//      old files stay under the backup names
// A failure deletes the copies and the new table; the old files are as
// they were.
#pragma once

#include <string>

#include "engine/table/TKuraMaintenanceEvents.h"
#include "engine/table/TKuraTableManager.h"

namespace kura {

class TKuraTableUpgrader {
 public:
  TKuraTableUpgrader(IKuraTableDatabase& database, std::string tableName,
                     IKuraTableDatabase& tempDatabase, std::string tempName,
                     TKuraMaintenanceEvents events);

  bool Upgrade();
  // "RecordID" -> "RecordID_1" (or the first free "_n").
  static void RenameReservedFields(std::vector<TKuraFieldDefinition>& fields);

 private:
  TKuraDataHeader ReadDataHeader(TKuraTableManager& table) const;
  void MakeCopies(TKuraTableManager& table, const TKuraDataHeader& header);
  void SetVersion(const std::string& fileName, const TKuraTableCipher* cipher) const;
  void BuildFromCopies(TKuraTableManager& table);

  IKuraTableDatabase& FDatabase;
  std::string FTableName;
  IKuraTableDatabase& FTempDatabase;
  std::string FTempName;
  TKuraMaintenanceEvents FEvents;
};

}  // namespace kura
