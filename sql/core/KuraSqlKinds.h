// KuraSqlKinds: the statement kind codes and the names error messages and
// plans use for them.
//
//   | Code | Leading keywords                        | Name              |
//   |------|-----------------------------------------|-------------------|
//   | 1    | SELECT, ( SELECT                        | SELECT            |
//   | 2..4 | INSERT, UPDATE, DELETE                  | the keyword       |
//   | 5    | CREATE TABLE                            | CREATE TABLE      |
//   | 6..13| ALTER, EMPTY, OPTIMIZE, EXPORT, IMPORT, | <word> TABLE      |
//   |      | VERIFY, REPAIR, UPGRADE + TABLE         |                   |
//   | 14   | DROP TABLE                              | DROP TABLE        |
//   | 15   | RENAME TABLE                            | RENAME TABLE      |
//   | 16   | CREATE INDEX / UNIQUE / NOCASE          | CREATE INDEX      |
//   | 17   | DROP INDEX                              | DROP INDEX        |
//   | 18   | START TRANSACTION                       | START TRANSACTION |
//   | 19   | ROLLBACK                                | ROLLBACK          |
//   | 20   | COMMIT                                  | COMMIT            |
//   | 21,22| (no text produces them)                 | BACKUP, RESTORE   |
//
// Any other code is "UNKNOWN". The codes are what the query component
// reports; never renumber them.
#pragma once

#include <cstdint>
#include <string_view>

namespace kura {

enum TKuraSqlKind : uint8_t {
  skUnknown = 0,
  skSelect = 1,
  skInsert = 2,
  skUpdate = 3,
  skDelete = 4,
  skCreateTable = 5,
  skAlterTable = 6,
  skEmptyTable = 7,
  skOptimizeTable = 8,
  skExportTable = 9,
  skImportTable = 10,
  skVerifyTable = 11,
  skRepairTable = 12,
  skUpgradeTable = 13,
  skDropTable = 14,
  skRenameTable = 15,
  skCreateIndex = 16,
  skDropIndex = 17,
  skStartTransaction = 18,
  skRollback = 19,
  skCommit = 20,
  skBackup = 21,
  skRestore = 22,
};

std::string_view KuraSqlKindName(uint8_t kind);

// Kinds 5 to 17: statements on one table, whose target names the table.
inline bool KuraIsTableKind(uint8_t kind) {
  return kind >= skCreateTable && kind <= skDropIndex;
}

}  // namespace kura
