// TKuraAlterAction: one action of ALTER TABLE as parsed: a column added,
// redefined or dropped, or the primary key added, redefined or dropped.
#pragma once

#include <cstdint>
#include <string>

#include "sql/ddl/TKuraCreateField.h"
#include "sql/ddl/TKuraCreateIndex.h"

namespace kura {

struct TKuraAlterAction {
  enum TKind : uint8_t { Add, Redefine, Drop, AddPrimary, RedefinePrimary, DropPrimary };
  TKind Kind = Add;
  TKuraCreateField Field;
  std::string NewFieldName;
  int32_t AtPos = 0;
  bool OnlyIfExists = false;
  bool OnlyIfNotExists = false;
  TKuraCreateIndex Index;
};

}  // namespace kura
