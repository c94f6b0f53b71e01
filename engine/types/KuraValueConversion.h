// KuraValueConversion: the one conversion between data types used by CAST,
// by IF, IFNULL, COALESCE and CASE, by field type changes, stream loading
// and text import and export.
//
//   | From                    | To                         | Rule                  |
//   |-------------------------|----------------------------|-----------------------|
//   | String                  | Date, Time, Timestamp,     | canonical texts       |
//   |                         | Boolean, Float             | (KuraLiteralText)     |
//   | String                  | integer types              | decimal integer text  |
//   | String                  | BCD                        | decimal text, target  |
//   |                         |                            | scale                 |
//   | Boolean                 | integer types, Float, BCD  | 1 / 0                 |
//   | Boolean                 | String                     | "True" / "False"      |
//   | integer types           | Boolean                    | not 0                 |
//   | integer types           | other integer types        | low bytes, no check   |
//   | integer types           | Float, BCD                 | the value             |
//   | integer types           | String                     | decimal text          |
//   | Float, BCD              | Boolean                    | not 0                 |
//   | Float, BCD              | integer types              | cut toward zero, then |
//   |                         |                            | low bytes             |
//   | Float <-> BCD           |                            | the value (scale)     |
//   | Float                   | String                     | canonical float text  |
//   | BCD                     | String                     | fixed point, source   |
//   |                         |                            | scale                 |
//   | Date                    | Timestamp                  | midnight              |
//   | Time                    | Timestamp                  | time on today's date  |
//   | Timestamp               | Date / Time                | date part / time part |
//   | Date, Time, Timestamp   | String                     | canonical texts       |
//   | any of the above        | Bytes, VarBytes            | the value's bytes,    |
//   |                         |                            | cut to the target     |
//
// A type converted to itself is copied (strings cut to the target size, BCD
// rescaled). Every other pair fails: Date and Time do not convert into each
// other and nothing converts into a blob, except that a memo and a string
// convert into each other as strings. NULL converts to NULL of the target.
// A Float too large for an integer target, NaN or infinity fails.
#pragma once

#include <cstdint>

#include "engine/types/TKuraValue.h"

namespace kura {

struct TKuraTargetType {
  uint8_t DataType = dtUnknown;
  uint8_t SubType = sbNone;
  uint32_t DataSize = 0;  // for strings: maximum length + 1
  uint8_t Decimals = 0;
};

// False when the pair is not convertible or the value does not convert.
bool KuraConvertValue(const TKuraValue& from, const TKuraTargetType& to, TKuraValue& out);

// The value as text in the canonical forms (CAST to String); false for
// blobs and bytes.
bool KuraValueToText(const TKuraValue& value, std::string& text);

}  // namespace kura
