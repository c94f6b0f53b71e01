// KuraUtf8: character counting on the engine's UTF-8 text.
//
// A character is one UTF-8 sequence. A byte that does not start a complete,
// well-formed sequence counts as one character by itself, so every function
// here accepts arbitrary bytes and always makes progress.
#pragma once

#include <cstddef>
#include <string_view>

namespace kura {

// Bytes of the character starting at `pos` (1..4; 0 at the end).
size_t KuraUtf8CharLength(std::string_view text, size_t pos);
size_t KuraUtf8Count(std::string_view text);
// Byte offset just after the first `chars` characters (text.size() when the
// text is shorter).
size_t KuraUtf8Offset(std::string_view text, size_t chars);
// The longest prefix of at most `maxBytes` bytes that does not cut a character.
std::string_view KuraUtf8Cut(std::string_view text, size_t maxBytes);

}  // namespace kura
