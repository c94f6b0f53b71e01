// KuraValueTextRules: which default, minimum and maximum texts a field of a
// given type may hold.
//
//   empty text                  always valid
//   string, bytes, varbytes     any text
//   date                        "CURRENT_DATE" or a date
//   time                        "CURRENT_TIME" or a time
//   timestamp                   "CURRENT_TIMESTAMP", "CURRENT_DATE",
//                               "CURRENT_TIME", a date, a timestamp or a time
//   boolean, float, BCD         the canonical literal text
//   smallint / word             a decimal integer in -32768..32767 / 0..65535
//   integer / largeint          any 32-bit / 64-bit decimal integer
//   blob, memo, graphic         no text at all
//
// The special words compare without regard to case; the literal forms are
// the engine's canonical texts (KuraLiteralText.h).
#pragma once

#include <cstdint>
#include <string_view>

namespace kura {

bool KuraIsValidValueText(uint8_t dataType, uint8_t subType, std::string_view text);

}  // namespace kura
