// The editing tests' former table fixture under its old names, kept only
// because the key-search tests still include it: TTestTable, Field and
// Index in tests/support are the fixture; new tests use those directly.
#pragma once

#include <utility>
#include <vector>

#include "tests/support/TestTable.h"

namespace kura::test {

using TEditingTable = TTestTable;

inline TKuraFieldDefinition MakeField(const char* name, uint8_t type, uint16_t length = 0,
                                      uint8_t subType = 0) {
  return Field(name, type, length, subType);
}

inline TKuraIndexDefinition MakeIndex(const char* name, std::vector<int16_t> fields,
                                      bool unique = false, bool caseInsensitive = false) {
  return Index(name, std::move(fields), {.Unique = unique, .CaseInsensitive = caseInsensitive});
}

}  // namespace kura::test
