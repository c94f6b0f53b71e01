// TKuraCreateIndex: one index clause: a column-level PRIMARY KEY or UNIQUE,
// the table-level primary key, CREATE INDEX or TEXT INDEX.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sql/ddl/TKuraCreateIndexField.h"

namespace kura {

struct TKuraCreateIndex {
  std::string IndexName;
  std::vector<TKuraCreateIndexField> Fields;
  bool Unique = false;
  bool CaseInsensitive = false;
  uint8_t CompressionLevel = 0;  // 0 none, 1 dup-byte, 2 trail-byte, 3 full
  bool NoKeyStats = false;
  int32_t Line = 0;  // where the clause began
  int32_t Column = 0;
};

}  // namespace kura
