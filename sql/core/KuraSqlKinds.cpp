/*
 * Maps a statement kind code to the name that errors and plans show for it, by indexing a fixed
 * table of names with the code.
 */
#include "sql/core/KuraSqlKinds.h"

#include <array>

namespace kura {

std::string_view KuraSqlKindName(uint8_t kind) {
  // The entries must stay in enum order, because the code is the index: kNames[16] is "CREATE
  // INDEX" because skCreateIndex is 16. A new kind needs a larger array size and its name appended
  // here at its code's index.
  static constexpr std::array<std::string_view, 23> kNames = {"UNKNOWN",
                                                              "SELECT",
                                                              "INSERT",
                                                              "UPDATE",
                                                              "DELETE",
                                                              "CREATE TABLE",
                                                              "ALTER TABLE",
                                                              "EMPTY TABLE",
                                                              "OPTIMIZE TABLE",
                                                              "EXPORT TABLE",
                                                              "IMPORT TABLE",
                                                              "VERIFY TABLE",
                                                              "REPAIR TABLE",
                                                              "UPGRADE TABLE",
                                                              "DROP TABLE",
                                                              "RENAME TABLE",
                                                              "CREATE INDEX",
                                                              "DROP INDEX",
                                                              "START TRANSACTION",
                                                              "ROLLBACK",
                                                              "COMMIT",
                                                              "BACKUP",
                                                              "RESTORE"};
  // Codes past the table fall back to entry 0: kind 23 or 255 gives "UNKNOWN". A uint8_t cannot be
  // negative, so only the upper bound needs checking.
  return kind < kNames.size() ? kNames[kind] : kNames[0];
}

}  // namespace kura
