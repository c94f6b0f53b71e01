// TKuraFieldTypes: how engine field types and the framework's field types
// map onto each other.
//
// Engine -> framework (the size given to the framework in brackets):
//
//   | engine type (subtype)              | framework type         |
//   |------------------------------------|------------------------|
//   | 1 string (0, 32) / (31) / (50)     | String / FixedChar / Guid [length] |
//   | 2 date                             | Date                   |
//   | 3 blob (0) / (22) / (26)           | Blob / Memo / Graphic  |
//   |   other subtypes: 24, 33 Memo; 23, 25, 27..36 Blob             |
//   | 4 boolean, 5 smallint              | Boolean, Smallint      |
//   | 6 integer (0) / (29)               | Integer / AutoInc      |
//   | 7 float (0) / (21)                 | Float / Currency       |
//   | 8 BCD                              | BCD [decimals]         |
//   | 9 bytes, 15 varbytes               | Bytes, VarBytes [length] |
//   | 10 time, 11 timestamp, 12 word     | Time, DateTime, Word   |
//   | 18 largeint                        | Largeint               |
//   | 13 / 19                            | Integer / Largeint     |
//   | 20..23                             | ADT, Array, Reference, DataSet |
//   | 14, 16, 17, above 23               | Unknown                |
//
// Framework -> engine: the reverse for the column types; GUID columns are
// 38 long; the Ole and typed-binary blobs and the Oracle blobs are plain
// blobs, formatted memos memos; Cursor, ADT, Array, Reference and DataSet
// give 17, 20..23 (no column type); everything else 0 (no engine type).
#pragma once

#include <cstdint>

#include "data/framework/DataSetTypes.h"
#include "engine/format/TKuraFieldDefinition.h"

namespace kura {

struct TKuraColumnType {
  uint8_t DataType = 0;
  uint8_t SubType = 0;
  bool operator==(const TKuraColumnType&) const = default;
};

class TKuraFieldTypes {
 public:
  static TFieldType FrameworkType(uint8_t dataType, uint8_t subType);
  // The size the framework is told: a string's or bytes' length, a BCD's
  // decimals, 0 for the others.
  static int FrameworkSize(const TKuraFieldDefinition& field);
  static TKuraColumnType EngineType(TFieldType type);
};

}  // namespace kura
