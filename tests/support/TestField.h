// A field definition for the engine tests and benchmarks: name, type, size
// and subtype; everything else at its default (numbers, sizes and offsets
// are laid out by the file that takes the list).
#pragma once

#include <cstdint>

#include "engine/format/TKuraFieldDefinition.h"

namespace kura::test {

inline TKuraFieldDefinition Field(const char* name, uint8_t type, uint16_t length = 0,
                                  uint8_t subType = 0) {
  TKuraFieldDefinition field;
  field.FieldName = name;
  field.DataType = type;
  field.SubType = subType;
  field.Length = length;
  return field;
}

}  // namespace kura::test
