// Field and index definitions for the engine tests and benchmarks, with the
// settings a test names and everything else at its default.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/table/TKuraTableManager.h"
#include "tests/support/TestField.h"

namespace kura::test {

struct TIndexFlags {
  bool Unique = false;
  bool CaseInsensitive = false;
  bool Descending = false;  // the index and its first field
};

// An index on the fields numbered `fields` (1-based), in that order.
inline TKuraIndexDefinition Index(const char* name, std::vector<int16_t> fields,
                                  TIndexFlags flags = {}) {
  TKuraIndexDefinition index;
  index.IndexName = name;
  index.KeyFieldCount = uint8_t(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) index.KeyFields[i] = fields[i];
  index.KeyUnique = flags.Unique;
  index.KeyCaseInsensitive = flags.CaseInsensitive;
  index.KeyDescending = flags.Descending;
  if (flags.Descending) index.KeyDescendingFields[0] = true;
  return index;
}

}  // namespace kura::test
