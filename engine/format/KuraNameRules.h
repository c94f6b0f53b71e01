// KuraNameRules: the rules for names of fields and indexes in table files.
//
// A valid name is 1 to 60 bytes, not blank, and starts with A-Z, a-z, '_'
// or a byte 128..254 (the lead byte of a non-ASCII UTF-8 character). Names
// compare trimmed of spaces and without regard to ASCII case.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kura {

inline constexpr size_t kKuraMaxNameLength = 60;

bool KuraIsValidName(std::string_view name);
std::string_view KuraTrimName(std::string_view name);
bool KuraSameName(std::string_view a, std::string_view b);

}  // namespace kura
