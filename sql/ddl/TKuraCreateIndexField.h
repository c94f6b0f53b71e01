// TKuraCreateIndexField: one column of an index clause, with where it was
// written (a name that matches no column is reported there).
#pragma once

#include <cstdint>
#include <string>

namespace kura {

struct TKuraCreateIndexField {
  std::string FieldName;
  std::string Literal;  // the column as written
  bool Descending = false;
  int32_t Line = 0;
  int32_t Column = 0;
};

}  // namespace kura
