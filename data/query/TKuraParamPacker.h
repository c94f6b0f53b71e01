// TKuraParamPacker: turns a query parameter (framework type and QVariant)
// into the engine value the statement manager binds.
//
//   | parameter                       | engine value                        |
//   |---------------------------------|-------------------------------------|
//   | null                            | NULL of the parameter's engine type |
//   | string, wide string             | string, trailing blanks removed;    |
//   |                                 | '' is NULL; over 512 characters (a  |
//   |                                 | surrogate pair is one) a memo       |
//   | fixed char                      | as string, trailing blanks kept     |
//   | memo / blob, graphic            | memo blob / blob of the bytes       |
//   | smallint, integer, word, int64  | the integer type                    |
//   | boolean, float, currency        | boolean, float, float (money)       |
//   | BCD                             | BCD with 4 decimals                 |
//   | date, time, date-time           | day number, msecs, timestamp        |
//   | any type with no engine type,   | "No parameter type for parameter"   |
//   | also unset (ftUnknown) and null |                                     |
#pragma once

#include "engine/types/TKuraValue.h"

namespace kura {

class TParam;

class TKuraParamPacker {
 public:
  // Longest text passed as a string; longer ones go as memo blobs.
  static constexpr int KMaxStringParam = 512;

  static TKuraValue Pack(const TParam& param);

 private:
  static TKuraValue PackString(const TParam& param);
  static TKuraValue PackNumber(const TParam& param, uint8_t dataType);
  static TKuraValue PackDateTime(const TParam& param, uint8_t dataType);
};

}  // namespace kura
