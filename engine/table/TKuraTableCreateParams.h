// TKuraTableCreateParams: everything a new table is made from, as SQL data
// definition and the table component describe it.
//
// Indexes: `Primary` (no key fields: the auto primary index on RecordID),
// `Secondary` (at most 30, in slot order from 1) and the field numbers of
// the full-text index "Sys Text" (slot 31; empty: no full-text fields).
//
// Full-text word-list settings: absent, the table keeps no settings of its
// own and the engine's defaults apply. Given, they are stored with the
// table; an empty stop-word list or an empty character set among them
// stands for its default, so a statement may set only some of them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/format/TKuraFieldDefinition.h"
#include "engine/format/TKuraIndexDefinition.h"
#include "engine/index/TKuraTextIndexer.h"

namespace kura {

struct TKuraTableCreateParams {
  uint32_t LocaleID = 0;
  uint16_t UserMajorVersion = 0;
  uint16_t UserMinorVersion = 0;
  bool OpenAfterCreate = false;
  bool Temporary = false;
  std::vector<TKuraFieldDefinition> Fields;
  TKuraIndexDefinition Primary;
  std::vector<TKuraIndexDefinition> Secondary;
  std::vector<int16_t> TextIndexFields;
  std::optional<TKuraTextIndexParams> TextIndexParams;
  bool Overwrite = false;
  std::optional<int32_t> LastAutoIncID;
  int32_t BlobBlockSize = 512;
  int32_t IndexPageSize = 4096;
  std::string Description;
  std::string Password;
  bool Encrypted = false;
  // Computed (expression) fields are allowed only in query results.
  bool AllowExpressionFields = false;
};

}  // namespace kura
